// The probes of packages that upgrade a system component: Windows Installer, the .NET
// Framework runtime and MDAC. A probe answers true when its package must run: the component
// is missing or older than the package's minimal version.
#pragma once

class PackageList;
struct Package;

// Gives every package whose INSTALL_UPGRADE is "MSI", ".NET" or "MDAC" (whole, any case)
// its probe; the others keep none. Always true.
bool AssignComponentProbes(PackageList& list);

bool ProbeWindowsInstaller(const Package& package);
bool ProbeDotNetRuntime(const Package& package);
bool ProbeMdac(const Package& package);
