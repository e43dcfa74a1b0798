// The settings file's text, decoded as the platform's reader decodes it, for what the reader
// never tells: the entries it ignores, and how a file it reads as empty was written.
#pragma once

#include <string>
#include <vector>

// A section or key given again: the reader takes the first (line numbers from 1). The key is
// empty for a repeated section.
struct RepeatedEntry {
    std::wstring section;
    std::wstring key;
    int firstLine;
    int line;
};

// A byte-order mark decides the encoding (UTF-16 little or big endian, UTF-8); without one the
// file is ANSI, as the reader takes it.
std::vector<RepeatedEntry> FindRepeatedEntries(const std::wstring& path);

// Whether a file without a byte-order mark looks like UTF-16 text (every second byte zero):
// the reader takes it for ANSI and finds nothing in it.
bool LooksLikeUtf16WithoutMark(const std::wstring& path);
