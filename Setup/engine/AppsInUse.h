// Before a package's command starts, the programs its INSTALL_CLOSE_APPS names must not run:
// a person at the machine is asked to close them; a silent run (or one nobody can see: session
// 0, the system account) refuses, waits for them, or closes them, as SETUP_CLOSE_APPS_SILENT
// says. Every install and undo command passes here (the runner), so the rollback and the
// suite's removal look as the installation does.
#pragma once

#include "../config/CloseAppsRule.h"
#include "../config/Package.h"
#include "CommandKind.h"

#include <windows.h>

class PackageList;
class SetupOptions;

enum class AppsInUse {
    Clear,        // none runs (any more): the command may start
    LeftRunning,  // some still run: the command is not started
    Cancelled,    // the person at the machine cancelled: the command is not started
};

// The run's rule, read once: the silent rule, its wait, and whether a person can answer a
// window (a run that is not silent, in an interactive session).
void UseCloseAppsSettings(CloseAppsSilent silent, unsigned int waitSeconds, bool personAtMachine,
                          HINSTANCE moduleInstance);

// Looks for the package's programs and deals with them; records each in the package's
// closedApps and logs what was found and done. Clear at once for a package without the key.
AppsInUse ClearAppsInUse(Package& package, RunKind kind);

// Reads the run's rule when a package of the list has INSTALL_CLOSE_APPS: a run without it
// reads nothing more.
void UseCloseAppsSettingsOf(const SetupOptions& options, const PackageList& packages);

// A package that the programs holding its files kept from starting, whose failure is not
// ignored, ended the run with that outcome: the run ends with the code a deployment tool
// retries later (1618) instead of 1603.
bool WasStoppedByAppsInUse(const PackageList& packages, PackageOutcome outcome);
