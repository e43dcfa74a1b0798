// The checker's output for pipelines: the plan and the findings as one JSON document.
#pragma once

#include "Finding.h"
#include "RunPlan.h"

#include <string>

// plan is null when the settings file could not be opened.
std::wstring FormatJson(const std::wstring& settingsPath, const RunPlan* plan,
                        const FindingList& findings);

// A text as a JSON string, quotes included.
std::wstring JsonString(const std::wstring& text);
