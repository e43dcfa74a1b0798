// How the plan ends, as findings: a run that Setup.exe refuses or that fails is never a clean
// bill, whatever the settings file looks like.
#pragma once

#include "Finding.h"
#include "RunPlan.h"

// An error for a refusal before installing and for a package that aborts the run, a warning
// for a package whose failure is ignored; each names its cause and whether it lies in this
// machine's state or in the settings.
void ReviewPlanOutcome(const RunPlan& plan, FindingList& findings);
