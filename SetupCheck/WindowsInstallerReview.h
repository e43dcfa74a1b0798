// The Windows Installer settings of the SETUP section: the folder of the verbose logs and the
// wait for a busy Windows Installer.
#pragma once

#include "Finding.h"

#include <string>
#include <vector>

void ReviewWindowsInstallerKeys(const std::vector<std::wstring>& listed, FindingList& findings);
