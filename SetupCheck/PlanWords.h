// The plan's facts as words, the same in the report for people and in the JSON document.
#pragma once

#include "RunPlan.h"

#include <string>
#include <vector>

// The Windows version the settings require, and the one running ("5.1.2600 service pack 3").
std::wstring Requirement(const PreflightPlan& p);
std::wstring RunningVersion(const PreflightPlan& p);

// Exit codes in their order, between separators.
std::wstring CodeText(const std::vector<unsigned long>& codes, const wchar_t* separator);
