#include "ChainState.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

// Wine has no system account: the decision on the token's user is held against the
// identifiers themselves.
TEST(IsSystemAccountSid, OnlyTheLocalSystemAccount)
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    const struct {
        BYTE count;
        DWORD first;
        DWORD second;
        bool system;
    } cases[] = {
        {1, 18, 0, true},    // S-1-5-18, local system
        {1, 19, 0, false},   // S-1-5-19, local service
        {1, 20, 0, false},   // S-1-5-20, network service
        {2, 18, 1, false},   // S-1-5-18-1, not the account
        {2, 32, 544, false}, // S-1-5-32-544, the Administrators group
    };
    for (const auto& c : cases) {
        PSID sid = nullptr;
        ASSERT_TRUE(AllocateAndInitializeSid(&nt, c.count, c.first, c.second, 0, 0, 0, 0, 0, 0, &sid));
        EXPECT_EQ(c.system, IsSystemAccountSid(sid)) << c.first << "-" << c.second;
        FreeSid(sid);
    }
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&world, 1, 18, 0, 0, 0, 0, 0, 0, 0, &everyone));
    EXPECT_FALSE(IsSystemAccountSid(everyone)) << "S-1-1-18: another authority";
    FreeSid(everyone);

    // The user the tests run as under Wine is none.
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    unsigned char buffer[128];
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size));
    CloseHandle(token);
    EXPECT_FALSE(IsSystemAccountSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid));
}

}  // namespace

#include "base/SetupTexts.h"
#include "base/SystemHeap.h"
#include "base/Text.h"
#include "config/Package.h"
#include "config/PackageList.h"
#include "config/SetupIni.h"
#include "TestFiles.h"

#include <string>

namespace {

// A setup of two packages in a folder of the test's own, whose chain keys are named after a
// caption of the test's own (each test runs as a process of its own, at the same time as the
// others, in one registry); both are put back afterwards.
class ChainStateTest : public ::testing::Test {
protected:
    ChainStateTest()
    {
        CopyText(savedCaption_, kCaptionCapacity, CaptionText());
        CopyText(savedFolder_, kSetupFolderCapacity, SetupFolder());
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        key_ = L"Software\\ChainStateTest-" + std::wstring(test.begin(), test.end());
        CopyText(CaptionTextBuffer(), kCaptionCapacity, key_.c_str() + 9);
        CopyText(SetupFolderBuffer(), kSetupFolderCapacity, folder.Path().c_str());
        WriteSettingsFile(settings(), L"[SETUP]\r\nSETUP_PRODUCT_NAMES=First,Last\r\n"
                                      L"[First]\r\nPRODUCT_NAME=First\r\nINSTALL_CMD=first.exe\r\n"
                                      L"[Last]\r\nPRODUCT_NAME=Last\r\nINSTALL_CMD=last.exe\r\n");
        GetSetupIni().OpenSettings(settings().c_str());
    }
    ~ChainStateTest() override
    {
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, key_.c_str());
        DeleteRegistryTree(HKEY_CURRENT_USER, key_.c_str());
        CopyText(CaptionTextBuffer(), kCaptionCapacity, savedCaption_);
        CopyText(SetupFolderBuffer(), kSetupFolderCapacity, savedFolder_);
    }
    std::wstring settings() const { return folder.File(L"setup.ini"); }

    // First completed with a restart asked for, Last waiting for it.
    void Suspend()
    {
        PackageList list;
        Package* first = HeapNew<Package>();
        Package* last = HeapNew<Package>();
        ASSERT_TRUE(list.Adopt(first));
        ASSERT_TRUE(list.Adopt(last));
        first->outcome = PackageOutcome::Installed;
        first->installRan = true;
        first->installResult = 3010;
        first->restartAsked = true;
        last->outcome = PackageOutcome::WaitingForRestart;
        ChainState chain;
        ASSERT_EQ(ChainStart::Fresh, chain.ReadChainState(false));
        ASSERT_TRUE(chain.SaveChainState(list));
        ASSERT_EQ(1, chain.NextPackage());
    }

    bool StateExists() const
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (key_ + L"\\Chains").c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS) {
            return false;
        }
        wchar_t name[64];
        DWORD length = 64;
        const bool found = RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) ==
                           ERROR_SUCCESS;
        RegCloseKey(key);
        return found;
    }

    TestFolder folder;
    std::wstring key_;  // Software\<the caption>

private:
    wchar_t savedCaption_[kCaptionCapacity];
    wchar_t savedFolder_[kSetupFolderCapacity];
};

TEST_F(ChainStateTest, ASettingsFileThatCannotBeReadLeavesTheChainAsItIs)
{
    Suspend();
    ASSERT_TRUE(StateExists());
    {
        // Another program holds the file without sharing it: whether it changed is not known.
        HANDLE holder = CreateFileW(settings().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, holder);
        ChainState chain;
        EXPECT_EQ(ChainStart::SettingsUnreadable, chain.ReadChainState(false));
        EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), chain.ReadError());
        CloseHandle(holder);
    }
    EXPECT_TRUE(StateExists()) << "the state is left as it is";
    ChainState chain;
    EXPECT_EQ(ChainStart::NotRestarted, chain.ReadChainState(false)) << "and found again once read";
    EXPECT_EQ(1, chain.NextPackage());
}

TEST_F(ChainStateTest, AFileHeldOpenForWritingIsReadAndItsChainKept)
{
    // An editor or a sync client holds the file for writing and lets others read it.
    HANDLE holder = CreateFileW(settings().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, holder);
    Suspend();
    ChainState chain;
    EXPECT_EQ(ChainStart::NotRestarted, chain.ReadChainState(false));
    CloseHandle(holder);
}

TEST_F(ChainStateTest, AChangedFileStartsAfreshAndItsStateGoes)
{
    Suspend();
    WriteSettingsFile(settings(), L"[SETUP]\r\nSETUP_PRODUCT_NAMES=First,Last\r\n; changed\r\n"
                                  L"[First]\r\nPRODUCT_NAME=First\r\nINSTALL_CMD=first.exe\r\n"
                                  L"[Last]\r\nPRODUCT_NAME=Last\r\nINSTALL_CMD=last.exe\r\n");
    ChainState chain;
    EXPECT_EQ(ChainStart::Fresh, chain.ReadChainState(false));
    EXPECT_FALSE(StateExists());
}

TEST_F(ChainStateTest, ATreeOfKeysIsRemovedWhole)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (key_ + L"\\A\\B\\C").c_str(), 0,
                                             nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (key_ + L"\\A\\D").c_str(), 0,
                                             nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    RegCloseKey(key);
    EXPECT_EQ(ERROR_SUCCESS, DeleteRegistryTree(HKEY_CURRENT_USER, (key_ + L"\\A").c_str()));
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, (key_ + L"\\A").c_str(), 0,
                                           KEY_READ, &key));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, DeleteRegistryTree(HKEY_CURRENT_USER, (key_ + L"\\A").c_str()));
}

}  // namespace
