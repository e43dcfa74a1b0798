// The mistakes of a setup that registers its suite (SETUP_REGISTER=YES): a code or version
// the registration cannot use, and packages its uninstall could not remove or would remove
// blindly.
#pragma once

#include "Finding.h"

#include <string>
#include <vector>

void ReviewSuite(const std::vector<std::wstring>& listed, FindingList& findings);
