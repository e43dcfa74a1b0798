/*
 * Checks what is decided about the system: the Windows version required, the mutex that admits one
 * setup at a time, the administrator's rights, and the notice about support components. Most tests
 * are tables fed to the deciding functions with made-up versions, registry data or group lists, so
 * that systems other than the present one are covered. A few ask the real system instead and
 * depend on the test prefix. The version settings pass through GetSetupIni, and the lock test
 * leaves a mutex held by the process, so these two touch state that outlives a single call.
 */
#include "checks/Administrator.h"
#include "checks/OsRequirement.h"
#include "checks/PlatformFacts.h"
#include "checks/SetupLock.h"
#include "config/SetupIni.h"
#include "ui/NoticeDialog.h"

#include "SequenceFixture.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Members not named here stay zero, and the size is filled in as Windows expects of this
// structure.
OSVERSIONINFOW Running(DWORD major, DWORD minor, DWORD build)
{
    OSVERSIONINFOW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    version.dwMajorVersion = major;
    version.dwMinorVersion = minor;
    version.dwBuildNumber = build;
    return version;
}

// The counterpart of Running for the demanded side. Service pack, platform and the other members
// stay zero, so these rows demand nothing but major, minor and build.
OSVERSIONINFOEXW Required(DWORD major, DWORD minor, DWORD build)
{
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    version.dwMajorVersion = major;
    version.dwMinorVersion = minor;
    version.dwBuildNumber = build;
    return version;
}

