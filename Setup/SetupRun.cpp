#include "SetupRun.h"

#include "ChainState.h"
#include "config/CommandLine.h"
#include "base/LibrarySearch.h"
#include "base/PathText.h"
#include "PreflightChecks.h"
#include "RestartOffer.h"
#include "RunLanguage.h"
#include "RunResultFile.h"
#include "SuiteRegistration.h"
#include "SuiteUninstall.h"
#include "base/SetupTexts.h"
#include "base/ShownTexts.h"
#include "base/SystemText.h"
#include "base/Text.h"
#include "checks/Administrator.h"
#include "checks/ComponentProbe.h"
#include "checks/InstalledDetection.h"
#include "checks/PlatformFacts.h"
#include "config/MsiSettings.h"
#include "config/Package.h"
#include "config/PackageList.h"
#include "config/SetupIni.h"
#include "config/SetupOptions.h"
#include "engine/AppsInUse.h"
#include "engine/InstallSequence.h"
#include "engine/InstallerBusyWait.h"
#include "engine/MsiLog.h"
#include "engine/Rollback.h"
#include "log/SetupLog.h"
#include "ui/ShownMessageBox.h"
#include "ui/ProgressWindow.h"


namespace {

constexpr int kAbortedTextId = 125;
constexpr size_t kMessageCapacity = 1024;
constexpr UINT kWarningBoxStyle = MB_OK | MB_ICONWARNING;

// Inputs refused for their length change the run; the log says so, where a log exists.
void LogRefusedInputs(const SetupOptions& options, SetupLog& log)
{
    if (options.IsLogPathRefused()) {
        if (GetSetupCommandLine().IsLogPathGiven()) {
            log.LogLine(L"Refused: the log path given with /Log is too long for a path; this log "
                        L"stays in the temporary folder as %s\r\n", log.TemporaryPath());
        } else {
            log.LogLine(L"Refused: SETUP_LOG is too long for a path once expanded; this log "
                        L"stays in the temporary folder as %s\r\n", log.TemporaryPath());
        }
    }
    if (GetSetupCommandLine().IsAfterRestartCommandRefused()) {
        log.LogLine(L"Refused: the after-restart command (/R) is over %d characters; no command "
                    L"is kept\r\n", static_cast<int>(kAfterRestartCommandCapacity - 1));
    }
}

void LogRefusedCatalogue(const PackageList& packages, SetupLog& log)
{
    if (packages.RefusedOverride()[0] != L'\0') {
        log.LogLine(L"Refused: the arguments given with /C for %s are over %d characters; the "
                    L"catalogue is not read\r\n",
                    packages.RefusedOverride(), static_cast<int>(kCommandTextCapacity - 1));
    }
}

void ShowAbortMessage(HINSTANCE moduleInstance, const SetupLog& log)
{
    wchar_t text[kMessageCapacity];
    wchar_t message[kMessageCapacity];
    LoadShownText(moduleInstance, kAbortedTextId, text, kMessageCapacity);
    FormatText(message, kMessageCapacity, text, ProductName(), log.FinalPath());
    ShowMessageBox(message, kWarningBoxStyle);
}

RunEnd EndOfRun(const SetupOptions& options, int exitCode, bool restartRequested,
                const wchar_t* refusal)
{
    return {exitCode, options.IsRestartRequired(), restartRequested,
            refusal != nullptr && refusal[0] != L'\0' ? refusal : nullptr};
}

// The result file belongs to the run that holds the lock: a run refused for want of it
// leaves the file alone, and says why in its log and exit code only.
void EndRefusedRun(RunResultFile& resultFile, const RunEnd& end)
{
    if (end.exitCode != ERROR_INSTALL_ALREADY_RUNNING) {
        resultFile.WriteEnded(end, nullptr);
    }
}

constexpr int kSettingsUnreadableTextId = 128;
constexpr wchar_t kWaitingRefusal[] =
    L"The chain of this setup waits for a restart of the computer; it goes on after the restart";

// A chain of this setup waits for a restart that has not happened: nothing is installed, the
// restart is offered again, and the command that goes on with the chain stays registered. The
// result file shows the chain as it stands, and that this run refused.
int RefuseUntilRestart(const SetupOptions& options, bool windows9x, const ChainState& chain,
                       RunResultFile& resultFile)
{
    GetSetupLog().LogLine(L"[Info] %s\r\n", kWaitingRefusal);
    wchar_t command[kChainCommandCapacity];
    ChainResumeCommand(command);
    const bool requested = OfferRestart(options, windows9x, command, chain.RunOnceName());
    PackageList packages;
    const bool listed = packages.LoadPackageList();
    if (listed) {
        chain.MarkCompletedPackages(packages, true);
    }
    resultFile.NoteChain(false, false);
    const RunEnd end = {kRestartFirstExitCode, true, requested, kWaitingRefusal};
    resultFile.WriteEnded(end, listed ? &packages : nullptr);
    return kRestartFirstExitCode;
}

// A state of this setup's chain was found, but the settings file cannot be read to tell
// whether it is still the file the chain was suspended with. Taking it for changed would
// throw away a chain that may well go on; so the state is kept and the run refuses.
int RefuseUnreadableSettings(HINSTANCE moduleInstance, const SetupOptions& options,
                             const ChainState& chain, RunResultFile& resultFile)
{
    SetupLog& log = GetSetupLog();
    log.LogLine(L"Refused: the settings file cannot be read to tell whether it changed since its "
                L"chain was suspended for a restart; the chain's state is kept: %s\r\n",
                GetSetupIni().SettingsPath());
    log.LogError(chain.ReadError());
    wchar_t message[kRefusalMessageCapacity];
    FormatProductText(TextReader::Log, moduleInstance, kSettingsUnreadableTextId, message);
    if (!options.IsSilent()) {
        wchar_t shown[kRefusalMessageCapacity];
        FormatProductText(TextReader::Person, moduleInstance, kSettingsUnreadableTextId, shown);
        ShowMessageBox(shown, kWarningBoxStyle);
    }
    resultFile.WriteEnded(EndOfRun(options, ERROR_INSTALL_FAILURE, false, message), nullptr);
    return ERROR_INSTALL_FAILURE;
}

// A suspension goes on only when its state is kept. A state that cannot be kept would leave
// the next run to install the completed packages again and to suspend again, a restart loop:
// the chain cannot go on, so the run is aborted as on any failure, and rolled back.
bool KeepSuspendedChain(SetupOptions& options, ChainState& chain, PackageList& packages)
{
    SetupLog& log = GetSetupLog();
    if (chain.SaveChainState(packages)) {
        log.LogLine(L"[Info] %s needs the restart before the next package: the chain goes on "
                    L"after the restart\r\n", packages.At(chain.NextPackage() - 1)->name);
        return true;
    }
    log.LogLine(L"Installation aborted\r\n");
    options.SetAborted();
    for (int i = 0; i < packages.Count(); ++i) {
        if (packages.At(i)->outcome == PackageOutcome::WaitingForRestart) {
            packages.At(i)->outcome = PackageOutcome::NotRun;
        }
    }
    return false;
}

// The end of a suspended run: the restart offered with the command that goes on with the
// chain, and the exit code says the installation is incomplete.
int SuspendChain(const SetupOptions& options, bool windows9x, const ChainState& chain,
                 bool* restartRequested)
{
    wchar_t command[kChainCommandCapacity];
    ChainResumeCommand(command);
    *restartRequested = OfferRestart(options, windows9x, command, chain.RunOnceName());
    return *restartRequested ? ERROR_SUCCESS_REBOOT_INITIATED : ERROR_INSTALL_SUSPEND;
}

// SETUP_REGISTER=YES: a run that succeeded, or suspended its chain for a restart, registers
// the suite before the restart is offered (a restart started now would end this process).
// A registration that fails is logged and leaves the install and its exit code as they are.
void RegisterAfterRun(const PackageList& packages, bool succeeded, bool windows9x,
                      DWORD majorVersion, const ChainState* suspendedChain)
{
    SuiteSettings suite;
    ReadSuiteSettings(suite);
    if (suite.registers && succeeded) {
        RegisterSuite(suite, packages, IsAdministrator(windows9x, majorVersion), windows9x,
                      suspendedChain);
    }
}

bool IsChainAware(const PackageList& packages)
{
    for (int i = 0; i < packages.Count(); ++i) {
        if (packages.At(i)->restartBeforeNext) {
            return true;
        }
    }
    return false;
}

}  // namespace

