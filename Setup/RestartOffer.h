// The end of a run that needs a restart: the after-restart command registered to run once at
// the next logon, the question (or, silent, its text in the log) and the restart request.
#pragma once

#include <windows.h>

class SetupOptions;

// Registers the after-restart command (whatever the answer will be), then asks and requests
// the restart on Yes. True when Windows took the restart request.
// A runOnceCommand given is registered instead of the /R command (empty: none), as the
// command that goes on with a suspended chain, under the chain's own value name; the /R
// command keeps the caption as its name.
bool OfferRestart(const SetupOptions& options, bool windows9x,
                  const wchar_t* runOnceCommand = nullptr, const wchar_t* runOnceName = nullptr);

// The run's exit code once the restart is settled: with SETUP_RESTART_EXIT_CODES=YES a run
// that did not fail and needs a restart ends with 1641 when Windows took the restart request
// and 3010 when none was made or it was refused; otherwise the code stays.
int RestartExitCode(const SetupOptions& options, int result, bool restartRequested);

// True when the process token now holds SeShutdownPrivilege enabled.
bool EnableShutdownPrivilege();

// Writes the command under HKCU's RunOnce key as the value of that name. The key is created
// only when asked (a suspended chain's command); false when it cannot be opened or the value
// cannot be written.
bool WriteRunOnceCommand(const wchar_t* valueName, const wchar_t* command, bool createKey = false);

// Removes the value of that name under HKCU's RunOnce key, where there is one (an empty name:
// nothing).
void RemoveRunOnceCommand(const wchar_t* valueName);

// The call that asks Windows for the restart. ExitWindowsEx unless a test program of the
// project puts a stand-in here; Setup.exe itself never does.
using RestartRequestFunction = BOOL(WINAPI*)(UINT flags, DWORD reason);
void SetRestartRequest(RestartRequestFunction request);
