/*
 * Interprets the settings about programs to close: the list of their names, the mode and the wait.
 * The splitter walks the list and hands each trimmed name to a callback, which can end the walk
 * early; the lookup uses this to search the list for one image name. The setting readers fall back
 * to a default when a setting is absent or not understood.
 */
#include "CloseAppsRule.h"

#include "../base/Text.h"
#include "MsiSettings.h"
#include "SetupIni.h"

#include <cwctype>

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L',' || c == L';';
}

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t';
}

struct ListedLookup {
    const wchar_t* image;
    bool found;
};

bool CompareListed(void* context, const wchar_t* name, bool)
{
    ListedLookup& lookup = *static_cast<ListedLookup*>(context);
    if (TextEqualsIgnoreCase(name, lookup.image)) {
        lookup.found = true;
        // Stops the split at the first match.
        return false;
    }
    return true;
}

}  // namespace

CloseAppsRule::CloseAppsRule()
{
    names[0] = L'\0';
    folder[0] = L'\0';
}

bool SplitProgramNames(const wchar_t* names,
                       bool (*sink)(void* context, const wchar_t* name, bool cut), void* context)
{
    const wchar_t* cursor = names;
    for (;;) {
        // Blanks and separators are skipped together, so empty entries never reach the sink. From
        // " a.exe ;, b c.exe" it gets "a.exe" and "b c.exe", since blanks inside a name stay.
        while (IsBlank(*cursor) || IsSeparator(*cursor)) {
            ++cursor;
        }
        if (*cursor == L'\0') {
            return true;
        }
        const wchar_t* start = cursor;
        while (*cursor != L'\0' && !IsSeparator(*cursor)) {
            ++cursor;
        }
        const wchar_t* end = cursor;
        while (end > start && IsBlank(end[-1])) {
            --end;
        }
        // The name lives only for the call, so a sink that wants to keep it must copy it.
        wchar_t name[kProgramNameCapacity];
        const size_t length = static_cast<size_t>(end - start);
        const bool cut = length >= kProgramNameCapacity;
        const size_t kept = cut ? kProgramNameCapacity - 1 : length;
        for (size_t i = 0; i < kept; ++i) {
            name[i] = start[i];
        }
        name[kept] = L'\0';
        if (!sink(context, name, cut)) {
            return false;
        }
    }
}

bool IsProgramFileName(const wchar_t* name)
{
    const size_t length = TextLength(name);
    // The shortest name is one character and ".exe", which also keeps the index length - 5 below
    // from going under zero.
    if (length < 5 || length >= kProgramNameCapacity) {
        return false;
    }
    for (const wchar_t* c = name; *c != L'\0'; ++c) {
        if (*c < 32) {
            return false;
        }
        switch (*c) {
        case L'\\': case L'/': case L':': case L'*': case L'?': case L'"': case L'<':
        case L'>': case L'|':
            return false;
        default:
            break;
        }
    }
    // "a.exe" passes with "a" before the extension, while "a..exe" has a dot there and is refused.
    return TextEqualsIgnoreCase(name + length - 4, L".exe") && name[length - 5] != L'.';
}

bool IsNeverClosed(const wchar_t* name)
{
    return TextEqualsIgnoreCase(name, L"explorer.exe");
}

bool IsProgramListed(const wchar_t* names, const wchar_t* image)
{
    ListedLookup lookup = {image, false};
    SplitProgramNames(names, CompareListed, &lookup);
    return lookup.found;
}

CloseAppsSilent ReadCloseAppsSilent()
{
    wchar_t value[kSettingValueCapacity];
    if (!GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_CLOSE_APPS_SILENT", value,
                                         kSettingValueCapacity)) {
        return CloseAppsSilent::Refuse;
    }
    if (TextEqualsIgnoreCase(value, L"WAIT")) {
        return CloseAppsSilent::Wait;
    }
    if (TextEqualsIgnoreCase(value, L"CLOSE")) {
        return CloseAppsSilent::Close;
    }
    // An unknown word is treated like a missing setting.
    return CloseAppsSilent::Refuse;
}

unsigned int ReadCloseAppsWaitSeconds()
{
    wchar_t value[kSettingValueCapacity];
    if (!GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_CLOSE_APPS_WAIT", value,
                                         kSettingValueCapacity)) {
        return kCloseAppsWaitDefault;
    }
    // The same digits as the wait for Windows Installer, and the same limit.
    const unsigned int seconds = ParseMsiWaitSeconds(value);
    // Zero from the parser gives the default, so a wait of zero cannot be set.
    return seconds == 0 ? kCloseAppsWaitDefault : seconds;
}

const wchar_t* CloseAppsSilentWord(CloseAppsSilent mode)
{
    switch (mode) {
    case CloseAppsSilent::Wait: return L"WAIT";
    case CloseAppsSilent::Close: return L"CLOSE";
    case CloseAppsSilent::Refuse: break;
    }
    return L"REFUSE";
}
