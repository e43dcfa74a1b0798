// Setup.exe /Uninstall: the removal of a suite that a registering setup installed.
#pragma once

#include <windows.h>

class RunResultFile;
class SetupOptions;

// The whole removal run, once the log is open: the exit code the run ends with. Of the
// checks before installing, only the lock applies (1618, refused as an install is). This
// build keeps no registration yet, so it removes nothing: every removal is refused with 1603
// and one log line that names SETUP_REGISTER, whether the settings say it or not.
int RunSuiteUninstall(HINSTANCE moduleInstance, const SetupOptions& options, bool windows9x,
                      DWORD majorVersion, RunResultFile& resultFile);
