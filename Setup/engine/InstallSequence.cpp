/*
 * Walks the package list once, settles for each package it reaches whether it is skipped, refused
 * or run, and keeps the verdict in the package's outcome and the run-wide flags in SetupOptions.
 * The checks run in a fixed order: finished before a restart, Cancel, kind of machine, need,
 * already installed. Only then does the command run through the given actions, and its result is
 * judged. HandlePackageFailure decides whether a failure ends the walk; SuspendBeforeRest uses up
 * the cursor when a restart must come first.
 */
#include "InstallSequence.h"

#include "../base/ShownTexts.h"
#include "../base/SystemText.h"
#include "../base/Text.h"
#include "../checks/InstalledDetection.h"
#include "../config/Package.h"
#include "../config/PackageCursor.h"
#include "../config/SetupOptions.h"
#include "../log/SetupLog.h"
#include "../ui/ProgressWindow.h"
#include "CommandResult.h"
#include "InstallerBusyWait.h"
#include "PinCheckStatus.h"

namespace {
constexpr int kInstallingTextId = 102;
}

bool IsPackageNeeded(const Package& package)
{
    if (package.probe == nullptr) {
        return true;
    }
    return package.probe(package);
}

// The aborted flag is set only for a failure that is not ignored, so a caller returns false at
// once on true and otherwise goes on with the next package.
bool HandlePackageFailure(SetupOptions& options, Package& package)
{
    SetupLog& log = GetSetupLog();
    if (package.ignoreFailure) {
        package.outcome = PackageOutcome::FailureIgnored;
        log.LogLine(L"[Info] Failure is ignored\r\n");
        return false;
    }
    package.outcome = PackageOutcome::Failed;
    options.SetAborted();
    log.LogLine(L"Installation aborted\r\n");
    return true;
}

// The packages after this one wait for the restart; false when there are none (the chain
// simply ends).
bool SuspendBeforeRest(SetupOptions& options, PackageCursor& cursor)
{
    bool waiting = false;
    // The cursor is the caller's own, so this loop uses it up: after it, the sequence has no
    // package left to run.
    while (Package* rest = cursor.Next()) {
        rest->outcome = PackageOutcome::WaitingForRestart;
        waiting = true;
    }
    if (waiting) {
        options.SetSuspended();
    }
    return waiting;
}

