#include "InstalledDetection.h"

#include "../base/Holders.h"
#include "../base/Text.h"
#include "../config/DetectionVersion.h"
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

// The value read as a version: a text that begins with a.b.c.d (what follows is ignored, as
// in "2.5.0.1234 (build 77 release)"), or a number N, DWORD or QWORD, as N.0.0.0.
bool ReadValueVersion(HKEY key, const wchar_t* name, DetectionVersion& version)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        return false;
    }
    if (type == REG_DWORD || type == REG_QWORD) {
        unsigned long long number = 0;
        DWORD read = sizeof(number);
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &read) !=
                ERROR_SUCCESS ||
            read != (type == REG_DWORD ? 4u : 8u) || number > 0xFFFFFFFFull) {
            return false;
        }
        version = DetectionVersionOfNumber(static_cast<unsigned long>(number));
        return true;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        return false;
    }
    // The whole text, whatever its length, with room for a terminating zero the value may
    // lack; a value that grew since its size was asked is not read.
    ByteBuffer text;
    if (!text.Allocate(size + 2 * sizeof(wchar_t))) {
        return false;
    }
    DWORD read = size;
    if (RegQueryValueExW(key, name, nullptr, &type, text.Get(), &read) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return false;
    }
    return ReadDetectionVersion(reinterpret_cast<const wchar_t*>(text.Get()), version) != 0;
}

bool IsValueAtLeast(HKEY key, const wchar_t* name, const wchar_t* minimal)
{
    DetectionVersion required;
    DetectionVersion found;
    return ReadMinimalDetectionVersion(minimal, required) && ReadValueVersion(key, name, found) &&
           IsDetectionVersionAtLeast(found, required);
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
    if (rule.view != DetectionView::Only32 && IsKeyMetInView(rule, root, subKey, kRegistryView64)) {
        return kDetected64;
    }
    if (rule.view != DetectionView::Only64 && IsKeyMetInView(rule, root, subKey, kRegistryView32)) {
        return kDetected32;
    }
    return kNotDetected;
}

// The 64-bit folder of a 32-bit program's %ProgramFiles% or %CommonProgramFiles%: Windows
// gives it as ProgramW6432 and CommonProgramW6432 from Windows 7 on; before, only the 64-bit
// registry view records it.
bool Read64BitFolder(const wchar_t* variable, const wchar_t* registryValue, wchar_t* folder)
{
    const DWORD length = GetEnvironmentVariableW(variable, folder, MAX_PATH);
    if (length != 0 && length < MAX_PATH) {
        return true;
    }
    RegistryKeyHolder key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion", 0,
                      KEY_QUERY_VALUE | kRegistryView64, key.Address()) != ERROR_SUCCESS) {
        return false;
    }
    ZeroMemory(folder, MAX_PATH * sizeof(wchar_t));
    DWORD type = 0;
    DWORD size = (MAX_PATH - 1) * sizeof(wchar_t);
    return RegQueryValueExW(key.Get(), registryValue, nullptr, &type,
                            reinterpret_cast<BYTE*>(folder), &size) == ERROR_SUCCESS &&
           type == REG_SZ && folder[0] != L'\0';
}

// Appends count characters of the source; false when they do not fit.
bool AppendText(wchar_t* destination, size_t capacity, size_t& length, const wchar_t* source,
                size_t count)
{
    if (length + count >= capacity) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        destination[length++] = source[i];
    }
    destination[length] = L'\0';
    return true;
}

