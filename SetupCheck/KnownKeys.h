// The keys Setup.exe reads, looked up by a name as the settings file writes it.
#pragma once

#include "config/SettingsKeys.h"

#include <string>

// The key of that name for a package section or the SETUP section; null when Setup.exe reads
// no such key there.
const SettingsKey* FindKey(const std::wstring& name, bool packageSection);

// The known key nearest to a name (by edits), or empty when none is near.
std::wstring NearestKey(const std::wstring& name, bool packageSection);
