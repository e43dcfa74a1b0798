// Facts about the machine, asked afresh of the platform on every call.
#pragma once

#include <windows.h>

BOOL GetOsVersion(OSVERSIONINFOW& version);
// True on a platform other than Windows NT; the major version goes to the place when given.
bool IsWindows9x(DWORD* majorVersion = nullptr);
// True when this 32-bit process runs on 64-bit Windows.
bool IsWindows64Bit();
bool IsTabletPc();
