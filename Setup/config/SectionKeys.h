// The keys a section of the settings file holds, read in one call. A package's section is
// asked for some sixteen keys, most of them absent, and under Wine every read goes through the
// file again (about 0.3 ms each, 4.5 ms a package, measured): the keys that are surely absent
// are not asked for at all. What a key that is there reads is still the reader's own answer.
#pragma once

#include <cstddef>

constexpr size_t kSectionKeysCapacity = 2048;

class SectionKeys {
public:
    SectionKeys();

    // Reads the names of the section's keys. When they do not all fit, every key counts as
    // possibly there.
    void ReadSectionKeys(const wchar_t* section);

    // False only when the key is surely not in the section.
    bool MayHold(const wchar_t* key) const;

private:
    wchar_t names_[kSectionKeysCapacity];
    bool complete_;
};

// For the tests that hold the catalogue against reading every key: off, every key is asked.
void SetSectionKeyListing(bool on);
