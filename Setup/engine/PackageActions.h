// What the installation sequence and the rollback ask of the machine. The setup run uses the
// system's; a test gives stand-ins to reach conditions no test machine has (a Tablet PC)
// and to record what would have run.
#pragma once

#include <windows.h>

struct Package;

struct PackageActions {
    DWORD (*installPackage)(Package& package);
    DWORD (*uninstallPackage)(Package& package);
    bool (*isWindows64Bit)();
    bool (*isTabletPc)();
    // After an install that succeeded, for a package with INSTALL_DETECT_AFTER: whether it is
    // found now, its finding logged. Null: not asked (counts as found).
    bool (*isFoundAfterInstall)(Package& package) = nullptr;
};

const PackageActions& SystemPackageActions();