bool RunInstallSequence(SetupOptions& options, PackageList& list, ProgressWindow& window,
                        const PackageActions& actions)
{
    SetupLog& log = GetSetupLog();
    const bool windows64Bit = actions.isWindows64Bit();
    const bool tabletPc = actions.isTabletPc();
    ForwardPackageCursor cursor(list);
    // Must live as long as the loop: it registers the window, so that the waits inside
    // actions.installPackage see its Cancel, and it is unregistered on every return.
    const InstallerWaitCancel waitCancel(window);
    // Each package that is skipped, refused or started steps the bar exactly once, so a full walk
    // over 5 packages ends at 5. A new branch in the loop has to keep to this.
    window.SetRange(list.Count());

    wchar_t installingText[kProgressTextCapacity];
    LoadShownText(options.ModuleInstance(), kInstallingTextId, installingText,
                     kProgressTextCapacity);
    PinCheckStatus pinCheckStatus(window, options.ModuleInstance(), installingText);

    // A package that may not run on this machine is skipped and judged like a failure.
    auto skipAsFailure = [&](Package& package, const wchar_t* line) {
        window.Step(1);
        log.LogLine(line, package.name);
        return HandlePackageFailure(options, package);
    };

    while (Package* package = cursor.Next()) {
        // Looked at before Cancel, so a package finished before the restart still gets its outcome
        // when Cancel was already clicked.
        if (package->completedBeforeRestart) {
            window.Step(1);
            package->outcome = PackageOutcome::InstalledBeforeRestart;
            log.LogLine(L"Installation completed before the restart: %s\r\n", package->name);
            continue;
        }
        if (window.IsCancelled()) {
            options.SetAborted();
            log.LogLine(L"User cancelled installation\r\n");
            return false;
        }
        // The machine checks come before the need and the detection: a package refused here is
        // judged a failure even when it is not needed or already installed, and ends the run
        // unless its failure is ignored.
        if (windows64Bit && package->win32Only) {
            if (skipAsFailure(*package,
                              L"Installation skipped: %s can't be installed on Windows 64 bits\r\n")) {
                return false;
            }
            continue;
        }
        if (tabletPc && !package->allowedOnTabletPc) {
            if (skipAsFailure(*package, L"Installation skipped: %s can't be installed on Tablet PC\r\n")) {
                return false;
            }
            continue;
        }
        const bool needed = IsPackageNeeded(*package);
        if (needed && package->alreadyInstalled && package->detectedView != kNotDetected) {
            log.LogLine(L"[Info] Found installed: %s (%s)\r\n", package->name,
                        DetectedViewText(package->detect, package->detectedView));
        }
        // An installed package gets past this line only with reinstallIfExists, which is why a
        // later success with alreadyInstalled set is recorded as Reinstalled.
        if (!needed || (package->alreadyInstalled && !package->reinstallIfExists)) {
            window.Step(1);
            package->outcome = PackageOutcome::Skipped;
            log.LogLine(L"Installation skipped: %s\r\n", package->name);
            continue;
        }

        window.ShowState(package->hideWrapper ? SW_HIDE : SW_SHOW);
        // A name too long for the status line is cut there; the log keeps it whole.
        wchar_t progressText[kProgressTextCapacity];
        FormatText(progressText, kProgressTextCapacity, installingText, package->name);
        window.SetText(progressText);
        window.Step(1);
        log.LogLine(L"Installation started: %s\r\n", package->name);

        pinCheckStatus.SetPackage(package->name);
        const DWORD result = actions.installPackage(*package);
        // Must be asked before the result is judged: the runner returns ERROR_INSTALL_USEREXIT for
        // a cancelled command, which would count as a package failure, and with ignoreFailure the
        // walk would go on in spite of the cancel. Cancelling over the programs in use sets the
        // same mark.
        if (waitCancel.CancelledAWait()) {
            // Cancel ended a wait for Windows Installer: the command never started.
            options.SetAborted();
            log.LogLine(L"User cancelled installation\r\n");
            return false;
        }
        package->installResult = result;
        // A command held back for the programs in use did not run.
        package->installRan = !package->heldBackByApps;
        const CommandResult judged = JudgeCommandResult(*package, result);
        // A success that asked for no restart must have installed what the rules look for.
        if (judged == CommandResult::Succeeded && package->detect.after &&
            package->detect.IsGiven() && actions.isFoundAfterInstall != nullptr &&
            !actions.isFoundAfterInstall(*package)) {
            // No error is logged here, since the command itself returned a success; installResult
            // keeps that code although the outcome becomes a failure.
            log.LogLine(L"Installation failed: %s\r\n", package->name);
            if (HandlePackageFailure(options, *package)) {
                return false;
            }
            continue;
        }
        if (judged != CommandResult::Failed) {
            package->outcome =
                package->alreadyInstalled ? PackageOutcome::Reinstalled : PackageOutcome::Installed;
            log.LogLine(L"Installation succeeded: %s\r\n", package->name);
            if (judged == CommandResult::RestartNeeded) {
                package->restartAsked = true;
                // The restart is only noted, and the walk goes on unless restartBeforeNext is set.
                // If the second of three packages returns 3010 with it set, the third is marked as
                // waiting and the walk ends; if the last one does, nothing waits and the loop ends
                // by itself.
                options.SetRestartRequired();
                log.LogLine(L"[Info] Reboot is required\r\n");
                // The run says the chain goes on once it has kept what the next run needs.
                if (package->restartBeforeNext && SuspendBeforeRest(options, cursor)) {
                    // True here does not mean that all packages ran: the suspended flag tells this
                    // end from a full walk.
                    return true;
                }
            }
            continue;
        }
        log.LogError(result);
        log.LogLine(L"Installation failed: %s\r\n", package->name);
        if (HandlePackageFailure(options, *package)) {
            return false;
        }
    }
    return true;
}
