// The progress window while a pinned file is checked: hashing a package of a gigabyte takes a
// second or more, several on processors without the SHA instructions, and a status line that
// still says "Installing" with nothing moving looks like a hang. The status names the check
// (text 127) from before the hash until the hash is done, then again the text of the walk's
// command (text 102, or the rollback's 103), just before the command starts; the window's
// messages are handed on between the blocks of the hash, so that it paints and answers.
#pragma once

#include <windows.h>

#include <cstddef>

class ProgressWindow;

constexpr int kPinCheckTextId = 127;
constexpr size_t kPinCheckTextCapacity = 256;

// Lives while the installation sequence or the rollback walks its packages; outside of one
// (the checker's plan) a check shows nothing.
class PinCheckStatus {
public:
    // commandText: the walk's status for a package, with %s for its name.
    PinCheckStatus(ProgressWindow& window, HINSTANCE module, const wchar_t* commandText);
    ~PinCheckStatus();
    PinCheckStatus(const PinCheckStatus&) = delete;
    PinCheckStatus& operator=(const PinCheckStatus&) = delete;

    // The package whose command the walk runs next, by its display name.
    void SetPackage(const wchar_t* name);

private:
    friend void ShowPinCheck(bool checking);
    friend void HandOnMessagesDuringPinCheck();

    ProgressWindow& window_;
    wchar_t checkTemplate_[kPinCheckTextCapacity];
    wchar_t commandTemplate_[kPinCheckTextCapacity];
    wchar_t checking_[kPinCheckTextCapacity];
    wchar_t command_[kPinCheckTextCapacity];
    DWORD lastHandedOn_;
    PinCheckStatus* outer_;
};

// Before the hash (true) the status names the check; after it (false) the walk's text again.
void ShowPinCheck(bool checking);

// Between two blocks of the hash: hands the window's messages on when a tenth of a second
// has passed since it last did.
void HandOnMessagesDuringPinCheck();
