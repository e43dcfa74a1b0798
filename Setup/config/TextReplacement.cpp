/*
 * Looks up a replacement text by its number in a section of the settings file, undoes its escapes
 * and compares its inserts with those of the setup's own text. The caller's buffer is written
 * last, once each check has passed, so a refused replacement leaves the own text in place.
 */
#include "TextReplacement.h"

#include "LanguageChoice.h"
#include "SetupIni.h"
#include "../base/TextInserts.h"
#include "../base/Text.h"

namespace {

// A value may take twice its text's room before its escapes are undone.
constexpr size_t kValueCapacity = 2 * kSettingValueCapacity + 2;

// Undoes the escapes; false when the result does not fit.
bool Unescape(const wchar_t* value, wchar_t* text, size_t capacity)
{
    size_t out = 0;
    for (const wchar_t* c = value; *c != L'\0'; ++c) {
        wchar_t first = *c;
        wchar_t second = L'\0';
        // A doubled backslash is taken as a pair, so \\n gives a backslash and the letter n, not a
        // line end. A backslash before any other character stays as it is.
        if (c[0] == L'\\' && c[1] == L'n') {
            first = L'\r';
            second = L'\n';
            ++c;
        } else if (c[0] == L'\\' && c[1] == L'\\') {
            ++c;
        }
        const size_t needed = second != L'\0' ? 2 : 1;
        // One place stays free for the zero: with a capacity of 4, a\n fits as three characters,
        // while ab\n would need a fifth place and is refused.
        if (out + needed >= capacity) {
            return false;
        }
        text[out++] = first;
        if (second != L'\0') {
            text[out++] = second;
        }
    }
    text[out] = L'\0';
    return true;
}

}  // namespace

ReplacementRead CheckTextReplacement(const wchar_t* value, const wchar_t* ownText, size_t capacity,
                                     wchar_t* text)
{
    wchar_t unescaped[kValueCapacity];
    if (!Unescape(value, unescaped, capacity < kValueCapacity ? capacity : kValueCapacity)) {
        return ReplacementRead::TooLong;
    }
    if (!HasSameInserts(unescaped, ownText)) {
        return ReplacementRead::OtherInserts;
    }
    CopyText(text, capacity, unescaped);
    return ReplacementRead::Usable;
}

ReplacementRead ReadTextReplacement(const wchar_t* section, int id, const wchar_t* ownText,
                                    size_t capacity, wchar_t* text)
{
    wchar_t key[8];
    FormatText(key, 8, L"%d", id);
    wchar_t value[kValueCapacity];
    if (!GetSetupIni().ReadSettingString(section, key, value, kValueCapacity)) {
        return ReplacementRead::Absent;
    }
    // A value that fills the whole field may have been cut by the reader.
    if (TextLength(value) >= kValueCapacity - 1) {
        return ReplacementRead::TooLong;
    }
    return CheckTextReplacement(value, ownText, capacity, text);
}

bool LanguageTextsSectionsOf(const wchar_t* tag, LanguageTextsSections* sections)
{
    wchar_t primary[kLanguageTagCapacity];
    PrimaryLanguageTag(tag, primary);
    // When the exact name does not fit, the primary one is not written at all, so neither may be
    // used after false.
    return FormatText(sections->exact, kTextsSectionCapacity, L"%s.%s", kTextsSection, tag) &&
           FormatText(sections->primary, kTextsSectionCapacity, L"%s.%s", kTextsSection, primary);
}
