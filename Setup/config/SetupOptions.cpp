#include "SetupOptions.h"

#include "../Text.h"
#include "SetupIni.h"

SetupOptions::SetupOptions(HINSTANCE moduleInstance)
    : moduleInstance_(moduleInstance),
      deployFlag_(0),
      silentFlag_(0),
      showNotice_(false),
      aborted_(false),
      restartRequired_(false)
{
    logPath_[0] = L'\0';
}

bool SetupOptions::FillSetupOptions()
{
    deployFlag_ = IsDeployMode();
    silentFlag_ = IsSilentMode();
    showNotice_ = IsStartupMessageOn();
    ReadLogPath(logPath_, kLogPathCapacity);
    return true;
}

bool SetupOptions::SetLogPath(const wchar_t* path)
{
    return CopyTextWhole(logPath_, kLogPathCapacity, path);
}
