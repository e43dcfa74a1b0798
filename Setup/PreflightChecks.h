// What must hold before anything is installed: one setup at a time, a recent enough Windows,
// the rights the settings require, a product not installed yet, and the start-up notice.
#pragma once

#include <windows.h>

#include "base/ShownTexts.h"

#include "base/SetupTexts.h"
#include "checks/Administrator.h"
#include "checks/OsRequirement.h"
#include "checks/PendingRestart.h"
#include "config/Package.h"

class SetupOptions;

// ERROR_FAIL_NOACTION_REBOOT, "no action was taken as a system reboot is required" (older
// headers lack the name): a restart is pending, or a suspended chain waits for its restart.
constexpr int kRestartFirstExitCode = 350;

// The refusals of the checks, in the order in which they are met.
enum class Refusal {
    None,
    AnotherSetupRunning,
    WindowsTooOld,
    RightsMissing,
    ProductInstalled,
    NewerSuiteRegistered,
    RestartPending,
};

// The lock is taken by the run; the settings checker only looks whether it is held.
enum class LockUse { Take, LookOnly };

// The answers of the checks, as far as they were asked.
struct PreflightAnswers {
    bool administrator = false;
    bool anotherSetupRunning = false;
    OsRequirement requirement = {};
    bool requirementMet = true;
    bool adminRequired = true;
    wchar_t productCode[kProductCodeCapacity] = {};
    bool productInstalled = false;
    // SETUP_REGISTER=YES: the version of the same suite registered where this run registers,
    // when it is higher than this run's.
    bool newerSuiteRegistered = false;
    wchar_t registeredVersion[24] = {};
    PendingRestartMode pendingRestartMode = PendingRestartMode::NotChecked;
    PendingRestart pendingRestart = {};
};

// Asks the checks in their order with the platform facts of the run, and gives the first
// refusal. It stops there unless every answer is wanted (the checker shows them all).
// The rights are asked of isAdministrator: the run's own token, or, for the checker, the
// token the run would get.
Refusal AskPreflightChecks(bool windows9x, DWORD majorVersion, LockUse lock, bool askAll,
                           PreflightAnswers& answers,
                           bool (*isAdministrator)(bool, DWORD) = IsAdministrator);

// 1618 for another setup, 350 for a pending restart, 1638 for a newer version of the suite,
// 1603 for the other refusals, 0 for none.
int RefusalExitCode(Refusal refusal);

// The refusal's message as the run logs it, or as it shows it (kRefusalMessageCapacity
// characters).
void FormatRefusalMessage(HINSTANCE moduleInstance, Refusal refusal,
                          const PreflightAnswers& answers, wchar_t* message,
                          TextReader reader = TextReader::Log);

// ERROR_SUCCESS when the run may go on; otherwise the exit code the run ends with. Each
// refusal is logged and, unless the run is silent, shown; the log stays open for its teardown
// at process exit. The refusal's message goes into message (kRefusalMessageCapacity; empty
// when there is none).
// With SETUP_PENDING_RESTART, pendingRestart is set and pendingRestartText
// (kPendingRestartTextCapacity) tells what was found (empty: nothing); WARN logs each finding.
int RunPreflightChecks(HINSTANCE moduleInstance, const SetupOptions& options, bool windows9x,
                       DWORD majorVersion, wchar_t* message, bool* pendingRestart,
                       wchar_t* pendingRestartText);

// A refusal: its message as the log keeps it (made by FormatRefusalMessage) logged, and the
// refusal shown in a box as a person reads it (in the language spoken) unless the run is silent.
void ReportRefusal(HINSTANCE moduleInstance, const SetupOptions& options, Refusal refusal,
                   const PreflightAnswers& answers, const wchar_t* logged);

// The start-up notice, when it is asked: ERROR_SUCCESS once confirmed (or not asked), else
// the run ends with ERROR_INSTALL_FAILURE.
int ConfirmStartupNotice(HINSTANCE moduleInstance, const SetupOptions& options);

// Whether the start-up notice is asked: not with the quiet switch, not when silent, and only
// when the settings ask for it.
bool IsNoticeAsked(const SetupOptions& options);
