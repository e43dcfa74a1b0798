// A package's section read in one call. Under Wine every read of the settings file opens the
// file again (about 0.3 ms each, measured), and a package was five to seven reads: the section
// is asked for once, and a value is taken from its entries only where the entry leaves no doubt
// about what the reader would answer. Every other key that may be there is still asked of the
// reader, so its rules (blanks, quotes, the first of two keys, a line without "=") stay its own.
#pragma once

#include <cstddef>

constexpr size_t kSectionEntriesCapacity = 8192;

enum class EntryLookup {
    Absent,     // no entry of the section can be the key
    Taken,      // the value is copied
    AskReader,  // the entry is not plain, or the section was not read whole
};

class SectionEntries {
public:
    SectionEntries();

    void ReadSectionEntries(const wchar_t* section);

    // A plain entry is written KEY=VALUE, in the key's own letter case, once in the section;
    // its value is not empty, fits the field, and has no blank, quote or control character at
    // its ends nor a control character within.
    EntryLookup Lookup(const wchar_t* key, wchar_t* value, size_t capacity) const;

    // False only when no entry of the section can be the key.
    bool MayHold(const wchar_t* key) const;

private:
    const wchar_t* FindEntry(const wchar_t* key, int* candidates) const;

    wchar_t entries_[kSectionEntriesCapacity];
    bool complete_;
};

// For the tests that hold the catalogue against reading every key: off, every key is asked.
void SetSectionEntriesReading(bool on);
