/*
 * Judges the INSTALL_DETECT_* values of one package section and adds what is wrong with them to
 * the caller's FindingList. ReviewDetection reads the four values that make up the rule once and
 * hands them to three independent reviews: of the registry key, of the minimal version and of the
 * qualifiers. One section can therefore get several findings. An error stands for a rule that
 * cannot work, a warning for one that works differently from how it reads or has no effect.
 */
#include "DetectionReview.h"

#include "CheckerBasics.h"
#include "checks/InstalledDetection.h"
#include "config/DetectionRule.h"
#include "config/DetectionVersion.h"

namespace {

// Begins with a space because it is appended to a finished sentence.
const wchar_t kNeverFound[] = L" The package is never found installed.";

// The keys of one package's rule, read whole.
struct DetectionKeys {
    std::wstring key;
    std::wstring value;
    std::wstring file;
    std::wstring version;
};

void ReviewRegistryKey(const std::wstring& section, const DetectionKeys& rule, FindingList& findings)
{
    // An empty key is no fault here, since the rule may name a file instead. The two checks
    // exclude each other: one needs a key, the other needs none.
    if (!rule.key.empty() && !IsDetectionKeyReadable(rule.key.c_str())) {
        findings.Error(Rule::DetectionKeyUnreadable, section, L"INSTALL_DETECT_KEY",
                       Quoted(rule.key) + L" is no key under HKLM\\ or HKCU\\ (HKEY_LOCAL_MACHINE\\, "
                       L"HKEY_CURRENT_USER\\)." + kNeverFound);
    }
    if (!rule.value.empty() && rule.key.empty()) {
        findings.Error(Rule::DetectionValueWithoutKey, section, L"INSTALL_DETECT_VALUE",
                       L"A value of no key: give INSTALL_DETECT_KEY." + std::wstring(kNeverFound));
    }
}

// The minimal version as Setup.exe reads it: a.b.c.d and nothing else, each number up to
// 4294967295. A file's version holds numbers up to 65535 only.
void ReviewVersion(const std::wstring& section, const DetectionKeys& rule, FindingList& findings)
{
    if (rule.version.empty()) {
        return;
    }
    DetectionVersion minimal;
    // Cut to the capacity less its terminator, so the verdict falls on the characters that fit the
    // buffer and not on the whole raw value.
    if (!ReadMinimalDetectionVersion(rule.version.substr(0, kDetectVersionCapacity - 1).c_str(),
                                     minimal)) {
        findings.Error(Rule::NotADetectionVersion, section, L"INSTALL_DETECT_VERSION",
                       Quoted(rule.version) + L" is not a version Setup.exe can read (a.b.c.d: "
                       L"one to four numbers from 0 to 4294967295, joined by points)." +
                           kNeverFound);
        return;
    }
    // Runs only for a readable version, so a section gets one finding about its version at most.
    if (rule.value.empty() && rule.file.empty()) {
        findings.Error(Rule::DetectionVersionOfNothing, section, L"INSTALL_DETECT_VERSION",
                       L"A version of nothing: give INSTALL_DETECT_VALUE or INSTALL_DETECT_FILE "
                       L"to read it from." + std::wstring(kNeverFound));
        return;
    }
    // The limit of 65535 concerns files only; a version compared with a registry value alone may
    // go higher. A rule with both a value and a file is still checked below.
    if (rule.file.empty()) {
        return;
    }
    if (minimal.part[0] > 0xFFFF) {
        findings.Error(Rule::NotADetectionVersion, section, L"INSTALL_DETECT_VERSION",
                       Quoted(rule.version) + L" begins with a number above 65535, which no "
                       L"file's version reaches (its numbers go up to 65535)." + kNeverFound);
        return;
    }
    for (int i = 1; i < 4; ++i) {
        if (minimal.part[i] > 0xFFFF) {
            findings.Warning(Rule::DetectionVersionBeyondFiles, section, L"INSTALL_DETECT_VERSION",
                             Quoted(rule.version) + L" holds a number above 65535, which no "
                             L"file's version has (its numbers go up to 65535): the file is "
                             L"found only from the next version of the number before it on. "
                             L"Write the file's version as it is.");
            return;
        }
    }
}

void ReviewQualifiers(const std::wstring& section, const DetectionKeys& rule, FindingList& findings)
{
    // A value without a key does not count as a rule here.
    const bool given = !rule.key.empty() || !rule.file.empty();
    for (const wchar_t* qualifier : {L"INSTALL_DETECT_VIEW", L"INSTALL_DETECT_AFTER"}) {
        if (!given && !RawValue(section.c_str(), qualifier).empty()) {
            findings.Warning(Rule::DetectionQualifierAlone, section, qualifier,
                             L"No INSTALL_DETECT_KEY or INSTALL_DETECT_FILE: it qualifies no rule "
                             L"and changes nothing.");
        }
    }
}

}  // namespace

void ReviewDetection(const std::wstring& section, FindingList& findings)
{
    const wchar_t* s = section.c_str();
    // The initializers follow the field order of DetectionKeys. All four are strings, so a swapped
    // pair would compile and be reviewed under the wrong name.
    const DetectionKeys rule = {RawValue(s, L"INSTALL_DETECT_KEY"),
                                RawValue(s, L"INSTALL_DETECT_VALUE"),
                                RawValue(s, L"INSTALL_DETECT_FILE"),
                                RawValue(s, L"INSTALL_DETECT_VERSION")};
    ReviewRegistryKey(section, rule, findings);
    ReviewVersion(section, rule, findings);
    ReviewQualifiers(section, rule, findings);
}
