// A pinned package file, checked at the moment of its use and held so that nobody may change
// it between the check and the command that uses it.
#pragma once

#include <windows.h>

#include "../base/Holders.h"

struct FilePin;

// The code a package fails with when its file is not the one pinned, or its pin no SHA-256: a
// system code that every Windows has a text for, so the log says more than a number.
constexpr DWORD kPinFailureCode = ERROR_INVALID_DATA;

// Opens a file for reading with a share mode that lets others only read it (no writing, no
// deleting, no renaming while it is held), and reads its SHA-256 through that handle, once,
// in large blocks. 0 with the file held, or the system's error.
DWORD HoldAndHashFile(const wchar_t* path, HandleHolder& held, unsigned char* digest);

// Checks the pin of the file a package command runs (the first that exists of those the
// process start would try; for a Windows Installer package, the one msiexec opens) and logs
// the outcome. 0 when the file is the pinned one: it stays held in held, with its full path in
// file (MAX_PATH). Otherwise the code the package fails with, the file released.
DWORD HoldPinnedFile(FilePin& pin, const wchar_t* programPath, bool windowsInstaller,
                     wchar_t* file, HandleHolder& held);
