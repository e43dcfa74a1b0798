#include "CommandRunner.h"

#include "../base/Holders.h"
#include "../base/SystemLibrary.h"
#include "../base/Text.h"
#include "../config/Package.h"
#include "../log/SetupLog.h"
#include "CommandResult.h"
#include "InstallerBusyWait.h"
#include "MessageWait.h"
#include "MsiLog.h"
#include "PinnedFile.h"


#include <cstring>
#include <cwchar>
#include <initializer_list>

namespace {

const wchar_t* MsiexecPrefix(RunKind kind)
{
    switch (kind) {
    case RunKind::Install:
        return L"msiexec /i ";
    case RunKind::Reinstall:
        return L"msiexec ";
    case RunKind::Uninstall:
        return L"msiexec /x ";
    }
    return nullptr;
}



// Expands a text into the first of the two capacities that holds it whole. 0, or the code the
// package fails with; the failure is logged, a line too long with the line as shown.
DWORD ExpandReferences(const wchar_t* text, TextBuffer& expanded, const wchar_t* shown)
{
    SetupLog& log = GetSetupLog();
    // An expansion that merely outgrows the buffer sets no error code of its own; the callers
    // must still read the result as a failure.
    DWORD failure = ERROR_INSUFFICIENT_BUFFER;
    for (size_t capacity : {kFirstExpansionCapacity, kSecondExpansionCapacity}) {
        // Room to spare for the verbose log argument of msiexec, behind the expansion.
        if (!expanded.Allocate(capacity + kMsiLogArgumentRoom)) {
            log.LogLine(L"Out of memory\r\n");
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        const DWORD needed =
            ExpandEnvironmentStringsW(text, expanded.Get(), static_cast<DWORD>(capacity));
        if (needed != 0 && needed <= capacity) {
            return ERROR_SUCCESS;
        }
        const DWORD error = GetLastError();
        failure = (needed == 0 && error != ERROR_SUCCESS) ? error : ERROR_INSUFFICIENT_BUFFER;
        expanded.Free();
    }
    log.LogLine(L"The command line is too long  Command = %s\r\n", shown);
    return failure;
}

DWORD BuildLine(const Package& package, const wchar_t* programPath, const wchar_t* arguments,
                RunKind kind, wchar_t* line, size_t capacity, bool* pathExpanded)
{
    std::memset(line, 0, capacity * sizeof(wchar_t));
    const bool isMsi = IsWindowsInstallerPackage(package);
    const wchar_t* prefix = L"";
    if (isMsi) {
        prefix = MsiexecPrefix(kind);
        if (prefix == nullptr) {
            return ERROR_INSTALL_FAILURE;
        }
    }
    wchar_t resolved[kResolvedPathCapacity];
    if (!ResolveProgramPath(programPath, resolved, pathExpanded)) {
        FormatText(line, capacity, L"%s%s", prefix, programPath);
        return ERROR_FILENAME_EXCED_RANGE;
    }
    const bool fit = (isMsi && kind == RunKind::Reinstall)
        ? FormatText(line, capacity, L"%s%s %s", prefix, arguments, resolved)
        : FormatText(line, capacity, L"%s%s %s", prefix, resolved, arguments);
    return fit ? ERROR_SUCCESS : ERROR_FILENAME_EXCED_RANGE;
}

}  // namespace




DWORD BuildPackageCommandLine(const Package& package, const wchar_t* programPath,
                              const wchar_t* arguments, RunKind kind, wchar_t* commandLine)
{
    return BuildLine(package, programPath, arguments, kind, commandLine, kCommandLineCapacity,
                     nullptr);
}

DWORD PreparePackageCommand(const Package& package, const wchar_t* programPath,
                            const wchar_t* arguments, RunKind kind, TextBuffer& expanded)
{
    SetupLog& log = GetSetupLog();
    wchar_t commandLine[kCommandLineCapacity];
    bool pathExpanded = false;
    const DWORD built = BuildLine(package, programPath, arguments, kind, commandLine,
                                  kCommandLineCapacity, &pathExpanded);
    if (built == ERROR_INSTALL_FAILURE) {
        return built;
    }
    if (built != ERROR_SUCCESS) {
        // Never start a shortened command: it would run something else than the catalogue says.
        log.LogLine(L"The command line is too long  Command = %s\r\n", commandLine);
        return built;
    }

    if (!pathExpanded) {
        const DWORD failure = ExpandReferences(commandLine, expanded, commandLine);
        if (failure != ERROR_SUCCESS) {
            return failure;
        }
    } else {
        // The program path is expanded already. Only the arguments are expanded now, and the
        // line is made again from the pieces, so that a reference that the path's expansion
        // brought in is not expanded a second time.
        TextBuffer expandedArguments;
        const DWORD failure = ExpandReferences(arguments, expandedArguments, commandLine);
        if (failure != ERROR_SUCCESS) {
            return failure;
        }
        if (!expanded.Allocate(kSecondExpansionCapacity + kMsiLogArgumentRoom)) {
            log.LogLine(L"Out of memory\r\n");
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        if (BuildLine(package, programPath, expandedArguments.Get(), kind, expanded.Get(),
                      kSecondExpansionCapacity, nullptr) != ERROR_SUCCESS) {
            expanded.Free();
            log.LogLine(L"The command line is too long  Command = %s\r\n", commandLine);
            return ERROR_INSUFFICIENT_BUFFER;
        }
    }
    // Added to the expanded line, so that the log's path is the one MsiLogPath tells.
    AppendMsiLogArgument(package, kind, expanded);

    log.LogLine(L"  Command = %s\r\n", expanded.Get());
    return ERROR_SUCCESS;
}

DWORD RunPackageCommand(Package& package, const wchar_t* programPath, const wchar_t* arguments,
                        RunKind kind)
{
    package.exitCodeRead = false;
    // A command that Cancel kept from starting did not run: the sequence ends as on a click
    // before the package.
    if (!WaitBeforeMsiexec(package)) {
        return ERROR_INSTALL_USEREXIT;
    }
    // A pinned file is checked first and held until the command has ended: msiexec reads its
    // package while it runs, the command interpreter its batch file, and an installer its own
    // payload, which it could be made to read from a file renamed into its place. The command
    // is then made of the path that was checked, and a program is started by it, so that no
    // search (the system's, or the command interpreter's for a batch file) finds another copy.
    FilePin& pin = kind == RunKind::Uninstall ? package.undoPin : package.installPin;
    const bool isMsi = IsWindowsInstallerPackage(package);
    HandleHolder pinnedFile;
    wchar_t pinnedPath[MAX_PATH];
    if (pin.given) {
        const DWORD held = HoldPinnedFile(pin, programPath, isMsi, pinnedPath, pinnedFile);
        if (held != ERROR_SUCCESS) {
            return held;
        }
        programPath = pinnedPath;
    }
    TextBuffer expanded;
    const DWORD prepared = PreparePackageCommand(package, programPath, arguments, kind, expanded);
    if (prepared != ERROR_SUCCESS) {
        return prepared;
    }

    // msiexec is named by the command line as it always was, but the program that runs is
    // the one of the system folder: a msiexec.exe beside the setup or in the current
    // directory would otherwise be found first.
    wchar_t msiexecPath[MAX_PATH];
    const wchar_t* applicationName = pin.given ? pinnedPath : nullptr;
    if (isMsi) {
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
    if (!CreateProcessW(applicationName, expanded.Get(), nullptr, nullptr, FALSE,
                        CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr, &startup, &process)) {
        return GetLastError();
    }
    expanded.Free();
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

PackageCommand InstallCommandOf(const Package& package)
{
    if (package.alreadyInstalled) {
        return {package.installCommand, package.reinstallArguments, RunKind::Reinstall};
    }
    return {package.installCommand, package.installArguments, RunKind::Install};
}

PackageCommand UndoCommandOf(const Package& package)
{
    return {package.undoCommand, package.undoArguments, RunKind::Uninstall};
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
