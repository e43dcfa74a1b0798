// The findings of INSTALL_CLOSE_APPS and its keys: names that are no program file name,
// Explorer, a folder without names, a wait that is not one.
#pragma once

#include "Finding.h"

#include <string>
#include <vector>

void ReviewCloseApps(const std::wstring& section, FindingList& findings);
void ReviewCloseAppsSetupKeys(const std::vector<std::wstring>& listed, FindingList& findings);
