#include "CommandKind.h"

#include "../Text.h"
#include "../config/Package.h"

#include <shlwapi.h>

bool IsWindowsInstallerCommand(const wchar_t* installCommand)
{
    return TextEqualsIgnoreCase(PathFindExtensionW(installCommand), L".msi");
}

bool IsWindowsInstallerPackage(const Package& package)
{
    return IsWindowsInstallerCommand(package.installCommand);
}
