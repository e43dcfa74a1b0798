// Four-part versions a.b.c.d as two words: high = a << 16 | b, low = c << 16 | d, the way a
// file's fixed version information holds them.
#pragma once

#include <windows.h>

#include <cstddef>

constexpr size_t kVersionTextCapacity = 20;

// Reads the file's version into the two words. 0 on success; otherwise the platform's error
// code (8 when memory cannot be had). Version information whose root block is missing or is
// no fixed file information (IsFixedFileInfo) gives 0 and leaves both words as they were.
DWORD ReadFileVersion(const wchar_t* fileName, DWORD& high, DWORD& low);

// Loads the library ReadFileVersion reads with, so that it can then be called while file-system
// redirection is off (which would have the 64-bit one loaded). False when it cannot be had.
bool LoadFileVersionLibrary();

// Whether the root block of version information, as the system hands it over with its
// length in bytes, is a fixed file information: long enough for the whole of one and marked
// with its signature (0xFEEF04BD).
bool IsFixedFileInfo(const void* root, UINT length);

// Reads "a.b.c.d" (any one character between the numbers) into the two words. False for an
// empty text and for a number outside the signed 32-bit range. The parse never reads past
// the end of the text: numbers the text does not reach count as 0, so "4.5" is 4.5.0.0.
bool ParseVersion(const wchar_t* text, DWORD& high, DWORD& low);
