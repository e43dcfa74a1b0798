/*
 * Gathers the options of a run: the constructor leaves the flags off and the log path empty, then
 * the fill methods take them from the settings file and the command line.
 */
#include "SetupOptions.h"

#include "../base/Text.h"
#include "CommandLine.h"
#include "SetupIni.h"

SetupOptions::SetupOptions(HINSTANCE moduleInstance)
    : moduleInstance_(moduleInstance),
      deployFlag_(0),
      silentFlag_(0),
      showNotice_(false),
      restartInExitCode_(false),
      aborted_(false),
      restartRequired_(false),
      logPathRefused_(false)
{
    logPath_[0] = L'\0';
}

bool SetupOptions::FillSetupOptions()
{
    FillRunFlags();
    bool configured = false;
    // Refused means that a path was set and could not be had. When no path is set and the
    // temporary file fails, configured is false and this stays false.
    logPathRefused_ = !ReadLogPath(logPath_, kLogPathCapacity, &configured) && configured;
    return true;
}

void SetupOptions::FillRunFlags()
{
    deployFlag_ = IsDeployMode();
    silentFlag_ = IsSilentMode();
    // The switch a deployment tool's command line carries, whatever the settings file says.
    windowless_ = GetSetupCommandLine().IsSilent();
    if (windowless_) {
        silentFlag_ = 1;
    }
    showNotice_ = IsStartupMessageOn();
    restartInExitCode_ = IsRestartExitCodesOn();
}

bool SetupOptions::SetLogPath(const wchar_t* path)
{
    return CopyTextWhole(logPath_, kLogPathCapacity, path);
}
