// The languages the settings name: SETUP_LANGUAGE, and the [TEXTS.<language>] sections a run
// reads. Each is judged by the run's own choice of language among the languages this program
// file carries, which are Setup.exe's: both are built from the same resources.
#pragma once

#include "Finding.h"

#include <string>

// SETUP_LANGUAGE as the run reads it (its first characters, not empty).
void ReviewLanguageSetting(const std::wstring& value, FindingList& findings);

// [TEXTS] and every [TEXTS.<something>]: the sections the engineer's own texts are read from,
// which no list of packages names.
bool IsTextsSection(const std::wstring& section);

// Whether a run reads the section: [TEXTS] always, [TEXTS.<tag>] and [TEXTS.<primary>] when
// the run speaks a language of that tag.
bool IsTextsSectionRead(const std::wstring& section);

// A warning for a [TEXTS.<language>] section no run reads, with the name a run would read.
void ReviewTextsSectionLanguage(const std::wstring& section, FindingList& findings);
