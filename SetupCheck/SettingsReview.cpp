#include "SettingsReview.h"

#include "CheckerBasics.h"
#include "KeyReview.h"
#include "OverrideReview.h"
#include "PackageListReview.h"
#include "RunPlan.h"
#include "SettingsFileText.h"
#include "SetupPathReview.h"
#include "SuiteReview.h"
#include "TextsReview.h"
#include "CloseAppsReview.h"
#include "WindowsInstallerReview.h"
#include "config/SetupIni.h"

#include <vector>

namespace {

bool CanBeOpened(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

// Windows' reader takes the first of a key given twice in a section and the first of two
// sections of one name, and says nothing of the others. The finding points at the repetition:
// that is the line to remove or merge.
void ReviewRepeatedEntries(FindingList& findings)
{
    for (const RepeatedEntry& entry : FindRepeatedEntries(GetSetupIni().SettingsPath())) {
        if (entry.key.empty()) {
            findings.Warning(Rule::SectionRepeated, entry.section, L"",
                             L"The section begins again at line " + std::to_wstring(entry.line) +
                                 L"; Setup.exe reads only the one at line " +
                                 std::to_wstring(entry.firstLine) +
                                 L" and ignores every entry of the later one. Merge them.",
                             entry.line);
        } else {
            findings.Warning(Rule::KeyRepeated, entry.section, entry.key,
                             L"Given again at line " + std::to_wstring(entry.line) +
                                 L"; Setup.exe reads only line " +
                                 std::to_wstring(entry.firstLine) +
                                 L" and ignores the later one. Keep one.",
                             entry.line);
        }
    }
}

// Windows' reader takes a file without a UTF-16 byte-order mark for ANSI: text saved as UTF-8
// reads as other characters in every window, log line and result, and a byte-order mark of
// UTF-8 joins the first line (a [SETUP] there is then no section). Under Wine the mark is
// understood, so a run here may look right where Windows' will not.
void ReviewUtf8Text(const std::wstring& file, FindingList& findings)
{
    const Utf8Text utf8 = FindUtf8Text(file);
    if (!utf8.found) {
        return;
    }
    const std::wstring saved = utf8.byteOrderMark ? L"UTF-8 with its byte-order mark"
                                                  : L"UTF-8";
    findings.Error(Rule::SavedAsUtf8, L"", L"",
                   L"The file is saved as " + saved + L", which Windows reads as ANSI: line " +
                       std::to_wstring(utf8.line) + L", " + Quoted(utf8.written) +
                       L", reads as " + Quoted(utf8.read) +
                       L". Save it as UTF-16 LE with its byte-order mark (in Notepad: UTF-16 "
                       L"LE, or Unicode).",
                   utf8.line);
}

}  // namespace

bool ReviewSettingsFile(const std::wstring& path, FindingList& findings)
{
    SetupIni& ini = GetSetupIni();
    const bool opened = ini.OpenSettings(path.c_str());
    const std::wstring opens = ini.SettingsPath();
    const std::wstring file = opens.empty() ? path : opens;
    if (!CanBeOpened(file)) {
        findings.Error(Rule::SettingsFileNotOpened, L"", L"", L"The settings file " + Quoted(file) +
                                     L" cannot be opened; Setup.exe would end with 1603.");
        return false;
    }
    // The reader decides: a file it reads is fine whatever its bytes look like. Only one it
    // finds empty is explained by how it was written.
    if (!opened && LooksLikeUtf16WithoutMark(file)) {
        findings.Error(Rule::Utf16WithoutByteOrderMark, L"", L"",
                       L"The file is UTF-16 without a byte-order mark, which Windows reads as "
                       L"empty. Save it as UTF-16 with a byte-order mark, or as ANSI.");
        return false;
    }
    ReviewUtf8Text(file, findings);
    if (!opened) {
        findings.Error(Rule::NoSetupSection, L"SETUP", L"",
                       L"There is no SETUP section with entries; Setup.exe ends with 1603 "
                       L"without a log.");
        return false;
    }
    return true;
}

void ReviewSettings(FindingList& findings)
{
    ReviewRepeatedEntries(findings);
    ReviewKeys(L"SETUP", false, findings);
    const std::vector<std::wstring> listed = ListedSections();
    ReviewPackageList(listed, SectionNames(), findings);
    ReviewSetupPaths(findings);
    ReviewWindowsInstallerKeys(listed, findings);
    ReviewCloseAppsSetupKeys(listed, findings);
    ReviewOverrides(listed, findings);
    ReviewSuite(listed, findings);
    ReviewTexts(findings);
}
