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

// Called with each candidate in the search's order; true ends the search there.
using ProgramCandidateVisit = bool (*)(const wchar_t* candidate, void* context);

// Walks the candidates for a program of a command line, named without its quotes, as the
// process start of a program in programFolder walks them. True when a visit ended the walk.
bool VisitProgramCandidates(const wchar_t* program, const wchar_t* programFolder,
                            ProgramCandidateVisit visit, void* context);

// The path as the runner puts it into the command line, without its quotes, into
// kResolvedPathCapacity characters; quoted tells whether it had them. False when it does not
// fit.
bool CommandLineProgramPath(const wchar_t* programPath, wchar_t* program, bool* quoted);

// The full path of what a package command's program path starts (for a Windows Installer
// package, the package msiexec opens) into MAX_PATH characters: the first candidate that
// exists, a folder too. False when nothing is found or its path does not fit.
bool FindFileThatRuns(const wchar_t* programPath, bool windowsInstaller, wchar_t* file);
