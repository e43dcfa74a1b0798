#include "RunPlan.h"

#include "CommandLine.h"
#include "Holders.h"
#include "PreflightChecks.h"
#include "SetupTexts.h"
#include "SystemHeap.h"
#include "SystemText.h"
#include "Text.h"
#include "checks/ComponentProbe.h"
#include "checks/PlatformFacts.h"
#include "config/Package.h"
#include "config/PackageList.h"
#include "config/SetupIni.h"
#include "config/SetupOptions.h"
#include "engine/CommandRunner.h"
#include "engine/InstallSequence.h"
#include "log/SetupLog.h"
#include "ui/ProgressWindow.h"

#include <cstring>

namespace {

// Collects what the run would log.
class LineCapture : public LogCapture {
public:
    void Capture(const wchar_t* entry) override { lines.push_back(entry); }
    std::vector<std::wstring> lines;
};

// Logs the command line as the run would, and counts as a success: the plan assumes that
// every package that runs succeeds.
bool g_ran = false;
DWORD PlanInstall(Package& package)
{
    g_ran = true;
    const PackageCommand command = InstallCommandOf(package);
    TextBuffer expanded;
    const DWORD prepared =
        PreparePackageCommand(package, command.program, command.arguments, command.kind, expanded);
    // The plan takes a command that can be started to succeed.
    NoteCommandResult(package, prepared);
    return prepared;
}

DWORD PlanUninstall(Package&)
{
    return ERROR_SUCCESS;
}

// The command line the run would log for that command, or empty when it would not run.
std::wstring CommandText(const Package& package, const PackageCommand& command)
{
    LineCapture capture;
    SetupLog& log = GetSetupLog();
    log.SetCapture(&capture);
    TextBuffer expanded;
    const DWORD prepared =
        PreparePackageCommand(package, command.program, command.arguments, command.kind, expanded);
    log.SetCapture(nullptr);
    if (prepared != ERROR_SUCCESS) {
        return capture.lines.empty() ? std::wstring() : capture.lines.back();
    }
    return expanded.Get();
}

void PlanPreflight(HINSTANCE moduleInstance, const SetupOptions& options, PreflightPlan& plan)
{
    DWORD major = 0;
    const bool windows9x = IsWindows9x(&major);
    const Refusal refusal =
        AskPreflightChecks(windows9x, major, LockUse::LookOnly, true, plan.answers);
    plan.refusal = RefusalExitCode(refusal);
    wchar_t message[kRefusalMessageCapacity];
    FormatRefusalMessage(moduleInstance, refusal, message);
    plan.refusalText = message;

    plan.running.dwOSVersionInfoSize = sizeof(plan.running);
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&plan.running));

    plan.noticeShown = IsNoticeAsked(options);
    if (!plan.noticeShown) {
        plan.noticeReason = !options.ShowNotice() ? L"not asked for"
                            : options.IsSilent()  ? L"silent"
                                                  : L"quiet switch";
    }
}

}  // namespace

std::vector<std::wstring> ListedSections()
{
    std::vector<std::wstring> names;
    wchar_t list[kSettingValueCapacity];
    if (!GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_PRODUCT_NAMES", list,
                                         kSettingValueCapacity)) {
        return names;
    }
    SplitPackageNames(list, [](void* context, const wchar_t* name) {
        static_cast<std::vector<std::wstring>*>(context)->push_back(name);
        return true;
    }, &names);
    return names;
}

const wchar_t* VerdictText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Runs: return L"runs";
    case Verdict::Reinstalls: return L"reinstalls";
    case Verdict::Skipped: return L"skipped";
    case Verdict::FailsIgnored: return L"fails here, ignored";
    case Verdict::FailsAborts: return L"fails here, aborts the run";
    case Verdict::NotReached: return L"not reached";
    }
    return L"";
}

RunPlan BuildRunPlan(HINSTANCE moduleInstance)
{
    RunPlan plan;
    GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_PRODUCT_NAME", ProductNameBuffer(),
                                    kProductNameCapacity);
    // The options without the log path: reading it would make a temporary file.
    SetupOptions options(moduleInstance);
    options.FillRunFlags();
    PlanPreflight(moduleInstance, options, plan.preflight);

    PackageList packages;
    plan.catalogueRead = packages.LoadPackageList();
    if (!plan.catalogueRead) {
        return plan;
    }
    AssignComponentProbes(packages);
    const std::vector<std::wstring> sections = ListedSections();

    // Each package goes through the run's own sequence by itself, so that its verdict and
    // its lines are the run's; only the start of its program is left out.
    const PackageActions actions = {PlanInstall, PlanUninstall, IsWindows64Bit, IsTabletPc};
    ProgressWindow window;
    bool aborted = false;
    SetupLog& log = GetSetupLog();
    for (int i = 0; i < packages.Count(); ++i) {
        Package& package = *packages.At(i);
        PackagePlan entry;
        entry.section = i < static_cast<int>(sections.size()) ? sections[i] : std::wstring();
        entry.name = package.name;
        entry.installCommand = CommandText(package, InstallCommandOf(package));
        if (package.hasUndo) {
            entry.undoCommand = CommandText(package, UndoCommandOf(package));
        }
        if (aborted) {
            plan.packages.push_back(entry);
            continue;
        }
        PackageList one;
        Package* copy = HeapNew<Package>(package);
        one.Adopt(copy);
        LineCapture capture;
        log.SetCapture(&capture);
        g_ran = false;
        const bool completed = RunInstallSequence(options, one, window, actions);
        log.SetCapture(nullptr);
        entry.log = capture.lines;
        const bool ignored =
            !capture.lines.empty() && capture.lines.back() == L"[Info] Failure is ignored\r\n";
        if (!completed) {
            entry.verdict = Verdict::FailsAborts;
            aborted = true;
        } else if (ignored) {
            entry.verdict = Verdict::FailsIgnored;
        } else if (g_ran) {
            entry.verdict = package.alreadyInstalled ? Verdict::Reinstalls : Verdict::Runs;
        } else {
            entry.verdict = Verdict::Skipped;
        }
        if (copy->installedByThisRun) {
            plan.rollback.insert(plan.rollback.begin(), package.name);
        }
        plan.packages.push_back(entry);
    }
    if (!aborted) {
        plan.rollback.clear();
    }
    return plan;
}
