// Waiting before an msiexec command while another installation holds Windows Installer
// (SETUP_MSI_WAIT_SECONDS): msiexec would otherwise end at once with 1618 and fail the package.
#pragma once

#include <windows.h>

struct Package;
class ProgressWindow;

// The mutex Windows Installer holds while it installs.
extern const wchar_t* const kWindowsInstallerMutexName;

// Busy when the mutex exists and cannot be taken at once. A mutex taken by the test is
// released again at once; one that nobody owns is not busy.
bool IsWindowsInstallerBusy();

enum class InstallerWait {
    NotBusy,   // free at the first look: nothing waited, nothing logged
    Freed,     // became free within the time
    TimedOut,  // still busy when the time ran out: the command runs anyway
    Cancelled, // Cancel was clicked while waiting: the command does not run
};

// Waits up to the given seconds in all while the installer is busy, dispatching the window
// messages meanwhile; the window's Cancel (when a window is given) ends the wait. Logs one
// line before a wait and one after it.
InstallerWait WaitForWindowsInstaller(unsigned int seconds, const ProgressWindow* window);

// The run's wait, read once: 0 waits never.
void UseMsiWaitSeconds(unsigned int seconds);
unsigned int MsiWaitSeconds();

// The runner's step before it builds a package's command: waits when the package is a Windows
// Installer package and the run has a wait. False when Cancel ended the wait.
bool WaitBeforeMsiexec(const Package& package);

// While the installation sequence walks its packages, its window's Cancel also ends a wait for
// Windows Installer; outside of it (the rollback) nothing stops a wait but its time.
class InstallerWaitCancel {
public:
    explicit InstallerWaitCancel(const ProgressWindow& window);
    ~InstallerWaitCancel();
    InstallerWaitCancel(const InstallerWaitCancel&) = delete;
    InstallerWaitCancel& operator=(const InstallerWaitCancel&) = delete;

    // A wait of this sequence ended on Cancel: its command never started.
    bool CancelledAWait() const { return cancelledAWait_; }
    // A person cancelled before a command of this sequence started (the programs in use);
    // outside the sequence nothing is noted.
    static void NoteCancelledBeforeCommand();
    // Whether the window of the sequence that runs now was cancelled; false outside of one.
    static bool IsSequenceCancelled();

private:
    friend bool WaitBeforeMsiexec(const Package& package);

    const ProgressWindow& window_;
    bool cancelledAWait_ = false;
    InstallerWaitCancel* outer_;
};

