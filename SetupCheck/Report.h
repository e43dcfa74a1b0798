// The checker's output for people: the plan in short, then the findings, aligned.
#pragma once

#include "Finding.h"
#include "RunPlan.h"

#include <string>

// plan is null when the settings file could not be opened.
std::wstring FormatReport(const std::wstring& settingsPath, const RunPlan* plan,
                          const FindingList& findings);
