/*
 * Wraps the system's string table and temporary-file calls so that failure shows as an empty text
 * or false.
 */
#include "SystemText.h"

void LoadResourceText(HINSTANCE module, int id, wchar_t* destination, size_t capacity)
{
    // Given a size of 0, LoadStringW would store a pointer in the destination instead of a text.
    if (capacity == 0) {
        return;
    }
    if (LoadStringW(module, id, destination, static_cast<int>(capacity)) == 0) {
        destination[0] = L'\0';
    }
}

bool CreateTemporaryFile(wchar_t* folder, wchar_t* destination)
{
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    // The system uses the prefix's first three characters.
    return GetTempFileNameW(folder, L"vtsetup", 0, destination) != 0;
}
