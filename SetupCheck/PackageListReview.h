// SETUP_PRODUCT_NAMES against the sections of the file: how many are listed, each listed
// package once (its section, then its own checks), and the sections no list names.
#pragma once

#include "Finding.h"

#include <string>
#include <vector>

void ReviewPackageList(const std::vector<std::wstring>& listed,
                       const std::vector<std::wstring>& sections, FindingList& findings);
