/*
 * Gets programs that hold a package's files out of the way before the package is installed or
 * removed. UseCloseAppsSettingsOf stores the run's rule in the globals below, and ClearAppsInUse
 * then applies it to one package at a time. Each look lists the running programs and either asks
 * the person at the machine in a dialog or, with nobody to answer, follows the silent rule. What
 * became of each program goes to the log and, while there is room, into the package's own record.
 */
#include "AppsInUse.h"

#include "../base/Text.h"
#include "../checks/InteractiveSession.h"
#include "../checks/RunningPrograms.h"
#include "../config/Package.h"
#include "../config/PackageList.h"
#include "../config/SetupOptions.h"
#include "../log/SetupLog.h"
#include "../ui/CloseAppsDialog.h"
#include "InstallerBusyWait.h"
#include "MessageWait.h"

namespace {

// Shared by all packages of the run and set by UseCloseAppsSettings. Until then the strictest rule
// holds: no dialog, and a running program refuses the package.
CloseAppsSilent g_silent = CloseAppsSilent::Refuse;
unsigned int g_waitSeconds = kCloseAppsWaitDefault;
bool g_person = false;
HINSTANCE g_module = nullptr;

// Both in milliseconds: a look at the programs four times a second, a log line once a minute.
constexpr DWORD kLookInterval = 250;
constexpr DWORD kLogInterval = 60000;

// A service's process and one the run cannot open are never asked nor ended.
bool MayBeClosed(const RunningProgram& program)
{
    return program.opened && !program.service;
}

// Once the package's list is full, further programs are dropped without a word, so the list may
// hold fewer programs than the log names.
void Record(Package& package, const RunningProgram& program, ClosedAppAction action)
{
    if (package.closedAppCount >= kClosedAppCapacity) {
        return;
    }
    ClosedApp& record = package.closedApps[package.closedAppCount++];
    record.processId = program.processId;
    CopyText(record.image, kProgramNameCapacity, program.image);
    record.action = action;
}

void LogFound(const RunningPrograms& programs)
{
    SetupLog& log = GetSetupLog();
    for (int i = 0; i < programs.Count(); ++i) {
        const RunningProgram& program = programs.At(i);
        const wchar_t* why = L"";
        if (program.service) {
            why = L"; it belongs to a service and is not closed";
        } else if (!program.opened) {
            why = L"; it cannot be opened and is not closed";
        }
        log.LogLine(L"[Info] Running: %s (process %u)%s\r\n", program.image,
                    static_cast<unsigned>(program.processId), why);
    }
    if (programs.IsFull()) {
        log.LogLine(L"[Info] More than %d such programs run; those are looked at when these have "
                    L"gone\r\n", kRunningProgramCapacity);
    }
}

// How many of the programs still run; each that ran is marked in running.
int CountRunning(const RunningPrograms& programs, bool* running)
{
    int count = 0;
    for (int i = 0; i < programs.Count(); ++i) {
        // A program seen to have exited stays marked so: the && skips the second look, and the
        // mark never goes back to true.
        running[i] = running[i] && IsProgramRunning(programs.At(i));
        count += running[i] ? 1 : 0;
    }
    return count;
}

// Waits up to the run's seconds for the programs to exit, logging once a minute: the count
// still running at the end. The progress window's Cancel ends the wait (cancelled is set).
int WaitForExit(const RunningPrograms& programs, bool* running, bool& cancelled)
{
    // Unsigned subtraction keeps the elapsed time right even when the tick count wraps to zero
    // during the wait: from 0xFFFFFF00 to 0x100 gives 512 milliseconds.
    const DWORD started = GetTickCount();
    const DWORD limit = g_waitSeconds * 1000;
    DWORD nextLog = kLogInterval;
    int left = CountRunning(programs, running);
    while (left > 0) {
        const DWORD elapsed = GetTickCount() - started;
        // The limit is tested before the Cancel button, so a cancel that comes once the time is up
        // counts as an expired wait, not as a cancelled one.
        if (elapsed >= limit) {
            break;
        }
        if (InstallerWaitCancel::IsSequenceCancelled()) {
            cancelled = true;
            GetSetupLog().LogLine(L"[Info] The wait for the programs was cancelled\r\n");
            break;
        }
        if (elapsed >= nextLog) {
            GetSetupLog().LogLine(L"[Info] After %u seconds, %d of the programs still run\r\n",
                                  static_cast<unsigned>(elapsed / 1000), left);
            nextLog += kLogInterval;
        }
        // The last pause is cut to the time left: 9900 of 10000 milliseconds gone gives a pause of
        // 100, not 250.
        const DWORD rest = limit - elapsed;
        PauseHandingOnMessages(rest < kLookInterval ? rest : kLookInterval);
        left = CountRunning(programs, running);
    }
    return left;
}

// Closes the silent path: records every program, as left running or with the reason in gone, and
// refuses the package if even one is left. With none left the answer is Clear.
AppsInUse RefuseRunning(Package& package, RunKind kind, const RunningPrograms& programs,
                        const bool* running, const ClosedAppAction* gone)
{
    SetupLog& log = GetSetupLog();
    bool left = false;
    for (int i = 0; i < programs.Count(); ++i) {
        if (running[i]) {
            left = true;
            log.LogLine(L"[Info] Left running: %s (process %u)\r\n", programs.At(i).image,
                        static_cast<unsigned>(programs.At(i).processId));
        }
        Record(package, programs.At(i), running[i] ? ClosedAppAction::LeftRunning : gone[i]);
    }
    if (!left) {
        return AppsInUse::Clear;
    }
    log.LogLine(L"Refused: %s is not %s while programs that hold its files run "
                L"(SETUP_CLOSE_APPS_SILENT=%s)\r\n",
                package.name, kind == RunKind::Uninstall ? L"removed" : L"installed",
                CloseAppsSilentWord(g_silent));
    return AppsInUse::LeftRunning;
}

// Refuse does nothing to the programs, Wait gives them time to exit by themselves, and Close asks
// them, waits, and then ends those that remain. The arrays running and gone go by the index of the
// program in the list, and gone counts only for a program no longer marked as running.
AppsInUse ActSilently(Package& package, RunKind kind, const RunningPrograms& programs)
{
    SetupLog& log = GetSetupLog();
    bool running[kRunningProgramCapacity];
    ClosedAppAction gone[kRunningProgramCapacity];
    bool cancelled = false;
    for (int i = 0; i < programs.Count(); ++i) {
        running[i] = true;
        gone[i] = ClosedAppAction::Exited;
    }
    // Under Refuse neither branch runs, so every listed program stays marked as running and the
    // package is refused without a second look.
    if (g_silent == CloseAppsSilent::Wait) {
        log.LogLine(L"[Info] Waiting up to %u seconds for them to exit\r\n", g_waitSeconds);
        WaitForExit(programs, running, cancelled);
    } else if (g_silent == CloseAppsSilent::Close) {
        for (int i = 0; i < programs.Count(); ++i) {
            const RunningProgram& program = programs.At(i);
            // A program skipped here keeps its running mark, so the wait below still counts it,
            // and the package is refused if it has not exited by then.
            if (!MayBeClosed(program)) {
                continue;
            }
            // Set before the outcome is known; if the program does not close, its running mark
            // overrides this.
            gone[i] = ClosedAppAction::Closed;
            log.LogLine(L"[Info] Asked to close: %s (process %u, %d windows)\r\n", program.image,
                        static_cast<unsigned>(program.processId), AskProgramToClose(program));
        }
        log.LogLine(L"[Info] Waiting up to %u seconds for them to close\r\n", g_waitSeconds);
        // Force is used only after the full wait has passed. A cancelled wait ends no program,
        // though those already asked may still close.
        if (WaitForExit(programs, running, cancelled) > 0 && !cancelled) {
            for (int i = 0; i < programs.Count(); ++i) {
                const RunningProgram& program = programs.At(i);
                if (!running[i] || !MayBeClosed(program)) {
                    continue;
                }
                if (EndProgram(program)) {
                    running[i] = false;
                    gone[i] = ClosedAppAction::Ended;
                    log.LogLine(L"[Info] Ended: %s (process %u), still running after %u seconds\r\n",
                                program.image, static_cast<unsigned>(program.processId),
                                g_waitSeconds);
                } else {
                    log.LogLine(L"[Info] Cannot end: %s (process %u)\r\n", program.image,
                                static_cast<unsigned>(program.processId));
                    log.LogError(GetLastError());
                }
            }
        }
    }
    // A cancel is told apart from a refusal: the programs are recorded, but no refusal is logged.
    if (cancelled) {
        for (int i = 0; i < programs.Count(); ++i) {
            Record(package, programs.At(i), running[i] ? ClosedAppAction::LeftRunning : gone[i]);
        }
        return AppsInUse::Cancelled;
    }
    return RefuseRunning(package, kind, programs, running, gone);
}

}  // namespace

