#include "CommandKind.h"

#include "../Text.h"
#include "../config/Package.h"

#include <shlwapi.h>

bool IsWindowsInstallerPackage(const Package& package)
{
    return TextEqualsIgnoreCase(PathFindExtensionW(package.installCommand), L".msi");
}
