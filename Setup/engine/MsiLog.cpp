#include "MsiLog.h"

#include "../base/FolderLevels.h"
#include "../base/Holders.h"
#include "../base/Text.h"
#include "../config/MsiSettings.h"
#include "../config/Package.h"
#include "../config/PackageList.h"
#include "../log/SetupLog.h"

namespace {

MsiLogFolderState g_state = MsiLogFolderState::NotSet;
wchar_t g_folder[MAX_PATH];
const PackageList* g_packages = nullptr;

const wchar_t* KindWord(RunKind kind)
{
    switch (kind) {
    case RunKind::Install:
        return L"install";
    case RunKind::Reinstall:
        return L"reinstall";
    case RunKind::Uninstall:
        return L"uninstall";
    }
    return nullptr;
}

bool HoldsWindowsInstallerPackage(const PackageList& packages)
{
    for (int i = 0; i < packages.Count(); ++i) {
        if (IsWindowsInstallerPackage(*packages.At(i))) {
            return true;
        }
    }
    return false;
}

// Two sections whose names differ only in what a file name cannot hold ("Пакет" and "Пульт"
// both give "_____") would write one log, the second overwriting the first. Every package
// after the first of such a name gets its place in the list behind a "~", a character the
// names never keep, so the name cannot meet any other.
size_t CollisionSuffix(const Package& package, const wchar_t* name)
{
    if (g_packages == nullptr) {
        return 0;
    }
    for (int i = 0; i < g_packages->Count(); ++i) {
        const Package& earlier = *g_packages->At(i);
        if (&earlier == &package || TextEqualsIgnoreCase(earlier.section, package.section)) {
            return 0;
        }
        wchar_t earlierName[kPackageNameCapacity];
        MsiLogFileName(earlier.section, earlierName, kPackageNameCapacity);
        if (!TextEqualsIgnoreCase(earlierName, name)) {
            continue;
        }
        // The package's own place: the first entry of its section.
        for (int j = i + 1; j < g_packages->Count(); ++j) {
            const Package& later = *g_packages->At(j);
            if (&later == &package || TextEqualsIgnoreCase(later.section, package.section)) {
                return static_cast<size_t>(j + 1);
            }
        }
        return 0;
    }
    return 0;
}

}  // namespace

void MsiLogFileName(const wchar_t* section, wchar_t* name, size_t capacity)
{
    CopyText(name, capacity, section);
    for (wchar_t* c = name; *c != L'\0'; ++c) {
        const bool kept = (*c >= L'A' && *c <= L'Z') || (*c >= L'a' && *c <= L'z') ||
                          (*c >= L'0' && *c <= L'9') || *c == L'.' || *c == L'-' || *c == L'_';
        if (!kept) {
            *c = L'_';
        }
    }
}

MsiLogFolderState PrepareMsiLogFolder(const PackageList& packages, bool create)
{
    bool refused = false;
    g_state = MsiLogFolderState::NotSet;
    g_packages = nullptr;
    wchar_t* folder = g_folder;
    folder[0] = L'\0';
    if (ReadMsiLogFolder(folder, MAX_PATH, &refused)) {
        g_state = MsiLogFolderState::Usable;
        g_packages = &packages;
    } else if (refused) {
        g_state = MsiLogFolderState::TooLong;
    }
    // The checker makes nothing, but plans what the run will meet.
    if (!create && g_state == MsiLogFolderState::Usable && FolderLevelsObstacle(folder) != 0) {
        g_state = MsiLogFolderState::NotCreated;
    }
    // Without a Windows Installer package nothing is made and nothing said.
    if (!create || g_state == MsiLogFolderState::NotSet || !HoldsWindowsInstallerPackage(packages)) {
        return g_state;
    }
    DWORD error = ERROR_FILENAME_EXCED_RANGE;
    if (g_state == MsiLogFolderState::Usable) {
        // msiexec does not make the folder: it fails its whole command when it is missing.
        error = CreateFolderLevels(folder);
    }
    if (error != ERROR_SUCCESS) {
        if (g_state == MsiLogFolderState::Usable) {
            g_state = MsiLogFolderState::NotCreated;
        }
        // A folder too long shows as much of it as a path holds.
        GetSetupLog().LogLine(L"Refused: SETUP_MSI_LOG_FOLDER cannot be made (error %u): %s; "
                              L"msiexec runs without a verbose log\r\n",
                              static_cast<unsigned>(error), folder);
    }
    return g_state;
}

const wchar_t* MsiLogFolder()
{
    return g_folder;
}

bool MsiLogPath(const Package& package, RunKind kind, wchar_t* path)
{
    path[0] = L'\0';
    const wchar_t* word = KindWord(kind);
    if (g_state != MsiLogFolderState::Usable || word == nullptr ||
        !IsWindowsInstallerPackage(package)) {
        return false;
    }
    wchar_t name[kPackageNameCapacity];
    MsiLogFileName(package.section, name, kPackageNameCapacity);
    wchar_t suffix[8] = L"";
    if (const size_t place = CollisionSuffix(package, name)) {
        FormatText(suffix, 8, L"~%u", static_cast<unsigned>(place));
    }
    const wchar_t* folder = g_folder;
    const size_t length = TextLength(folder);
    const wchar_t* separator = length > 0 && IsPathSeparator(folder[length - 1]) ? L"" : L"\\";
    if (!FormatText(path, MAX_PATH, L"%s%s%s%s-%s.log", folder, separator, name, suffix, word)) {
        path[0] = L'\0';
        return false;
    }
    return true;
}

bool TakeMsiLogArgument(const Package& package, RunKind kind, wchar_t* path)
{
    path[0] = L'\0';
    if (g_state != MsiLogFolderState::Usable) {
        return false;
    }
    if (!MsiLogPath(package, kind, path)) {
        GetSetupLog().LogLine(L"Refused: the verbose log of %s would be a path over %d "
                              L"characters; msiexec runs without it\r\n", package.section,
                              MAX_PATH - 1);
        return false;
    }
    return true;
}
