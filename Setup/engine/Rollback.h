// Undoes, newest first, what this run installed.
#pragma once

#include "PackageActions.h"

class SetupOptions;
class PackageList;
class ProgressWindow;

// True when every undo that ran succeeded (or none ran).
bool RunRollback(SetupOptions& options, PackageList& list, ProgressWindow& window,
                 const PackageActions& actions = SystemPackageActions());
