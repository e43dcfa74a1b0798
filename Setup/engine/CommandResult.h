// What a package's command result means: success, success that needs a restart, or failure.
// The installation sequence, the rollback and the installed-by-this-run mark all judge by it.
#pragma once

#include <windows.h>

struct Package;

enum class CommandResult {
    Failed,
    Succeeded,
    RestartNeeded,
};

// 0 succeeds and 3010 needs a restart for every package; the package's own lists add codes
// of its program, a code in both of them needing a restart. The lists apply only to an exit
// code the program returned: an error with which it could not be started or asked keeps its
// meaning of a failure, whatever its number.
CommandResult JudgeCommandResult(const Package& package, DWORD result);
