// A text value read from the registry into a field of fixed capacity: whole or not at all.
#pragma once

#include <windows.h>

#include <cstddef>

// ERROR_SUCCESS with the text, ending in its zero; ERROR_FILE_NOT_FOUND when there is no such
// value; any other code when the value is no REG_SZ (ERROR_INVALID_DATA) or does not fit the
// field whole. Every answer but success leaves the field empty. A value written without its
// terminating zero is taken as it is when the zero still fits.
LONG ReadRegistryText(HKEY key, const wchar_t* name, wchar_t* text, size_t capacity);
