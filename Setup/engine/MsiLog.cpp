#include "MsiLog.h"

#include "../FolderLevels.h"
#include "../Holders.h"
#include "../Text.h"
#include "../config/MsiSettings.h"
#include "../config/Package.h"
#include "../config/PackageList.h"
#include "../log/SetupLog.h"

namespace {

MsiLogFolderState g_state = MsiLogFolderState::NotSet;
wchar_t g_folder[MAX_PATH];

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
    wchar_t* folder = g_folder;
    folder[0] = L'\0';
    if (ReadMsiLogFolder(folder, MAX_PATH, &refused)) {
        g_state = MsiLogFolderState::Usable;
    } else if (refused) {
        g_state = MsiLogFolderState::TooLong;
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
    const wchar_t* folder = g_folder;
    const size_t length = TextLength(folder);
    const wchar_t* separator = length > 0 && IsPathSeparator(folder[length - 1]) ? L"" : L"\\";
    if (!FormatText(path, MAX_PATH, L"%s%s%s-%s.log", folder, separator, name, word)) {
        path[0] = L'\0';
        return false;
    }
    return true;
}

void AppendMsiLogArgument(const Package& package, RunKind kind, TextBuffer& commandLine)
{
    if (g_state != MsiLogFolderState::Usable || !IsWindowsInstallerPackage(package)) {
        return;
    }
    wchar_t path[MAX_PATH];
    if (!MsiLogPath(package, kind, path)) {
        GetSetupLog().LogLine(L"Refused: the verbose log of %s would be a path over %d "
                              L"characters; msiexec runs without it\r\n", package.section,
                              MAX_PATH - 1);
        return;
    }
    const size_t length = TextLength(commandLine.Get());
    FormatText(commandLine.Get() + length, commandLine.Capacity() - length, L" /l*v+ \"%s\"",
               path);
}