int RunSetupProgram(HINSTANCE moduleInstance)
{
    RestrictLibrarySearch();

    LoadResourceText(moduleInstance, kCaptionTextId, CaptionTextBuffer(), kCaptionCapacity);

    CommandLine& commandLine = GetSetupCommandLine();
    commandLine.ParseCommandLine();

    // A path that fills the whole buffer may have been cut; it cannot be trusted either.
    wchar_t programPath[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, programPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return ERROR_INSTALL_FAILURE;
    }
    wchar_t* setupFolder = SetupFolderBuffer();
    CopyText(setupFolder, kSetupFolderCapacity, programPath);
    RemoveLastPathPart(setupFolder);

    wchar_t settingsPath[MAX_PATH];
    if (!JoinSettingsFilePath(settingsPath)) {
        return ERROR_INSTALL_FAILURE;
    }
    if (!GetSetupIni().OpenSettings(settingsPath)) {
        return ERROR_INSTALL_FAILURE;
    }
    return RunSetup(moduleInstance);
}

int RunSetup(HINSTANCE moduleInstance)
{
    GetSetupIni().ReadSettingString(L"SETUP", L"SETUP_PRODUCT_NAME", ProductNameBuffer(),
                                    kProductNameCapacity);

    SetupOptions options(moduleInstance);
    options.FillSetupOptions();

    SetupLog& log = GetSetupLog();
    log.OpenLog(options);
    LogRefusedInputs(options, log);
    SpeakRunLanguage(moduleInstance, log);

    RunResultFile resultFile;
    NoteSuiteInstall(resultFile);

    DWORD majorVersion = 0;
    const bool windows9x = IsWindows9x(&majorVersion);

    if (GetSetupCommandLine().IsUninstall()) {
        return RunSuiteUninstall(moduleInstance, options, windows9x, majorVersion, resultFile);
    }

    wchar_t refusalMessage[kRefusalMessageCapacity];
    bool pendingRestartChecked = false;
    wchar_t pendingRestart[kPendingRestartTextCapacity];
    const int refusal = RunPreflightChecks(moduleInstance, options, windows9x, majorVersion,
                                           refusalMessage, &pendingRestartChecked, pendingRestart);
    if (pendingRestartChecked) {
        resultFile.NotePendingRestart(pendingRestart);
    }
    if (refusal != ERROR_SUCCESS) {
        EndRefusedRun(resultFile, EndOfRun(options, refusal, false, refusalMessage));
        return refusal;
    }
    resultFile.WriteRunning();
    ChainState chain;
    const ChainStart chainStart = chain.ReadChainState(false);
    if (chainStart != ChainStart::Fresh) {
        // A chain keeps one log: each later run of it adds its lines to the suspended run's.
        log.AppendToExistingAtClose();
    }
    if (chainStart == ChainStart::SettingsUnreadable) {
        return RefuseUnreadableSettings(moduleInstance, options, chain, resultFile);
    }
    if (chainStart == ChainStart::NotRestarted) {
        return RefuseUntilRestart(options, windows9x, chain, resultFile);
    }
    // A chain that goes on after its restart does not ask its notice again.
    if (chainStart != ChainStart::Resumed &&
        ConfirmStartupNotice(moduleInstance, options) != ERROR_SUCCESS) {
        resultFile.WriteEnded(EndOfRun(options, ERROR_INSTALL_FAILURE, false, nullptr), nullptr);
        return ERROR_INSTALL_FAILURE;
    }

    // Without its window the sequence runs as with one that could not be made.
    ProgressWindow window;
    if (!options.IsWindowless()) {
        window.Create(moduleInstance, nullptr, ShownCaption());
    }

    PackageList packages;
    if (!packages.LoadPackageList()) {
        LogRefusedCatalogue(packages, log);
        RunEnd end = EndOfRun(options, ERROR_INSTALL_FAILURE, false, nullptr);
        end.unreadCatalogue = &packages.Fault();
        resultFile.WriteEnded(end, nullptr);
        return ERROR_INSTALL_FAILURE;
    }

    if (chainStart == ChainStart::Resumed) {
        chain.MarkCompletedPackages(packages);
    }
    AssignComponentProbes(packages);
    DetectInstalledPackages(packages);
    PrepareMsiLogFolder(packages, true);
    UseMsiWaitSeconds(ReadMsiWaitSeconds());
    UseCloseAppsSettingsOf(options, packages);

    int result = ERROR_SUCCESS;
    bool completed = RunInstallSequence(options, packages, window);
    bool suspended = false;
    if (completed && options.IsSuspended()) {
        suspended = KeepSuspendedChain(options, chain, packages);
        completed = suspended;
    }
    if (!completed) {
        if (!options.IsSilent()) {
            ShowAbortMessage(moduleInstance, log);
        }
        result = WasStoppedByAppsInUse(packages, PackageOutcome::Failed)
                     ? ERROR_INSTALL_ALREADY_RUNNING
                     : ERROR_INSTALL_FAILURE;
        if (options.IsAborted()) {
            RunRollback(options, packages, window);
        }
    }

    window.Destroy();
    RegisterAfterRun(packages, result == ERROR_SUCCESS, windows9x, majorVersion,
                     suspended ? &chain : nullptr);

    bool restartRequested = false;
    if (suspended) {
        result = SuspendChain(options, windows9x, chain, &restartRequested);
    } else {
        // The chain has ended, succeeded or failed.
        chain.RemoveChainState();
        restartRequested = options.IsRestartRequired() && OfferRestart(options, windows9x);
        result = RestartExitCode(options, result, restartRequested);
    }
    if (chainStart == ChainStart::Resumed || IsChainAware(packages)) {
        resultFile.NoteChain(suspended, chainStart == ChainStart::Resumed);
    }

    resultFile.WriteEnded(EndOfRun(options, result, restartRequested, nullptr), &packages);
    log.CloseLog();
    return result;
}
