// Setup.exe with the two answers of the user's language replaced, for what Wine cannot show:
// Wine answers the UI language and the default language with one value (both from
// LC_MESSAGES), and every Wine has the UI-language call. Everything else is the setup's own code.
//
//   SETUP_TEST_UI_LANGUAGE       the UI language, a LANGID in hex ("0407" or "0x0407"), or
//                                "none": a Windows without the UI-language call (9x, NT 4)
//   SETUP_TEST_DEFAULT_LANGUAGE  the user's default language (the regional format), in hex
// Without either variable the system's answer stands for it.
#include "SetupRun.h"
#include "checks/UserLanguage.h"

#include <windows.h>

namespace {

LANGID g_interface;
LANGID g_default;

LANGID WINAPI FakeInterfaceLanguage()
{
    return g_interface;
}

LANGID WINAPI FakeDefaultLanguage()
{
    return g_default;
}

// A LANGID in hex, with or without "0x"; false for anything else.
bool ParseHex(const wchar_t* text, LANGID* id)
{
    if (text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        text += 2;
    }
    unsigned value = 0;
    int digits = 0;
    for (; *text != L'\0'; ++text, ++digits) {
        unsigned digit;
        if (*text >= L'0' && *text <= L'9') {
            digit = static_cast<unsigned>(*text - L'0');
        } else if (*text >= L'a' && *text <= L'f') {
            digit = static_cast<unsigned>(*text - L'a' + 10);
        } else if (*text >= L'A' && *text <= L'F') {
            digit = static_cast<unsigned>(*text - L'A' + 10);
        } else {
            return false;
        }
        value = value * 16 + digit;
        if (digits >= 4) {
            return false;
        }
    }
    *id = static_cast<LANGID>(value);
    return digits > 0;
}

// The variable's LANGID; the fallback when it is not set. A value that is no LANGID ends the
// program, so that a test's typing error never passes for the system's answer.
bool ReadLanguage(const wchar_t* name, LANGID fallback, LANGID* id, bool* none)
{
    wchar_t value[16];
    const DWORD length = GetEnvironmentVariableW(name, value, 16);
    if (length == 0) {
        *id = fallback;
        return true;
    }
    if (length >= 16) {
        return false;
    }
    if (none != nullptr && lstrcmpiW(value, L"none") == 0) {
        *none = true;
        return true;
    }
    return ParseHex(value, id);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    bool noInterfaceCall = false;
    if (!ReadLanguage(L"SETUP_TEST_UI_LANGUAGE", GetUserDefaultUILanguage(), &g_interface,
                      &noInterfaceCall) ||
        !ReadLanguage(L"SETUP_TEST_DEFAULT_LANGUAGE", GetUserDefaultLangID(), &g_default, nullptr)) {
        return 87;  // ERROR_INVALID_PARAMETER
    }
    static UserLanguageCalls calls;
    calls.interfaceLanguage = noInterfaceCall ? nullptr : FakeInterfaceLanguage;
    calls.defaultLanguage = FakeDefaultLanguage;
    SetUserLanguageCalls(&calls);
    return RunSetupProgram(instance);
}
