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
};

const PackageActions& SystemPackageActions();
