// A package's command as it starts, made in one place: which file runs (resolved, and when it
// is pinned, checked and held), the line it is started with, what the pin found and the verbose
// log msiexec is given. The runner starts it and the settings checker describes it, so neither
// makes any part of it again.
#pragma once

#include <windows.h>

#include "../base/Holders.h"
#include "CommandKind.h"
#include "ProgramPath.h"

#include <cstddef>

struct FilePin;
struct Package;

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

class PreparedCommand {
public:
    PreparedCommand();
    PreparedCommand(const PreparedCommand&) = delete;
    PreparedCommand& operator=(const PreparedCommand&) = delete;

    // Makes the command and logs it as the run does: the pin's check first, when pin is given
    // and pins ("[Info] The pinned file matches: ..."), then "  Command = ..." or why the
    // command cannot be made. 0, or the code the package fails with. The program path's
    // references are expanded once, when it is resolved; a pinned file goes into the line as
    // the full path that was checked, and nothing is expanded in it. The arguments are
    // expanded once, beside it; the line as a whole is never expanded.
    DWORD Prepare(const Package& package, const PackageCommand& command, FilePin* pin);

    bool WindowsInstaller() const { return windowsInstaller_; }
    // The command was not made because its file is not the pinned one or cannot be checked.
    bool PinFailed() const { return pinFailed_; }
    // The file the pin was checked on, held until this command is let go of: its full path,
    // or null when the command is not pinned or its file did not pass.
    const wchar_t* HeldFile() const { return held_.IsValid() ? checked_ : nullptr; }
    // The file a pin check looked at (also when it did not pass); empty when none was found.
    const wchar_t* CheckedFile() const { return checked_; }
    // The program path as it stands in the line, without its quotes (quoted tells whether it
    // has them); empty when it could not be resolved.
    const wchar_t* Program() const { return program_; }
    bool ProgramQuoted() const { return quoted_; }
    // The line the command starts with, as logged; null when it was not made.
    wchar_t* Line() const { return line_.Get(); }
    // The verbose log msiexec is given; empty when none.
    const wchar_t* MsiLog() const { return msiLog_; }

    // The line is not needed once the command has started; the pinned file stays held.
    void ReleaseLine() { line_.Free(); }

    // The line before its arguments are expanded, into kCommandLineCapacity characters, with
    // the program path resolved. 0, ERROR_INSTALL_FAILURE for a kind outside the table of a
    // Windows Installer package, or ERROR_FILENAME_EXCED_RANGE when the pieces do not fit
    // (the buffer then holds the beginning of the line, for the log).
    DWORD BuildUnexpandedLine(const Package& package, const PackageCommand& command,
                              wchar_t* line);

private:
    DWORD MakeLine(const Package& package, const PackageCommand& command);
    DWORD BuildLine(const PackageCommand& command, wchar_t* line);
    bool ResolveIntoLine(const wchar_t* programPath, wchar_t* path);

    bool windowsInstaller_ = false;
    bool pinFailed_ = false;
    bool quoted_ = false;
    wchar_t checked_[MAX_PATH];
    HandleHolder held_;
    wchar_t program_[kResolvedPathCapacity];
    TextBuffer line_;
    wchar_t msiLog_[MAX_PATH];
};

// The command as the run would make it of that program path and those arguments, unpinned:
// 0 with the line in expanded (logged as "  Command = ..."), else the code the package fails
// with.
DWORD PreparePackageCommand(const Package& package, const wchar_t* programPath,
                            const wchar_t* arguments, RunKind kind, TextBuffer& expanded);

// The command line before expansion, into a buffer of kCommandLineCapacity (see
// PreparedCommand::BuildUnexpandedLine).
DWORD BuildPackageCommandLine(const Package& package, const wchar_t* programPath,
                              const wchar_t* arguments, RunKind kind, wchar_t* commandLine);
