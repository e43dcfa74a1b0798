// The engineer's own texts: a section of the settings file replaces shown texts by number,
// [TEXTS] for every language, [TEXTS.de-DE] or [TEXTS.de] for one. In a replacement "\n" is a
// line end and "\\" a backslash.
#pragma once

#include <cstddef>

constexpr wchar_t kTextsSection[] = L"TEXTS";
// "TEXTS." and the longest tag.
constexpr size_t kTextsSectionCapacity = 24;

enum class ReplacementRead { Absent, Usable, OtherInserts, TooLong };

// The replacement of the text in the section, checked against the setup's own text: usable
// only with the same inserts and when it fits the capacity (that of the text's field). The
// text is written only when usable.
ReplacementRead ReadTextReplacement(const wchar_t* section, int id, const wchar_t* ownText,
                                    size_t capacity, wchar_t* text);

// The same for a value as the settings file holds it.
ReplacementRead CheckTextReplacement(const wchar_t* value, const wchar_t* ownText, size_t capacity,
                                     wchar_t* text);

// The sections of one language, which a run that speaks it reads before [TEXTS]: the one of
// its tag ("TEXTS.de-DE"), else the one of its primary language ("TEXTS.de").
struct LanguageTextsSections {
    wchar_t exact[kTextsSectionCapacity];
    wchar_t primary[kTextsSectionCapacity];
};
// False when the tag does not fit.
bool LanguageTextsSectionsOf(const wchar_t* tag, LanguageTextsSections* sections);
