/*
 * Binds the table's function pointers to the real package commands and machine checks, in one
 * table built once.
 */
#include "PackageActions.h"

#include "../checks/InstalledDetection.h"
#include "../checks/PlatformFacts.h"
#include "CommandRunner.h"

const PackageActions& SystemPackageActions()
{
    static const PackageActions actions = {InstallPackage, UninstallPackage, IsWindows64Bit,
                                           IsTabletPc, IsFoundAfterInstall};
    return actions;
}
