/*
 * Checks the settings of one package section and adds what it finds to a FindingList, without
 * running anything. ReviewPackage at the end is the entry. It calls the helpers one after another,
 * and they share no state but the list: each takes the section's name and reads the values it
 * needs afresh, so the order of the calls mostly sets just the order in which findings are added.
 * The exception is the answer of ReviewUpgrade, which ReviewUndoForRollback needs.
 */
#include "PackageReview.h"

#include "CheckerBasics.h"
#include "CloseAppsReview.h"
#include "DetectionReview.h"
#include "KeyReview.h"
#include "PlanWords.h"
#include "ProgramReview.h"
#include "checks/ComponentProbe.h"
#include "checks/FileVersion.h"
#include "config/ExitCodeList.h"
#include "config/Package.h"
#include "engine/CommandResult.h"

#include <algorithm>
#include <vector>

namespace {

void ReviewRequiredKeys(const std::wstring& section, FindingList& findings)
{
    // A key that is present with an empty value counts as missing too, and a section lacking both
    // keys gets two errors.
    for (const wchar_t* key : {L"PRODUCT_NAME", L"INSTALL_CMD"}) {
        if (RawValue(section.c_str(), key).empty()) {
            findings.Error(Rule::RequiredKeyMissing, section, key,
                           L"Required and missing: Setup.exe cannot read its catalogue and ends "
                           L"with 1603 before installing anything.");
        }
    }
}

// A code the package lists as a success that asks for a restart all the same.
void ReviewCodeLists(const std::wstring& section, FindingList& findings)
{
    // Just the two code lists and the mark for a read exit code are filled in. The engine's
    // JudgeCommandResult then decides about each code, so the rule for which list wins is not
    // written a second time here.
    Package package;
    ReadExitCodeListSetting(section.c_str(), L"INSTALL_SUCCESS_CODES", package.successCodes);
    ReadExitCodeListSetting(section.c_str(), L"INSTALL_RESTART_CODES", package.restartCodes);
    package.exitCodeRead = true;
    std::vector<unsigned long> restarts;
    // If the success list holds 5, 7 and 7 and the restart list holds 7, then 5 is passed over,
    // the first 7 is kept and the second is dropped as known, and the warning names 7 once.
    for (int i = 0; i < package.successCodes.count; ++i) {
        const unsigned long code = package.successCodes.codes[i];
        if (JudgeCommandResult(package, code) == CommandResult::RestartNeeded &&
            std::find(restarts.begin(), restarts.end(), code) == restarts.end()) {
            restarts.push_back(code);
        }
    }
    if (!restarts.empty()) {
        findings.Warning(Rule::SuccessCodeAsksForRestart, section, L"INSTALL_SUCCESS_CODES",
                         L"Listed as success, but a code that INSTALL_RESTART_CODES lists, and "
                         L"3010, always asks for a restart: " + CodeText(restarts, L", ") +
                             L" counts as a restart.");
    }
}

// An NSIS uninstaller copies itself to the temporary folder and returns at once unless it is
// told its own folder: the rollback would log a success while nothing is removed.
void ReviewNsisUninstaller(const std::wstring& section, FindingList& findings)
{
    const wchar_t* s = section.c_str();
    const std::wstring undo = RawValue(s, L"INSTALL_UNDO_CMD");
    const size_t slash = undo.find_last_of(L"\\/");
    const std::wstring undoName = undo.substr(slash == std::wstring::npos ? 0 : slash + 1);
    // The length test must stay first: for a name shorter than four characters size() - 4 would
    // wrap round to a huge position and substr would throw. Names such as uninst.exe and
    // uninstall.exe both pass the prefix test.
    if (undoName.size() >= 6 && SameText(undoName.substr(0, 6), L"uninst") &&
        SameText(undoName.substr(undoName.size() - 4), L".exe") &&
        RawValue(s, L"INSTALL_UNDO_CMD_ARGS").find(L"_?=") == std::wstring::npos) {
        findings.Warning(Rule::UninstallerReturnsAtOnce, section, L"INSTALL_UNDO_CMD_ARGS",
                         L"An NSIS uninstaller (" + undoName + L") without _?= copies itself "
                         L"away and returns at once, so the rollback logs success before "
                         L"anything is removed. End the arguments with _?=<its folder>.");
    }
}

// True when the package upgrades a component that a probe knows.
bool ReviewUpgrade(const std::wstring& section, FindingList& findings)
{
    const wchar_t* s = section.c_str();
    const std::wstring kind = RawValue(s, L"INSTALL_UPGRADE");
    const bool probed = ProbeForKind(kind.c_str()) != nullptr;
    // An empty value is no mistake, it only means that the package upgrades no component; the
    // warning is for a value that no probe answers to.
    if (!kind.empty() && !probed) {
        findings.Warning(Rule::UnknownUpgradeKind, section, L"INSTALL_UPGRADE",
                         Quoted(kind) + L" is none of MSI, .NET and MDAC: no version is tested "
                         L"and the package always runs.");
    }
    // Without a probe no version is compared, so the minimal version is not looked at, and the
    // caller treats the package as one that needs an undo command.
    if (!probed) {
        return false;
    }
    // Cut to what a buffer of kMinimalVersionCapacity characters holds beside its ending null, so
    // a longer value is judged by its first part alone.
    const std::wstring minimal =
        RawValue(s, L"INSTALL_MINIMAL_VERSION").substr(0, kMinimalVersionCapacity - 1);
    DWORD high = 0;
    DWORD low = 0;
    // Only the success of ParseVersion counts here; the two halves of the version are not used. An
    // empty value is tested first to get its own advice instead of being called unreadable.
    if (minimal.empty()) {
        findings.Warning(Rule::NoMinimalVersion, section, L"INSTALL_MINIMAL_VERSION",
                         L"No minimal version: the package is skipped whenever the "
                         L"component is present. Give the version it installs.");
    } else if (!ParseVersion(minimal.c_str(), high, low)) {
        findings.Warning(Rule::NotAMinimalVersion, section, L"INSTALL_MINIMAL_VERSION",
                         Quoted(minimal) + L" is not a version Setup.exe can read (a.b.c.d, "
                         L"each number up to 2147483647): the package is skipped whenever "
                         L"the component is present.");
    }
    // The answer tells that a probe exists, not that the minimal version is good: a package with
    // either warning above still counts as a component upgrade.
    return true;
}

// Any one of the product code, the detection key and the detection file is enough to tell that the
// product is installed, so the warning needs all three to be empty.
void ReviewReinstall(const std::wstring& section, FindingList& findings)
{
    const wchar_t* s = section.c_str();
    if (!RawValue(s, L"REINSTALL_IF_EXISTS").empty() && RawValue(s, L"INSTALL_PRODUCT_CODE").empty() &&
        RawValue(s, L"INSTALL_DETECT_KEY").empty() && RawValue(s, L"INSTALL_DETECT_FILE").empty()) {
        findings.Warning(Rule::ReinstallNeverKnown, section, L"REINSTALL_IF_EXISTS",
                         L"Without INSTALL_PRODUCT_CODE Setup.exe never knows the product is "
                         L"installed, so it never reinstalls. Add the product code.");
    }
}

// A system component that a package upgrades is not taken back by any rollback.
void ReviewUndoForRollback(const std::wstring& section, bool laterFailureAborts, bool probed,
                           FindingList& findings)
{
    // All three conditions are needed: if no later package can abort the run, no rollback reaches
    // this one, and for a probed component an undo command is not expected.
    if (laterFailureAborts && !probed && RawValue(section.c_str(), L"INSTALL_UNDO_CMD").empty()) {
        findings.Warning(Rule::NoUndoCommand, section, L"INSTALL_UNDO_CMD",
                         L"No undo command: when a later package fails, the rollback cannot "
                         L"remove this one and it stays installed.");
    }
}

}  // namespace

void ReviewPackage(const std::wstring& section, bool laterFailureAborts, FindingList& findings)
{
    ReviewKeys(section, true, findings);
    ReviewRequiredKeys(section, findings);
    ReviewPrograms(section, findings);
    ReviewCodeLists(section, findings);
    ReviewNsisUninstaller(section, findings);
    // Has to run before ReviewUndoForRollback, which stays silent about a missing undo command
    // when this is true.
    const bool probed = ReviewUpgrade(section, findings);
    ReviewDetection(section, findings);
    ReviewReinstall(section, findings);
    ReviewUndoForRollback(section, laterFailureAborts, probed, findings);
    ReviewCloseApps(section, findings);
}
