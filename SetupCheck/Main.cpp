// SetupCheck: explains a setup folder before it ships. It reads the settings file exactly as
// Setup.exe does, shows the plan Setup.exe would follow on this machine and names every
// mistake it finds. It installs, starts, writes and registers nothing, and takes no lock.
//
//   SetupCheck.exe [--json] SETTINGS-PATH [/C section:arguments ...] [/Q] [/R command]
//
// Exit code: 0 without findings, 1 with warnings only, 2 with an error.
#include "CommandLine.h"
#include "LibrarySearch.h"
#include "Report.h"
#include "RunPlan.h"
#include "SettingsReview.h"
#include "SetupTexts.h"
#include "Text.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

void Write(const std::wstring& text)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
    std::vector<char> utf8(static_cast<size_t>(bytes) + 1);
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), bytes,
                        nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8.data(), static_cast<DWORD>(bytes), &written,
              nullptr);
}

int Usage()
{
    Write(L"usage: SetupCheck.exe [--json] SETTINGS-PATH [/C section:arguments ...] [/Q] [/R command]\r\n");
    return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // The checker loads the same system libraries as Setup.exe, often from the same folder.
    RestrictLibrarySearch();

    int next = 1;
    bool json = false;
    if (next < argc && std::wcscmp(argv[next], L"--json") == 0) {
        json = true;
        ++next;
    }
    if (next >= argc) {
        return Usage();
    }
    // The settings path as the caller gave it, made full so that its folder is the setup
    // folder, where Setup.exe would stand.
    wchar_t settingsPath[MAX_PATH];
    const DWORD length = GetFullPathNameW(argv[next], MAX_PATH, settingsPath, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        Write(L"The settings path is too long.\r\n");
        return 2;
    }
    CopyText(SetupFolderBuffer(), kSetupFolderCapacity, settingsPath);
    PathRemoveFileSpecW(SetupFolderBuffer());

    // The rest is what Setup.exe would be given; its own parser reads it, behind a program
    // name as in a real argument vector.
    std::vector<const wchar_t*> arguments;
    arguments.push_back(L"Setup.exe");
    for (int i = next + 1; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    GetSetupCommandLine().ParseArguments(static_cast<int>(arguments.size()), arguments.data());

    FindingList findings;
    RunPlan plan;
    const bool opened = ReviewSettingsFile(settingsPath, findings);
    if (opened) {
        plan = BuildRunPlan(GetModuleHandleW(nullptr));
        ReviewSettings(findings);
    }
    const std::wstring shown = settingsPath;
    Write(json ? FormatJson(shown, opened ? &plan : nullptr, findings)
               : FormatReport(shown, opened ? &plan : nullptr, findings));
    return findings.ExitCode();
}
