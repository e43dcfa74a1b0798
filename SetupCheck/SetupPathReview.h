// The paths of the SETUP section, SETUP_LOG and SETUP_RESULT_FILE, read as the run reads them.
#pragma once

#include "Finding.h"

void ReviewSetupPaths(FindingList& findings);
