// A package's own exit codes (INSTALL_SUCCESS_CODES, INSTALL_RESTART_CODES): the codes a
// vendor's installer returns for success, or for success that needs a restart, beside the
// ones every program shares (0 and 3010).
#pragma once

#include <cstddef>

constexpr int kExitCodeListCapacity = 16;

struct ExitCodeList {
    ExitCodeList() : count(0) {}
    bool Contains(unsigned long code) const;

    unsigned long codes[kExitCodeListCapacity];
    int count;
};

enum class CodeListRead {
    Absent,      // no entry: nothing is added
    Read,        // every entry read
    Unreadable,  // an entry is no code; the list is left empty
    TooMany,     // more entries than the list holds; the list is left empty
};

// Reads a list of codes separated by blanks, tabs, commas or semicolons. Each is decimal
// (0 to 4294967295, or -1 to -2147483648 for the code of that signed value, as the log shows
// it) or hexadecimal after "0x" (up to 0xFFFFFFFF). A list that cannot be read whole adds
// nothing at all: a guessed part of it could count a failure as success.
CodeListRead ParseExitCodeList(const wchar_t* text, ExitCodeList& list);

// The list of that key of a package section, read as the settings reader reads every value.
// A value that fills the reader's field may have been cut, so it counts as unreadable.
CodeListRead ReadExitCodeListSetting(const wchar_t* section, const wchar_t* key,
                                     ExitCodeList& list);