void UseCloseAppsSettings(CloseAppsSilent silent, unsigned int waitSeconds, bool personAtMachine,
                          HINSTANCE moduleInstance)
{
    g_silent = silent;
    g_waitSeconds = waitSeconds;
    g_person = personAtMachine;
    g_module = moduleInstance;
}

namespace {

// One look at the running programs and one attempt to clear them. more tells the caller that the
// list was full, so that Clear holds just for the programs in it.
AppsInUse ClearOnce(Package& package, RunKind kind, bool& more)
{
    SetupLog& log = GetSetupLog();
    RunningPrograms programs;
    more = false;
    if (programs.Find(package.closeApps, package.detect) == 0) {
        log.LogLine(L"[Info] None of the programs to close runs: %s\r\n", package.closeApps.names);
        return AppsInUse::Clear;
    }
    more = programs.IsFull();
    LogFound(programs);
    if (g_person) {
        CloseAppsDialogState state(package, kind == RunKind::Uninstall, g_waitSeconds);
        const CloseAppsAnswer answer = ShowCloseAppsDialog(g_module, state);
        // Any answer of the dialog settles the matter here, and the silent rule is not tried after
        // it.
        if (answer != CloseAppsAnswer::NotShown) {
            for (int i = 0; i < programs.Count(); ++i) {
                const bool asked = state.WasAsked(programs.At(i).processId);
                // After a cancel, a program that still runs is left running. Otherwise it counts
                // as closed if the dialog asked it to, and as exited if it went without being
                // asked.
                const ClosedAppAction action =
                    answer == CloseAppsAnswer::Cancelled && IsProgramRunning(programs.At(i))
                        ? ClosedAppAction::LeftRunning
                        : (asked ? ClosedAppAction::Closed : ClosedAppAction::Exited);
                Record(package, programs.At(i), action);
                log.LogLine(L"[Info] %s: %s (process %u)\r\n",
                            action == ClosedAppAction::LeftRunning
                                ? L"Left running"
                                : (asked ? L"Closed when asked" : L"Closed by the user"),
                            programs.At(i).image, static_cast<unsigned>(programs.At(i).processId));
            }
            if (answer == CloseAppsAnswer::Cancelled) {
                log.LogLine(L"User cancelled while programs that hold the files of %s ran\r\n",
                            package.name);
                return AppsInUse::Cancelled;
            }
            return AppsInUse::Clear;
        }
        // No window can be shown (no desktop): as nobody can answer, the silent rule applies.
    }
    return ActSilently(package, kind, programs);
}

}  // namespace

