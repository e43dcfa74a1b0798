/*
 * Reads the required Windows version from the settings and compares the running system with it.
 * ReadOsRequirement fills the record; MeetsOsRequirement passes it on with the two functions it
 * looks up in kernel32. With both present the system does the comparison, otherwise the
 * member-by-member test does. The build number counts only in that second test, the service pack
 * only in the first.
 */
#include "OsRequirement.h"

#include "../base/Holders.h"
#include "../base/SystemLibrary.h"
#include "../base/Text.h"
#include "../config/SetupIni.h"
#include "PlatformFacts.h"

#include <cstring>

namespace {
const wchar_t kSetupSection[] = L"SETUP";
}

void ReadOsRequirement(OsRequirement& requirement)
{
    OSVERSIONINFOEXW& version = requirement.version;
    std::memset(&version, 0, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    const SetupIni& ini = GetSetupIni();
    version.dwMajorVersion = ini.ReadSettingInt(kSetupSection, L"SETUP_OSMAJVER");
    version.dwMinorVersion = ini.ReadSettingInt(kSetupSection, L"SETUP_OSMINVER");
    version.dwBuildNumber = ini.ReadSettingInt(kSetupSection, L"SETUP_BUILDNUMBER");
    wchar_t platform[kSettingValueCapacity];
    // Any other text, or no setting, leaves the platform id at the zero set above.
    if (ini.ReadSettingString(kSetupSection, L"SETUP_PLATFORM", platform, kSettingValueCapacity)) {
        if (TextEqualsIgnoreCase(platform, L"WIN32")) {
            version.dwPlatformId = VER_PLATFORM_WIN32_NT;
        } else if (TextEqualsIgnoreCase(platform, L"WIN9X")) {
            version.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
        }
    }
    version.wServicePackMajor =
        static_cast<WORD>(ini.ReadSettingInt(kSetupSection, L"SETUP_SERVICEPACKMAJOR") & 0xFFFF);
}

bool MeetsVersionMembers(const OSVERSIONINFOEXW& required, const OSVERSIONINFOW& running)
{
    // A required 4.0.950 is met by 4.10.1998: 4 >= 4, 10 >= 0 and 1998 >= 950.
    return running.dwMajorVersion >= required.dwMajorVersion &&
           running.dwMinorVersion >= required.dwMinorVersion &&
           running.dwBuildNumber >= required.dwBuildNumber;
}

bool MeetsOsRequirementWith(const OsRequirement& requirement, const VersionVerifier& verifier)
{
    if (verifier.verify == nullptr || verifier.setCondition == nullptr) {
        OSVERSIONINFOW running;
        // A failed query leaves zeros, which only a zero requirement meets.
        GetOsVersion(running);
        return MeetsVersionMembers(requirement.version, running);
    }
    // Each call returns the mask with one more condition added, so its result goes into the next
    // call. The system looks at the minor version only when the major ones are equal, and at the
    // service pack only when both are: a required 5.1 is met by 6.0.
    ULONGLONG conditions = 0;
    conditions = verifier.setCondition(conditions, VER_MAJORVERSION, VER_GREATER_EQUAL);
    conditions = verifier.setCondition(conditions, VER_MINORVERSION, VER_GREATER_EQUAL);
    conditions = verifier.setCondition(conditions, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    // The platform does not write to the record; the copy only serves its signature.
    OSVERSIONINFOEXW required = requirement.version;
    return verifier.verify(&required, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR,
                  conditions) == TRUE;
}

bool MeetsOsRequirement(const OsRequirement& requirement)
{
    // Both are looked up, not imported: an import that the system lacks would keep the
    // program from starting at all on the Windows versions this test exists to refuse.
    LibraryHolder kernel(LoadSystemLibrary(L"kernel32.dll"));
    // The pointers lead into the library, so the holder above must live until the test has
    // returned.
    VersionVerifier verifier;
    verifier.verify = kernel.Find<VerifyVersionInfoFunction>("VerifyVersionInfoW");
    verifier.setCondition = kernel.Find<VerSetConditionMaskFunction>("VerSetConditionMask");
    return MeetsOsRequirementWith(requirement, verifier);
}
