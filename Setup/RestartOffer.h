// The end of a run that needs a restart: the question (or, silent, its text in the log), the
// restart request, and the after-restart command registered to run once at the next logon.
#pragma once

#include <windows.h>

class SetupOptions;

// Asks, requests the restart on Yes, then registers the after-restart command whatever the
// answer. Nothing here changes the run's exit code.
void OfferRestart(const SetupOptions& options, bool windows9x);

// True when the process token now holds SeShutdownPrivilege enabled.
bool EnableShutdownPrivilege();

// Writes the command under HKCU's RunOnce key as the value of that name. The key is never
// created: false when it cannot be opened or the value cannot be written.
bool WriteRunOnceCommand(const wchar_t* valueName, const wchar_t* command);

// The call that asks Windows for the restart. ExitWindowsEx unless a test program of the
// project puts a stand-in here; Setup.exe itself never does.
using RestartRequestFunction = BOOL(WINAPI*)(UINT flags, DWORD reason);
void SetRestartRequest(RestartRequestFunction request);
