#include "SetupRun.h"

#include "CommandLine.h"
#include "LibrarySearch.h"
#include "PathText.h"
#include "PreflightChecks.h"
#include "RestartOffer.h"
#include "RunResultFile.h"
#include "SetupTexts.h"
#include "SystemText.h"
#include "Text.h"
#include "checks/ComponentProbe.h"
#include "checks/InstalledDetection.h"
#include "checks/PlatformFacts.h"
#include "config/MsiSettings.h"
#include "config/Package.h"
#include "config/PackageList.h"
#include "config/SetupIni.h"
#include "config/SetupOptions.h"
#include "engine/InstallSequence.h"
#include "engine/InstallerBusyWait.h"
#include "engine/MsiLog.h"
#include "engine/Rollback.h"
#include "log/SetupLog.h"
#include "ui/ProgressWindow.h"


namespace {

constexpr int kCaptionTextId = 101;
constexpr int kAbortedTextId = 125;
constexpr size_t kMessageCapacity = 1024;
constexpr UINT kWarningBoxStyle = MB_OK | MB_ICONWARNING;

// Inputs refused for their length change the run; the log says so, where a log exists.
void LogRefusedInputs(const SetupOptions& options, SetupLog& log)
{
    if (options.IsLogPathRefused()) {
        log.LogLine(L"Refused: SETUP_LOG is too long for a path once expanded; this log stays in "
                    L"the temporary folder as %s\r\n", log.TemporaryPath());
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
    LoadResourceText(moduleInstance, kAbortedTextId, text, kMessageCapacity);
    FormatText(message, kMessageCapacity, text, ProductName(), log.FinalPath());
    MessageBoxW(nullptr, message, CaptionText(), kWarningBoxStyle);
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

    RunResultFile resultFile;

    DWORD majorVersion = 0;
    const bool windows9x = IsWindows9x(&majorVersion);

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
    if (ConfirmStartupNotice(moduleInstance, options) != ERROR_SUCCESS) {
        resultFile.WriteEnded(EndOfRun(options, ERROR_INSTALL_FAILURE, false, nullptr), nullptr);
        return ERROR_INSTALL_FAILURE;
    }

    ProgressWindow window;
    window.Create(moduleInstance, nullptr, CaptionText());

    PackageList packages;
    if (!packages.LoadPackageList()) {
        LogRefusedCatalogue(packages, log);
        resultFile.WriteEnded(EndOfRun(options, ERROR_INSTALL_FAILURE, false, nullptr), nullptr);
        return ERROR_INSTALL_FAILURE;
    }

    AssignComponentProbes(packages);
    DetectInstalledPackages(packages);
    PrepareMsiLogFolder(packages, true);
    UseMsiWaitSeconds(ReadMsiWaitSeconds());

    int result = ERROR_SUCCESS;
    if (!RunInstallSequence(options, packages, window)) {
        if (!options.IsSilent()) {
            ShowAbortMessage(moduleInstance, log);
        }
        result = ERROR_INSTALL_FAILURE;
        if (options.IsAborted()) {
            RunRollback(options, packages, window);
        }
    }

    window.Destroy();

    const bool restartRequested = options.IsRestartRequired() && OfferRestart(options, windows9x);
    result = RestartExitCode(options, result, restartRequested);

    resultFile.WriteEnded(EndOfRun(options, result, restartRequested, nullptr), &packages);
    log.CloseLog();
    return result;
}
