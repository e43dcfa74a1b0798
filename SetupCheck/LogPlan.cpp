#include "LogPlan.h"

#include "base/FolderLevels.h"
#include "config/SetupIni.h"
#include "config/SetupOptions.h"

// Looked at, not tried: the checker writes nothing, so a folder that exists with room on its
// drive counts as one the log can be written in.
void PlanLog(const SetupOptions& options, LogPlan& plan)
{
    plan.deploy = options.DeployFlag() == 1;
    bool configured = false;
    wchar_t finalPath[MAX_PATH];
    // Without a path set the run's reader would make a temporary file: not asked then.
    if (IsLogPathSet() && ReadLogPath(finalPath, MAX_PATH, &configured)) {
        plan.finalPath = finalPath;
        wchar_t folder[MAX_PATH];
        plan.finalFolderExists = !FolderOfPath(finalPath, folder) || IsFolderPath(folder);
        plan.finalFolderCanBeMade =
            plan.finalFolderExists || FolderLevelsObstacle(folder) == ERROR_SUCCESS;
    }
    wchar_t temporary[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temporary);
    plan.temporaryFolder = length != 0 && length < MAX_PATH ? temporary : L"";
    ULARGE_INTEGER free = {};
    if (plan.temporaryFolder.empty()) {
        plan.temporaryProblem = L"there is none";
    } else if (!IsFolderPath(temporary)) {
        plan.temporaryProblem = L"it does not exist";
    } else if (GetDiskFreeSpaceExW(temporary, &free, nullptr, nullptr) && free.QuadPart == 0) {
        plan.temporaryProblem = L"its drive is full";
    }
}
