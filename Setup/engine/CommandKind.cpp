/*
 * Tells Windows Installer packages from programs by the install command's extension alone:
 * "Setup.MSI" counts, "setup.exe" does not.
 */
#include "CommandKind.h"

#include "../base/PathText.h"
#include "../base/Text.h"
#include "../config/Package.h"


bool IsWindowsInstallerCommand(const wchar_t* installCommand)
{
    return TextEqualsIgnoreCase(FindPathExtension(installCommand), L".msi");
}

bool IsWindowsInstallerPackage(const Package& package)
{
    return IsWindowsInstallerCommand(package.installCommand);
}
