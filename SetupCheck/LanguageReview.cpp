/*
 * Turns the outcome of the language choice into findings for a settings file. For the setting, the
 * kind of match decides between an error, a warning, a note and silence. For sections, one test
 * looks at the form of the name and a second compares it with the sections read for each language
 * carried; a name that passes the first and fails the second gets a warning. The language list is
 * built anew in each function that needs it, so the calls share no state and need no order.
 */
#include "LanguageReview.h"

#include "CheckerBasics.h"
#include "config/LanguageChoice.h"
#include "config/TextReplacement.h"

#include <windows.h>

namespace {

const wchar_t kTextsPrefix[] = L"TEXTS.";
// The array size counts the terminating null, so one is taken off: 7 elements give a prefix of 6
// characters.
constexpr size_t kTextsPrefixLength = sizeof(kTextsPrefix) / sizeof(kTextsPrefix[0]) - 1;

// Takes four bits at a time from the top, so leading zeros stay: 1031 gives 0, 4, 0, 7 and becomes
// 0x0407. Bits above the lowest 16 are dropped.
std::wstring Hex4(unsigned value)
{
    static const wchar_t digits[] = L"0123456789abcdef";
    std::wstring text = L"0x";
    for (int shift = 12; shift >= 0; shift -= 4) {
        text += digits[(value >> shift) & 0xF];
    }
    return text;
}

// The languages of this program file, Setup.exe's, by their tags: "en-US, ar-SA, ...".
std::wstring LanguageTags(const LanguageList& languages)
{
    std::wstring tags;
    for (int i = 0; i < languages.Count(); ++i) {
        tags += (i == 0 ? L"" : L", ") + std::wstring(languages.TagAt(i));
    }
    return tags;
}

std::wstring TagOf(const LanguageList& languages, LANGID id)
{
    const wchar_t* tag = LanguageTag(languages, id);
    // A language without a tag in the list is shown as English, so callers never build a string
    // from null.
    return tag != nullptr ? tag : L"en-US";
}

// The sections a run that speaks the language reads, in the order it reads them.
std::wstring SectionsRead(const std::wstring& tag)
{
    LanguageTextsSections sections;
    if (!LanguageTextsSectionsOf(tag.c_str(), &sections)) {
        return L"[TEXTS]";
    }
    return L"[" + std::wstring(sections.exact) + L"], then [" + sections.primary + L"]";
}

bool IsSectionOf(const std::wstring& section, const wchar_t* tag)
{
    LanguageTextsSections sections;
    // The name comparisons run only after the lookup succeeds, since the sections are not to be
    // relied on otherwise.
    return LanguageTextsSectionsOf(tag, &sections) &&
           (SameText(section, sections.exact) || SameText(section, sections.primary));
}

}  // namespace

void ReviewLanguageSetting(const std::wstring& value, FindingList& findings)
{
    const ModuleLanguages languages(GetModuleHandleW(nullptr));
    // The user's language plays no part once the setting is given.
    const LanguageChoice choice = ChooseLanguage(languages, kEnglishLanguage, true, value.c_str());
    const std::wstring tag = TagOf(languages, choice.spoken);
    // Malformed and NoTexts both end in English but differ in severity; Primary is only a note,
    // because the run still speaks a related language. Exact needs no finding.
    switch (choice.match) {
    case LanguageMatch::Malformed:
        findings.Error(Rule::NotALanguage, L"SETUP", L"SETUP_LANGUAGE",
                       Quoted(value) + L" is neither a language tag (de-DE, de, zh-Hant) nor a "
                       L"language identifier (0x0407, 1031): the run speaks English, whatever "
                       L"the user's language.");
        return;
    case LanguageMatch::NoTexts:
        findings.Warning(Rule::LanguageWithoutTexts, L"SETUP", L"SETUP_LANGUAGE",
                         L"Setup.exe has no texts for " + Quoted(value) +
                             L", nor for its primary language: the run speaks English, whatever "
                             L"the user's language. Its languages are " + LanguageTags(languages) +
                             L".");
        return;
    case LanguageMatch::Primary:
        findings.Note(Rule::LanguageSpokenByPrimary, L"SETUP", L"SETUP_LANGUAGE",
                      L"Setup.exe has no texts for " + Quoted(value) +
                          L" itself: the run speaks its primary language, " + tag + L" (" +
                          Hex4(choice.spoken) + L"), and reads " + SectionsRead(tag) + L".");
        return;
    case LanguageMatch::Exact:
        return;
    }
}

bool IsTextsSection(const std::wstring& section)
{
    // The bare section name counts, and so does the prefix with nothing after it. The length test
    // comes first so that a shorter name is never compared with the prefix.
    return SameText(section, kTextsSection) ||
           (section.size() >= kTextsPrefixLength &&
            SameText(section.substr(0, kTextsPrefixLength), kTextsPrefix));
}

bool IsTextsSectionRead(const std::wstring& section)
{
    if (SameText(section, kTextsSection)) {
        return true;
    }
    const ModuleLanguages languages(GetModuleHandleW(nullptr));
    for (int i = 0; i < languages.Count(); ++i) {
        const std::wstring tag = languages.TagAt(i);
        // Either the full tag or the primary language is enough, so one language can account for
        // two section names.
        if (IsSectionOf(section, tag.c_str())) {
            return true;
        }
    }
    return false;
}

void ReviewTextsSectionLanguage(const std::wstring& section, FindingList& findings)
{
    if (!IsTextsSection(section) || IsTextsSectionRead(section)) {
        return;
    }
    // The check above has already let [TEXTS] go, so the name here starts with the prefix and the
    // cut cannot go past its end.
    const std::wstring asked = section.substr(kTextsPrefixLength);
    const ModuleLanguages languages(GetModuleHandleW(nullptr));
    // The language a run asked for the section's own tag would speak, by the run's own choice.
    const LanguageChoice choice =
        asked.empty() ? LanguageChoice{} : ChooseLanguage(languages, kEnglishLanguage, true, asked.c_str());
    // An empty tag never went through the language choice, so its default match must not be taken
    // for a result. If only de-DE is carried, [TEXTS.de-AT] lands here and the warning offers the
    // two German names that are read.
    if (!asked.empty() && choice.match == LanguageMatch::Primary) {
        const std::wstring tag = TagOf(languages, choice.spoken);
        LanguageTextsSections read;
        LanguageTextsSectionsOf(tag.c_str(), &read);
        findings.Warning(Rule::TextsSectionUnread, section, L"",
                         L"No run reads this section: Setup.exe has no texts for " + asked +
                             L" itself, and a run asked for it speaks " + tag + L" and reads " +
                             SectionsRead(tag) + L". Rename it [" + read.primary + L"] or [" +
                             read.exact + L"].");
        return;
    }
    findings.Warning(Rule::TextsSectionUnread, section, L"",
                     L"No run reads this section: Setup.exe has no texts for " + Quoted(asked) +
                         L". A run reads [TEXTS.<tag>] and [TEXTS.<primary>] of the language it "
                         L"speaks, one of " + LanguageTags(languages) + L".");
}
