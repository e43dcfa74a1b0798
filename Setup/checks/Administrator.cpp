/*
 * Decides whether the user is an administrator by looking for the Administrators group in the
 * token. IsAdministrator builds the group's identifier and hands it to one of two tests, chosen by
 * the system's major version. ReadTokenElevation asks separately how UAC treats the token, and
 * IsAdministratorAfterElevation joins the two answers.
 */
#include "Administrator.h"

#include "../base/Holders.h"
#include "../base/SystemLibrary.h"

namespace {

using CheckTokenMembershipFunction = BOOL(WINAPI*)(HANDLE, PSID, PBOOL);

constexpr DWORD kFirstGroupsSize = 1024;

// Two sub-authorities, the built-in domain (32) and the alias (544), give S-1-5-32-544. It is the
// same on every machine, while the group's name changes with the system's language.
bool BuildAdministratorsSid(SidHolder& sid)
{
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    return AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                    DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                    sid.Address()) != FALSE;
}

bool IsMemberByPlatformTest(PSID administrators)
{
    // The function is looked up at run time: an import of it would keep the program from starting
    // on a system whose advapi32.dll lacks it.
    LibraryHolder advapi(LoadSystemLibrary(L"advapi32.dll"));
    auto checkMembership = advapi.Find<CheckTokenMembershipFunction>("CheckTokenMembership");
    if (checkMembership == nullptr) {
        return false;
    }
    BOOL member = FALSE;
    // No token: the platform takes the calling thread's effective one.
    if (!checkMembership(nullptr, administrators, &member)) {
        return false;
    }
    return member != FALSE;
}

// Reads the group list with one call when it fits the first buffer, otherwise with a second call
// into a buffer of the size the first one reported.
bool IsMemberByTokenGroups(PSID administrators)
{
    ByteBuffer first;
    if (!first.Allocate(kFirstGroupsSize)) {
        return false;
    }
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &rawToken)) {
        return false;
    }
    HandleHolder token(rawToken);
    DWORD needed = 0;
    BOOL read = GetTokenInformation(token.Get(), TokenGroups, first.Get(), kFirstGroupsSize,
                                    &needed);
    // The list points into its own buffer, so it is walked where it was read.
    const unsigned char* list = first.Get();
    ByteBuffer larger;
    // When the larger buffer cannot be had, read still holds the first call's failure, so the
    // answer is no and the incomplete list is not walked.
    if (needed > kFirstGroupsSize && larger.Allocate(needed)) {
        read = GetTokenInformation(token.Get(), TokenGroups, larger.Get(), needed, &needed);
        list = larger.Get();
    }
    token.Reset();
    if (!read) {
        return false;
    }
    return TokenGroupsContain(*reinterpret_cast<const TOKEN_GROUPS*>(list), administrators);
}

}  // namespace

bool TokenGroupsContain(const TOKEN_GROUPS& groups, PSID sid)
{
    for (DWORD i = 0; i < groups.GroupCount; ++i) {
        if (EqualSid(groups.Groups[i].Sid, sid)) {
            return true;
        }
    }
    return false;
}

TokenElevationKind ReadTokenElevation()
{
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) {
        return TokenElevationKind::Unknown;
    }
    HandleHolder token(rawToken);
    // The class and its values exist from Windows Vista on; older systems refuse the call.
    constexpr TOKEN_INFORMATION_CLASS kElevationTypeClass = static_cast<TOKEN_INFORMATION_CLASS>(18);
    DWORD type = 0;
    DWORD size = 0;
    if (!GetTokenInformation(token.Get(), kElevationTypeClass, &type, sizeof(type), &size)) {
        return TokenElevationKind::Unknown;
    }
    switch (type) {
    case 1: return TokenElevationKind::Default;
    case 2: return TokenElevationKind::Full;
    case 3: return TokenElevationKind::Limited;
    default: return TokenElevationKind::Unknown;
    }
}

bool IsAdministratorAfterElevation(bool member, TokenElevationKind elevation)
{
    // In a filtered token the Administrators group is deny-only, so the platform's test says no
    // for it; Limited turns that no into a yes.
    return member || elevation == TokenElevationKind::Limited;
}

bool IsAdministrator(bool windows9x, DWORD majorVersion)
{
    if (windows9x) {
        return true;
    }
    SidHolder administrators;
    if (!BuildAdministratorsSid(administrators)) {
        return false;
    }
    // Windows 2000 is version 5.0, the first with CheckTokenMembership; NT 4 takes the path below.
    if (majorVersion >= 5) {
        return IsMemberByPlatformTest(administrators.Get());
    }
    return IsMemberByTokenGroups(administrators.Get());
}
