// What Setup.exe would do with a settings file on this machine, found by the run's own
// functions: the checks before installing, then each package's verdict with the lines the
// run would log for it.
#pragma once

#include <windows.h>

#include "PinPlan.h"
#include "PreflightChecks.h"

#include <string>
#include <vector>

struct PreflightPlan {
    PreflightAnswers answers;  // every check asked, the lock only looked at
    // The user is an administrator only once elevated (a filtered token under UAC): Setup.exe
    // asks for its highest rights and gets them.
    bool administratorAfterElevation = false;
    OSVERSIONINFOEXW running = {};
    bool noticeShown = false;
    std::wstring noticeReason;
    // The exit code with which the checks end the run, 0 when they let it go on.
    int refusal = 0;
    Refusal refused = Refusal::None;
    std::wstring refusalText;
};

enum class Verdict { Runs, Reinstalls, Skipped, FailsIgnored, FailsAborts, NotRun };

struct PackagePlan {
    std::wstring section;
    std::wstring name;
    Verdict verdict = Verdict::NotRun;
    std::wstring installCommand;  // as the run would log it; empty when it cannot be built
    std::wstring undoCommand;     // empty without an undo command
    // The files the commands start (a program) or open (a Windows Installer package), as the
    // platform finds them; empty when none is found.
    std::wstring installFile;
    std::wstring undoFile;
    // The undo program is named by an absolute path that does not exist now: the install
    // usually writes it. undoCommand and undoFile are then those of the rollback once it does.
    bool undoFileLater = false;
    // INSTALL_SHA256 and INSTALL_UNDO_SHA256 as the run would check them now.
    PinPlan installPin;
    PinPlan undoPin;
    // The exit codes that count as success and as success that needs a restart, the shared
    // 0 and 3010 included; ownCodes when the package lists codes of its own.
    std::vector<unsigned long> successCodes;
    std::vector<unsigned long> restartCodes;
    bool ownCodes = false;
    // Why the package fails, when it does: the key at fault, and whether the cause is this
    // machine's state rather than the settings.
    std::wstring failure;
    std::wstring failureKey;
    bool failureIsMachineState = false;
    std::vector<std::wstring> log;  // the lines the run would log for this package
    // INSTALL_DETECT_*: whether the rules find the package installed now, and where.
    bool detectionGiven = false;
    bool detectedNow = false;
    std::wstring detectedBy;
    bool detectAfter = false;
    // INSTALL_RESTART_BEFORE_NEXT: a restart it asks for suspends the chain after it.
    bool restartBeforeNext = false;
};

// Where this machine's run keeps its log.
struct LogPlan {
    std::wstring finalPath;        // SETUP_LOG expanded; empty without it (a new temporary file)
    std::wstring temporaryFolder;
    // Why the temporary folder cannot take the log; empty when it can.
    std::wstring temporaryProblem;
    bool finalFolderExists = true;  // false: the run makes it before the hand-over
    // false: a file (or a missing drive) keeps the run from making it.
    bool finalFolderCanBeMade = true;
    bool deploy = false;  // appended to the final file, not moved over it
};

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
};

// Builds the plan of the settings file that is open. The lock is only looked at, never taken.
RunPlan BuildRunPlan(HINSTANCE moduleInstance);

const wchar_t* VerdictText(Verdict verdict);

// The exit code with which Setup.exe ends as the plan foresees it: the refusal's, 1603 for
// an unreadable catalogue or a package that aborts the run, else 0.
int PlannedExitCode(const RunPlan& plan);

// The names of SETUP_PRODUCT_NAMES, split as the catalogue splits them, duplicates kept.
std::vector<std::wstring> ListedSections();
