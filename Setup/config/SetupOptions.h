// The run options read once from the SETUP section, and the two outcome flags of the run.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr size_t kLogPathCapacity = 260;

class SetupOptions {
public:
    explicit SetupOptions(HINSTANCE moduleInstance);

    // Fills the deploy, silent and show-notice flags and the log path, the command line's
    // /Silent and /Log over the settings' own. Always true; a log path that cannot be had
    // stays empty.
    bool FillSetupOptions();
    // The deploy, silent and show-notice flags alone, without the log path (which makes a
    // temporary file when no log path is set).
    void FillRunFlags();

    HINSTANCE ModuleInstance() const { return moduleInstance_; }
    int DeployFlag() const { return deployFlag_; }
    int SilentFlag() const { return silentFlag_; }
    bool IsSilent() const { return silentFlag_ == 1; }
    // /Silent: silent, and the progress window is not opened either.
    bool IsWindowless() const { return windowless_; }
    bool ShowNotice() const { return showNotice_; }
    // A run that needs a restart ends with 3010 or 1641 instead of 0.
    bool RestartInExitCode() const { return restartInExitCode_; }
    const wchar_t* LogPath() const { return logPath_; }
    // True when the log path (of /Log, or SETUP_LOG) was given but refused (too long, or not
    // expandable).
    bool IsLogPathRefused() const { return logPathRefused_; }

    // The outcome flags only ever go from false to true.
    bool IsAborted() const { return aborted_; }
    void SetAborted() { aborted_ = true; }
    bool IsRestartRequired() const { return restartRequired_; }
    void SetRestartRequired() { restartRequired_ = true; }
    // A package with INSTALL_RESTART_BEFORE_NEXT asked for a restart: the chain goes on after it.
    bool IsSuspended() const { return suspended_; }
    void SetSuspended() { suspended_ = true; }

    // For a run whose options come from elsewhere than the settings file (tests).
    void SetDeployFlag(int value) { deployFlag_ = value; }
    bool SetLogPath(const wchar_t* path);

private:
    HINSTANCE moduleInstance_;
    int deployFlag_;
    int silentFlag_;
    bool windowless_ = false;
    bool showNotice_;
    bool restartInExitCode_;
    bool aborted_;
    bool restartRequired_;
    bool suspended_ = false;
    bool logPathRefused_;
    wchar_t logPath_[kLogPathCapacity];
};
