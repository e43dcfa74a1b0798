// Setup.exe /Uninstall: the removal of a suite that a registering setup installed.
#pragma once

#include <windows.h>

class RunResultFile;
class SetupOptions;

// The whole removal run, once the log is open: the exit code the run ends with. Of the
// checks before installing, only the lock (1618, refused as an install is) and the rights
// apply. Settings without SETUP_REGISTER=YES are refused with 1603 and one log line that
// names the key; otherwise the registered suite is removed (see SuiteRemoval.h).
int RunSuiteUninstall(HINSTANCE moduleInstance, SetupOptions& options, bool windows9x,
                      DWORD majorVersion, RunResultFile& resultFile);
