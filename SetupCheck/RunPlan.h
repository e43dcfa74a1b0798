// What Setup.exe would do with a settings file on this machine, found by the run's own
// functions: the checks before installing, then each package's verdict with the lines the
// run would log for it.
#pragma once

#include <windows.h>

#include "PreflightChecks.h"

#include <string>
#include <vector>

struct PreflightPlan {
    PreflightAnswers answers;  // every check asked, the lock only looked at
    OSVERSIONINFOEXW running = {};
    bool noticeShown = false;
    std::wstring noticeReason;
    // The exit code with which the checks end the run, 0 when they let it go on.
    int refusal = 0;
    std::wstring refusalText;
};

enum class Verdict { Runs, Reinstalls, Skipped, FailsIgnored, FailsAborts, NotReached };

struct PackagePlan {
    std::wstring section;
    std::wstring name;
    Verdict verdict = Verdict::NotReached;
    std::wstring installCommand;  // as the run would log it; empty when it cannot be built
    std::wstring undoCommand;     // empty without an undo command
    std::vector<std::wstring> log;  // the lines the run would log for this package
};

struct RunPlan {
    bool catalogueRead = false;
    PreflightPlan preflight;
    std::vector<PackagePlan> packages;
    // Newest first: what a rollback would undo when the run aborts where the plan says.
    std::vector<std::wstring> rollback;
};

// Builds the plan of the settings file that is open. The lock is only looked at, never taken.
RunPlan BuildRunPlan(HINSTANCE moduleInstance);

const wchar_t* VerdictText(Verdict verdict);

// The names of SETUP_PRODUCT_NAMES, split as the catalogue splits them, duplicates kept.
std::vector<std::wstring> ListedSections();
