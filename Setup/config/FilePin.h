// A package file pinned by its SHA-256 (INSTALL_SHA256, INSTALL_UNDO_SHA256), and what the run
// found of the file when it was about to use it.
#pragma once

#include "../base/Sha256.h"

enum class PinVerdict : unsigned char {
    NotChecked,
    Matches,
    Differs,
    CannotBeRead,  // not found, or not to be opened so that nobody may change it
    NotASha256,    // the pin is not 64 hexadecimal digits: nothing is compared with it
};

struct FilePin {
    // Reads the key's value: any value pins, and one that is no SHA-256 keeps its file from
    // ever being started.
    void Read(const wchar_t* text);

    bool given = false;
    bool wellFormed = false;
    PinVerdict verdict = PinVerdict::NotChecked;
    unsigned char pinned[kSha256DigestBytes];
    // The file's SHA-256 as it was read, for Matches and Differs.
    unsigned char found[kSha256DigestBytes];
};
