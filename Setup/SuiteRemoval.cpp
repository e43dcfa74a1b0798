#include "SuiteRemoval.h"

#include "KeptCopy.h"
#include "PreflightChecks.h"
#include "RestartOffer.h"
#include "RunResultFile.h"
#include "SuiteRecord.h"
#include "SuiteRegistration.h"
#include "base/Holders.h"
#include "base/NewFile.h"
#include "base/PathText.h"
#include "base/SetupTexts.h"
#include "base/ShownTexts.h"
#include "base/SystemText.h"
#include "base/Text.h"
#include "checks/Administrator.h"
#include "checks/InstalledDetection.h"
#include "config/CommandLine.h"
#include "config/Package.h"
#include "config/PackageCursor.h"
#include "config/ProductState.h"
#include "config/SetupIni.h"
#include "config/SetupOptions.h"
#include "config/SuiteSettings.h"
#include "engine/AppsInUse.h"
#include "engine/CommandResult.h"
#include "engine/InstallSequence.h"
#include "log/SetupLog.h"
#include "ui/ShownMessageBox.h"
#include "ui/ProgressWindow.h"

namespace {

constexpr int kRightsForRemovalTextId = 131;
constexpr int kConfirmRemovalTextId = 132;
constexpr int kRemovingTextId = 133;

// Whether the package's detection (its product code, its INSTALL_DETECT_* rule, or both)
// finds it; true for a package without any, whose undo always runs.
bool HasDetection(const Package& package)
{
    return package.productCode[0] != L'\0' || package.detect.IsGiven();
}

bool IsStillFound(const Package& package)
{
    return (package.productCode[0] == L'\0' || IsProductInstalled(package.productCode)) &&
           (!package.detect.IsGiven() || DetectInstalled(package.detect) != kNotDetected);
}

int EndRemoval(SetupOptions& options, RunResultFile& resultFile, int exitCode,
               const PackageList* packages, const wchar_t* refusal)
{
    resultFile.WriteEnded({exitCode, options.IsRestartRequired(), false, refusal}, packages);
    return exitCode;
}

// A refusal of a text of the string table with the product's name: logged and kept in the
// result file as the log keeps texts, shown as a person reads them.
int Refuse(HINSTANCE moduleInstance, SetupOptions& options, RunResultFile& resultFile, int textId)
{
    wchar_t message[kRefusalMessageCapacity];
    FormatProductText(TextReader::Log, moduleInstance, textId, message);
    GetSetupLog().LogLine(L"%s", message);
    if (!options.IsSilent()) {
        wchar_t shown[kRefusalMessageCapacity];
        FormatProductText(TextReader::Person, moduleInstance, textId, shown);
        ShowMessageBox(shown, MB_OK | MB_ICONWARNING);
    }
    return EndRemoval(options, resultFile, ERROR_INSTALL_FAILURE, nullptr, message);
}

// An interactive run asks before it removes anything; a run without a window or with /Q does not.
bool ConfirmRemoval(HINSTANCE moduleInstance, const SetupOptions& options)
{
    if (options.IsSilent() || GetSetupCommandLine().IsQuiet()) {
        return true;
    }
    wchar_t message[kRefusalMessageCapacity];
    FormatProductText(TextReader::Person, moduleInstance, kConfirmRemovalTextId, message);
    return ShowMessageBox(message, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The record's undo commands name their kept files by full path: the uninstall never looks
// for one in the current directory, which a deployment tool sets to a folder of its own.
void PointAtKeptFiles(SuiteRecord& record, const wchar_t* keptFolder)
{
    for (int i = 0; i < record.Count(); ++i) {
        if (record.KeptName(i)[0] != L'\0') {
            FormatText(record.At(i).undoCommand, kCommandTextCapacity, L"%s\\%s", keptFolder,
                       record.KeptName(i));
        }
    }
}

// One recorded package: false when the uninstall must stop.
bool RemovePackage(SetupOptions& options, Package& package, const PackageActions& actions)
{
    SetupLog& log = GetSetupLog();
    switch (PlannedRemoval(package)) {
    case PackageOutcome::Kept:
        package.outcome = PackageOutcome::Kept;
        log.LogLine(L"Kept: %s (permanent)\r\n", package.name);
        return true;
    case PackageOutcome::NotPresent:
        package.outcome = PackageOutcome::NotPresent;
        log.LogLine(L"Not present: %s\r\n", package.name);
        return true;
    default:
        break;
    }
    const DWORD code = actions.uninstallPackage(package);
    package.undoResult = code;
    // An undo held back for the programs that hold its files did not run.
    package.undoRan = !package.heldBackByApps;
    const CommandResult judged = JudgeCommandResult(package, code);
    bool failed = judged == CommandResult::Failed;
    if (failed) {
        log.LogError(code);
        log.LogLine(L"Removal failed: %s\r\n", package.name);
    } else if (HasDetection(package) && IsStillFound(package)) {
        failed = true;
        log.LogLine(L"Removal failed: %s removed nothing that can be found\r\n", package.name);
    }
    if (!failed) {
        package.outcome = PackageOutcome::Removed;
        if (judged == CommandResult::RestartNeeded) {
            package.restartAsked = true;
            options.SetRestartRequired();
        }
        log.LogLine(L"Removed: %s\r\n", package.name);
        return true;
    }
    package.outcome = PackageOutcome::RemovalFailed;
    if (package.ignoreFailure) {
        log.LogLine(L"[Info] Failure is ignored\r\n");
        return true;
    }
    return false;
}

// Whether anything but permanent packages is left once the removal has walked: what is not
// removed, not present, or given up on with its failure ignored.
bool Remains(const Package& package)
{
    switch (package.outcome) {
    case PackageOutcome::Removed:
    case PackageOutcome::NotPresent:
    case PackageOutcome::Kept:
        return false;
    case PackageOutcome::RemovalFailed:
        return !package.ignoreFailure;
    default:
        return true;
    }
}

bool IsGone(const Package& package)
{
    return package.outcome == PackageOutcome::Removed ||
           package.outcome == PackageOutcome::NotPresent ||
           (package.outcome == PackageOutcome::RemovalFailed && package.ignoreFailure);
}

bool IsInFolder(const wchar_t* path, const wchar_t* folder)
{
    wchar_t parent[MAX_PATH];
    return CopyTextWhole(parent, MAX_PATH, path) && RemoveLastPathPart(parent) &&
           TextEqualsIgnoreCase(parent, folder);
}

}  // namespace

PackageOutcome PlannedRemoval(const Package& package)
{
    if (package.permanent) {
        return PackageOutcome::Kept;
    }
    return HasDetection(package) && !IsStillFound(package) ? PackageOutcome::NotPresent
                                                            : PackageOutcome::Removed;
}

bool RemoveRecordedPackages(SetupOptions& options, SuiteRecord& record, ProgressWindow& window,
                            const PackageActions& actions)
{
    SetupLog& log = GetSetupLog();
    wchar_t removingText[kProgressTextCapacity];
    LoadShownText(options.ModuleInstance(), kRemovingTextId, removingText,
                     kProgressTextCapacity);
    window.SetRange(record.Count());
    ReversePackageCursor cursor(record.Packages());
    while (Package* package = cursor.Previous()) {
        if (window.IsCancelled()) {
            options.SetAborted();
            log.LogLine(L"User cancelled the uninstall\r\n");
            return false;
        }
        wchar_t progressText[kProgressTextCapacity];
        FormatText(progressText, kProgressTextCapacity, removingText, package->name);
        window.SetText(progressText);
        window.Step(1);
        if (!RemovePackage(options, *package, actions)) {
            options.SetAborted();
            return false;
        }
    }
    return true;
}

void RemoveKeptCopy(const wchar_t* keptFolder, bool perMachine)
{
    SetupLog& log = GetSetupLog();
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || !IsInFolder(program, keptFolder)) {
        if (!RemoveKeptFolder(keptFolder)) {
            log.LogLine(L"[Info] The kept copy could not be removed whole: %s\r\n", keptFolder);
        }
        return;
    }
    // Every file but the running program now; the program's own file cannot be deleted while
    // it runs, but it can be removed at the restart, or moved away.
    wchar_t pattern[MAX_PATH];
    WIN32_FIND_DATAW found;
    HANDLE search = FormatText(pattern, MAX_PATH, L"%s\\*", keptFolder)
                        ? FindFirstFileW(pattern, &found)
                        : INVALID_HANDLE_VALUE;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            wchar_t file[MAX_PATH];
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                FormatText(file, MAX_PATH, L"%s\\%s", keptFolder, found.cFileName) &&
                !TextEqualsIgnoreCase(file, program)) {
                DeleteFileW(file);
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // A removal at the restart is written where only administrators may write: a per-user
    // run has no right to it (Wine checks none, so it is not asked for there either).
    if (perMachine && MoveFileExW(program, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) &&
        MoveFileExW(keptFolder, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        log.LogLine(L"[Info] Removed at the next restart: %s\r\n", keptFolder);
        return;
    }
    wchar_t temporaryFolder[MAX_PATH];
    wchar_t moved[MAX_PATH];
    const DWORD temporaryLength = GetTempPathW(MAX_PATH, temporaryFolder);
    if (temporaryLength != 0 && temporaryLength < MAX_PATH &&
        FormatText(moved, MAX_PATH, L"%svts%lu.tmp", temporaryFolder, GetCurrentProcessId()) &&
        MoveFileExW(program, moved, 0) && RemoveDirectoryW(keptFolder)) {
        log.LogLine(L"[Info] The kept copy is removed; the running program was moved into the "
                    L"temporary folder: %s\r\n", moved);
        return;
    }
    log.LogLine(L"[Info] The kept copy could not be removed whole: %s\r\n", keptFolder);
}

int RemoveRegisteredSuite(HINSTANCE moduleInstance, SetupOptions& options, bool windows9x,
                          DWORD majorVersion, RunResultFile& resultFile,
                          const PackageActions& actions)
{
    SetupLog& log = GetSetupLog();
    resultFile.NoteAction(true);
    SuiteSettings suite;
    ReadSuiteSettings(suite);
    SuiteEntryPlace place;
    if (!suite.IsComplete() || !SuiteEntryPlaceOf(false, suite.code, place)) {
        static const wchar_t kIncomplete[] =
            L"Refused: /Uninstall needs SETUP_SUITE_CODE (a code in braces) and "
            L"SETUP_SUITE_VERSION (a.b.c.d) in the SETUP section; nothing is removed\r\n";
        log.LogLine(L"%s", kIncomplete);
        return EndRemoval(options, resultFile, ERROR_INSTALL_FAILURE, nullptr, kIncomplete);
    }
    const bool administrator = IsAdministrator(windows9x, majorVersion);
    if (IsAdminRequired() && !administrator) {
        return Refuse(moduleInstance, options, resultFile, kRightsForRemovalTextId);
    }
    SuiteEntryPlaceOf(administrator, suite.code, place);
    RegisteredSuite registered;
    if (!ReadRegisteredSuite(place, registered)) {
        log.LogLine(L"[Info] %s is not registered: there is nothing to remove\r\n", ProductName());
        return EndRemoval(options, resultFile, ERROR_SUCCESS, nullptr, nullptr);
    }
    log.LogLine(L"[Info] Uninstall of %s %s\r\n", ProductName(), registered.versionText);

    SuiteRecord record;
    RegistryKeyHolder entry;
    if (RegOpenKeyExW(place.root, place.keyPath, 0, KEY_READ | KEY_WRITE, entry.Address()) !=
            ERROR_SUCCESS ||
        !record.ReadRecord(entry.Get(), registered.keptFolder)) {
        log.LogLine(L"Uninstall failed: the record of what the suite installed cannot be read\r\n");
        return EndRemoval(options, resultFile, ERROR_INSTALL_FAILURE, nullptr, nullptr);
    }
    resultFile.WriteRunning();
    if (!ConfirmRemoval(moduleInstance, options)) {
        log.LogLine(L"User cancelled the uninstall\r\n");
        return EndRemoval(options, resultFile, ERROR_INSTALL_FAILURE, &record.Packages(), nullptr);
    }
    PointAtKeptFiles(record, registered.keptFolder);

    ProgressWindow window;
    if (!options.IsWindowless()) {
        window.Create(moduleInstance, nullptr, ShownCaption());
    }
    UseCloseAppsSettingsOf(options, record.Packages());
    const bool completed = RemoveRecordedPackages(options, record, window, actions);
    window.Destroy();

    // A chain suspended for a restart has nothing left to go on with.
    RemoveSuspendedChain(entry.Get(), place.root);

    bool remains = false;
    bool gone[kPackageListCapacity] = {};
    for (int i = 0; i < record.Count(); ++i) {
        remains = remains || Remains(record.At(i));
        gone[i] = IsGone(record.At(i));
    }
    int result = ERROR_SUCCESS;
    if (completed && !remains) {
        entry.Reset();
        // An entry that stays tells Programs and Features and a deployment tool's detection
        // that the suite is installed: that is no success, and the kept copy its strings name
        // stays with it, so that a second /Uninstall can finish the job.
        if (DeleteSuiteEntry(place.root, place.keyPath)) {
            if (registered.keptFolder[0] != L'\0') {
                RemoveKeptCopy(registered.keptFolder, administrator);
            }
            log.LogLine(L"[Info] Uninstall completed: %s is removed\r\n", ProductName());
        } else {
            log.LogLine(L"[Info] The entry of %s could not be removed\r\n", ProductName());
            log.LogLine(L"Uninstall failed: what remains of %s stays registered\r\n", ProductName());
            result = ERROR_INSTALL_FAILURE;
        }
    } else {
        record.WriteRecord(entry.Get(), gone);
        log.LogLine(L"Uninstall failed: what remains of %s stays registered\r\n", ProductName());
        // Programs that hold a package's files stopped it: a deployment tool retries later.
        result = WasStoppedByAppsInUse(record.Packages(), PackageOutcome::RemovalFailed)
                     ? ERROR_INSTALL_ALREADY_RUNNING
                     : ERROR_INSTALL_FAILURE;
    }
    bool restartRequested = false;
    if (result == ERROR_SUCCESS) {
        restartRequested = options.IsRestartRequired() && OfferRestart(options, windows9x);
        result = RestartExitCode(options, result, restartRequested);
    }
    resultFile.WriteEnded({result, options.IsRestartRequired(), restartRequested, nullptr},
                          &record.Packages());
    log.CloseLog();
    return result;
}
