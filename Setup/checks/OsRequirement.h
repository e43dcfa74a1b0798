// The oldest Windows the product accepts, as the SETUP section names it.
#pragma once

#include <windows.h>

// Held in the platform's own record so that it goes to VerifyVersionInfoW unchanged.
struct OsRequirement {
    OSVERSIONINFOEXW version;
};

using VerifyVersionInfoFunction = BOOL(WINAPI*)(OSVERSIONINFOEXW*, DWORD, DWORDLONG);
using VerSetConditionMaskFunction = ULONGLONG(WINAPI*)(ULONGLONG, DWORD, BYTE);

// The two platform functions of the version test; both come with the same Windows versions.
struct VersionVerifier {
    VerifyVersionInfoFunction verify;
    VerSetConditionMaskFunction setCondition;
};

// Zeroes the record, then fills the major and minor version, the build number, the platform
// id (kept, never tested) and the service-pack major version (the integer's low 16 bits).
void ReadOsRequirement(OsRequirement& requirement);

// True when the running Windows meets the requirement. VerifyVersionInfoW is looked up in
// kernel32 of the system folder; where it is missing, the members are compared one by one.
bool MeetsOsRequirement(const OsRequirement& requirement);

// The same test with given platform functions; when either is null the members are compared
// with the running version. Lets a test reach the path of a Windows without the functions.
bool MeetsOsRequirementWith(const OsRequirement& requirement, const VersionVerifier& verifier);

// The member-by-member rule: major, minor and build each at least the required one, each by
// itself (a required 4.10 is not met by 5.0).
bool MeetsVersionMembers(const OSVERSIONINFOEXW& required, const OSVERSIONINFOW& running);