// A package that names no programs is clear at once, without a search or a log line.
AppsInUse ClearAppsInUse(Package& package, RunKind kind)
{
    if (!package.closeApps.IsGiven()) {
        return AppsInUse::Clear;
    }
    // A list that was full is looked at again once its programs have gone: those after it
    // may still run.
    for (;;) {
        bool more = false;
        const AppsInUse result = ClearOnce(package, kind, more);
        // Another round follows only when the whole full list was cleared, so a program that
        // cannot be closed ends the loop with a refusal instead of being met again. The records of
        // all rounds add up in the package.
        if (result != AppsInUse::Clear || !more) {
            return result;
        }
    }
}

// Must run before the first ClearAppsInUse, which otherwise works with the defaults. The settings
// are read only if some package names programs to close, and one such package is enough, as the
// rule is the same for all. A silent run never counts as having a person at the machine, even in
// an interactive session.
void UseCloseAppsSettingsOf(const SetupOptions& options, const PackageList& packages)
{
    for (int i = 0; i < packages.Count(); ++i) {
        if (packages.At(i)->closeApps.IsGiven()) {
            UseCloseAppsSettings(ReadCloseAppsSilent(), ReadCloseAppsWaitSeconds(),
                                 !options.IsSilent() && IsInteractiveSession(),
                                 options.ModuleInstance());
            return;
        }
    }
}

// Tells whether programs in use held back a package that ended with the given outcome. A package
// whose failure is ignored does not count, as it does not stop the run.
bool WasStoppedByAppsInUse(const PackageList& packages, PackageOutcome outcome)
{
    for (int i = 0; i < packages.Count(); ++i) {
        const Package& package = *packages.At(i);
        if (package.outcome == outcome && package.heldBackByApps && !package.ignoreFailure) {
            return true;
        }
    }
    return false;
}
