// The SETUP keys that change how Windows Installer packages are run: where msiexec writes its
// verbose logs, and how long a command waits while Windows Installer is busy.
#pragma once

#include <cstddef>

constexpr unsigned int kMsiWaitSecondsLimit = 3600;

// SETUP_MSI_LOG_FOLDER with its environment references expanded, into the destination. False
// when the key is not set, or when the expansion does not fit whole: then refused tells so and
// the destination holds as much of it as fits, for the log.
bool ReadMsiLogFolder(wchar_t* destination, size_t capacity, bool* refused);

// A wait in seconds as the key gives it: decimal digits only, 1 to kMsiWaitSecondsLimit.
// 0 for anything else (an empty value, a sign, blanks inside, a number out of range).
unsigned int ParseMsiWaitSeconds(const wchar_t* value);

// SETUP_MSI_WAIT_SECONDS read and parsed; 0 when it is not set or unreadable (no wait).
unsigned int ReadMsiWaitSeconds();
