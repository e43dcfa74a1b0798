// The INSTALL_DETECT_* keys of a package: each rule must be one Setup.exe can look for.
#pragma once

#include "Finding.h"

#include <string>

void ReviewDetection(const std::wstring& section, FindingList& findings);
