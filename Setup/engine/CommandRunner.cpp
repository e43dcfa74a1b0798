#include "CommandRunner.h"

#include "../base/Holders.h"
#include "../base/SystemLibrary.h"
#include "../config/Package.h"
#include "../log/SetupLog.h"
#include "AppsInUse.h"
#include "CommandResult.h"
#include "InstallerBusyWait.h"
#include "MessageWait.h"

#include <cstring>

DWORD RunPackageCommand(Package& package, const wchar_t* programPath, const wchar_t* arguments,
                        RunKind kind)
{
    package.exitCodeRead = false;
    package.heldBackByApps = false;
    // A command that Cancel kept from starting did not run: the sequence ends as on a click
    // before the package.
    if (!WaitBeforeMsiexec(package)) {
        return ERROR_INSTALL_USEREXIT;
    }
    // The programs that hold the package's files are dealt with last, so that none is started
    // again during the wait above before the command starts.
    package.heldBackByApps = false;
    switch (ClearAppsInUse(package, kind)) {
    case AppsInUse::Clear:
        break;
    case AppsInUse::LeftRunning:
        package.heldBackByApps = true;
        return ERROR_SHARING_VIOLATION;
    case AppsInUse::Cancelled:
        package.heldBackByApps = true;
        InstallerWaitCancel::NoteCancelledBeforeCommand();
        return ERROR_INSTALL_USEREXIT;
    }
    // The command is made of the file that was resolved, and checked when it is pinned; a
    // pinned program is started by that file's path, so that no search (the system's, or the
    // command interpreter's for a batch file) finds another copy. A pinned file stays held
    // until the command has ended.
    FilePin& pin = kind == RunKind::Uninstall ? package.undoPin : package.installPin;
    PreparedCommand command;
    const DWORD prepared = command.Prepare(package, {programPath, arguments, kind}, &pin);
    if (prepared != ERROR_SUCCESS) {
        return prepared;
    }

    // msiexec is named by the command line as it always was, but the program that runs is
    // the one of the system folder: a msiexec.exe beside the setup or in the current
    // directory would otherwise be found first.
    wchar_t msiexecPath[MAX_PATH];
    const wchar_t* applicationName = command.HeldFile();
    if (command.WindowsInstaller()) {
        if (!GetSystemFilePath(L"msiexec.exe", msiexecPath, MAX_PATH)) {
            return ERROR_FILE_NOT_FOUND;
        }
        applicationName = msiexecPath;
    }

    STARTUPINFOW startup;
    std::memset(&startup, 0, sizeof(startup));
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process;
    std::memset(&process, 0, sizeof(process));
    ReleaseKeptLibraries();
    if (!CreateProcessW(applicationName, command.Line(), nullptr, nullptr, FALSE,
                        CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr, &startup, &process)) {
        return GetLastError();
    }
    command.ReleaseLine();
    HandleHolder processHandle(process.hProcess);
    HandleHolder threadHandle(process.hThread);

    const DWORD waited = WaitWithMessagePump(processHandle.Get());
    if (waited != ERROR_SUCCESS) {
        return waited;
    }
    const DWORD exitCode = ReadExitCode(processHandle.Get(), &package.exitCodeRead);
    NoteCommandResult(package, exitCode);
    return exitCode;
}

DWORD ReadExitCode(HANDLE process, bool* read)
{
    DWORD exitCode = 0;
    const bool asked = GetExitCodeProcess(process, &exitCode) != FALSE;
    if (read != nullptr) {
        *read = asked;
    }
    return asked ? exitCode : GetLastError();
}

void NoteCommandResult(Package& package, DWORD exitCode)
{
    if (package.hasUndo && JudgeCommandResult(package, exitCode) != CommandResult::Failed) {
        package.installedByThisRun = true;
    }
}

DWORD WaitWithMessagePump(HANDLE process)
{
    for (;;) {
        const DWORD result = WaitOnceHandingOnMessages(process, INFINITE);
        if (result == WAIT_OBJECT_0) {
            return ERROR_SUCCESS;
        }
        if (result != WAIT_OBJECT_0 + 1) {
            return GetLastError();
        }
    }
}

DWORD InstallPackage(Package& package)
{
    const PackageCommand command = InstallCommandOf(package);
    return RunPackageCommand(package, command.program, command.arguments, command.kind);
}

DWORD ReinstallPackage(Package& package)
{
    return RunPackageCommand(package, package.installCommand, package.reinstallArguments,
                             RunKind::Reinstall);
}

DWORD UninstallPackage(Package& package)
{
    const PackageCommand command = UndoCommandOf(package);
    return RunPackageCommand(package, command.program, command.arguments, command.kind);
}
