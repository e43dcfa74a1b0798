/*
 * Answers questions about the machine from live system calls and keeps nothing between them. The
 * Windows 9x test reads the version structure that the version query fills, while the 64-bit test
 * looks its function up at run time.
 */
#include "PlatformFacts.h"

#include "../base/Holders.h"
#include "../base/SystemLibrary.h"

#include <cstring>

BOOL GetOsVersion(OSVERSIONINFOW& version)
{
    std::memset(&version, 0, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
#if defined(_MSC_VER)
#pragma warning(suppress : 4996)
#endif
    return GetVersionExW(&version);
}

bool IsWindows9x(DWORD* majorVersion)
{
    OSVERSIONINFOW version;
    GetOsVersion(version);
    if (majorVersion != nullptr) {
        *majorVersion = version.dwMajorVersion;
    }
    return version.dwPlatformId != VER_PLATFORM_WIN32_NT;
}

bool IsWindows64Bit()
{
    using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
    LibraryHolder kernel(LoadSystemLibrary(L"kernel32.dll"));
    auto isWow64Process = kernel.Find<IsWow64ProcessFunction>("IsWow64Process");
    // A system without this export has no WOW64 layer, so the answer is false.
    if (isWow64Process == nullptr) {
        return false;
    }
    BOOL wow64 = FALSE;
    return isWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

bool IsTabletPc()
{
    return GetSystemMetrics(SM_TABLETPC) != 0;
}
