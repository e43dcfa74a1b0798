/*
 * Asks one of two platform calls for the user's language, or replacements set beforehand, and
 * reports which kind answered.
 */
#include "UserLanguage.h"

#include "../base/SystemLibrary.h"

namespace {

const UserLanguageCalls* g_calls = nullptr;

using InterfaceLanguageCall = LANGID(WINAPI*)();

}  // namespace

void SetUserLanguageCalls(const UserLanguageCalls* calls)
{
    // Only the address is kept, so the structure must stay alive until another is set.
    g_calls = calls;
}

UserLanguage AskUserLanguage()
{
    InterfaceLanguageCall interfaceLanguage = nullptr;
    InterfaceLanguageCall defaultLanguage = GetUserDefaultLangID;
    // Replacements supply both pointers, so a null UI call among them is not looked up in the
    // system.
    if (g_calls != nullptr) {
        interfaceLanguage = g_calls->interfaceLanguage;
        defaultLanguage = g_calls->defaultLanguage;
    } else {
        // Windows 2000 and later; looked up so that the program still starts where it is missing.
        interfaceLanguage = FindFunction<InterfaceLanguageCall>(GetModuleHandleW(L"kernel32.dll"),
                                                                "GetUserDefaultUILanguage");
    }
    if (interfaceLanguage != nullptr) {
        return {interfaceLanguage(), true};
    }
    return {defaultLanguage(), false};
}
