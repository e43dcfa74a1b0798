// Builds a package's command line, starts it and waits for it while the setup's windows
// keep receiving their messages.
#pragma once

#include <windows.h>

#include "CommandKind.h"
#include "ProgramPath.h"

#include <cstddef>

struct Package;
class TextBuffer;


constexpr size_t kCommandLineCapacity = 2048;
constexpr size_t kFirstExpansionCapacity = 4096;
constexpr size_t kSecondExpansionCapacity = 8192;

// Which program, arguments and kind a package's installation or undo runs: an installed
// product is reinstalled with the reinstall arguments.
struct PackageCommand {
    const wchar_t* program;
    const wchar_t* arguments;
    RunKind kind;
};
PackageCommand InstallCommandOf(const Package& package);
PackageCommand UndoCommandOf(const Package& package);

DWORD InstallPackage(Package& package);
DWORD ReinstallPackage(Package& package);
DWORD UninstallPackage(Package& package);
DWORD RunPackageCommand(Package& package, const wchar_t* programPath, const wchar_t* arguments,
                        RunKind kind);
DWORD WaitWithMessagePump(HANDLE process);

// The exit code of a process that has ended. When the system cannot tell it, the system's
// error code instead: a code that was never read is no success. read, when given, tells which.
DWORD ReadExitCode(HANDLE process, bool* read = nullptr);

// Everything before the start: builds and expands the command line and logs it as the run
// does ("  Command = ...", or why it cannot run). 0 with the line in expanded, else the code
// the package fails with. The program path and the arguments are each expanded once: a line
// whose program path has no references is expanded whole, as it always was; otherwise the
// expanded path is put beside the expanded arguments and not expanded again.
DWORD PreparePackageCommand(const Package& package, const wchar_t* programPath,
                            const wchar_t* arguments, RunKind kind, TextBuffer& expanded);

// Marks a package with an undo command as installed by this run when its command succeeded
// (JudgeCommandResult: 0, 3010 or a code of the package's lists), so that the rollback undoes it.
void NoteCommandResult(Package& package, DWORD exitCode);




// The command line before expansion, into a buffer of kCommandLineCapacity. Returns 0, or
// ERROR_INSTALL_FAILURE for a kind outside the table of a Windows Installer package, or
// ERROR_FILENAME_EXCED_RANGE when the pieces do not fit (the buffer then holds the
// beginning of the line, for the log).
DWORD BuildPackageCommandLine(const Package& package, const wchar_t* programPath,
                              const wchar_t* arguments, RunKind kind, wchar_t* commandLine);
