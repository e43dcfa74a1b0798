#include "ComponentProbe.h"

#include "../base/Holders.h"
#include "../base/PathText.h"
#include "../base/SystemLibrary.h"
#include "../base/Text.h"
#include "../config/Package.h"
#include "../config/PackageCursor.h"
#include "../log/SetupLog.h"
#include "FileVersion.h"

#include <shlobj.h>

namespace {

enum class Compare { HighWords, HighThenLowWords };

// The file stands in the system folder and is loaded from there only: the platform's search
// for a bare library name looks in the program's own folder first, and loading a library runs
// its code.
bool SystemComponentPath(const wchar_t* fileName, wchar_t* path)
{
    return KeepSystemLibrary(fileName) != nullptr && GetSystemFilePath(fileName, path, MAX_PATH);
}

using FolderPathFunction = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);

// The shell library is loaded for this probe only, from the system folder: importing it (with
// shlwapi and shcore) cost every run 0.7 to 0.9 MB of resident memory under Wine. A folder
// that cannot be had leaves the file unknown, as a file that is not there.
bool MdacComponentPath(wchar_t* path)
{
    const auto folderPath =
        FindFunction<FolderPathFunction>(KeepSystemLibrary(L"shell32.dll"), "SHGetFolderPathW");
    if (folderPath == nullptr ||
        FAILED(folderPath(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_CURRENT, path))) {
        return false;
    }
    JoinPath(path, L"System\\Ole DB\\OleDb32.dll");
    return KeepLibrary(path) != nullptr;
}

// Steps 5 to 8 of every probe, once the component's file is known.
bool IsUpgradeNeeded(const Package& package, const wchar_t* path, Compare compare,
                     const wchar_t* notRequiredLine)
{
    // A file whose version information has no root block, or one too short or without the
    // signature of a fixed file information, tells no version: it counts as 0.0.0.0, the
    // oldest there is.
    DWORD systemHigh = 0;
    DWORD systemLow = 0;
    if (ReadFileVersion(path, systemHigh, systemLow) != ERROR_SUCCESS) {
        return true;
    }
    DWORD requiredHigh = 0;
    DWORD requiredLow = 0;
    if (!ParseVersion(package.minimalVersion, requiredHigh, requiredLow)) {
        return false;
    }
    if (systemHigh < requiredHigh) {
        return true;
    }
    if (compare == Compare::HighThenLowWords && systemHigh == requiredHigh &&
        systemLow < requiredLow) {
        return true;
    }
    SetupLog& log = GetSetupLog();
    log.LogLine(L"%s", notRequiredLine);
    log.LogLine(L"  System Version = %d.%d.%d.%d\r\n", static_cast<int>(systemHigh >> 16),
                static_cast<int>(systemHigh & 0xFFFF), static_cast<int>(systemLow >> 16),
                static_cast<int>(systemLow & 0xFFFF));
    return false;
}

}  // namespace

bool ProbeWindowsInstaller(const Package& package)
{
    wchar_t path[MAX_PATH];
    if (!SystemComponentPath(L"msi.dll", path)) {
        return true;
    }
    return IsUpgradeNeeded(package, path, Compare::HighWords,
                           L"[Info] Windows Installer upgrade is not required\r\n");
}

bool ProbeDotNetRuntime(const Package& package)
{
    wchar_t path[MAX_PATH];
    if (!SystemComponentPath(L"mscoree.dll", path)) {
        return true;
    }
    return IsUpgradeNeeded(package, path, Compare::HighThenLowWords,
                           L"[Info] .NET Framework Runtime upgrade is not required\r\n");
}

bool ProbeMdac(const Package& package)
{
    wchar_t path[MAX_PATH];
    if (!MdacComponentPath(path)) {
        return true;
    }
    return IsUpgradeNeeded(package, path, Compare::HighWords,
                           L"[Info] MDAC upgrade is not required\r\n");
}

bool AssignComponentProbes(PackageList& list)
{
    ForwardPackageCursor cursor(list);
    while (Package* package = cursor.Next()) {
        // No match leaves the probe field as it was.
        if (const ComponentProbe probe = ProbeForKind(package->upgradeKind)) {
            package->probe = probe;
        }
    }
    return true;
}

ComponentProbe ProbeForKind(const wchar_t* upgradeKind)
{
    if (TextEqualsIgnoreCase(upgradeKind, L"MSI")) {
        return ProbeWindowsInstaller;
    }
    if (TextEqualsIgnoreCase(upgradeKind, L".NET")) {
        return ProbeDotNetRuntime;
    }
    if (TextEqualsIgnoreCase(upgradeKind, L"MDAC")) {
        return ProbeMdac;
    }
    return nullptr;
}
