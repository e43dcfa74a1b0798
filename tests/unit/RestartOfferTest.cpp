/*
 * Runs the restart helpers against the live system: one test removes and recreates the current
 * user's RunOnce key around two writes, the other enables the shutdown privilege and then looks
 * for it in the process token. Both read the outcome back through the Windows API instead of
 * relying on the helpers' return values alone.
 */
#include "RestartOffer.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const wchar_t kRunOnce[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

bool RunOnceKeyExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunOnce, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

TEST(RestartOffer, TheRunOnceValueIsWrittenOnlyWhereTheKeyExists)
{
    // The result of the delete is not checked, since the key may be absent already. The assertion
    // below stops the test if the key is still there, for instance because it has subkeys, which
    // RegDeleteKeyW does not remove.
    RegDeleteKeyW(HKEY_CURRENT_USER, kRunOnce);
    ASSERT_FALSE(RunOnceKeyExists());
    EXPECT_FALSE(WriteRunOnceCommand(L"Vantrel Setup", L"C:\\after.exe"));
    EXPECT_FALSE(RunOnceKeyExists()) << "the key is never created";

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, kRunOnce, 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const std::wstring command = L"\"C:\\Program Files\\Demo\\resume.exe\" /phase:2";
    EXPECT_TRUE(WriteRunOnceCommand(L"Vantrel Setup", command.c_str()));
    wchar_t data[256] = {};
    DWORD type = 0;
    DWORD size = sizeof(data);
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, L"Vantrel Setup", nullptr, &type,
                                              reinterpret_cast<BYTE*>(data), &size));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    // The registry reports bytes, not characters: the 43 characters of the command and the zero
    // make 44, so 88 bytes.
    EXPECT_EQ((command.size() + 1) * sizeof(wchar_t), size) << "the text and its terminating zero";
    EXPECT_EQ(Narrow(command), Narrow(data));
    RegCloseKey(key);
    RegDeleteKeyW(HKEY_CURRENT_USER, kRunOnce);
}

TEST(RestartOffer, TheShutdownPrivilegeIsEnabledInTheRealToken)
{
    EXPECT_TRUE(EnableShutdownPrivilege());
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    PRIVILEGE_SET wanted = {};
    wanted.PrivilegeCount = 1;
    ASSERT_TRUE(LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &wanted.Privilege[0].Luid));
    BOOL held = FALSE;
    // The return value tells only that the check ran; whether the privilege is enabled comes back
    // in held, so both are tested.
    EXPECT_TRUE(PrivilegeCheck(token, &wanted, &held));
    EXPECT_TRUE(held) << "enabled in the process token";
    CloseHandle(token);
}

}  // namespace
