/*
 * Turns a finished RunPlan into findings about how the run would end. ReviewPlanOutcome first
 * reports a plan cut short, then a refusal, and only when nothing was refused goes through the
 * packages for failures. CauseOf supplies the key and the reason for a refusal, and OneLine makes
 * the refusal's message fit into a sentence.
 */
#include "PlanOutcome.h"

#include "PreflightChecks.h"

namespace {

// A message as one line: the refusal texts hold line ends.
std::wstring OneLine(std::wstring text)
{
    // Trimming the end first keeps the loop below from turning the last line ends into a trailing
    // space.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    std::wstring out;
    for (wchar_t c : text) {
        // A run of line ends becomes a single space: in "A\r\n\r\nB" the first \r adds the space
        // and the other three add nothing, which gives "A B". Line ends at the very start are
        // dropped because out is still empty.
        if (c == L'\r' || c == L'\n') {
            if (!out.empty() && out.back() != L' ') {
                out += L' ';
            }
            continue;
        }
        out += c;
    }
    return out;
}

// Both pointers refer to string literals, so nothing is owned or freed. key is empty when no
// setting takes part in the refusal.
struct RefusalCause {
    const wchar_t* key;
    const wchar_t* state;
};

// Called only for a run that ends early, which is why even Refusal::None has a cause here.
RefusalCause CauseOf(Refusal refusal)
{
    switch (refusal) {
    case Refusal::AnotherSetupRunning:
        return {L"", L"another setup holds the setup lock now; run it again when that one has ended"};
    case Refusal::WindowsTooOld:
        return {L"SETUP_OSMAJVER", L"this Windows is older than the settings require"};
    case Refusal::RightsMissing:
        return {L"SETUP_REQUIRES_ADMIN_PRIV",
                L"this user has no administrator rights, and the settings require them"};
    case Refusal::RestartPending:
        return {L"SETUP_PENDING_RESTART", L"Windows waits for a restart; restart the computer first"};
    case Refusal::NewerSuiteRegistered:
        return {L"SETUP_SUITE_VERSION",
                L"a higher version of this suite is registered; a lower one does not replace it"};
    case Refusal::None:
        // No check refused: the run ends for a chain of this setup suspended for a restart.
        return {L"INSTALL_RESTART_BEFORE_NEXT",
                L"a chain of this setup waits for a restart of the computer"};
    // Shares the return after the switch, so that the function has a result on every path.
    case Refusal::ProductInstalled:
        break;
    }
    return {L"SETUP_PRODUCT_CODE", L"the product of SETUP_PRODUCT_CODE is installed already"};
}

const wchar_t* Origin(bool machineState)
{
    return machineState ? L"this machine's state" : L"the settings";
}

}  // namespace

void ReviewPlanOutcome(const RunPlan& plan, FindingList& findings)
{
    // Does not return: the refusal or the packages that were planned before memory ran out are
    // still reported.
    if (!plan.complete) {
        findings.Error(Rule::PlanIncomplete, L"", L"",
                       L"The checker ran out of memory while planning; the plan is not complete.");
    }
    const PreflightPlan& p = plan.preflight;
    // The exit code is tested and not p.refused, because a chain waiting for a restart ends the
    // run with a code although no check refused.
    if (p.refusal != 0) {
        const RefusalCause cause = CauseOf(p.refused);
        findings.Error(Rule::RunRefused, L"SETUP", cause.key,
                       L"Setup.exe ends before installing anything, with " +
                           std::to_wstring(p.refusal) + L" (\"" + OneLine(p.refusalText) +
                           L"\"). The cause is this machine's state: " + cause.state + L".");
        // No package is reached after a refusal, so findings about packages would describe a run
        // that does not take place.
        return;
    }
    // A failure that aborts the run is an error and an ignored one a warning; packages with other
    // verdicts add nothing.
    for (const PackagePlan& package : plan.packages) {
        if (package.verdict == Verdict::FailsAborts) {
            findings.Error(Rule::PackageAbortsRun, package.section, package.failureKey,
                           L"Setup.exe fails here, rolls back what it installed before and ends "
                           L"with 1603: " + package.failure + L". The cause is " +
                               Origin(package.failureIsMachineState) + L".");
        } else if (package.verdict == Verdict::FailsIgnored) {
            findings.Warning(Rule::PackageFailureIgnored, package.section, package.failureKey,
                             L"This package fails here and its failure is ignored: " +
                                 package.failure + L". The cause is " +
                                 Origin(package.failureIsMachineState) + L".");
        }
    }
}
