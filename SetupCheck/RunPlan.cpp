/*
 * Builds a dry-run plan of the open settings file by calling the run's own readers and checks,
 * then turns that plan into the exit code to expect. The order matters: texts and options come
 * first, then the checks before installing and the suspended chain, and last the packages. A
 * refusal found early does not stop the planning; packages are still described, but none is
 * planned as run. The package list, the chain state and the settings reader are shared by these
 * steps, so a later step sees what an earlier one marked or loaded.
 */
#include "RunPlan.h"

#include "RunLanguage.h"

#include "ChainState.h"
#include "PreflightChecks.h"
#include "base/FolderLevels.h"
#include "base/SetupTexts.h"
#include "base/SystemText.h"
#include "checks/ComponentProbe.h"
#include "checks/InstalledDetection.h"
#include "config/MsiSettings.h"
#include "config/PackageList.h"
#include "config/SetupIni.h"
#include "config/SetupOptions.h"
#include "engine/InstallerBusyWait.h"
#include "engine/MsiLog.h"
#include "ui/ProgressWindow.h"

namespace {

// The log folder is read as the run reads it, so that the plan's msiexec commands carry the
// run's log argument, but it is not made: the checker writes nothing.
void PlanWindowsInstallerKeys(const PackageList& packages, RunPlan& plan)
{
    wchar_t value[kSettingValueCapacity];
    plan.msiWaitSet = GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_MSI_WAIT_SECONDS", value,
                                                      kSettingValueCapacity);
    plan.msiWaitSeconds = ReadMsiWaitSeconds();
    plan.installerBusy = IsWindowsInstallerBusy();
    const MsiLogFolderState state = PrepareMsiLogFolder(packages, false);
    plan.msiLogFolder = MsiLogFolder();
    switch (state) {
    case MsiLogFolderState::NotSet:
        break;
    case MsiLogFolderState::TooLong:
        plan.msiLogFolderState = L"too long once expanded: msiexec runs without a verbose log";
        break;
    case MsiLogFolderState::NotCreated:
        // ERROR_FILE_EXISTS tells that the folder's own path is a file; the other obstacles lie
        // above it or in the drive, so they get the wider wording.
        plan.msiLogFolderState =
            FolderLevelsObstacle(MsiLogFolder()) == ERROR_FILE_EXISTS
                ? L"a file: the run cannot make the folder and msiexec runs without a verbose log"
                : L"cannot be made, a file stands in a level above it or its drive is missing: "
                  L"msiexec runs without a verbose log";
        break;
    // The remaining states still need a look at the disk: since nothing was created, a missing
    // folder is an expected result here and not a failure.
    default: {
        const DWORD attributes = GetFileAttributesW(MsiLogFolder());
        plan.msiLogFolderState =
            attributes == INVALID_FILE_ATTRIBUTES ? L"missing: the run makes it"
            : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                ? L"exists"
                : L"a file: the run cannot make the folder and msiexec runs without a verbose log";
        break;
    }
    }
}