// The comparison of a Windows without VerifyVersionInfoW: each member by itself.
TEST(OsRequirement, TheFallbackComparesEachMemberByItself)
{
    // Every member must reach its own minimum, with no regard to a higher one before it. For
    // 5.0.2195 against 6.0.1000, major 6 and minor 0 suffice, but 1000 is below 2195 and the
    // answer is no.
    struct Case {
        const char* what;
        OSVERSIONINFOEXW required;
        OSVERSIONINFOW running;
        bool met;
    } cases[] = {
        {"nothing required", Required(0, 0, 0), Running(4, 0, 1381), true},
        {"the same version", Required(5, 0, 2195), Running(5, 0, 2195), true},
        {"4.10 is not met by 5.0: its minor 0 is less", Required(4, 10, 0), Running(5, 0, 2195), false},
        {"a newer major with a larger minor", Required(5, 0, 0), Running(6, 1, 7601), true},
        {"an older major", Required(5, 0, 0), Running(4, 0, 1381), false},
        {"a build too low", Required(5, 1, 2600), Running(5, 1, 2599), false},
        {"a lower build of a newer major is not met either", Required(5, 0, 2195), Running(6, 0, 1000), false},
        {"a failed query compares zeros", Required(1, 0, 0), Running(0, 0, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.met, MeetsVersionMembers(c.required, c.running)) << c.what;
    }
}

// Gives each test a folder of its own and a way to put a settings file in force. Open may be
// called repeatedly in one test: it overwrites setup.ini and opens it again.
class OsRequirementSettings : public ::testing::Test {
protected:
    void Open(const std::wstring& body)
    {
        WriteSettingsFile(folder.File(L"setup.ini"), L"[SETUP]\r\nSETUP_PRODUCT_NAME=x\r\n" + body);
        ASSERT_TRUE(GetSetupIni().OpenSettings(folder.File(L"setup.ini").c_str()));
    }
    TestFolder folder;
};

TEST_F(OsRequirementSettings, TheFiveKeysFillTheZeroedRecord)
{
    // Platform words are read in any letter case. WIN32S gives 0, the value Windows itself defines
    // for that platform, so it looks the same as no platform given. The service pack is kept in 16
    // bits: 65539 - 65536 leaves 3.
    struct Case {
        const wchar_t* body;
        DWORD major, minor, build, platform;
        WORD servicePack;
    } cases[] = {
        {L"", 0, 0, 0, 0, 0},
        {L"SETUP_OSMAJVER=5\r\nSETUP_OSMINVER=1\r\nSETUP_BUILDNUMBER=2600\r\n"
         L"SETUP_PLATFORM=win32\r\nSETUP_SERVICEPACKMAJOR=2\r\n",
         5, 1, 2600, VER_PLATFORM_WIN32_NT, 2},
        {L"SETUP_PLATFORM=Win9x\r\n", 0, 0, 0, VER_PLATFORM_WIN32_WINDOWS, 0},
        {L"SETUP_PLATFORM=WIN32S\r\n", 0, 0, 0, 0, 0},
        {L"SETUP_SERVICEPACKMAJOR=65539\r\n", 0, 0, 0, 0, 3},
    };
    for (const Case& c : cases) {
        Open(c.body);
        OsRequirement requirement;
        // Filled with a pattern other than zero so that the zeros expected below must come from
        // ReadOsRequirement; a member it left alone would show as 0xCD bytes.
        std::memset(&requirement, 0xCD, sizeof(requirement));
        ReadOsRequirement(requirement);
        const OSVERSIONINFOEXW& v = requirement.version;
        const std::string what = Narrow(c.body);
        EXPECT_EQ(sizeof(OSVERSIONINFOEXW), v.dwOSVersionInfoSize) << what;
        EXPECT_EQ(c.major, v.dwMajorVersion) << what;
        EXPECT_EQ(c.minor, v.dwMinorVersion) << what;
        EXPECT_EQ(c.build, v.dwBuildNumber) << what;
        EXPECT_EQ(c.platform, v.dwPlatformId) << what;
        EXPECT_EQ(c.servicePack, v.wServicePackMajor) << what;
        EXPECT_EQ(0, v.wServicePackMinor) << what;
        EXPECT_EQ(0, v.wSuiteMask) << what;
        EXPECT_EQ(0, v.wProductType) << what;
        EXPECT_EQ(L'\0', v.szCSDVersion[0]) << what;
    }
}

// Without VerifyVersionInfoW the running version is compared member by member; with it the
// build number takes no part. Both against this prefix's real version.
TEST(OsRequirement, TheRunningVersionAnswersOnBothPaths)
{
    OSVERSIONINFOW running;
    ASSERT_TRUE(GetOsVersion(running));
    // A verifier without its two functions stands for a Windows that lacks them and forces the
    // comparison by member, whatever system the test runs on.
    const VersionVerifier missing = {nullptr, nullptr};

    OsRequirement same = {Required(running.dwMajorVersion, running.dwMinorVersion,
                                   running.dwBuildNumber)};
    EXPECT_TRUE(MeetsOsRequirementWith(same, missing));
    EXPECT_TRUE(MeetsOsRequirement(same));

    // One build above the running one separates the two paths: the comparison by member refuses
    // it, the system's check accepts it.
    OsRequirement higherBuild = same;
    higherBuild.version.dwBuildNumber += 1;
    EXPECT_FALSE(MeetsOsRequirementWith(higherBuild, missing)) << "the fallback tests the build";
    EXPECT_TRUE(MeetsOsRequirement(higherBuild)) << "VerifyVersionInfoW is not asked the build";

    // The major version stays equal, so the minor alone decides, and both paths must refuse it.
    OsRequirement higherMinor = same;
    higherMinor.version.dwMinorVersion += 1;
    EXPECT_FALSE(MeetsOsRequirementWith(higherMinor, missing));
    EXPECT_FALSE(MeetsOsRequirement(higherMinor));
}

// Records whether the Terminal Server question was asked.
int g_terminalServerAsked = 0;
bool g_terminalServerAnswer = false;
// Takes the place of the real Terminal Server query in SelectSetupMutexName. It ignores its
// arguments, counts the call and returns the answer the current row has set.
bool StandInTerminalServer(bool, DWORD)
{
    ++g_terminalServerAsked;
    return g_terminalServerAnswer;
}

TEST(SetupLock, TheMutexNameBySystem)
{
    const std::wstring global = kGlobalSetupMutexName;
    const std::wstring local = kLocalSetupMutexName;
    // The two lengths differ by the seven characters of the prefix Global\, which the next line
    // requires to be the only difference.
    EXPECT_EQ(55u, global.size());
    EXPECT_EQ(48u, local.size());
    EXPECT_EQ(L"Global\\" + local, global);

    // From major version 5 on, the global name is chosen without asking. Below that the Terminal
    // Server question decides: yes gives the global name, no the local one.
    struct Case {
        const char* what;
        bool windows9x;
        DWORD major;
        bool terminalServer;
        const std::wstring& name;
        bool asked;
    } cases[] = {
        {"Windows 2000", false, 5, false, global, false},
        {"Windows 2000 with the Terminal Server mark: not even read", false, 5, true, global, false},
        {"Windows 10", false, 10, false, global, false},
        {"NT 4 as Terminal Server", false, 4, true, global, true},
        {"NT 4", false, 4, false, local, true},
        {"NT 3.51", false, 3, false, local, true},
    };
    for (const Case& c : cases) {
        // The counter is shared by all rows and has to start at zero, or a row that must not ask
        // would see the calls of an earlier one.
        g_terminalServerAsked = 0;
        g_terminalServerAnswer = c.terminalServer;
        EXPECT_EQ(c.name, SelectSetupMutexName(c.windows9x, c.major, StandInTerminalServer)) << c.what;
        EXPECT_EQ(c.asked, g_terminalServerAsked != 0) << c.what;
    }
    EXPECT_EQ(local, SelectSetupMutexName(true, 4)) << "Windows 98: never a Terminal Server";
    EXPECT_FALSE(IsTerminalServer(true, 4));
}

TEST(SetupLock, TheProductSuiteWalk)
{
    // The lengths are given explicitly because the strings hold zeros inside, at which a
    // construction from the bare literal would stop. The name must match a whole string with its
    // letter case, and the walk ends at the first empty string: after "Small" and two zeros, the
    // name that follows is no longer seen.
    struct Case {
        const char* what;
        std::wstring strings;  // the value's characters; a zero always follows them
        bool terminalServer;
    } cases[] = {
        {"the only string", std::wstring(L"Terminal Server\0", 16), true},
        {"among others", std::wstring(L"Small Business\0Terminal Server\0\0", 32), true},
        {"stored without its zero", std::wstring(L"Terminal Server", 15), true},
        {"other letter case", std::wstring(L"terminal server\0", 16), false},
        {"a longer name", std::wstring(L"Terminal Server Extra\0", 22), false},
        {"a shorter name", std::wstring(L"Terminal Serve\0", 15), false},
        {"after the empty string that ends the list", std::wstring(L"Small\0\0Terminal Server\0", 24), false},
        {"an empty list", std::wstring(L"\0", 1), false},
        {"no data", std::wstring(), false},
    };
    for (const Case& c : cases) {
        // The added zero is not counted in the size passed on. For the 15 characters stored
        // without their zero, the walk thus gets size 15 and still finds a zero behind them.
        const std::wstring data = c.strings + L'\0';
        EXPECT_EQ(c.terminalServer, SuiteNamesTerminalServer(data.c_str(), c.strings.size())) << c.what;
    }
}

// A fresh prefix's registry has no ProductSuite: NT 4 there is no Terminal Server.
TEST(SetupLock, NoProductSuiteIsNoTerminalServer)
{
    EXPECT_FALSE(IsTerminalServer(false, 4));
}

// Holds a SID of the NT authority for as long as the object lives. The count tells how many of the
// two numbers belong to it; with 1 the second is ignored. It must not be copied, since both
// objects would free the same SID.
struct OwnedSid {
    OwnedSid(DWORD first, DWORD second, BYTE count)
    {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        AllocateAndInitializeSid(&nt, count, first, second, 0, 0, 0, 0, 0, 0, &sid);
    }
    ~OwnedSid() { FreeSid(sid); }
    PSID sid = nullptr;
};

TEST(Administrator, TheGroupWalkLooksAtIdentifiersOnly)
{
    OwnedSid administrators(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 2);
    OwnedSid users(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 2);
    OwnedSid interactive(SECURITY_INTERACTIVE_RID, 0, 1);
    OwnedSid guests(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_GUESTS, 2);

    struct Group {
        PSID sid;
        DWORD attributes;
    };
    // Attributes must not influence the answer: the administrators' group counts when enabled,
    // when marked for denying only and with no attributes at all.
    struct Case {
        const char* what;
        std::vector<Group> groups;
        bool member;
    } cases[] = {
        {"enabled, last of three",
         {{users.sid, SE_GROUP_ENABLED}, {interactive.sid, SE_GROUP_ENABLED},
          {administrators.sid, SE_GROUP_ENABLED | SE_GROUP_OWNER}},
         true},
        {"deny-only still counts",
         {{users.sid, SE_GROUP_ENABLED}, {administrators.sid, SE_GROUP_USE_FOR_DENY_ONLY}}, true},
        {"no attributes at all", {{administrators.sid, 0}}, true},
        {"other groups only", {{users.sid, SE_GROUP_ENABLED}, {guests.sid, SE_GROUP_ENABLED}}, false},
        {"an empty list", {}, false},
    };
    for (const Case& c : cases) {
        // TOKEN_GROUPS declares room for one group only, the rest following it in memory. With
        // eight more there is room for nine; a row with more groups would need a larger buffer.
        std::vector<unsigned char> bytes(sizeof(TOKEN_GROUPS) + 8 * sizeof(SID_AND_ATTRIBUTES));
        TOKEN_GROUPS* list = reinterpret_cast<TOKEN_GROUPS*>(bytes.data());
        list->GroupCount = static_cast<DWORD>(c.groups.size());
        for (size_t i = 0; i < c.groups.size(); ++i) {
            list->Groups[i].Sid = c.groups[i].sid;
            list->Groups[i].Attributes = c.groups[i].attributes;
        }
        EXPECT_EQ(c.member, TokenGroupsContain(*list, administrators.sid)) << c.what;
    }
}

// The unit tests run as Wine's user, who is an administrator: each path says so for real.
TEST(Administrator, EachPathAnswersForTheRealToken)
{
    // The arguments choose the path, not the real system: major version 6 takes the membership
    // test, 4 walks the token's groups, and the Windows 9x flag answers yes outright.
    EXPECT_TRUE(IsAdministrator(false, 6)) << "the platform's membership test";
    EXPECT_TRUE(IsAdministrator(false, 4)) << "the token's group list";
    EXPECT_TRUE(IsAdministrator(true, 4)) << "Windows 98: no test";
}

// A filtered administrator's token (UAC) cannot be made under Wine, whose tokens are always
// full: the answer for each kind is a table, the real token's kind a fact of this machine.
TEST(Administrator, RightsAfterElevationByTokenKind)
{
    // A member has the rights whatever the kind of token. Someone who is not counted as a member
    // gets them only with a limited token, because elevation exchanges that for the full one.
    struct Case {
        bool member;
        TokenElevationKind kind;
        bool expected;
    };
    const Case cases[] = {
        {true, TokenElevationKind::Full, true},
        {true, TokenElevationKind::Default, true},
        {true, TokenElevationKind::Unknown, true},
        {false, TokenElevationKind::Limited, true},
        {false, TokenElevationKind::Full, false},
        {false, TokenElevationKind::Default, false},
        {false, TokenElevationKind::Unknown, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, IsAdministratorAfterElevation(c.member, c.kind))
            << c.member << " " << static_cast<int>(c.kind);
    }
    EXPECT_EQ(TokenElevationKind::Full, ReadTokenElevation()) << "Wine's tokens are full";
}

// The order of the steps is the test: the first request creates the lock and leaves it with the
// process, so the second is refused even though the same process asks. Nothing else in the process
// may have called IsAnotherSetupRunning before.
TEST(SetupLock, TheFirstCallTakesTheLockAndKeepsIt)
{
    EXPECT_FALSE(IsAnotherSetupRunning(false, 6)) << "nobody holds the lock in the test prefix";
    // Opening succeeds only while somebody still has a handle to the mutex. Closing this handle
    // releases just the test's own; the lock's stays open for the request below.
    HANDLE seen = OpenMutexW(SYNCHRONIZE, FALSE, kGlobalSetupMutexName);
    EXPECT_NE(nullptr, seen) << "the mutex stays after the call";
    if (seen != nullptr) {
        CloseHandle(seen);
    }
    EXPECT_TRUE(IsAnotherSetupRunning(false, 6)) << "a second request finds the lock taken";
}

// The message has 256 characters: a name up to 134 fits whole, a longer one is cut there.
TEST(NoticeDialog, TheMessageIsCutAtItsCapacity)
{
    // The fixed parts have 49 and 72 characters, 121 together. With a name of 134 that makes 255,
    // and the terminating zero fills the 256th place. A name of 135 pushes out the final full
    // stop; one of 300 leaves room for 206 of its characters and nothing of the second part.
    const std::wstring before = L"Some support components must be installed before ";
    const std::wstring after =
        L" is installed.\r\n\r\nThe required support components will be installed now.";
    struct Case {
        const char* what;
        std::wstring name;
        std::wstring expected;
    } cases[] = {
        {"a plain name", L"Demo", before + L"Demo" + after},
        {"an empty name leaves two blanks", L"", before + after},
        {"134 characters fit whole", std::wstring(134, L'n'), before + std::wstring(134, L'n') + after},
        {"135 characters lose the last one of the message", std::wstring(135, L'n'),
         (before + std::wstring(135, L'n') + after).substr(0, 255)},
        {"a name of 300 fills the message with its start", std::wstring(300, L'n'),
         (before + std::wstring(300, L'n')).substr(0, 255)},
    };
    for (const Case& c : cases) {
        // The 16 extra characters are a guard zone. FormatNoticeMessage is told only of the
        // capacity before them, so a changed # in the zone reveals a write beyond the limit.
        wchar_t buffer[kNoticeTextCapacity + 16];
        std::wmemset(buffer, L'#', kNoticeTextCapacity + 16);
        FormatNoticeMessage(SetupTextsModule(), c.name.c_str(), buffer, kNoticeTextCapacity);
        EXPECT_EQ(Narrow(c.expected), Narrow(buffer)) << c.what;
        for (size_t i = kNoticeTextCapacity; i < kNoticeTextCapacity + 16; ++i) {
            ASSERT_EQ(L'#', buffer[i]) << c.what << ": written past the message at " << i;
        }
    }
}

}  // namespace
