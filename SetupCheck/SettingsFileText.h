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

// Where an entry stands in the file: its line and the column its name begins in, both from 1;
// columns count UTF-16 code units of the decoded text.
struct EntryPlace {
    int line;
    int column;
};

// Each section header and each key line the reader can see, in the file's order. Keys before
// the first header belong to no section and are left out.
struct EntryLine {
    std::wstring section;
    std::wstring key;  // empty for a header
    bool header;
    EntryPlace place;
};

// A byte-order mark decides the encoding (UTF-16 little or big endian, UTF-8); without one the
// file is ANSI, as the reader takes it.
std::vector<EntryLine> ReadEntryLines(const std::wstring& path);

// Where the reader finds a key of a section: the first key of that name in the first section
// of that name, as Windows takes them. Without the key (or with an empty one) the section's
// header; without the section, line 1 and column 0 (unknown).
EntryPlace FindEntryPlace(const std::vector<EntryLine>& lines, const std::wstring& section,
                          const std::wstring& key);

// The place of the entry on a line, its column unknown (0) when no entry stands there.
EntryPlace PlaceOfLine(const std::vector<EntryLine>& lines, int line);

// A byte-order mark decides the encoding (UTF-16 little or big endian, UTF-8); without one the
// file is ANSI, as the reader takes it.
std::vector<RepeatedEntry> FindRepeatedEntries(const std::wstring& path);

// Whether a file without a byte-order mark looks like UTF-16 text (every second byte zero):
// the reader takes it for ANSI and finds nothing in it.
bool LooksLikeUtf16WithoutMark(const std::wstring& path);

// Whether the reader takes the file for UTF-16 (it begins with a UTF-16 byte-order mark); any
// other file it reads in the ANSI code page of the machine it runs on.
bool IsReadAsUtf16(const std::wstring& path);

// Text beyond ASCII saved as UTF-8, with or without its byte-order mark, in a file without a
// UTF-16 one: Windows' reader knows ANSI and UTF-16 only and takes each byte of it for an ANSI
// character ("Café" reads "CafÃ©"); a byte-order mark of UTF-8 becomes three characters in
// front of the first line.
struct Utf8Text {
    bool found = false;
    bool byteOrderMark = false;
    int line = 0;          // the first line holding a character beyond ASCII; 1 for a mark alone
    std::wstring written;  // that line as it was written
    std::wstring read;     // that line as the ANSI reader takes it
};

// Bytes beyond ASCII count as UTF-8 only when every one of them forms UTF-8.
Utf8Text FindUtf8Text(const std::wstring& path);
