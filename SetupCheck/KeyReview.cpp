/*
 * Checks the entries of one settings section against the table of known keys and reports what
 * Setup.exe would ignore, cut or misread. ReviewKeys walks the key names of the section, looks
 * each up and sends unknown ones to ReviewUnknownKey. A known key has its value read raw and
 * checked twice: for its length, and by the review that fits its kind. The two are independent, so
 * one value can get a finding from each. Exit codes and SHA-256 values go through shared readers
 * rather than a second set of rules here.
 */
#include "KeyReview.h"

#include "CheckerBasics.h"
#include "KnownKeys.h"
#include "LanguageReview.h"
#include "base/Sha256.h"
#include "config/ExitCodeList.h"
#include "config/SetupIni.h"

#include <algorithm>
#include <cwctype>

namespace {

// Compares the value with whole entries of a list separated by bars, so part of a word does not
// match. For a list such as "ONE|TWO" the bar is found at 3, "ONE" is compared, and the search
// goes on from 4.
bool IsWordOf(const std::wstring& value, const wchar_t* words)
{
    std::wstring list = words;
    size_t start = 0;
    for (;;) {
        // At the last word there is no bar and bar is npos. The length bar - start is then still
        // huge, and substr stops at the end of the list, so the last word is compared before the
        // loop gives up.
        const size_t bar = list.find(L'|', start);
        if (SameText(value, list.substr(start, bar - start))) {
            return true;
        }
        if (bar == std::wstring::npos) {
            return false;
        }
        start = bar + 1;
    }
}

bool IsBracedGuid(const std::wstring& code)
{
    static const wchar_t shape[] = L"{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    // Two braces, four dashes and 32 digits make 38. The length is checked first because the loop
    // indexes the code without a check of its own.
    if (code.size() != 38) {
        return false;
    }
    for (size_t i = 0; i < 38; ++i) {
        // An X in the shape takes a hexadecimal digit in either case; a brace or dash must stand
        // exactly where the shape has it.
        if (shape[i] == L'X' ? !std::iswxdigit(code[i]) : code[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

void ReviewUnknownKey(const std::wstring& section, const std::wstring& key, bool packageSection,
                      FindingList& findings)
{
    // packageSection limits the suggestion to the same set of keys the lookup used. An empty
    // result means there is no name to suggest.
    const std::wstring nearest = NearestKey(key, packageSection);
    findings.Warning(Rule::UnknownKey, section, key,
                     nearest.empty()
                         ? L"Setup.exe does not read this key; it has no effect."
                         : L"Setup.exe does not read this key; did you mean " + nearest + L"?");
}

void ReviewLength(const std::wstring& section, const SettingsKey& known, const std::wstring& value,
                  FindingList& findings)
{
    if (value.size() <= known.kept) {
        return;
    }
    // The raw read is cut as well: a value that fills it may be longer still.
    const std::wstring length = value.size() >= kRawCapacity - 1
                                    ? L"more than " + std::to_wstring(kRawCapacity - 2)
                                    : std::to_wstring(value.size());
    // The quotation shows where the value breaks off, at most 40 characters of it. With 260
    // characters kept, the first 40 and three dots are shown; with 20 kept, exactly those 20 and
    // no dots.
    findings.Error(Rule::ValueCut, section, known.name,
                   L"The value has " + length + L" characters; Setup.exe keeps only its first " +
                       std::to_wstring(known.kept) + L" (" +
                       Quoted(value.substr(0, std::min<size_t>(known.kept, 40)) +
                              (known.kept > 40 ? L"..." : L"")) +
                       L"). Shorten it.");
}

void ReviewFlag(const std::wstring& section, const SettingsKey& known, const std::wstring& value,
                FindingList& findings)
{
    if (SameText(value, L"YES") || SameText(value, L"NO")) {
        return;
    }
    // The table holds the word that departs from the default, so a key listed with NO is on unless
    // told otherwise. A value such as TRUE then counts as YES there, and as NO for a key listed
    // with YES.
    const bool onByDefault = SameText(known.word, L"NO");
    findings.Warning(Rule::NotAFlag, section, known.name,
                     Quoted(value) + L" is neither YES nor NO; it counts as " +
                         (onByDefault ? L"YES" : L"NO") + L". Write YES or NO.");
}

void ReviewWord(const std::wstring& section, const SettingsKey& known, const std::wstring& value,
                FindingList& findings)
{
    if (IsWordOf(value, known.word)) {
        return;
    }
    std::wstring words = known.word;
    std::replace(words.begin(), words.end(), L'|', L'/');
    findings.Warning(Rule::NotAKnownWord, section, known.name,
                     Quoted(value) + L" is not " + words +
                         L"; Setup.exe takes it as if the key were not there.");
}

void ReviewProductCode(const std::wstring& section, const SettingsKey& known,
                       const std::wstring& value, FindingList& findings)
{
    // Judges only the characters that are kept. A valid code with text after it passes here, and
    // ReviewLength reports the excess.
    if (IsBracedGuid(value.substr(0, known.kept))) {
        return;
    }
    findings.Warning(Rule::NotAProductCode, section, known.name,
                     Quoted(value) + L" is not a product code in braces ({XXXXXXXX-XXXX-XXXX-"
                     L"XXXX-XXXXXXXXXXXX}); Windows Installer will never know it.");
}

// The entry at fault among those Setup.exe reads, each read alone by the same reader; empty
// when each is an exit code.
std::wstring FirstUnreadableCode(const std::wstring& value)
{
    // Cut to what the setting buffer holds, so an entry beyond it is not blamed.
    const std::wstring read = value.substr(0, kSettingValueCapacity - 1);
    size_t start = read.find_first_not_of(L" \t,;");
    while (start != std::wstring::npos) {
        // For "0, abc;5" the entries are "0", which reads well, and then "abc", which is returned;
        // 5 is never looked at. At the last entry end is npos: substr takes the rest, and the next
        // search finds nothing and ends the loop.
        const size_t end = read.find_first_of(L" \t,;", start);
        const std::wstring entry = read.substr(start, end - start);
        ExitCodeList one;
        if (ParseExitCodeList(entry.c_str(), one) != CodeListRead::Read) {
            return entry;
        }
        start = read.find_first_not_of(L" \t,;", end);
    }
    return std::wstring();
}

// A list of exit codes is taken whole or not at all, by the reader Setup.exe uses.
void ReviewCodeList(const std::wstring& section, const wchar_t* key, const std::wstring& value,
                    FindingList& findings)
{
    static const wchar_t ignored[] = L"Setup.exe ignores the whole list, so for this package "
                                     L"only 0 counts as success and 3010 as a restart.";
    ExitCodeList list;
    // The verdict comes from the setting as read by section and key. The raw value passed in
    // serves only to name the entry at fault.
    const CodeListRead result = ReadExitCodeListSetting(section.c_str(), key, list);
    if (result == CodeListRead::TooMany) {
        findings.Error(Rule::TooManyExitCodes, section, key,
                       L"More than " + std::to_wstring(kExitCodeListCapacity) +
                           L" codes are listed; " + ignored);
        return;
    }
    if (result != CodeListRead::Unreadable) {
        return;
    }
    const std::wstring unreadable = FirstUnreadableCode(value);
    if (!unreadable.empty()) {
        findings.Error(Rule::NotAnExitCode, section, key,
                       Quoted(unreadable) + L" is not an exit code (0 to 4294967295, -1 to "
                       L"-2147483648, or 0x and a hexadecimal number up to FFFFFFFF); " +
                           ignored);
        return;
    }
    // Reached when the list as a whole is unreadable although each entry alone is an exit code. No
    // entry can be blamed, which leaves the length of the list as the cause to report.
    findings.Error(Rule::ExitCodeListCut, section, key,
                   L"The list fills the " + std::to_wstring(kSettingValueCapacity - 1) +
                       L" characters Setup.exe reads and may have been cut; " + ignored);
}

void ReviewSha256(const std::wstring& section, const SettingsKey& known, const std::wstring& value,
                  FindingList& findings)
{
    unsigned char digest[kSha256DigestBytes];
    // The digest itself is not used; only whether the text can be read as one counts.
    if (ReadSha256Text(value.c_str(), digest)) {
        return;
    }
    findings.Error(Rule::NotASha256, section, known.name,
                   Quoted(value) + L" is not a SHA-256 of 64 hexadecimal digits: Setup.exe "
                   L"never starts the file it pins. Write the line SetupCheck --pin prints.");
}

void ReviewValueOfItsKind(const std::wstring& section, const SettingsKey& known,
                          const std::wstring& value, FindingList& findings)
{
    switch (known.value) {
    case KeyValue::Flag: ReviewFlag(section, known, value, findings); break;
    case KeyValue::Word: ReviewWord(section, known, value, findings); break;
    case KeyValue::ProductCode: ReviewProductCode(section, known, value, findings); break;
    case KeyValue::CodeList: ReviewCodeList(section, known.name, value, findings); break;
    case KeyValue::Sha256: ReviewSha256(section, known, value, findings); break;
    // Judged as the run reads it: its first characters.
    case KeyValue::Language: ReviewLanguageSetting(value.substr(0, known.kept), findings); break;
    // The remaining kinds have no form to check; for them ReviewLength is the only review.
    default: break;
    }
}

}  // namespace

void ReviewKeys(const std::wstring& section, bool packageSection, FindingList& findings)
{
    for (const std::wstring& key : KeyNames(section)) {
        const SettingsKey* known = FindKey(key, packageSection);
        // A null result must be handled before anything else, as the steps below take the name,
        // the kind and the length from the table entry.
        if (known == nullptr) {
            ReviewUnknownKey(section, key, packageSection, findings);
            continue;
        }
        const std::wstring value = RawValue(section.c_str(), known->name);
        // An empty value counts as none, but for a pin, which keeps its file from starting.
        if (value.empty() && known->value != KeyValue::Sha256) {
            continue;
        }
        // Runs before the review of the kind, so the finding about a cut value stands ahead of one
        // about its form.
        ReviewLength(section, *known, value, findings);
        ReviewValueOfItsKind(section, *known, value, findings);
    }
}
