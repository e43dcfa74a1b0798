#include "SetupPathReview.h"

#include "CheckerBasics.h"
#include "base/FolderLevels.h"
#include "config/SetupIni.h"

#include <string>

namespace {

// By the run's own reader: too long once expanded, naming a variable this machine does not
// have, or in a folder that cannot be made.
void ReviewExpandedPath(const wchar_t* key, bool (*readPath)(wchar_t*, size_t, bool*),
                        const wchar_t* refused, FindingList& findings)
{
    if (RawValue(L"SETUP", key).empty()) {
        return;
    }
    wchar_t expanded[MAX_PATH];
    bool set = false;
    if (!readPath(expanded, MAX_PATH, &set)) {
        findings.Error(Rule::PathTooLong, L"SETUP", key,
                       std::wstring(L"Expanded, the path is too long (259 characters at most) or "
                                    L"cannot be expanded: ") + refused + L".");
    } else if (std::wstring(expanded).find(L'%') != std::wstring::npos) {
        findings.Warning(Rule::UnknownVariable, L"SETUP", key,
                         L"Expanded here it is " + Quoted(expanded) +
                             L": a %NAME% reference names no variable of this machine.");
    } else {
        wchar_t folder[MAX_PATH];
        if (FolderOfPath(expanded, folder) && FolderLevelsObstacle(folder) != ERROR_SUCCESS) {
            findings.Warning(Rule::FolderCannotBeMade, L"SETUP", key,
                             L"The folder of " + Quoted(expanded) +
                                 L" cannot be made here (a file stands in its way, or its drive "
                                 L"is missing): " + refused + L".");
        }
    }
}

}  // namespace

void ReviewSetupPaths(FindingList& findings)
{
    // The key's own value, also where the command line's /Log takes its place for one run.
    ReviewExpandedPath(L"SETUP_LOG", ReadSettingsLogPath, L"the log stays in the temporary folder",
                       findings);
    ReviewExpandedPath(L"SETUP_RESULT_FILE", ReadResultFilePath, L"Setup.exe writes no result file",
                       findings);
}
