#include "PreparedCommand.h"

#include "../base/PathText.h"
#include "../base/Text.h"
#include "../config/FilePin.h"
#include "../config/Package.h"
#include "../log/SetupLog.h"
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
        if (!expanded.Allocate(capacity)) {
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

// The pieces in their order: only the reinstall of a Windows Installer package puts its
// arguments before the path. The blank is written also when the arguments are empty.
bool JoinLine(wchar_t* line, size_t capacity, bool windowsInstaller, RunKind kind,
              const wchar_t* prefix, const wchar_t* path, const wchar_t* arguments)
{
    return (windowsInstaller && kind == RunKind::Reinstall)
               ? FormatText(line, capacity, L"%s%s %s", prefix, arguments, path)
               : FormatText(line, capacity, L"%s%s %s", prefix, path, arguments);
}

bool IsBatchFile(const wchar_t* path)
{
    const wchar_t* extension = FindPathExtension(path);
    return TextEqualsIgnoreCase(extension, L".bat") || TextEqualsIgnoreCase(extension, L".cmd");
}

bool IsDefinedVariable(const wchar_t* name)
{
    wchar_t value[2];
    SetLastError(ERROR_SUCCESS);
    return GetEnvironmentVariableW(name, value, 2) != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND;
}

// A batch file is run by the command interpreter, which expands the references of its own
// command line before it looks at it, with no way to keep a quoted path from that: a path
// that holds %NAME% of a defined variable (also %NAME:~1,2% and %NAME:a=b%, which only the
// interpreter knows) would name another file there. Every two neighbouring percent signs are
// looked at, since whichever pairs the interpreter forms are among them.
bool InterpreterWouldChange(const wchar_t* path)
{
    const wchar_t* open = std::wcschr(path, L'%');
    while (open != nullptr) {
        const wchar_t* close = std::wcschr(open + 1, L'%');
        if (close == nullptr) {
            return false;
        }
        wchar_t name[kResolvedPathCapacity];
        size_t length = 0;
        for (const wchar_t* c = open + 1; c < close && *c != L':'; ++c) {
            name[length++] = *c;
        }
        name[length] = L'\0';
        if (length > 0 && IsDefinedVariable(name)) {
            return true;
        }
        open = close;
    }
    return false;
}

}  // namespace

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

PreparedCommand::PreparedCommand()
{
    checked_[0] = L'\0';
    program_[0] = L'\0';
    msiLog_[0] = L'\0';
}

DWORD PreparedCommand::Prepare(const Package& package, const PackageCommand& command,
                               FilePin* pin)
{
    held_.Reset();
    line_.Free();
    checked_[0] = L'\0';
    program_[0] = L'\0';
    msiLog_[0] = L'\0';
    quoted_ = false;
    pinFailed_ = false;
    windowsInstaller_ = IsWindowsInstallerPackage(package);
    // A pinned file is checked first and held until the command is let go of: msiexec reads
    // its package while it runs, the command interpreter its batch file, and an installer its
    // own payload, which it could be made to read from a file renamed into its place.
    if (pin != nullptr && pin->given) {
        const DWORD held = HoldPinnedFile(*pin, command.program, windowsInstaller_, checked_, held_);
        if (held != ERROR_SUCCESS) {
            pinFailed_ = true;
            return held;
        }
    }
    return MakeLine(package, command);
}

// The path as it goes into the line, quoted when it holds a blank: a pinned file's full path
// as it was checked, literally, so that the line names the file that is held; any other
// program path resolved, its references expanded once.
bool PreparedCommand::ResolveIntoLine(const wchar_t* programPath, wchar_t* path)
{
    std::memset(path, 0, kResolvedPathCapacity * sizeof(wchar_t));
    if (held_.IsValid()) {
        quoted_ = std::wcschr(checked_, L' ') != nullptr;
        if (!FormatText(path, kResolvedPathCapacity, quoted_ ? L"\"%s\"" : L"%s", checked_)) {
            return false;
        }
    } else if (!ResolveProgramPath(programPath, path)) {
        return false;
    } else {
        const size_t length = TextLength(path);
        quoted_ = length >= 2 && path[0] == L'"' && path[length - 1] == L'"';
    }
    CopyText(program_, kResolvedPathCapacity, quoted_ ? path + 1 : path);
    if (quoted_) {
        program_[TextLength(program_) - 1] = L'\0';
    }
    return true;
}

