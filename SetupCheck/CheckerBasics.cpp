/*
 * Reads the settings file's sections, keys and values through the Windows profile functions, and
 * compares names without regard to case. Every read goes to the path GetSetupIni gives at that
 * moment, so the settings file must be chosen before.
 */
#include "CheckerBasics.h"

#include "config/SetupIni.h"

#include <algorithm>

namespace {

// A list of zero-terminated strings ending in an empty one.
std::vector<std::wstring> SplitZeroList(const wchar_t* data, DWORD length)
{
    std::vector<std::wstring> items;
    // Each item is read up to its zero, which the next step skips: in "ab", "c" the index goes
    // from 0 to 3 to 5. An empty item or the given length ends the list.
    for (DWORD i = 0; i < length && data[i] != L'\0';) {
        std::wstring item = data + i;
        i += static_cast<DWORD>(item.size()) + 1;
        items.push_back(item);
    }
    return items;
}

}  // namespace

bool SameText(const std::wstring& a, const std::wstring& b)
{
    return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

std::wstring RawValue(const wchar_t* section, const wchar_t* key)
{
    std::vector<wchar_t> buffer(kRawCapacity);
    // A missing key and one with an empty value both give an empty text, so callers cannot tell
    // them apart.
    GetPrivateProfileStringW(section, key, L"", buffer.data(), kRawCapacity,
                             GetSetupIni().SettingsPath());
    return buffer.data();
}

std::vector<std::wstring> SectionNames()
{
    std::vector<wchar_t> buffer(kRawCapacity);
    const DWORD length =
        GetPrivateProfileSectionNamesW(buffer.data(), kRawCapacity, GetSetupIni().SettingsPath());
    return SplitZeroList(buffer.data(), length);
}

std::vector<std::wstring> KeyNames(const std::wstring& section)
{
    std::vector<wchar_t> buffer(kRawCapacity);
    const DWORD length = GetPrivateProfileSectionW(section.c_str(), buffer.data(), kRawCapacity,
                                                   GetSetupIni().SettingsPath());
    std::vector<std::wstring> keys;
    for (const std::wstring& entry : SplitZeroList(buffer.data(), length)) {
        // An entry without an equals sign is taken whole as the key; "Name = x" gives "Name" once
        // the loop below has dropped the space.
        std::wstring key = entry.substr(0, entry.find(L'='));
        while (!key.empty() && key.back() == L' ') {
            key.pop_back();
        }
        if (!key.empty() && key[0] != L';') {
            keys.push_back(key);
        }
    }
    return keys;
}

bool IsListed(const std::vector<std::wstring>& listed, const std::wstring& name)
{
    return std::any_of(listed.begin(), listed.end(),
                       [&](const std::wstring& l) { return SameText(l, name); });
}

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}
