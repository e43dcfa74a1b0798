// The mistakes a settings file can hold, found before it ships.
#pragma once

#include "Finding.h"
#include "KnownKeys.h"

#include <string>

// Looks at the file itself: whether it exists, whether Windows can read it (a UTF-16 file
// without a byte-order mark reads as empty) and whether it has a SETUP section with entries.
// True when Setup.exe could open it; the settings are then open.
bool ReviewSettingsFile(const std::wstring& path, FindingList& findings);

// Judges the open settings file and the command line's overrides against what the readers
// of Setup.exe do with them.
void ReviewSettings(FindingList& findings);