DWORD PreparedCommand::BuildUnexpandedLine(const Package& package, const PackageCommand& command,
                                           wchar_t* line)
{
    windowsInstaller_ = IsWindowsInstallerPackage(package);
    return BuildLine(command, line);
}

DWORD PreparedCommand::BuildLine(const PackageCommand& command, wchar_t* line)
{
    std::memset(line, 0, kCommandLineCapacity * sizeof(wchar_t));
    const wchar_t* prefix = L"";
    if (windowsInstaller_) {
        prefix = MsiexecPrefix(command.kind);
        if (prefix == nullptr) {
            return ERROR_INSTALL_FAILURE;
        }
    }
    wchar_t path[kResolvedPathCapacity];
    if (!ResolveIntoLine(command.program, path)) {
        program_[0] = L'\0';
        FormatText(line, kCommandLineCapacity, L"%s%s", prefix, command.program);
        return ERROR_FILENAME_EXCED_RANGE;
    }
    return JoinLine(line, kCommandLineCapacity, windowsInstaller_, command.kind, prefix, path,
                    command.arguments)
               ? ERROR_SUCCESS
               : ERROR_FILENAME_EXCED_RANGE;
}

DWORD PreparedCommand::MakeLine(const Package& package, const PackageCommand& command)
{
    SetupLog& log = GetSetupLog();
    wchar_t unexpanded[kCommandLineCapacity];
    const DWORD built = BuildLine(command, unexpanded);
    if (built == ERROR_INSTALL_FAILURE) {
        return built;
    }
    if (built != ERROR_SUCCESS) {
        // Never start a shortened command: it would run something else than the catalogue says.
        log.LogLine(L"The command line is too long  Command = %s\r\n", unexpanded);
        return built;
    }
    // Only the arguments are expanded here; the line is joined of the pieces, so that neither
    // the path (expanded already, or the checked file) nor anything its expansion brought in
    // is expanded a second time.
    TextBuffer arguments;
    const DWORD failure = ExpandReferences(command.arguments, arguments, unexpanded);
    if (failure != ERROR_SUCCESS) {
        return failure;
    }
    if (!line_.Allocate(kSecondExpansionCapacity + kMsiLogArgumentRoom)) {
        log.LogLine(L"Out of memory\r\n");
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    wchar_t path[kResolvedPathCapacity];
    const wchar_t* prefix = windowsInstaller_ ? MsiexecPrefix(command.kind) : L"";
    FormatText(path, kResolvedPathCapacity, quoted_ ? L"\"%s\"" : L"%s", program_);
    if (!JoinLine(line_.Get(), kSecondExpansionCapacity, windowsInstaller_, command.kind, prefix,
                  path, arguments.Get())) {
        line_.Free();
        log.LogLine(L"The command line is too long  Command = %s\r\n", unexpanded);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    if (!windowsInstaller_ && IsBatchFile(program_) && InterpreterWouldChange(program_)) {
        line_.Free();
        log.LogLine(L"The command interpreter would expand the references in the batch file's "
                    L"path: %s is not started\r\n", program_);
        return ERROR_BAD_PATHNAME;
    }
    if (windowsInstaller_ && TakeMsiLogArgument(package, command.kind, msiLog_)) {
        const size_t length = TextLength(line_.Get());
        FormatText(line_.Get() + length, line_.Capacity() - length, L" /l*v+ \"%s\"", msiLog_);
    }
    log.LogLine(L"  Command = %s\r\n", line_.Get());
    return ERROR_SUCCESS;
}

DWORD PreparePackageCommand(const Package& package, const wchar_t* programPath,
                            const wchar_t* arguments, RunKind kind, TextBuffer& expanded)
{
    PreparedCommand command;
    const DWORD prepared = command.Prepare(package, {programPath, arguments, kind}, nullptr);
    if (prepared != ERROR_SUCCESS) {
        return prepared;
    }
    const size_t capacity = TextLength(command.Line()) + 1;
    if (!expanded.Allocate(capacity)) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    CopyText(expanded.Get(), capacity, command.Line());
    return ERROR_SUCCESS;
}

DWORD BuildPackageCommandLine(const Package& package, const wchar_t* programPath,
                              const wchar_t* arguments, RunKind kind, wchar_t* commandLine)
{
    PreparedCommand command;
    return command.BuildUnexpandedLine(package, {programPath, arguments, kind}, commandLine);
}
