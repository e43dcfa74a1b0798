/*
 * Walks the package list backwards and runs the uninstall action for the packages this run
 * installed, noting each result in the package and the log while the progress window moves along.
 * A failed undo does not stop the walk: it turns the final result false, and the packages before
 * it still get their turn.
 */
#include "Rollback.h"

#include "../base/ShownTexts.h"
#include "../base/SystemText.h"
#include "../base/Text.h"
#include "../config/Package.h"
#include "../config/PackageCursor.h"
#include "../config/SetupOptions.h"
#include "../log/SetupLog.h"
#include "../ui/ProgressWindow.h"
#include "CommandResult.h"
#include "InstallSequence.h"
#include "PinCheckStatus.h"

namespace {
constexpr int kRollbackTextId = 103;
}

bool RunRollback(SetupOptions& options, PackageList& list, ProgressWindow& window,
                 const PackageActions& actions)
{
    bool result = true;
    SetupLog& log = GetSetupLog();
    ReversePackageCursor cursor(list);
    window.SetRange(list.Count());

    wchar_t rollbackText[kProgressTextCapacity];
    LoadShownText(options.ModuleInstance(), kRollbackTextId, rollbackText, kProgressTextCapacity);
    PinCheckStatus pinCheckStatus(window, options.ModuleInstance(), rollbackText);

    while (Package* package = cursor.Previous()) {
        // A skipped package takes its step too, because the range counts the whole list.
        if (!package->installedByThisRun) {
            window.Step(1);
            continue;
        }
        wchar_t progressText[kProgressTextCapacity];
        // The loaded text serves as the format, with the package name as its one argument.
        FormatText(progressText, kProgressTextCapacity, rollbackText, package->name);
        window.SetText(progressText);
        window.Step(1);
        log.LogLine(L"Rollback started: %s\r\n", package->name);
        pinCheckStatus.SetPackage(package->name);

        const DWORD code = actions.uninstallPackage(*package);
        package->undoResult = code;
        package->undoRan = !package->heldBackByApps;
        package->outcome = PackageOutcome::RolledBack;
        const CommandResult judged = JudgeCommandResult(*package, code);
        // A restart request counts as success; it is noted in the package and in the options for
        // the whole run.
        if (judged != CommandResult::Failed) {
            if (judged == CommandResult::RestartNeeded) {
                package->restartAsked = true;
                options.SetRestartRequired();
            }
            log.LogLine(L"Rollback succeeded: %s\r\n", package->name);
        } else {
            package->outcome = PackageOutcome::RollbackFailed;
            log.LogLine(L"Rollback failed: %s\r\n", package->name);
            log.LogError(code);
            result = false;
        }
    }
    return result;
}
