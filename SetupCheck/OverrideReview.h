// The command line's overrides (/C section:arguments) against the listed packages.
#pragma once

#include "Finding.h"

#include <string>
#include <vector>

void ReviewOverrides(const std::vector<std::wstring>& listed, FindingList& findings);
