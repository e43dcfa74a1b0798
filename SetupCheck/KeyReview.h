// The checks every key of a section gets: known to Setup.exe, not cut, a value of its kind.
#pragma once

#include "Finding.h"

#include <string>

void ReviewKeys(const std::wstring& section, bool packageSection, FindingList& findings);
