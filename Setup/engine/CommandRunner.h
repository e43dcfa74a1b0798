// Starts a package's command, as PreparedCommand makes it, and waits for it while the setup's
// windows keep receiving their messages.
#pragma once

#include <windows.h>

#include "PreparedCommand.h"

struct Package;

DWORD InstallPackage(Package& package);
DWORD ReinstallPackage(Package& package);
DWORD UninstallPackage(Package& package);
// Runs that command of the package: its pin (the install's for an install or a reinstall, the
// undo's for an uninstall) is checked on the file that runs.
DWORD RunPackageCommand(Package& package, const wchar_t* programPath, const wchar_t* arguments,
                        RunKind kind);
DWORD WaitWithMessagePump(HANDLE process);

// The exit code of a process that has ended. When the system cannot tell it, the system's
// error code instead: a code that was never read is no success. read, when given, tells which.
DWORD ReadExitCode(HANDLE process, bool* read = nullptr);

// Marks a package with an undo command as installed by this run when its command succeeded
// (JudgeCommandResult: 0, 3010 or a code of the package's lists), so that the rollback undoes it.
void NoteCommandResult(Package& package, DWORD exitCode);

