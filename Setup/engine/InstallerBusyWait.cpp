/*
 * Holds an msiexec command back while another installation owns the Windows Installer mutex, until
 * it is released, the time runs out or Cancel is clicked. WaitBeforeMsiexec brings together the
 * two pieces of shared state: the run's wait, which stays 0 and so off until UseMsiWaitSeconds is
 * called, and the innermost registered InstallerWaitCancel, whose window can end the wait and
 * which remembers that it did.
 */
#include "InstallerBusyWait.h"

#include "../base/Holders.h"
#include "../log/SetupLog.h"
#include "../ui/ProgressWindow.h"
#include "CommandKind.h"
#include "MessageWait.h"

const wchar_t* const kWindowsInstallerMutexName = L"Global\\_MSIExecute";

namespace {

unsigned int g_waitSeconds = 0;
InstallerWaitCancel* g_cancel = nullptr;

// An abandoned mutex, whose owner ended without releasing it, also passes to this thread, so it
// counts as taken and must be released like the other.
bool TookMutex(DWORD waited)
{
    return waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED_0;
}

void LogWaited(DWORD started, const wchar_t* how)
{
    // Rounds to the nearest tenth: 1260 ms gives 1310 / 100 = 13, logged as 1.3.
    const DWORD tenths = (GetTickCount() - started + 50) / 100;
    GetSetupLog().LogLine(L"[Info] Waited %u.%u seconds for Windows Installer: %s\r\n",
                          static_cast<unsigned>(tenths / 10), static_cast<unsigned>(tenths % 10),
                          how);
}

}  // namespace

bool IsWindowsInstallerBusy()
{
    HandleHolder mutex(OpenMutexW(SYNCHRONIZE, FALSE, kWindowsInstallerMutexName));
    if (!mutex.IsValid()) {
        // A mutex that cannot be opened, for whatever reason, counts as not busy.
        return false;
    }
    if (TookMutex(WaitForSingleObject(mutex.Get(), 0))) {
        ReleaseMutex(mutex.Get());
        return false;
    }
    return true;
}

InstallerWait WaitForWindowsInstaller(unsigned int seconds, const ProgressWindow* window)
{
    // The same look as IsWindowsInstallerBusy, keeping the handle for the wait.
    HandleHolder mutex(OpenMutexW(SYNCHRONIZE, FALSE, kWindowsInstallerMutexName));
    if (!mutex.IsValid()) {
        return InstallerWait::NotBusy;
    }
    HANDLE handle = mutex.Get();
    if (TookMutex(WaitForSingleObject(handle, 0))) {
        ReleaseMutex(handle);
        return InstallerWait::NotBusy;
    }
    GetSetupLog().LogLine(L"[Info] Windows Installer is busy; waiting up to %u seconds\r\n", seconds);
    const DWORD started = GetTickCount();
    const DWORD limit = seconds * 1000;
    for (;;) {
        if (window != nullptr && window->IsCancelled()) {
            LogWaited(started, L"cancelled");
            return InstallerWait::Cancelled;
        }
        // Measured anew on each pass, because messages wake the wait early: with a limit of 30 s
        // and a message at 12 s, the next wait gets 18 s. The test below keeps the subtraction
        // from wrapping.
        const DWORD elapsed = GetTickCount() - started;
        if (elapsed >= limit) {
            break;
        }
        // The mutex is waited on itself: its release wakes the wait at once, and nothing
        // polls meanwhile.
        const DWORD result = WaitOnceHandingOnMessages(handle, limit - elapsed);
        if (TookMutex(result)) {
            // Given back before the command starts, or msiexec would find the installer busy
            // because of the setup itself.
            ReleaseMutex(handle);
            LogWaited(started, L"free");
            return InstallerWait::Freed;
        }
        // Handed-on messages loop back to the Cancel test; a timeout or a failed wait leaves as
        // still busy.
        if (result != WAIT_OBJECT_0 + 1) {
            break;
        }
    }
    // The command runs anyway, and its own result counts.
    LogWaited(started, L"still busy");
    return InstallerWait::TimedOut;
}

void UseMsiWaitSeconds(unsigned int seconds)
{
    g_waitSeconds = seconds;
}

unsigned int MsiWaitSeconds()
{
    return g_waitSeconds;
}

InstallerWaitCancel::InstallerWaitCancel(const ProgressWindow& window)
    : window_(window), outer_(g_cancel)
{
    // The outer registration returns in the destructor, so nested ones must end in reverse order.
    g_cancel = this;
}

InstallerWaitCancel::~InstallerWaitCancel()
{
    g_cancel = outer_;
}

void InstallerWaitCancel::NoteCancelledBeforeCommand()
{
    if (g_cancel != nullptr) {
        g_cancel->cancelledAWait_ = true;
    }
}

bool InstallerWaitCancel::IsSequenceCancelled()
{
    return g_cancel != nullptr && g_cancel->window_.IsCancelled();
}

bool WaitBeforeMsiexec(const Package& package)
{
    if (g_waitSeconds == 0 || !IsWindowsInstallerPackage(package)) {
        return true;
    }
    const InstallerWait waited =
        WaitForWindowsInstaller(g_waitSeconds, g_cancel != nullptr ? &g_cancel->window_ : nullptr);
    if (waited != InstallerWait::Cancelled) {
        return true;
    }
    if (g_cancel != nullptr) {
        g_cancel->cancelledAWait_ = true;
    }
    return false;
}
