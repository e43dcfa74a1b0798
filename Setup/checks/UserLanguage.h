// The language the user reads Windows in: the user's UI language (the display language a
// person chose, not the regional format, which says how dates and numbers are written); on
// Windows without a UI-language call (the 9x family, NT 4) the user's default language.
#pragma once

#include <windows.h>

struct UserLanguage {
    LANGID id;
    // False when Windows had no UI-language call and the default language stood in.
    bool interfaceLanguage;
};

UserLanguage AskUserLanguage();

// The two platform calls, for a test that stands in for a Windows whose UI language and
// regional format differ, or for one without the UI-language call (Wine answers both with one
// value and always has the call). A null UI call is a Windows without one.
struct UserLanguageCalls {
    LANGID (WINAPI* interfaceLanguage)();
    LANGID (WINAPI* defaultLanguage)();
};
// Null gives back the system's calls.
void SetUserLanguageCalls(const UserLanguageCalls* calls);
