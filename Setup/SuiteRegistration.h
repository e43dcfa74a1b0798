// The suite's one entry in Programs and Features, "...\CurrentVersion\Uninstall\<suite code>":
// under HKLM for a run with administrator rights (a 32-bit program's entries go to the 32-bit
// view, where Windows' list and Wine's read them), under HKCU for a run without. Written at
// the end of a run that succeeded, or that suspended its chain for a restart, with the kept
// copy it names and the record of what the suite installed.
#pragma once

#include <windows.h>

#include "config/SuiteSettings.h"

class ChainState;
class PackageList;
struct Package;
class RunResultFile;

constexpr DWORD kNewerVersionExitCode = 1638;  // ERROR_PRODUCT_VERSION

// Where the entry of this run goes.
struct SuiteEntryPlace {
    HKEY root;
    wchar_t keyPath[128];
};
// False when the code does not make a key name.
bool SuiteEntryPlaceOf(bool perMachine, const wchar_t* suiteCode, SuiteEntryPlace& place);

// The entry as it stands: its version and the kept copy's folder (empty when none).
struct RegisteredSuite {
    bool found = false;
    bool versionRead = false;
    SuiteVersion version = {};
    wchar_t versionText[kSuiteVersionCapacity] = {};
    wchar_t keptFolder[MAX_PATH] = {};
};
bool ReadRegisteredSuite(const SuiteEntryPlace& place, RegisteredSuite& registered);

// Whether a higher version of the same suite is registered where this run would register:
// it is not replaced by a lower one (versionText receives the registered version).
bool IsNewerSuiteRegistered(bool perMachine, const SuiteSettings& settings,
                            wchar_t* versionText /* kSuiteVersionCapacity */);

// A registering setup's result file tells that the run installs (a removal tells its own).
void NoteSuiteInstall(RunResultFile& resultFile);

// Registers the suite after its run: the kept copy, the entry, and the record merged with the
// one there. Logged; false when the registration failed (what this run kept is removed again,
// the entry left as it was where it could be).
// A suspended chain's key and RunOnce value are named in the entry (suspendedChain; null when
// the run did not suspend), so that /Uninstall meanwhile removes the chain's state too.
bool RegisterSuite(const SuiteSettings& settings, const PackageList& packages, bool perMachine,
                   bool windows9x, const ChainState* suspendedChain);

// Removes the state of a chain the entry names as suspended, and its RunOnce value (logged).
void RemoveSuspendedChain(HKEY entry, HKEY root);

// The file of the setup folder the package's undo command starts, which the kept copy must
// hold (MAX_PATH; empty when it needs none: a file elsewhere, which the package installed).
// False when the path cannot be had whole.
bool UndoFileToKeep(const Package& package, wchar_t* source);

// The command lines the entry gives to Programs and Features, of the kept Setup.exe in that
// folder (MAX_PATH + 32 characters each).
constexpr size_t kUninstallCommandCapacity = MAX_PATH + 32;
bool UninstallCommandOf(const wchar_t* keptFolder, bool quiet, wchar_t* command);
