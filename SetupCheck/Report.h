// The checker's output: a short report for people, or one JSON document for pipelines.
#pragma once

#include "Finding.h"
#include "RunPlan.h"

#include <string>

std::wstring FormatReport(const std::wstring& settingsPath, const RunPlan* plan,
                          const FindingList& findings);
std::wstring FormatJson(const std::wstring& settingsPath, const RunPlan* plan,
                        const FindingList& findings);

// A text as a JSON string, quotes included.
std::wstring JsonString(const std::wstring& text);
