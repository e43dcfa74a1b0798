// How a package command's program path goes into its command line: its references expanded,
// then as written or joined to the setup folder, quoted when it holds a blank.
#pragma once

#include <cstddef>

constexpr size_t kResolvedPathCapacity = 1024;

// The program path as it goes into the command line, into kResolvedPathCapacity characters:
// its environment references expanded first; then as written when it exists so (relative to
// the current directory), else joined to the setup folder; quoted when it holds a blank.
// False when it does not fit. The result is expanded already: nothing may expand it again.
bool ResolveProgramPath(const wchar_t* programPath, wchar_t* resolved);

// The program path with its environment references expanded, into kResolvedPathCapacity
// characters; false when the expansion does not fit whole.
bool ExpandProgramPath(const wchar_t* programPath, wchar_t* expanded);

// How the runner asks whether a program path exists as written: PathExists, unless the
// settings checker puts in its own question while it foresees a command that runs after an
// install that writes its program. Setup.exe itself never changes it.
using ProgramPresenceFunction = bool (*)(const wchar_t* path);
void SetProgramPresence(ProgramPresenceFunction presence);
