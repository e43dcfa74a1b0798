// The checks before installing as this machine answers them, asked by the run's own functions.
#pragma once

#include <windows.h>

#include "PreflightChecks.h"

#include <string>

class SetupOptions;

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

void PlanPreflight(HINSTANCE moduleInstance, const SetupOptions& options, PreflightPlan& plan);
