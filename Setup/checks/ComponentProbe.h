// The probes of packages that upgrade a system component: Windows Installer, the .NET
// Framework runtime and MDAC. A probe answers true when its package must run: the component
// is missing or older than the package's minimal version.
#pragma once

#include "../config/Package.h"

class PackageList;

// Gives every package whose INSTALL_UPGRADE is "MSI", ".NET" or "MDAC" (whole, any case)
// its probe; the others keep none. Always true.
bool AssignComponentProbes(PackageList& list);

// The probe of an upgrade kind ("MSI", ".NET", "MDAC", whole and in any case); none for
// any other text.
ComponentProbe ProbeForKind(const wchar_t* upgradeKind);

bool ProbeWindowsInstaller(const Package& package);
bool ProbeDotNetRuntime(const Package& package);
bool ProbeMdac(const Package& package);
