// The inserts of a text the setup formats ("%s", "%u"): a replacement of one of its texts is
// used only with the inserts of the text it replaces, in the same order, since the formatter
// takes its arguments by position and a text with another insert reads memory it was not given.
#pragma once

#include <cstddef>

constexpr size_t kTextInsertsCapacity = 8;

// Writes the letters of the text's inserts in order ("ss" for two "%s"); "%%" is a percent sign
// and no insert. False for any other "%" (a width, a flag, "%d", "%n", a "%" at the end) or
// more inserts than the capacity holds.
bool ReadTextInserts(const wchar_t* text, wchar_t* inserts, size_t capacity);

// Whether the replacement takes exactly the original's inserts and no other "%".
bool HasSameInserts(const wchar_t* replacement, const wchar_t* original);
