#include "checks/PlatformFacts.h"

#include <gtest/gtest.h>

namespace {

// The unit tests run in a 64-bit prefix of Windows NT: the answers are the real platform's.
TEST(PlatformFacts, AnNtSystemOfWindows2000OrLaterOn64Bit)
{
    OSVERSIONINFOW version;
    EXPECT_TRUE(GetOsVersion(version));
    EXPECT_EQ(sizeof(OSVERSIONINFOW), version.dwOSVersionInfoSize);
    EXPECT_EQ(static_cast<DWORD>(VER_PLATFORM_WIN32_NT), version.dwPlatformId);

    DWORD major = 0;
    EXPECT_FALSE(IsWindows9x(&major));
    EXPECT_GE(major, 5u);
    EXPECT_FALSE(IsWindows9x()) << "no place for the version is needed";

    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    EXPECT_EQ(wow64 != FALSE, IsWindows64Bit()) << "the same answer as the platform call";
    EXPECT_FALSE(IsTabletPc()) << "no Tablet PC here";
}

}  // namespace
