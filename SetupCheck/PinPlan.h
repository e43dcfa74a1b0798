// The SHA-256 pins of a package's files as the run would check them on this machine, the
// findings about them, and the pins of a setup folder's files for the settings (--pin).
#pragma once

#include <windows.h>

#include "Finding.h"
#include "config/FilePin.h"

#include <string>
#include <vector>

struct Package;

struct PinPlan {
    bool given = false;
    PinVerdict verdict = PinVerdict::NotChecked;
    std::wstring pinned;  // the pin in lower case; empty when it is no SHA-256 or not checked
    std::wstring found;   // the file's SHA-256 now, when it was read
    std::wstring file;    // the file the run would check; empty when none is found
    DWORD error = 0;      // why it cannot be read
    // An undo program that the install writes: nothing to check before the rollback runs it.
    bool writtenLater = false;
};

// The pin as the run's own command found it when it was made (PreparedCommand): checked, the
// pin with its verdict; file, the file it looked at (empty when none); result, the code the
// making of the command returned. A pin of an undo program that the install writes is not
// checked before the rollback.
PinPlan PlanPin(const FilePin& checked, const wchar_t* file, DWORD result, bool writtenLater);

// "matches", "differs: ..." and so on, for the report.
std::wstring PinStateText(const PinPlan& pin);
// "matches", "differs", "cannot be read", "not a sha-256", "checked at the rollback", for
// the JSON document.
const wchar_t* PinStateWord(const PinPlan& pin);

// What the pins of a package mean for the run: a file that is not the pinned one, or cannot
// be read, fails the package.
void ReviewPins(const std::wstring& section, const PinPlan& install, const PinPlan& undo,
                bool undoGiven, FindingList& findings);

// The lines to paste into the settings for the listed packages, in their order: each
// section's name, then INSTALL_SHA256= for an install file that is present and
// INSTALL_UNDO_SHA256= for an undo program in the setup folder. missing counts the packages
// whose install file could not be read (each with a comment line that says why).
std::wstring FormatPinLines(const std::vector<std::wstring>& sections, int& missing);
