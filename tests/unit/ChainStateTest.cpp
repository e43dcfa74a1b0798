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
