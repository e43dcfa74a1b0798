// The single-instance lock: a named mutex that every setup of the machine creates and keeps.
#pragma once

#include <windows.h>

#include <cstddef>

extern const wchar_t kGlobalSetupMutexName[];
extern const wchar_t kLocalSetupMutexName[];

// True when another setup holds the lock, or when the lock cannot be made; false when this
// process now holds it, until it ends.
bool IsAnotherSetupRunning(bool windows9x, DWORD majorVersion);

// Whether another process holds the lock now, asked without taking it: an object of the name
// this system uses exists, whatever its kind and whether or not it may be opened.
bool IsSetupLockHeld(bool windows9x, DWORD majorVersion);

// True when Windows NT before version 5 runs as Terminal Server (its ProductSuite names it).
bool IsTerminalServer(bool windows9x, DWORD majorVersion);

// The lock's name: global on NT 5 and later and on a Terminal Server, local otherwise. The
// Terminal Server question is asked only where the answer matters.
const wchar_t* SelectSetupMutexName(bool windows9x, DWORD majorVersion,
                                    bool (*isTerminalServer)(bool, DWORD) = IsTerminalServer);

// Walks a multi-string of the given length in characters, followed by a terminating zero:
// true when one of its strings, before the first empty one, is "Terminal Server"
// (case-sensitive).
bool SuiteNamesTerminalServer(const wchar_t* strings, size_t length);
