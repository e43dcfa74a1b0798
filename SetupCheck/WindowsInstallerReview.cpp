/*
 * Judges the two msiexec keys of the SETUP section and adds what it finds to the caller's
 * FindingList. The install commands of the listed packages choose the path: without a .msi among
 * them, a key that is set gets a note and its value is not judged. Otherwise the wait and the log
 * folder are reviewed one after the other, neither depending on the other's result, so one pass
 * can report both. An empty value yields no finding on either path.
 */
#include "WindowsInstallerReview.h"

#include "CheckerBasics.h"
#include "base/FolderLevels.h"
#include "config/MsiSettings.h"
#include "config/SetupIni.h"
#include "engine/CommandKind.h"

#include <algorithm>

namespace {

const wchar_t* const kWindowsInstallerKeys[] = {L"SETUP_MSI_WAIT_SECONDS", L"SETUP_MSI_LOG_FOLDER"};

// Setup.exe gives msiexec commands only for a package whose install command is a .msi.
bool ListsWindowsInstallerPackage(const std::vector<std::wstring>& listed)
{
    // An empty list gives false, so a setup that lists no package takes the path of the notes.
    return std::any_of(listed.begin(), listed.end(), [](const std::wstring& section) {
        return IsWindowsInstallerCommand(RawValue(section.c_str(), L"INSTALL_CMD").c_str());
    });
}

void NoteKeysWithoutPackage(FindingList& findings)
{
    for (const wchar_t* key : kWindowsInstallerKeys) {
        if (!RawValue(L"SETUP", key).empty()) {
            findings.Note(Rule::MsiKeyWithoutMsiPackage, L"SETUP", key,
                          L"No listed package is a Windows Installer package (.msi): Setup.exe "
                          L"gives no msiexec command for this key to act on.");
        }
    }
}

void ReviewWaitSeconds(FindingList& findings)
{
    const std::wstring wait = RawValue(L"SETUP", L"SETUP_MSI_WAIT_SECONDS");
    // The parser sees at most kSettingValueCapacity - 1 characters, what a buffer of that capacity
    // holds beside its terminator, while the message quotes the whole value. A result of 0 means
    // unusable.
    if (!wait.empty() && ParseMsiWaitSeconds(wait.substr(0, kSettingValueCapacity - 1).c_str()) == 0) {
        findings.Error(Rule::NotAWaitTime, L"SETUP", L"SETUP_MSI_WAIT_SECONDS",
                       Quoted(wait) + L" is not a number of seconds from 1 to " +
                           std::to_wstring(kMsiWaitSecondsLimit) +
                           L": Setup.exe does not wait, and a busy Windows Installer fails the "
                           L"package with 1618.");
    }
}

void ReviewLogFolder(FindingList& findings)
{
    if (RawValue(L"SETUP", L"SETUP_MSI_LOG_FOLDER").empty()) {
        return;
    }
    wchar_t folder[MAX_PATH];
    bool refused = false;
    // Unset keys have already returned above, so false here means a folder that was given but
    // cannot be used. MAX_PATH is 260 with the terminator, hence the 259 in the message.
    if (!ReadMsiLogFolder(folder, MAX_PATH, &refused)) {
        findings.Error(Rule::PathTooLong, L"SETUP", L"SETUP_MSI_LOG_FOLDER",
                       L"Expanded, the folder is too long for a path (259 characters at most) or "
                       L"cannot be expanded: msiexec runs without a verbose log.");
        return;
    }
    // The branches below exclude each other: a folder gets one finding at most, and a leftover %
    // is looked for only when no obstacle was found.
    const DWORD obstacle = FolderLevelsObstacle(folder);
    if (obstacle == ERROR_FILE_EXISTS) {
        findings.Error(Rule::MsiLogFolderIsFile, L"SETUP", L"SETUP_MSI_LOG_FOLDER",
                       Quoted(folder) + L" is a file, so the folder cannot be made: msiexec "
                       L"runs without a verbose log.");
    } else if (obstacle != ERROR_SUCCESS) {
        findings.Error(Rule::MsiLogFolderCannotBeMade, L"SETUP", L"SETUP_MSI_LOG_FOLDER",
                       Quoted(folder) + L" cannot be made here: a file stands in a level above "
                       L"it, or its drive is missing. msiexec runs without a verbose log.");
    } else if (std::wstring(folder).find(L'%') != std::wstring::npos) {
        findings.Warning(Rule::UnknownVariable, L"SETUP", L"SETUP_MSI_LOG_FOLDER",
                         L"Expanded here it is " + Quoted(folder) +
                             L": a %NAME% reference names no variable of this machine.");
    }
}

}  // namespace

// Both keys act on msiexec commands alone: without them, a value that could not be used
// changes nothing in the run.
void ReviewWindowsInstallerKeys(const std::vector<std::wstring>& listed, FindingList& findings)
{
    if (!ListsWindowsInstallerPackage(listed)) {
        NoteKeysWithoutPackage(findings);
        return;
    }
    ReviewWaitSeconds(findings);
    ReviewLogFolder(findings);
}
