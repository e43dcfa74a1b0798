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

// Loads a library by its full path once and keeps it loaded until the process ends, for the
// libraries a run asks again and again: under Wine, loading and freeing msi.dll costs about
// 90 ms each time, for every product code and every component probe. Null when it cannot be
// loaded; it is then tried again at the next call. The caller never frees it.
HMODULE KeepLibrary(const wchar_t* path);
// The same for a library of the system folder, by its file name.
HMODULE KeepSystemLibrary(const wchar_t* fileName);

// Frees every kept library; the next use loads it afresh. Called before any package's command
// starts: a package that upgrades Windows Installer, the .NET Framework or MDAC replaces the
// very libraries the probes read, and finds them in use (a restart, or a files-in-use stop)
// while this process holds them. The version is also read from the loaded image, not from its
// file, so a library loaded before the upgrade would tell the old one.
void ReleaseKeptLibraries();

// A function of a loaded library by name, of the type the caller expects; null without the
// library or the function.
template <typename Function>
Function FindFunction(HMODULE module, const char* name)
{
    return module == nullptr ? nullptr
                             : reinterpret_cast<Function>(
                                   reinterpret_cast<void*>(GetProcAddress(module, name)));
}
