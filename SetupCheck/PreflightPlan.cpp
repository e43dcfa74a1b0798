/*
 * Asks the checks that come before an installation and stores their answers, the refusal with its
 * code and message, the running Windows version and the fate of the notice in a PreflightPlan.
 */
#include "PreflightPlan.h"

#include "checks/Administrator.h"
#include "checks/PlatformFacts.h"
#include "config/SetupOptions.h"

namespace {

// Handed to AskPreflightChecks as its administrator test, so the answer is the one expected after
// elevation.
bool IsAdministratorOnceElevated(bool windows9x, DWORD majorVersion)
{
    return IsAdministratorAfterElevation(IsAdministrator(windows9x, majorVersion),
                                         ReadTokenElevation());
}

}  // namespace

void PlanPreflight(HINSTANCE moduleInstance, const SetupOptions& options, PreflightPlan& plan)
{
    DWORD major = 0;
    const bool windows9x = IsWindows9x(&major);
    // Setup.exe asks for its highest rights; the checker runs as the invoker.
    const Refusal refusal = AskPreflightChecks(windows9x, major, LockUse::LookOnly, true,
                                               plan.answers, IsAdministratorOnceElevated);
    // True only if the rights depend on elevation: the checks counted the user as administrator,
    // but the present token is not.
    plan.administratorAfterElevation =
        plan.answers.administrator && !IsAdministrator(windows9x, major);
    plan.refused = refusal;
    plan.refusal = RefusalExitCode(refusal);
    wchar_t message[kRefusalMessageCapacity];
    FormatRefusalMessage(moduleInstance, refusal, plan.answers, message);
    plan.refusalText = message;

    // GetVersionExW needs the size beforehand; that of the larger structure makes it fill in the
    // service pack too.
    plan.running.dwOSVersionInfoSize = sizeof(plan.running);
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&plan.running));

    plan.noticeShown = IsNoticeAsked(options);
    if (!plan.noticeShown) {
        // The first reason that applies wins, so a notice nobody asked for is not put down to a
        // silent run.
        plan.noticeReason = !options.ShowNotice() ? L"not asked for"
                            : options.IsSilent()  ? L"silent"
                                                  : L"quiet switch";
    }
}
