// A package's programs: the install and undo commands' files, found as the start finds them.
#pragma once

#include "Finding.h"

#include <string>

void ReviewPrograms(const std::wstring& section, FindingList& findings);
