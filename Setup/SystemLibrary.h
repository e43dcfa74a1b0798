// Libraries and programs of the system are taken from the system folder only.
//
// The setup is started from download folders, shares and discs, often elevated. Windows looks
// for a library that is not one of its known DLLs first in the program's own folder, where a
// planted copy would run with the setup's rights; a program started by bare name is searched
// there too. Everything the setup loads or starts by a system name goes through here instead.
#pragma once

#include <windows.h>

#include <cstddef>

// Writes the system folder joined with the file name into the destination. False when the
// folder cannot be had or the result does not fit the capacity (counted with the terminating
// zero); the destination is then the empty text.
bool GetSystemFilePath(const wchar_t* fileName, wchar_t* destination, size_t capacity);

// Loads a library of the system folder by its file name ("msi.dll"). Null when it cannot be
// loaded. The caller frees it, normally through a LibraryHolder.
HMODULE LoadSystemLibrary(const wchar_t* fileName);
