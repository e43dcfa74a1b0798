// Which file a package's command starts, found the way the platform's process start finds the
// program of a command line, without starting anything. Measured under Wine and as Windows
// documents it:
//   - a name with a drive, a leading backslash or a leading .\ or ..\ is taken from the
//     current directory and nowhere else; it is tried as written, then with ".exe" when its
//     last part has no extension;
//   - any other relative name (sub\setup.exe too) is looked for in the starting program's
//     folder, the current directory, the system folder, the 16-bit system folder, the Windows
//     folder and the folders of PATH, in that order: with ".exe" added first when its last
//     part has no extension, then as written;
//   - the first candidate that exists ends the search: a folder fails the start, with 5 when
//     the program is quoted and 2 when it is not; a file starts when it is a Windows program
//     (by its contents, whatever its extension) or a batch file (.bat, .cmd), and fails with
//     193 otherwise; nothing found fails with 2.
// msiexec opens a Windows Installer package by its path from the current directory.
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
