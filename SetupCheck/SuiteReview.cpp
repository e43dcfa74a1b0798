/*
 * Checks a setup that registers itself for what would spoil the registration or the later
 * uninstall. ReviewSuite reads the suite's settings and stops at once when nothing is to be
 * registered; otherwise it judges the suite's identity and then each listed package by itself.
 * Problems go into the shared FindingList, which is also read back to avoid repeating an earlier
 * finding, so the review of single keys has to run first.
 */
#include "SuiteReview.h"

#include "CheckerBasics.h"
#include "SuiteRegistration.h"
#include "base/PathText.h"
#include "config/Package.h"
#include "config/SuiteSettings.h"

#include <windows.h>

namespace {

// A value the key review found wrong already is not reported twice.
bool IsReported(const FindingList& findings, const wchar_t* key)
{
    // A finding of any severity on the key is enough, and the key must match exactly, case
    // included.
    for (const Finding& finding : findings.All()) {
        if (finding.section == L"SETUP" && finding.key == key) {
            return true;
        }
    }
    return false;
}

void ReviewIdentity(const SuiteSettings& settings, FindingList& findings)
{
    // A code or version can be invalid because it is missing or because it is malformed; whichever
    // the key review has reported is passed over here.
    if (!settings.codeValid && !IsReported(findings, L"SETUP_SUITE_CODE")) {
        findings.Error(Rule::SuiteIdentityMissing, L"SETUP", L"SETUP_SUITE_CODE",
                       L"SETUP_REGISTER=YES needs the suite's code in braces "
                       L"({XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}); without it the run installs "
                       L"but registers nothing.");
    }
    if (!settings.versionValid && !IsReported(findings, L"SETUP_SUITE_VERSION")) {
        findings.Error(Rule::SuiteIdentityMissing, L"SETUP", L"SETUP_SUITE_VERSION",
                       L"SETUP_REGISTER=YES needs the suite's version as a.b.c.d (each part 0 "
                       L"to 65535); without it the run installs but registers nothing.");
    }
}

void ReviewRecordedPackage(const std::wstring& section, FindingList& findings)
{
    Package package;
    // A package that cannot be read gives nothing to judge, and a permanent one is meant to stay,
    // so neither needs an undo command.
    if (!package.ReadPackage(section.c_str()) || package.permanent) {
        return;
    }
    if (!package.hasUndo) {
        findings.Warning(Rule::SuitePackageNotRemovable, section, L"INSTALL_UNDO_CMD",
                         L"The suite's uninstall cannot remove " + std::wstring(package.name) +
                             L": without an undo command it is not recorded and stays. Give "
                             L"INSTALL_UNDO_CMD, or INSTALL_PERMANENT=YES when it is meant to stay.");
        // The checks below are about the undo command, so they have no meaning without one.
        return;
    }
    // Either a product code or a detection rule is enough. There is no return here: the undo file
    // is checked as well, so one package can get this warning and an error.
    if (package.productCode[0] == L'\0' && !package.detect.IsGiven()) {
        findings.Warning(Rule::SuitePackageUndetected, section, L"INSTALL_UNDO_CMD",
                         L"Without INSTALL_PRODUCT_CODE or INSTALL_DETECT_* the suite's uninstall "
                         L"runs the undo command of " + std::wstring(package.name) +
                             L" even when it was removed before, and cannot tell whether the "
                             L"undo removed it.");
    }
    wchar_t source[MAX_PATH];
    // Three results are told apart: failure means the path does not fit, success with an empty
    // source leaves no file to look for, and success with a path requires that file to exist now.
    if (!UndoFileToKeep(package, source)) {
        findings.Error(Rule::UndoFileNotKeepable, section, L"INSTALL_UNDO_CMD",
                       L"The undo program's path is too long to be kept; the registration would "
                       L"fail.");
    } else if (source[0] != L'\0' && !PathExists(source)) {
        findings.Error(Rule::UndoFileNotKeepable, section, L"INSTALL_UNDO_CMD",
                       L"The kept copy cannot hold " + Quoted(source) +
                           L": it is not in the setup folder, so the registration would fail.");
    }
}

}  // namespace

void ReviewSuite(const std::vector<std::wstring>& listed, FindingList& findings)
{
    SuiteSettings settings;
    ReadSuiteSettings(settings);
    if (!settings.registers) {
        return;
    }
    ReviewIdentity(settings, findings);
    // Runs even when the identity is incomplete, so that package mistakes appear in the same pass
    // and not only after the code or version is corrected.
    for (const std::wstring& section : listed) {
        ReviewRecordedPackage(section, findings);
    }
}
