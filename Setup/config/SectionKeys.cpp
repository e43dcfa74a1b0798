/*
 * Holds a section's key names as one zero-separated list and answers from it; until a list has
 * been read whole, a key counts as possibly present.
 */
#include "SectionKeys.h"

#include "SetupIni.h"

#include <windows.h>

namespace {
bool g_listing = true;
}  // namespace

void SetSectionKeyListing(bool on)
{
    g_listing = on;
}

SectionKeys::SectionKeys() : complete_(false)
{
    names_[0] = L'\0';
    names_[1] = L'\0';
}

void SectionKeys::ReadSectionKeys(const wchar_t* section)
{
    complete_ = false;
    if (!g_listing || section == nullptr || section[0] == L'\0') {
        return;
    }
    const unsigned long length =
        GetSetupIni().ReadSettingKeyNames(section, names_, kSectionKeysCapacity);
    // A length of the capacity less two, 2046 here, is how Windows reports a list cut to fit, so
    // 2045 is the longest taken as whole.
    complete_ = length < kSectionKeysCapacity - 2;
}

bool SectionKeys::MayHold(const wchar_t* key) const
{
    if (!complete_) {
        return true;
    }
    for (const wchar_t* name = names_; *name != L'\0'; name += lstrlenW(name) + 1) {
        if (lstrcmpiW(name, key) == 0) {
            return true;
        }
    }
    return false;
}