void PlanRunOptions(const SetupOptions& options, RunPlan& plan)
{
    plan.restartExitCodes = options.RestartInExitCode();
    PlanLog(options, plan.log);
    wchar_t resultFile[MAX_PATH];
    bool configured = false;
    if (ReadResultFilePath(resultFile, MAX_PATH, &configured)) {
        plan.resultFile = resultFile;
        wchar_t folder[MAX_PATH];
        // The state stays empty when the folder exists or when no folder can be split off the
        // path.
        if (FolderOfPath(resultFile, folder) && !IsFolderPath(folder)) {
            plan.resultFolderState = FolderLevelsObstacle(folder) == ERROR_SUCCESS
                                         ? L"its folder is missing: the run makes it"
                                         : L"its folder cannot be made (a file stands in its "
                                           L"way, or its drive is missing): no result file is "
                                           L"written";
        }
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
    // The callback has no captures, so the vector travels through the context pointer; returning
    // true asks for the next name.
    SplitPackageNames(list, [](void* context, const wchar_t* name) {
        static_cast<std::vector<std::wstring>*>(context)->push_back(name);
        return true;
    }, &names);
    return names;
}

RunPlan BuildRunPlan(HINSTANCE moduleInstance)
{
    RunPlan plan;
    // The caption names the run's own registry keys (its suspended chains) as it names Setup.exe's.
    LoadResourceText(moduleInstance, kCaptionTextId, CaptionTextBuffer(), kCaptionCapacity);
    GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_PRODUCT_NAME", ProductNameBuffer(),
                                    kProductNameCapacity);
    // The log's texts: a [TEXTS] replacement stands in the log and the result file as in a run.
    ReadEngineerTexts(moduleInstance, L"en-US");
    // The options without the log path: reading it would make a temporary file.
    SetupOptions options(moduleInstance);
    options.FillRunFlags();
    PlanPreflight(moduleInstance, options, plan.preflight);
    PlanRunOptions(options, plan);
    plan.suite = BuildSuitePlan(plan.preflight.answers.administrator ||
                                plan.preflight.administratorAfterElevation);

    // Read as the run reads it, and kept as it is.
    ChainState chain;
    const ChainStart chainStart = chain.ReadChainState(true);
    plan.chain = chainStart == ChainStart::NotRestarted ? L"waiting for restart"
                 : chainStart == ChainStart::Resumed    ? L"goes on after the restart"
                                                        : L"";
    plan.chainNext = chain.NextPackage();
    // The first refusal wins: a code already set by the checks before installing is kept, and the
    // chain's code fills in only where that is 0.
    if (chainStart == ChainStart::NotRestarted && plan.preflight.refusal == 0) {
        plan.preflight.refusal = kRestartFirstExitCode;
        plan.preflight.refusalText = L"The chain of this setup waits for a restart of the computer";
    }
    if (chainStart == ChainStart::SettingsUnreadable && plan.preflight.refusal == 0) {
        plan.preflight.refusal = ERROR_INSTALL_FAILURE;
        plan.preflight.refusalText =
            L"The settings file cannot be read to tell whether the chain suspended for a restart goes on";
    }

    PackageList packages;
    plan.catalogueRead = packages.LoadPackageList();
    // The plan goes back with no packages, and PlannedExitCode gives 1603 for it unless a refusal
    // was already set.
    if (!plan.catalogueRead) {
        return plan;
    }
    if (chainStart == ChainStart::Resumed) {
        chain.MarkCompletedPackages(packages);
    }
    AssignComponentProbes(packages);
    DetectInstalledPackages(packages);
    PlanWindowsInstallerKeys(packages, plan);
    const std::vector<std::wstring> sections = ListedSections();

    // After a refusal or an abort nothing more runs.
    ProgressWindow window;
    bool ended = plan.preflight.refusal != 0;
    for (int i = 0; i < packages.Count(); ++i) {
        const Package& package = *packages.At(i);
        // Sections pair with packages by position, so ListedSections must split the list as the
        // catalogue does; a package beyond its end gets an empty section name.
        PackagePlan entry = DescribePackage(
            package, i < static_cast<int>(sections.size()) ? sections[i] : std::wstring());
        bool installedByThisRun = false;
        // Once ended is true the call is skipped, yet the entry is still added with its
        // description. A false result stops the loop, and the package at hand is left out of the
        // plan.
        if (!ended && !PlanPackageRun(options, window, package, entry, installedByThisRun)) {
            plan.complete = false;
            break;
        }
        ended = ended || entry.verdict == Verdict::FailsAborts;
        if (installedByThisRun) {
            // Inserting at the front gives undo order: if A and then B are installed and C aborts,
            // the list reads B, A.
            plan.rollback.insert(plan.rollback.begin(), package.name);
        }
        plan.packages.push_back(entry);
    }
    // A rollback belongs only to a run that started and then aborted. A plan cut short before an
    // abort also ends up here, with ended still false.
    if (plan.preflight.refusal != 0 || !ended) {
        plan.rollback.clear();
    }
    return plan;
}

// The refusal is tested first because it comes before any package work: a chain waiting for a
// restart gives 350 even if the catalogue is unreadable. Of the package verdicts only FailsAborts
// changes the code, so a plan with other failures still gives 0.
int PlannedExitCode(const RunPlan& plan)
{
    if (plan.preflight.refusal != 0) {
        return plan.preflight.refusal;
    }
    if (!plan.catalogueRead) {
        return ERROR_INSTALL_FAILURE;
    }
    for (const PackagePlan& package : plan.packages) {
        if (package.verdict == Verdict::FailsAborts) {
            return ERROR_INSTALL_FAILURE;
        }
    }
    return ERROR_SUCCESS;
}
