#include "PackagePlan.h"

#include "CheckerBasics.h"
#include "ProgramStart.h"
#include "base/Holders.h"
#include "base/SystemHeap.h"
#include "checks/InstalledDetection.h"
#include "checks/PlatformFacts.h"
#include "config/Package.h"
#include "config/PackageList.h"
#include "config/SetupOptions.h"
#include "engine/CommandResult.h"
#include "engine/CommandRunner.h"
#include "engine/InstallSequence.h"
#include "engine/PreparedCommand.h"
#include "log/SetupLog.h"
#include "ui/ProgressWindow.h"

#include <algorithm>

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

std::wstring FileThatRuns(const ProgramStart& start)
{
    return start.outcome == StartOutcome::Starts ? start.file : std::wstring();
}

std::wstring PreparationFailure(DWORD code)
{
    switch (code) {
    case ERROR_FILENAME_EXCED_RANGE:
        return L"its command line is too long (code 206)";
    case ERROR_INSUFFICIENT_BUFFER:
        return L"its command line is too long once environment references are expanded (code 122)";
    case ERROR_BAD_PATHNAME:
        return L"its batch file's path holds a reference the command interpreter would expand, "
               L"which would run another file (code 161)";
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

// The run's own command, made as the run makes it (the pin checked first, then the line of the
// path that was checked, both logged); the start's outcome is taken as the platform would give
// it: a program that starts is taken to succeed.
DWORD PlanInstall(Package& package)
{
    g_start = PlannedStart();
    g_start.ran = true;
    const PackageCommand which = InstallCommandOf(package);
    PreparedCommand command;
    DWORD result = command.Prepare(package, which, &package.installPin);
    if (command.PinFailed()) {
        g_start.failure = L"its file is not the one INSTALL_SHA256 pins, or cannot be read so";
        g_start.failureKey = L"INSTALL_SHA256";
    } else if (result != ERROR_SUCCESS) {
        g_start.failure = PreparationFailure(result);
        g_start.failureKey = result == ERROR_BAD_PATHNAME ? L"INSTALL_CMD"
                             : which.kind == RunKind::Reinstall ? L"REINSTALL_CMD_ARGS"
                                                                : L"INSTALL_CMD_ARGS";
    } else if (!command.WindowsInstaller()) {
        const ProgramStart start = FindPreparedStart(command);
        result = StartFailureCode(start);
        if (result != ERROR_SUCCESS) {
            g_start.failure = StartFailure(start, which.program);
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

// A command as the plan shows it: the line the run would log (or why it cannot be made), the
// file it starts and its pin, from one command made as the run makes it.
struct DescribedCommand {
    std::wstring text;
    std::wstring file;
    PinPlan pin;
};

DescribedCommand Describe(const Package& package, const PackageCommand& which, const FilePin& pin,
                          bool writtenLater)
{
    DescribedCommand described;
    FilePin checked = pin;
    LineCapture capture;
    SetupLog& log = GetSetupLog();
    log.SetCapture(&capture);
    PreparedCommand command;
    DWORD prepared = command.Prepare(package, which, writtenLater ? nullptr : &checked);
    described.pin = PlanPin(checked, command.CheckedFile(), prepared, writtenLater);
    if (command.PinFailed()) {
        // The run starts nothing then; the plan still shows the command the file is for.
        prepared = command.Prepare(package, which, nullptr);
    }
    log.SetCapture(nullptr);
    if (prepared == ERROR_SUCCESS) {
        described.text = command.Line();
    } else if (!capture.lines.empty()) {
        described.text = capture.lines.back();
    }
    described.file = FileThatRuns(FindPreparedStart(command));
    return described;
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


// What the install will have put there cannot be known before it runs: the plan says that the
// run looks again and what follows either way, and goes on as if it were found, as it takes
// a program that starts to succeed.
bool PlanFoundAfterInstall(Package& package)
{
    GetSetupLog().LogLine(L"[Info] After the install Setup.exe looks for %s again "
                          L"(INSTALL_DETECT_AFTER): found, the install succeeds; not found, "
                          L"the package fails. The plan takes it as found\r\n",
                          package.name);
    return true;
}

// The library tells where the run looks for the file, so the plan cannot name other places.
void NoteDetectionPlaces(const DetectionRule& rule, PackagePlan& entry)
{
    if (rule.file[0] == L'\0') {
        return;
    }
    int views[2];
    const int count = FileRuleViews(rule, views);
    for (int i = 0; i < count; ++i) {
        wchar_t path[MAX_PATH];
        ExpandDetectionFile(rule, views[i], path);
        entry.detectFiles.push_back(
            {views[i] == kDetectedOnly ? std::wstring() : DetectedViewText(DetectionRule(), views[i]),
             path});
    }
}

}  // namespace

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
        NoteDetectionPlaces(package.detect, entry);
    }
    entry.restartBeforeNext = package.restartBeforeNext;
    entry.section = section;
    entry.name = package.name;
    const DescribedCommand install =
        Describe(package, InstallCommandOf(package), package.installPin, false);
    entry.installPin = install.pin;
    entry.installCommand = install.text;
    entry.installFile = install.file;
    entry.undoPin.given = package.undoPin.given;
    if (package.hasUndo) {
        // An uninstaller that the install writes is shown as the rollback will find it.
        const std::wstring later = ProgramWrittenLater(package.undoCommand);
        entry.undoFileLater = !later.empty();
        ProgramAssumedPresent assumed(later);
        const DescribedCommand undo =
            Describe(package, UndoCommandOf(package), package.undoPin, entry.undoFileLater);
        entry.undoPin = undo.pin;
        entry.undoCommand = undo.text;
        entry.undoFile = entry.undoFileLater ? later : undo.file;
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
