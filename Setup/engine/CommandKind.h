// What kind of command a package runs: an install, a reinstall or an uninstall, of a Windows
// Installer package (through msiexec) or of a program. The runner and the Windows Installer
// options ask it alike.
#pragma once

struct Package;

enum class RunKind : int {
    Install = 0,
    Reinstall = 1,
    Uninstall = 2,
};

// Whether the install command names a Windows Installer package; it decides for every kind.
bool IsWindowsInstallerPackage(const Package& package);
// The same rule for an install command's text: its extension is ".msi", in any letter case.
bool IsWindowsInstallerCommand(const wchar_t* installCommand);
