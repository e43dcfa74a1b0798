#include "InstalledDetection.h"

#include "../base/Holders.h"
#include "../base/Text.h"
#include "../config/Package.h"
#include "../config/PackageCursor.h"
#include "../config/PackageList.h"
#include "../log/SetupLog.h"
#include "FileVersion.h"
#include "PlatformFacts.h"

namespace {


// "HKLM\Software\..." into the root and the rest; the long names count too.
bool SplitRegistryPath(const wchar_t* path, HKEY& root, const wchar_t*& subKey)
{
    static const struct {
        const wchar_t* name;
        HKEY root;
    } kRoots[] = {
        {L"HKLM", HKEY_LOCAL_MACHINE},
        {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {L"HKCU", HKEY_CURRENT_USER},
        {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    };
    const wchar_t* separator = path;
    while (*separator != L'\0' && *separator != L'\\') {
        ++separator;
    }
    if (*separator != L'\\' || separator[1] == L'\0') {
        return false;
    }
    wchar_t rootName[24];
    const size_t length = static_cast<size_t>(separator - path);
    if (length >= 24) {
        return false;
    }
    CopyText(rootName, length + 1, path);
    for (const auto& known : kRoots) {
        if (TextEqualsIgnoreCase(rootName, known.name)) {
            root = known.root;
            subKey = separator + 1;
            return true;
        }
    }
    return false;
}

// a.b.c.d against the minimal one, number by number.
bool IsAtLeast(DWORD high, DWORD low, const wchar_t* minimal)
{
    DWORD requiredHigh = 0;
    DWORD requiredLow = 0;
    if (!ParseVersion(minimal, requiredHigh, requiredLow)) {
        return false;
    }
    return high > requiredHigh || (high == requiredHigh && low >= requiredLow);
}

// The value read as a version: a text "a.b.c.d", or a number N as N.0.0.0.
bool IsValueAtLeast(HKEY key, const wchar_t* name, const wchar_t* minimal)
{
    wchar_t text[kDetectVersionCapacity + 1];
    DWORD type = 0;
    DWORD size = sizeof(text) - sizeof(wchar_t);
    BYTE* data = reinterpret_cast<BYTE*>(text);
    if (RegQueryValueExW(key, name, nullptr, &type, data, &size) != ERROR_SUCCESS) {
        return false;
    }
    DWORD high = 0;
    DWORD low = 0;
    if (type == REG_DWORD && size == sizeof(DWORD)) {
        DWORD number = 0;
        CopyMemory(&number, data, sizeof(number));
        high = number << 16;
    } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
        text[size / sizeof(wchar_t)] = L'\0';
        if (!ParseVersion(text, high, low)) {
            return false;
        }
    } else {
        return false;
    }
    return IsAtLeast(high, low, minimal);
}

bool IsKeyMetInView(const DetectionRule& rule, HKEY root, const wchar_t* subKey, REGSAM view)
{
    RegistryKeyHolder key;
    if (RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE | view, key.Address()) != ERROR_SUCCESS) {
        return false;
    }
    if (rule.value[0] == L'\0') {
        // Without a value the version is the file's alone.
        return true;
    }
    if (RegQueryValueExW(key.Get(), rule.value, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    return rule.version[0] == L'\0' || IsValueAtLeast(key.Get(), rule.value, rule.version);
}

// The view the key is met in, kNotDetected when in none.
int DetectKey(const DetectionRule& rule)
{
    HKEY root = nullptr;
    const wchar_t* subKey = nullptr;
    if (!SplitRegistryPath(rule.key, root, subKey)) {
        return kNotDetected;
    }
    if (!IsWindows64Bit()) {
        return IsKeyMetInView(rule, root, subKey, 0) ? kDetectedOnly : kNotDetected;
    }
    if (rule.view != RegistryView::Only32 && IsKeyMetInView(rule, root, subKey, kRegistryView64)) {
        return kDetected64;
    }
    if (rule.view != RegistryView::Only64 && IsKeyMetInView(rule, root, subKey, kRegistryView32)) {
        return kDetected32;
    }
    return kNotDetected;
}

bool IsFileMet(const DetectionRule& rule)
{
    wchar_t path[MAX_PATH];
    const DWORD length = ExpandEnvironmentStringsW(rule.file, path, MAX_PATH);
    if (length == 0 || length > MAX_PATH) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    if (rule.version[0] == L'\0') {
        return true;
    }
    DWORD high = 0;
    DWORD low = 0;
    return ReadFileVersion(path, high, low) == ERROR_SUCCESS && IsAtLeast(high, low, rule.version);
}

}  // namespace

bool IsDetectionKeyReadable(const wchar_t* key)
{
    HKEY root = nullptr;
    const wchar_t* subKey = nullptr;
    return SplitRegistryPath(key, root, subKey);
}

int DetectInstalled(const DetectionRule& rule)
{
    if (!rule.IsGiven()) {
        return kNotDetected;
    }
    // A version with neither a value nor a file to be read from cannot hold.
    if (rule.version[0] != L'\0' && rule.value[0] == L'\0' && rule.file[0] == L'\0') {
        return kNotDetected;
    }
    int view = kDetectedOnly;
    if (rule.key[0] != L'\0') {
        view = DetectKey(rule);
        if (view == kNotDetected) {
            return kNotDetected;
        }
    } else if (rule.value[0] != L'\0') {
        // A value of no key cannot be found.
        return kNotDetected;
    }
    if (rule.file[0] != L'\0' && !IsFileMet(rule)) {
        return kNotDetected;
    }
    return view;
}

bool DetectInstalledPackages(PackageList& list)
{
    ForwardPackageCursor cursor(list);
    while (Package* package = cursor.Next()) {
        if (!package->detect.IsGiven()) {
            continue;
        }
        package->detectedView = DetectInstalled(package->detect);
        const bool detected = package->detectedView != kNotDetected;
        package->alreadyInstalled =
            detected && (package->productCode[0] == L'\0' || package->alreadyInstalled);
    }
    return true;
}

const wchar_t* DetectedViewText(const DetectionRule& rule, int view)
{
    switch (view) {
    case kDetected64: return L"64-bit registry view";
    case kDetected32: return L"32-bit registry view";
    default: break;
    }
    return rule.key[0] != L'\0' ? L"registry" : L"file";
}

bool IsFoundAfterInstall(Package& package)
{
    package.detectedView = DetectInstalled(package.detect);
    SetupLog& log = GetSetupLog();
    if (package.detectedView == kNotDetected) {
        log.LogLine(L"%s installed nothing that can be found\r\n", package.name);
        return false;
    }
    log.LogLine(L"[Info] Found after the install: %s (%s)\r\n", package.name,
                DetectedViewText(package.detect, package.detectedView));
    return true;
}
