#include "RunPlan.h"

#include "ProgramStart.h"

#include "ChainState.h"
#include "config/CommandLine.h"
#include "base/Holders.h"
#include "PreflightChecks.h"
#include "base/SetupTexts.h"
#include "base/SystemHeap.h"
#include "base/SystemText.h"
#include "checks/Administrator.h"
#include "base/FolderLevels.h"
#include "base/Text.h"
#include "checks/ComponentProbe.h"
#include "checks/InstalledDetection.h"
#include "checks/PlatformFacts.h"
#include "config/Package.h"
#include "config/PackageList.h"
#include "config/SetupIni.h"
#include "config/SetupOptions.h"
#include "engine/CommandResult.h"
#include "engine/CommandRunner.h"
#include "engine/InstallSequence.h"
#include "engine/InstallerBusyWait.h"
#include "engine/MsiLog.h"
#include "engine/PinnedFile.h"
#include "config/MsiSettings.h"
#include "log/SetupLog.h"
#include "ui/ProgressWindow.h"

#include <algorithm>
#include <cstring>

namespace {

// Collects what the run would log.
class LineCapture : public LogCapture {
public:
    void Capture(const wchar_t* entry) override { lines.push_back(entry); }
    std::vector<std::wstring> lines;
};

// What the plan's stand-in for the runner found out about the package it was given.
struct PlannedStart {
    bool ran = false;
    std::wstring failure;
    std::wstring failureKey;
};
PlannedStart g_start;

// Where the command's file is, as the platform would find it: msiexec opens a Windows
// Installer package from the current directory, any other program is started by name.
ProgramStart StartOf(const Package& package, const wchar_t* programPath)
{
    return FindCommandStart(programPath, IsWindowsInstallerPackage(package));
}

std::wstring FileThatRuns(const ProgramStart& start)
{
    return start.outcome == StartOutcome::Starts ? start.file : std::wstring();
}

std::wstring Quoted(const std::wstring& text)
{
    return L"\"" + text + L"\"";
}

std::wstring PreparationFailure(DWORD code)
{
    switch (code) {
    case ERROR_FILENAME_EXCED_RANGE:
        return L"its command line is too long (code 206)";
    case ERROR_INSUFFICIENT_BUFFER:
        return L"its command line is too long once environment references are expanded (code 122)";
    default:
        return L"its command line cannot be made (code " + std::to_wstring(code) + L")";
    }
}

std::wstring StartFailure(const ProgramStart& start, const wchar_t* programPath)
{
    if (start.outcome == StartOutcome::NotAProgram) {
        return Quoted(start.file) + L" is neither a Windows program nor a batch file, so it "
               L"cannot be started (code 193)";
    }
    if (start.namesFolder) {
        return Quoted(start.file) + L" is a folder, which cannot be started (code " +
               std::to_wstring(StartFailureCode(start)) + L")";
    }
    return L"its program " + Quoted(programPath) + L" is found nowhere the start looks (code 2)";
}

// The run's own check of the pin, with its lines; the file is let go at once.
DWORD CheckInstallPin(Package& package, const wchar_t* programPath)
{
    wchar_t file[MAX_PATH];
    HandleHolder held;
    return HoldPinnedFile(package.installPin, programPath, IsWindowsInstallerPackage(package),
                          file, held);
}

// Logs the command line as the run would and takes the start's outcome as the platform
// would give it: a program that starts is taken to succeed.
DWORD PlanInstall(Package& package)
{
    g_start = PlannedStart();
    g_start.ran = true;
    const PackageCommand command = InstallCommandOf(package);
    TextBuffer expanded;
    DWORD result =
        PreparePackageCommand(package, command.program, command.arguments, command.kind, expanded);
    if (result != ERROR_SUCCESS) {
        g_start.failure = PreparationFailure(result);
        g_start.failureKey = command.kind == RunKind::Reinstall ? L"REINSTALL_CMD_ARGS"
                                                                : L"INSTALL_CMD_ARGS";
    } else if (package.installPin.given &&
               (result = CheckInstallPin(package, command.program)) != ERROR_SUCCESS) {
        g_start.failure = L"its file is not the one INSTALL_SHA256 pins, or cannot be read so";
        g_start.failureKey = L"INSTALL_SHA256";
    } else if (!IsWindowsInstallerPackage(package)) {
        const ProgramStart start = StartOf(package, command.program);
        result = StartFailureCode(start);
        if (result != ERROR_SUCCESS) {
            g_start.failure = StartFailure(start, command.program);
            g_start.failureKey = L"INSTALL_CMD";
        }
    }
    // A program that starts is taken to return 0; a start that fails returns no exit code.
    package.exitCodeRead = result == ERROR_SUCCESS;
    NoteCommandResult(package, result);
    return result;
}

// The codes that count for the package, sorted into success and restart by the run's own
// judgement: the shared ones first, then the package's lists in their order.
void NoteCodes(const Package& package, PackagePlan& entry)
{
    Package judged(package);
    judged.exitCodeRead = true;
    std::vector<unsigned long> codes = {ERROR_SUCCESS, ERROR_SUCCESS_REBOOT_REQUIRED};
    for (const ExitCodeList* list : {&package.successCodes, &package.restartCodes}) {
        codes.insert(codes.end(), list->codes, list->codes + list->count);
    }
    for (size_t i = 0; i < codes.size(); ++i) {
        if (std::find(codes.begin(), codes.begin() + i, codes[i]) != codes.begin() + i) {
            continue;
        }
        (JudgeCommandResult(judged, codes[i]) == CommandResult::RestartNeeded
             ? entry.restartCodes : entry.successCodes).push_back(codes[i]);
    }
    entry.ownCodes = package.successCodes.count + package.restartCodes.count > 0;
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

// A package that fails without being started is kept from this machine by the platform rules.
void NoteFailure(const Package& package, const PlannedStart& start, PackagePlan& entry)
{
    if (start.ran) {
        entry.failure = start.failure;
        entry.failureKey = start.failureKey;
        return;
    }
    entry.failureIsMachineState = true;
    if (package.win32Only && IsWindows64Bit()) {
        entry.failure = L"INSTALL_PLATFORM=WIN32 keeps it from 64-bit Windows, and this Windows is 64-bit";
        entry.failureKey = L"INSTALL_PLATFORM";
    } else {
        entry.failure = L"INSTATLL_ON_TABLETPC=NO keeps it from a Tablet PC, and this is one";
        entry.failureKey = L"INSTATLL_ON_TABLETPC";
    }
}

// Looked at, not tried: the checker writes nothing, so a folder that exists with room on its
// drive counts as one the log can be written in.
void PlanLog(const SetupOptions& options, LogPlan& plan)
{
    plan.deploy = options.DeployFlag() == 1;
    bool configured = false;
    wchar_t finalPath[MAX_PATH];
    wchar_t value[kSettingValueCapacity];
    if (GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_LOG", value, kSettingValueCapacity) &&
        ReadLogPath(finalPath, MAX_PATH, &configured)) {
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

bool IsAdministratorOnceElevated(bool windows9x, DWORD majorVersion)
{
    return IsAdministratorAfterElevation(IsAdministrator(windows9x, majorVersion),
                                         ReadTokenElevation());
}

void PlanPreflight(HINSTANCE moduleInstance, const SetupOptions& options, PreflightPlan& plan)
{
    DWORD major = 0;
    const bool windows9x = IsWindows9x(&major);
    // Setup.exe asks for its highest rights; the checker runs as the invoker.
    const Refusal refusal = AskPreflightChecks(windows9x, major, LockUse::LookOnly, true,
                                               plan.answers, IsAdministratorOnceElevated);
    plan.administratorAfterElevation =
        plan.answers.administrator && !IsAdministrator(windows9x, major);
    plan.refused = refusal;
    plan.refusal = RefusalExitCode(refusal);
    wchar_t message[kRefusalMessageCapacity];
    FormatRefusalMessage(moduleInstance, refusal, plan.answers, message);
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
        plan.msiLogFolderState =
            FolderLevelsObstacle(MsiLogFolder()) == ERROR_FILE_EXISTS
                ? L"a file: the run cannot make the folder and msiexec runs without a verbose log"
                : L"cannot be made, a file stands in a level above it or its drive is missing: "
                  L"msiexec runs without a verbose log";
        break;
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
    case Verdict::NotRun: return L"not run";
    }
    return L"";
}

namespace {

// The package's commands and the files they start, as the run would make them.
// What the install will have put there cannot be known before it runs: the plan takes the
// install at its word and says that the run looks again.
bool PlanFoundAfterInstall(Package& package)
{
    GetSetupLog().LogLine(L"[Info] After the install Setup.exe looks for %s again "
                          L"(INSTALL_DETECT_AFTER): not found, the package fails\r\n",
                          package.name);
    return true;
}

PackagePlan DescribePackage(const Package& package, const std::wstring& section)
{
    PackagePlan entry;
    if (package.detect.IsGiven()) {
        entry.detectionGiven = true;
        entry.detectedNow = package.detectedView != kNotDetected;
        entry.detectedBy = entry.detectedNow
                               ? DetectedViewText(package.detect, package.detectedView)
                               : L"";
        entry.detectAfter = package.detect.after;
    }
    entry.restartBeforeNext = package.restartBeforeNext;
    entry.section = section;
    entry.name = package.name;
    entry.installCommand = CommandText(package, InstallCommandOf(package));
    entry.installFile = FileThatRuns(StartOf(package, package.installCommand));
    const bool windowsInstaller = IsWindowsInstallerPackage(package);
    entry.installPin = PlanPin(package.installPin, package.installCommand, windowsInstaller, false);
    entry.undoPin.given = package.undoPin.given;
    if (package.hasUndo) {
        // An uninstaller that the install writes is shown as the rollback will find it.
        const std::wstring later = ProgramWrittenLater(package.undoCommand);
        entry.undoFileLater = !later.empty();
        ProgramAssumedPresent assumed(later);
        entry.undoCommand = CommandText(package, UndoCommandOf(package));
        entry.undoFile = entry.undoFileLater ? later
                                             : FileThatRuns(StartOf(package, package.undoCommand));
        entry.undoPin = PlanPin(package.undoPin, package.undoCommand, windowsInstaller,
                                entry.undoFileLater);
    }
    NoteCodes(package, entry);
    return entry;
}

// The package through the run's own sequence by itself, so that its verdict and its lines are
// the run's; only the start of its program is left out. False when memory ran out.
bool PlanPackageRun(SetupOptions& options, ProgressWindow& window, const Package& package,
                    PackagePlan& entry, bool& installedByThisRun)
{
    Package* copy = HeapNew<Package>(package);
    if (copy == nullptr) {
        return false;
    }
    PackageList one;
    one.Adopt(copy);
    const PackageActions actions = {PlanInstall, PlanUninstall, IsWindows64Bit, IsTabletPc,
                                    PlanFoundAfterInstall};
    LineCapture capture;
    SetupLog& log = GetSetupLog();
    log.SetCapture(&capture);
    g_start = PlannedStart();
    const bool completed = RunInstallSequence(options, one, window, actions);
    log.SetCapture(nullptr);
    entry.log = capture.lines;
    // The run's own record of the package tells the verdict.
    const bool ignored = copy->outcome == PackageOutcome::FailureIgnored;
    if (!completed) {
        entry.verdict = Verdict::FailsAborts;
    } else if (ignored) {
        entry.verdict = Verdict::FailsIgnored;
    } else if (copy->outcome == PackageOutcome::Reinstalled) {
        entry.verdict = Verdict::Reinstalls;
    } else if (copy->outcome == PackageOutcome::Installed) {
        entry.verdict = Verdict::Runs;
    } else {
        entry.verdict = Verdict::Skipped;
    }
    if (!completed || ignored) {
        NoteFailure(package, g_start, entry);
    }
    installedByThisRun = copy->installedByThisRun;
    return true;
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

RunPlan BuildRunPlan(HINSTANCE moduleInstance)
{
    RunPlan plan;
    // The caption names the run's own registry keys (its suspended chains) as it names Setup.exe's.
    LoadResourceText(moduleInstance, kCaptionTextId, CaptionTextBuffer(), kCaptionCapacity);
    GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_PRODUCT_NAME", ProductNameBuffer(),
                                    kProductNameCapacity);
    // The options without the log path: reading it would make a temporary file.
    SetupOptions options(moduleInstance);
    options.FillRunFlags();
    PlanPreflight(moduleInstance, options, plan.preflight);
    PlanRunOptions(options, plan);

    // Read as the run reads it, and kept as it is.
    ChainState chain;
    const ChainStart chainStart = chain.ReadChainState(true);
    plan.chain = chainStart == ChainStart::NotRestarted ? L"waiting for restart"
                 : chainStart == ChainStart::Resumed    ? L"goes on after the restart"
                                                        : L"";
    plan.chainNext = chain.NextPackage();
    if (chainStart == ChainStart::NotRestarted && plan.preflight.refusal == 0) {
        plan.preflight.refusal = kRestartFirstExitCode;
        plan.preflight.refusalText = L"The chain of this setup waits for a restart of the computer";
    }

    PackageList packages;
    plan.catalogueRead = packages.LoadPackageList();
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
        PackagePlan entry = DescribePackage(
            package, i < static_cast<int>(sections.size()) ? sections[i] : std::wstring());
        bool installedByThisRun = false;
        if (!ended && !PlanPackageRun(options, window, package, entry, installedByThisRun)) {
            plan.complete = false;
            break;
        }
        ended = ended || entry.verdict == Verdict::FailsAborts;
        if (installedByThisRun) {
            plan.rollback.insert(plan.rollback.begin(), package.name);
        }
        plan.packages.push_back(entry);
    }
    if (plan.preflight.refusal != 0 || !ended) {
        plan.rollback.clear();
    }
    return plan;
}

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
