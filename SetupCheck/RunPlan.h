// What Setup.exe would do with a settings file on this machine, found by the run's own
// functions: the checks before installing, then each package's verdict with the lines the
// run would log for it.
#pragma once

#include <windows.h>

#include "LogPlan.h"
#include "PackagePlan.h"
#include "PreflightPlan.h"
#include "SuitePlan.h"

#include <string>
#include <vector>

struct RunPlan {
    bool catalogueRead = false;
    // False when memory ran out while planning: the packages are not all planned.
    bool complete = true;
    // Where the run writes its result document (empty: none), and whether a run that needs a
    // restart ends with 3010 or 1641.
    std::wstring resultFile;
    // What the run finds of its folder: empty when it exists, else what the run does.
    std::wstring resultFolderState;
    bool restartExitCodes = false;
    // This setup's chain as a suspended run left it: "" (none), "waiting for restart" (the run
    // ends with 350) or "goes on after the restart" (with the package of that place).
    std::wstring chain;
    int chainNext = 0;
    LogPlan log;
    PreflightPlan preflight;
    std::vector<PackagePlan> packages;
    // Newest first: what a rollback would undo when the run aborts where the plan says.
    std::vector<std::wstring> rollback;
    // SETUP_MSI_LOG_FOLDER as the run takes it (empty when not set), and what becomes of it.
    std::wstring msiLogFolder;
    std::wstring msiLogFolderState;
    // SETUP_MSI_WAIT_SECONDS as the run takes it (0: no wait), and whether Windows Installer
    // is busy now.
    unsigned int msiWaitSeconds = 0;
    bool msiWaitSet = false;
    bool installerBusy = false;
    // SETUP_REGISTER=YES: the suite's registration and its removal.
    SuitePlan suite;
};

// Builds the plan of the settings file that is open. The lock is only looked at, never taken.
RunPlan BuildRunPlan(HINSTANCE moduleInstance);

// The exit code with which Setup.exe ends as the plan foresees it: the refusal's, 1603 for
// an unreadable catalogue or a package that aborts the run, else 0.
int PlannedExitCode(const RunPlan& plan);

// The names of SETUP_PRODUCT_NAMES, split as the catalogue splits them, duplicates kept.
std::vector<std::wstring> ListedSections();
