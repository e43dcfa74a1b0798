// Runs the packages one after another with the skip and failure rules.
#pragma once

#include "PackageActions.h"

class SetupOptions;
class PackageList;
class ProgressWindow;
struct Package;

constexpr size_t kProgressTextCapacity = 256;

// True when the walk reached the end of the list; false on a cancel or an abort, which
// also sets the aborted flag.
bool RunInstallSequence(SetupOptions& options, PackageList& list, ProgressWindow& window,
                        const PackageActions& actions = SystemPackageActions());
// True when the sequence must stop. Marks the package failed, or its failure ignored.
bool HandlePackageFailure(SetupOptions& options, Package& package);
bool IsPackageNeeded(const Package& package);
