/*
 * Reviews the settings for closing programs and adds what it finds to the caller's list.
 * ReviewCloseApps looks at one package's section and passes each program name to ReviewName;
 * ReviewCloseAppsSetupKeys looks at the keys in SETUP and needs the names of all listed packages
 * to tell whether those keys have any use.
 */
#include "CloseAppsReview.h"

#include "CheckerBasics.h"
#include "config/CloseAppsRule.h"
#include "config/MsiSettings.h"
#include "config/SetupIni.h"

#include <algorithm>

namespace {

struct NameReview {
    const std::wstring* section;
    FindingList* findings;
};

bool ReviewName(void* context, const wchar_t* name, bool cut)
{
    NameReview& review = *static_cast<NameReview*>(context);
    // Tested first, so that explorer.exe gets its own reason and at most one warning is added for
    // a name.
    if (IsNeverClosed(name)) {
        review.findings->Warning(Rule::ExplorerNeverClosed, *review.section, L"INSTALL_CLOSE_APPS",
                                 L"explorer.exe is the user's desktop: Setup.exe never asks it to "
                                 L"close nor ends it, so it does not count. Leave it out.");
    } else if (cut || !IsProgramFileName(name)) {
        review.findings->Warning(Rule::NotAProgramFileName, *review.section, L"INSTALL_CLOSE_APPS",
                                 Quoted(name) + L" is no program file name (a name such as "
                                 L"app.exe, without a folder or a wildcard): no process has it "
                                 L"as its image name, so it never counts. Give the folder in "
                                 L"INSTALL_CLOSE_APPS_IN.");
    }
    // The result is the same whether or not the name drew a warning.
    return true;
}

}  // namespace

void ReviewCloseApps(const std::wstring& section, FindingList& findings)
{
    const wchar_t* s = section.c_str();
    const std::wstring names = RawValue(s, L"INSTALL_CLOSE_APPS");
    if (names.empty()) {
        if (!RawValue(s, L"INSTALL_CLOSE_APPS_IN").empty()) {
            findings.Warning(Rule::CloseAppsFolderAlone, section, L"INSTALL_CLOSE_APPS_IN",
                             L"A folder without INSTALL_CLOSE_APPS: no program is looked for.");
        }
        return;
    }
    NameReview review = {&section, &findings};
    // Names beyond the first kCloseAppsCapacity - 1 characters are not reviewed; a shorter text
    // passes whole.
    SplitProgramNames(names.substr(0, kCloseAppsCapacity - 1).c_str(), ReviewName, &review);
}

void ReviewCloseAppsSetupKeys(const std::vector<std::wstring>& listed, FindingList& findings)
{
    const std::wstring wait = RawValue(L"SETUP", L"SETUP_CLOSE_APPS_WAIT");
    // The parser's 0 stands for no usable time. An empty or missing key is not an error, and a bad
    // value is reported even when no package uses it.
    if (!wait.empty() && ParseMsiWaitSeconds(wait.substr(0, kSettingValueCapacity - 1).c_str()) == 0) {
        findings.Error(Rule::NotAWaitTime, L"SETUP", L"SETUP_CLOSE_APPS_WAIT",
                       Quoted(wait) + L" is not a number of seconds from 1 to " +
                           std::to_wstring(kCloseAppsWaitLimit) + L": Setup.exe waits " +
                           std::to_wstring(kCloseAppsWaitDefault) + L" seconds.");
    }
    // One listed section with a program name is enough to give the SETUP keys a use; otherwise
    // each of the two that is set gets a note.
    const bool used = std::any_of(listed.begin(), listed.end(), [](const std::wstring& section) {
        return !RawValue(section.c_str(), L"INSTALL_CLOSE_APPS").empty();
    });
    if (used) {
        return;
    }
    for (const wchar_t* key : {L"SETUP_CLOSE_APPS_SILENT", L"SETUP_CLOSE_APPS_WAIT"}) {
        if (!RawValue(L"SETUP", key).empty()) {
            findings.Note(Rule::CloseAppsKeyUnused, L"SETUP", key,
                          L"No listed package has INSTALL_CLOSE_APPS: this key has nothing to "
                          L"act on.");
        }
    }
}
