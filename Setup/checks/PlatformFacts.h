// Facts about the machine, asked afresh of the platform on every call.
#pragma once

#include <windows.h>

BOOL GetOsVersion(OSVERSIONINFOW& version);
// True on a platform other than Windows NT; the major version goes to the place when given.
bool IsWindows9x(DWORD* majorVersion = nullptr);
// True when this 32-bit process runs on 64-bit Windows.
bool IsWindows64Bit();
// The two registry views of 64-bit Windows for a 32-bit program (KEY_WOW64_64KEY and
// KEY_WOW64_32KEY, which older headers lack): SOFTWARE is redirected to the 32-bit one.
constexpr REGSAM kRegistryView64 = 0x0100;
constexpr REGSAM kRegistryView32 = 0x0200;
bool IsTabletPc();
