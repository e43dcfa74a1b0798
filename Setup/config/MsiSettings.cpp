#include "MsiSettings.h"

#include "../base/Text.h"
#include "SetupIni.h"

#include <windows.h>

bool ReadMsiLogFolder(wchar_t* destination, size_t capacity, bool* refused)
{
    *refused = false;
    wchar_t value[kSettingValueCapacity];
    if (!GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_MSI_LOG_FOLDER", value,
                                         kSettingValueCapacity)) {
        return false;
    }
    // A folder cut to fit would send the logs somewhere nobody looks: it is refused instead,
    // and the destination shows as much of the value as it holds.
    *refused = !ExpandSettingWhole(value, destination, capacity);
    if (*refused) {
        CopyText(destination, capacity, value);
    }
    return !*refused;
}

unsigned int ParseMsiWaitSeconds(const wchar_t* value)
{
    unsigned int seconds = 0;
    if (value[0] == L'\0') {
        return 0;
    }
    for (const wchar_t* c = value; *c != L'\0'; ++c) {
        if (*c < L'0' || *c > L'9') {
            return 0;
        }
        seconds = seconds * 10 + static_cast<unsigned int>(*c - L'0');
        if (seconds > kMsiWaitSecondsLimit) {
            return 0;
        }
    }
    return seconds;
}

unsigned int ReadMsiWaitSeconds()
{
    wchar_t value[kSettingValueCapacity];
    if (!GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_MSI_WAIT_SECONDS", value,
                                         kSettingValueCapacity)) {
        return 0;
    }
    return ParseMsiWaitSeconds(value);
}
