// The verbose Windows Installer log of each msiexec command, when SETUP_MSI_LOG_FOLDER asks
// for them: "<folder>\<section>-<install|reinstall|uninstall>.log".
#pragma once

#include <windows.h>

#include <cstddef>

#include "CommandKind.h"

class PackageList;

// What the run makes of SETUP_MSI_LOG_FOLDER.
enum class MsiLogFolderState {
    NotSet,      // no key: msiexec commands stay as they always were
    Usable,      // the logs go there
    TooLong,     // refused: the expanded folder does not fit a path
    NotCreated,  // refused: the folder is missing and cannot be made
};

// The section name as a file name: every character but A-Z, a-z, 0-9, '.', '-' and '_'
// becomes '_'. Cut to the capacity (counted with the terminating zero).
void MsiLogFileName(const wchar_t* section, wchar_t* name, size_t capacity);

// Reads the key once for the run, and keeps the list: a package's log is named after its
// section, told apart from the earlier packages whose names give the same file name ("~" and
// the package's place in the list). With create, and when the list holds a Windows Installer
// package, makes the folder with all its levels; a folder that is refused or cannot be made
// is told in one log line. Without create (the checker) nothing is made or logged, and a
// folder that a file keeps from being made is NotCreated, as the run will find it.
MsiLogFolderState PrepareMsiLogFolder(const PackageList& packages, bool create);
// The folder as the run uses it, expanded; empty when not set, cut when too long.
const wchar_t* MsiLogFolder();

// True with the path of the verbose log that the run gives (gave) that package's msiexec
// command of that kind; false when none is added (key not set, not a Windows Installer
// package, folder not usable, path too long).
bool MsiLogPath(const Package& package, RunKind kind, wchar_t* path /* MAX_PATH */);

// The room a command line keeps behind its expansion for ' /l*v+ "<log path>"'.
constexpr size_t kMsiLogArgumentRoom = MAX_PATH + 9;

// The verbose log the run gives a Windows Installer package's msiexec command of that kind:
// true with its path (MAX_PATH). False when it gives none; a path too long is told in one log
// line, and the command runs without it.
bool TakeMsiLogArgument(const Package& package, RunKind kind, wchar_t* path);
