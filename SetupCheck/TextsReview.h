// The engineer's own texts ([TEXTS], [TEXTS.<language>]) as a run reads them: each entry by the
// run's own reader against the setup's English text, the file's encoding for the characters
// beyond ASCII, and the one text whose words the settings decide: text 122 names the Windows
// a run requires, which the settings may require otherwise.
#pragma once

#include "Finding.h"

void ReviewTexts(FindingList& findings);
