// The checks of one listed package's section: its keys and values, its programs, its codes,
// its rules for being installed, and what a rollback can do with it.
#pragma once

#include "Finding.h"

#include <string>

// laterFailureAborts: a package after this one may abort the run, leaving this one to the
// rollback.
void ReviewPackage(const std::wstring& section, bool laterFailureAborts, FindingList& findings);
