// SetupCheck: explains a setup folder before it ships. It reads the settings file exactly as
// Setup.exe does, shows the plan Setup.exe would follow on this machine and names every
// mistake it finds. It installs, starts, writes and registers nothing, and takes no lock.
//
//   SetupCheck.exe [--json | --sarif] SETTINGS-PATH [Setup.exe's arguments]
//   SetupCheck.exe --pin SETTINGS-PATH [Setup.exe's arguments]
//
// Every argument after the path is Setup.exe's, a settings file name among them (Setup.exe
// would open that file of the setup folder instead); --json, --sarif and --pin count only
// before the path, and only one of them. --sarif prints the findings as a SARIF 2.1.0 log, a
// usage error too (as a failed invocation with its notification).
//
// Exit code: 0 without findings (notes tell what will happen and count for nothing), 1 with
// warnings but no error, 2 with an error. A plan in which Setup.exe refuses to install or
// fails is an error. --pin prints the SHA-256 pins of the files the listed packages run, to
// paste into their sections, and ends with 0, or 2 when a package's file cannot be pinned or
// the settings file cannot be read.
#include "config/CommandLine.h"
#include "base/LibrarySearch.h"
#include "base/PathText.h"
#include "JsonReport.h"
#include "PinPlan.h"
#include "PlanOutcome.h"
#include "Report.h"
#include "RunPlan.h"
#include "SarifReport.h"
#include "SettingsReview.h"
#include "base/SetupTexts.h"
#include "base/Text.h"
#include "config/SetupIni.h"

#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

const wchar_t kUsage[] =
    L"usage: SetupCheck.exe [--json | --sarif | --pin] SETTINGS-PATH [Setup.exe's arguments: "
    L"settings-file /Q /R command /C section:arguments ...]";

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

// How the checker answers: the report for people, or one document for pipelines.
enum class Output { Report, Json, Sarif };

// Usage and errors before any plan: plain text, a JSON error object, or a SARIF log of a run
// that did not get to look at the file.
int Fail(Output output, const std::wstring& message)
{
    if (output == Output::Sarif) {
        Write(FormatSarifFailure(message + L"\r\n" + kUsage));
        return 2;
    }
    const bool json = output == Output::Json;
    Write(json ? L"{\"error\":" + JsonString(message) + L",\"usage\":" + JsonString(kUsage) +
                     L",\"exitCode\":2}\r\n"
               : message + L"\r\n" + kUsage + L"\r\n");
    return 2;
}

// The settings file Setup.exe would open: the one of the path, unless Setup.exe's own
// arguments name another, which it takes from the setup folder.
bool FindSettingsPath(const wchar_t* given, std::wstring& settingsPath, std::wstring& problem)
{
    if (given[0] == L'\0') {
        problem = L"The settings path is empty.";
        return false;
    }
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(given, MAX_PATH, full, nullptr);
    if (length == 0) {
        problem = L"The settings path cannot be read as a path.";
        return false;
    }
    if (length >= MAX_PATH) {
        problem = L"The settings path is too long.";
        return false;
    }
    CopyText(SetupFolderBuffer(), kSetupFolderCapacity, full);
    RemoveLastPathPart(SetupFolderBuffer());
    settingsPath = full;
    const CommandLine& commandLine = GetSetupCommandLine();
    if (!commandLine.IsSettingsFileNamed()) {
        return true;
    }
    wchar_t named[MAX_PATH];
    if (!JoinSettingsFilePath(named)) {
        problem = L"The settings file name given to Setup.exe is empty or too long; Setup.exe "
                  L"would end with 1603.";
        return false;
    }
    settingsPath = named;
    return true;
}

// The pin lines of every listed package, in the list's order, under a line that names the
// settings file.
int PrintPins()
{
    int missing = 0;
    const std::wstring lines = FormatPinLines(ListedSections(), missing);
    Write(L"; SHA-256 pins for " + std::wstring(GetSetupIni().SettingsPath()) +
          L": paste each line into the section above it\r\n" + lines);
    return missing == 0 ? 0 : 2;
}

std::wstring CurrentFolder()
{
    wchar_t folder[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    return length != 0 && length < MAX_PATH ? folder : L"";
}

std::wstring Formatted(Output output, const std::wstring& shown, const RunPlan* plan,
                       const FindingList& findings)
{
    switch (output) {
    case Output::Json: return FormatJson(shown, plan, findings);
    case Output::Sarif: return FormatSarif(shown, CurrentFolder(), plan, findings);
    case Output::Report: break;
    }
    return FormatReport(shown, plan, findings);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    // The checker loads the same system libraries as Setup.exe, often from the same folder.
    RestrictLibrarySearch();

    // Options of the checker stand before the path; everything after it is Setup.exe's.
    int next = 1;
    bool json = false;
    bool pin = false;
    bool sarif = false;
    for (; next < argc; ++next) {
        if (std::wcscmp(argv[next], L"--json") == 0) {
            json = true;
        } else if (std::wcscmp(argv[next], L"--pin") == 0) {
            pin = true;
        } else if (std::wcscmp(argv[next], L"--sarif") == 0) {
            sarif = true;
        } else {
            break;
        }
    }
    // A pipeline that asked for SARIF reads SARIF, whatever else it asked for.
    if (sarif && (json || pin)) {
        return Fail(Output::Sarif, L"--sarif goes with neither --json nor --pin.");
    }
    if (json && pin) {
        return Fail(Output::Json, L"--json and --pin do not go together.");
    }
    const Output output = sarif ? Output::Sarif : json ? Output::Json : Output::Report;
    if (next >= argc) {
        return Fail(output, L"No settings path given.");
    }
    const wchar_t* given = argv[next];

    // Setup.exe's own parser reads its arguments, behind a program name as in a real
    // argument vector.
    std::vector<const wchar_t*> arguments;
    arguments.push_back(L"Setup.exe");
    for (int i = next + 1; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    GetSetupCommandLine().ParseArguments(static_cast<int>(arguments.size()), arguments.data());

    std::wstring settingsPath;
    std::wstring problem;
    if (!FindSettingsPath(given, settingsPath, problem)) {
        return Fail(output, problem);
    }

    FindingList findings;
    RunPlan plan;
    const bool opened = ReviewSettingsFile(settingsPath, findings);
    if (pin) {
        return opened ? PrintPins() : Fail(Output::Report, findings.All().front().message);
    }
    if (opened) {
        plan = BuildRunPlan(GetModuleHandleW(nullptr));
        ReviewSettings(findings);
        for (const PackagePlan& package : plan.packages) {
            ReviewPins(package.section, package.installPin, package.undoPin,
                       !package.undoCommand.empty(), findings);
        }
        ReviewPlanOutcome(plan, findings);
    }
    const std::wstring shown = opened ? std::wstring(GetSetupIni().SettingsPath()) : settingsPath;
    Write(Formatted(output, shown, opened ? &plan : nullptr, findings));
    return findings.ExitCode();
}
