/*
 * Builds short texts for Windows versions and exit codes from a plan's numbers.
 */
#include "PlanWords.h"

namespace {

// A service pack of 0 is left out. 6, 1, 7601 and service pack 1 give "6.1 service pack 1" without
// the build.
std::wstring Version(DWORD major, DWORD minor, DWORD build, WORD servicePack, bool withBuild)
{
    std::wstring text = std::to_wstring(major) + L"." + std::to_wstring(minor);
    if (withBuild) {
        text += L"." + std::to_wstring(build);
    }
    if (servicePack != 0) {
        text += L" service pack " + std::to_wstring(servicePack);
    }
    return text;
}

}  // namespace

std::wstring Requirement(const PreflightPlan& p)
{
    const OSVERSIONINFOEXW& required = p.answers.requirement.version;
    // The build number is handed over but not printed, since withBuild is false.
    return Version(required.dwMajorVersion, required.dwMinorVersion, required.dwBuildNumber,
                   required.wServicePackMajor, false);
}

std::wstring RunningVersion(const PreflightPlan& p)
{
    return Version(p.running.dwMajorVersion, p.running.dwMinorVersion, p.running.dwBuildNumber,
                   p.running.wServicePackMajor, true);
}
std::wstring CodeText(const std::vector<unsigned long>& codes, const wchar_t* separator)
{
    std::wstring text;
    for (size_t i = 0; i < codes.size(); ++i) {
        // The separator goes before every code but the first: 0 and 3010 with ", " give "0, 3010",
        // and an empty list gives an empty text.
        text += (i == 0 ? L"" : separator) + std::to_wstring(codes[i]);
    }
    return text;
}
