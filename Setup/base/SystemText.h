// Texts the setup takes from the system: its own string table and new temporary files.
#pragma once

#include <windows.h>

#include <cstddef>

// Loads a text of the string table; a missing text leaves the empty text.
void LoadResourceText(HINSTANCE module, int id, wchar_t* destination, size_t capacity);

// Makes a new, empty file with a unique name ("vts….tmp") in the folder for temporary files
// and writes its full path (MAX_PATH characters) into the destination; the folder goes into
// folder (MAX_PATH characters). False when either cannot be had.
bool CreateTemporaryFile(wchar_t* folder, wchar_t* destination);
