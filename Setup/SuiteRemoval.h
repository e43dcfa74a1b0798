// The removal of a registered suite (Setup.exe /Uninstall): the recorded packages undone
// newest first, each only while its detection still finds it, permanent ones kept; then the
// entry and the kept copy removed once nothing but permanent packages remains, or the entry
// left listing what remains, so that a second /Uninstall finishes the job.
#pragma once

#include <windows.h>

#include "config/Package.h"
#include "engine/PackageActions.h"

class ProgressWindow;
class RunResultFile;
class SetupOptions;
class SuiteRecord;

// The whole removal once the lock is held and the settings say SETUP_REGISTER=YES: the exit
// code the run ends with (0, 3010 or 1641 as after an install, 1603 when a package could not
// be removed, the suite's code or version are missing, or the rights are; 0 with one log line
// when nothing is registered).
int RemoveRegisteredSuite(HINSTANCE moduleInstance, SetupOptions& options, bool windows9x,
                          DWORD majorVersion, RunResultFile& resultFile,
                          const PackageActions& actions = SystemPackageActions());

// What the uninstall does with a recorded package as the machine stands now: Kept (permanent),
// NotPresent (its detection finds it no more) or Removed (its undo command runs).
PackageOutcome PlannedRemoval(const Package& package);

// Undoes the recorded packages newest first. True unless a removal failed (and its failure is
// not ignored) or the run was cancelled; each package's outcome tells what became of it.
bool RemoveRecordedPackages(SetupOptions& options, SuiteRecord& record, ProgressWindow& window,
                            const PackageActions& actions);

// Removes the kept copy. Its files go now; the running Setup.exe cannot delete its own file:
// when it runs from the kept copy, that file and the folder are removed at the next restart
// (a per-machine copy), or the file is moved into the temporary folder, where Windows' clean-up
// takes it (a per-user run, which has no right to a removal at the restart). Logged.
void RemoveKeptCopy(const wchar_t* keptFolder, bool perMachine);