// The rule's file with %ProgramFiles% and %CommonProgramFiles% written as the 64-bit folders,
// every other reference as it stands. References are found as the expansion finds them: from
// a % to the next, defined or not.
bool WriteWith64BitFolders(const wchar_t* file, wchar_t* text, size_t capacity)
{
    static const struct {
        const wchar_t* reference;
        const wchar_t* variable;
        const wchar_t* registryValue;
    } kFolders[] = {
        {L"ProgramFiles", L"ProgramW6432", L"ProgramFilesDir"},
        {L"CommonProgramFiles", L"CommonProgramW6432", L"CommonFilesDir"},
    };
    size_t length = 0;
    text[0] = L'\0';
    const wchar_t* p = file;
    while (*p != L'\0') {
        const wchar_t* close = *p == L'%' ? p + 1 : nullptr;
        while (close != nullptr && *close != L'\0' && *close != L'%') {
            ++close;
        }
        if (close == nullptr || *close != L'%') {
            if (!AppendText(text, capacity, length, p, 1)) {
                return false;
            }
            ++p;
            continue;
        }
        // A name too long for the buffer is none of the two.
        const size_t nameLength = static_cast<size_t>(close - p - 1);
        wchar_t name[24] = L"";
        if (nameLength < 24) {
            CopyText(name, nameLength + 1, p + 1);
        }
        const wchar_t* folder = nullptr;
        wchar_t found[MAX_PATH];
        for (const auto& known : kFolders) {
            if (TextEqualsIgnoreCase(name, known.reference)) {
                if (!Read64BitFolder(known.variable, known.registryValue, found)) {
                    return false;
                }
                folder = found;
            }
        }
        const size_t taken = static_cast<size_t>(close - p) + 1;
        if (folder != nullptr ? !AppendText(text, capacity, length, folder, TextLength(folder))
                              : !AppendText(text, capacity, length, p, taken)) {
            return false;
        }
        p += taken;
    }
    return true;
}

// The file is there, and at the version when one is asked.
bool IsFileThere(const wchar_t* path, const wchar_t* minimal)
{
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    if (minimal[0] == L'\0') {
        return true;
    }
    DetectionVersion required;
    DWORD high = 0;
    DWORD low = 0;
    return ReadMinimalDetectionVersion(minimal, required) &&
           ReadFileVersion(path, high, low) == ERROR_SUCCESS &&
           IsDetectionVersionAtLeast(DetectionVersionOfWords(high, low), required);
}

bool IsFileMetInView(const DetectionRule& rule, int view)
{
    wchar_t path[MAX_PATH];
    if (!ExpandDetectionFile(rule, view, path)) {
        return false;
    }
    if (view != kDetected64) {
        return IsFileThere(path, rule.version);
    }
    // The version library is loaded first: with redirection off it would be the 64-bit one.
    if (rule.version[0] != L'\0' && !LoadFileVersionLibrary()) {
        return false;
    }
    FileRedirectionOff redirection;
    return redirection.IsOff() && IsFileThere(path, rule.version);
}

// The view the file is met in, kNotDetected when in none.
int DetectFile(const DetectionRule& rule)
{
    int views[2];
    const int count = FileRuleViews(rule, views);
    for (int i = 0; i < count; ++i) {
        if (IsFileMetInView(rule, views[i])) {
            return views[i];
        }
    }
    return kNotDetected;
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
    if (rule.file[0] != L'\0') {
        const int fileView = DetectFile(rule);
        if (fileView == kNotDetected) {
            return kNotDetected;
        }
        // A key met tells its registry view; a file alone, its own.
        if (rule.key[0] == L'\0') {
            view = fileView;
        }
    }
    return view;
}

int FileRuleViews(const DetectionRule& rule, int views[2])
{
    // Without INSTALL_DETECT_VIEW a file is where a 32-bit program finds it, as it always was.
    if (!rule.viewGiven || !IsWindows64Bit()) {
        views[0] = kDetectedOnly;
        return 1;
    }
    int count = 0;
    if (rule.view != DetectionView::Only32) {
        views[count++] = kDetected64;
    }
    if (rule.view != DetectionView::Only64) {
        views[count++] = kDetected32;
    }
    return count;
}

bool ExpandDetectionFile(const DetectionRule& rule, int view, wchar_t* path)
{
    path[0] = L'\0';
    wchar_t written[2 * kDetectTextCapacity];
    const wchar_t* file = rule.file;
    if (view == kDetected64) {
        if (!WriteWith64BitFolders(rule.file, written, 2 * kDetectTextCapacity)) {
            return false;
        }
        file = written;
    }
    const DWORD length = ExpandEnvironmentStringsW(file, path, MAX_PATH);
    if (length == 0 || length > MAX_PATH) {
        path[0] = L'\0';
        return false;
    }
    return true;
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
    const bool key = rule.key[0] != L'\0';
    switch (view) {
    case kDetected64: return key ? L"64-bit registry view" : L"64-bit folders";
    case kDetected32: return key ? L"32-bit registry view" : L"32-bit folders";
    default: break;
    }
    return key ? L"registry" : L"file";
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
