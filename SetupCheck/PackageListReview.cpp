/*
 * Compares the list of packages with the sections found in the file, in both directions. The
 * length of the list is checked first, then each distinct listed name, then the sections left
 * over. A listed name goes on to the package's own checks only if its section exists and has
 * entries. Section contents come from the shared settings reader, so the settings file must be
 * open before the call.
 */
#include "PackageListReview.h"

#include "CheckerBasics.h"
#include "LanguageReview.h"
#include "PackageReview.h"
#include "config/PackageList.h"
#include "config/SetupIni.h"

#include <algorithm>

namespace {

void ReviewListLength(const std::vector<std::wstring>& listed, FindingList& findings)
{
    if (listed.empty()) {
        findings.Error(Rule::NoPackageListed, L"SETUP", L"SETUP_PRODUCT_NAMES",
                       L"No package is listed; Setup.exe cannot read its catalogue and ends "
                       L"with 1603.");
    }
    // A list of exactly the capacity passes; only one more package makes it an error.
    if (listed.size() > static_cast<size_t>(kPackageListCapacity)) {
        findings.Error(Rule::TooManyPackages, L"SETUP", L"SETUP_PRODUCT_NAMES",
                       std::to_wstring(listed.size()) + L" packages are listed; Setup.exe takes "
                       L"at most " + std::to_wstring(kPackageListCapacity) +
                       L" and with more ends with 1603.");
    }
}

void ReviewTimesListed(const std::vector<std::wstring>& listed, const std::wstring& name,
                       FindingList& findings)
{
    // Counts over the whole list, the name itself included, so a package listed once gives 1 and
    // stays silent.
    const auto times = std::count_if(listed.begin(), listed.end(),
                                     [&](const std::wstring& l) { return SameText(l, name); });
    if (times > 1) {
        findings.Warning(Rule::PackageListedTwice, L"SETUP", L"SETUP_PRODUCT_NAMES",
                         name + L" is listed " + std::to_wstring(times) +
                             L" times; it runs each time.");
    }
}

// False, with an error, when the listed name has no section with entries.
bool ReviewSectionExists(const std::vector<std::wstring>& sections, const std::wstring& name,
                         FindingList& findings)
{
    // Both tests are needed: a section can appear among the names and still hold no entries.
    if (IsListed(sections, name) && GetSetupIni().HasSettingsSection(name.c_str())) {
        return true;
    }
    findings.Error(Rule::ListedSectionMissing, name, L"",
                   L"Listed in SETUP_PRODUCT_NAMES, but there is no section [" + name +
                       L"] with entries; Setup.exe ends with 1603 before installing anything.");
    return false;
}

// Whether a package after the one at index may abort the run, leaving that one to the rollback.
bool LaterMayAbort(const std::vector<std::wstring>& listed, size_t index)
{
    // A later package counts unless its INSTALL_IGNORE_FAILURE is YES, so a missing value counts
    // as able to abort. With A, B, C where only B says YES, the answer is true for A and B because
    // of C, and false for C, which has nothing after it.
    bool mayAbort = false;
    for (size_t j = index + 1; j < listed.size(); ++j) {
        mayAbort = mayAbort ||
                   !SameText(RawValue(listed[j].c_str(), L"INSTALL_IGNORE_FAILURE"), L"YES");
    }
    return mayAbort;
}

// Each listed name once: how often it runs, whether its section exists, and the package.
void ReviewListedPackages(const std::vector<std::wstring>& listed,
                          const std::vector<std::wstring>& sections, FindingList& findings)
{
    for (size_t i = 0; i < listed.size(); ++i) {
        const std::wstring& name = listed[i];
        // Looks only at the names before this one, so the first occurrence is reviewed and repeats
        // are skipped. For A, B, A the third entry finds A in the first two and is passed over;
        // the first entry has an empty range and is always reviewed.
        if (IsListed(std::vector<std::wstring>(listed.begin(), listed.begin() + i), name)) {
            continue;
        }
        ReviewTimesListed(listed, name, findings);
        if (ReviewSectionExists(sections, name, findings)) {
            // The index is that of the first occurrence, so a later repeat of the same package is
            // among those that may abort after it.
            ReviewPackage(name, LaterMayAbort(listed, i), findings);
        }
    }
}

void ReviewUnlistedSections(const std::vector<std::wstring>& listed,
                            const std::vector<std::wstring>& sections, FindingList& findings)
{
    for (const std::wstring& section : sections) {
        // The engineer's texts are read by their names, never listed.
        if (!SameText(section, L"SETUP") && !IsTextsSection(section) && !IsListed(listed, section)) {
            // SETUP and the text sections are exempt above because they are not packages; warning
            // about them would advise listing something that cannot be installed.
            findings.Warning(Rule::SectionNotListed, section, L"",
                             L"No list names this section: Setup.exe never runs it. Add it to "
                             L"SETUP_PRODUCT_NAMES or remove it.");
        }
    }
}

}  // namespace

// No step stops the next: an empty list still gets its unlisted sections reported, and one over
// the capacity still has every distinct name checked.
void ReviewPackageList(const std::vector<std::wstring>& listed,
                       const std::vector<std::wstring>& sections, FindingList& findings)
{
    ReviewListLength(listed, findings);
    ReviewListedPackages(listed, sections, findings);
    ReviewUnlistedSections(listed, sections, findings);
}
