// The findings as one SARIF 2.1.0 log, for code-scanning views and other pipelines.
#pragma once

#include "Finding.h"
#include "RunPlan.h"

#include <string>

// settingsPath is the file the findings are about, located relative to currentFolder when it
// lies under it (base %SRCROOT%), else by its file URI; plan is null when the file could not be
// opened, and the planned exit code is then left out.
std::wstring FormatSarif(const std::wstring& settingsPath, const std::wstring& currentFolder,
                         const RunPlan* plan, const FindingList& findings);

// A run that ended before looking at any file (a usage error): no results, the message as the
// invocation's notification, and exit code 2.
std::wstring FormatSarifFailure(const std::wstring& message);
