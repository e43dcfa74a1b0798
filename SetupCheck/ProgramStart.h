// What a package's command starts, judged as the platform judges it (the search itself is the
// runner's, ProgramSearch), without starting anything.
#pragma once

#include <windows.h>

#include <string>

enum class StartOutcome { Starts, NotFound, FolderQuoted, NotAProgram };

struct ProgramStart {
    StartOutcome outcome = StartOutcome::NotFound;
    // The file or folder that starts or is refused; empty when nothing is found.
    std::wstring file;
    // What was found is a folder.
    bool namesFolder = false;
};

class PreparedCommand;

// The program of a command line, without its quotes, as the process start of a program in
// programFolder finds it.
ProgramStart FindProgramStart(const std::wstring& program, bool quoted,
                              const std::wstring& programFolder);

// The package file msiexec opens for that path.
ProgramStart FindWindowsInstallerPackage(const std::wstring& path);

// The code the start fails with: 0 when it starts, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED
// or ERROR_BAD_EXE_FORMAT.
DWORD StartFailureCode(const ProgramStart& start);

// What a package command's program path starts (or, for a Windows Installer package, what
// msiexec opens), taken from the command line the runner makes of it.
ProgramStart FindCommandStart(const wchar_t* programPath, bool windowsInstaller);

// What a command made by the run starts (or, for a Windows Installer package, what msiexec
// opens), taken from the program path that stands in its line.
ProgramStart FindPreparedStart(const PreparedCommand& command);

// The path as the runner puts it into the command line, without its quotes (quoted tells
// whether it had them); empty when it does not fit.
std::wstring CommandLineProgram(const wchar_t* programPath, bool* quoted = nullptr);

// An undo program named by an absolute path, once its references are expanded, that does not
// exist now. The package's install usually writes it (an uninstaller under the program files
// folder), and the rollback looks for it only when it runs it. The expanded path, or empty
// when the program is not such a one.
std::wstring ProgramWrittenLater(const wchar_t* programPath);

// While it lives, the runner takes that path to exist as written, as it will once the install
// has written it.
class ProgramAssumedPresent {
public:
    explicit ProgramAssumedPresent(const std::wstring& path);
    ~ProgramAssumedPresent();
    ProgramAssumedPresent(const ProgramAssumedPresent&) = delete;
    ProgramAssumedPresent& operator=(const ProgramAssumedPresent&) = delete;
};
