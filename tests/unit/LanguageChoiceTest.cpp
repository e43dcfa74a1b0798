// Which language a run speaks, for a user's language or a SETUP_LANGUAGE setting, picked from a
// list of languages of the test's own.
#include "config/LanguageChoice.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

struct Listed {
    LANGID id;
    const wchar_t* tag;
};

// Portugal's Portuguese is listed before Brazil's, so that the primary language is seen to
// prefer the default region (Brazil, sublanguage 1) over the first listed.
const Listed kListed[] = {
    {0x0409, L"en-US"}, {0x0407, L"de-DE"}, {0x0816, L"pt-PT"}, {0x0416, L"pt-BR"},
    {0x0414, L"nb-NO"}, {0x0804, L"zh-CN"}, {0x0404, L"zh-TW"}, {0x0C0A, L"es-ES"},
    {0x0401, L"ar-SA"},
};

// The indexes are not checked, so whoever asks must stay between 0 and Count() - 1. The order of
// the table is the order in which the choice meets the languages.
class FakeLanguages : public LanguageList {
public:
    int Count() const override { return static_cast<int>(sizeof(kListed) / sizeof(kListed[0])); }
    LANGID IdAt(int index) const override { return kListed[index].id; }
    const wchar_t* TagAt(int index) const override { return kListed[index].tag; }
};

// Gives the comparisons words to print, so a failure reads "Exact" against "Primary" and not two
// numbers. The "?" is reached only by a value outside the enumeration.
const char* MatchName(LanguageMatch match)
{
    switch (match) {
    case LanguageMatch::Exact:
        return "Exact";
    case LanguageMatch::Primary:
        return "Primary";
    case LanguageMatch::NoTexts:
        return "NoTexts";
    case LanguageMatch::Malformed:
        return "Malformed";
    }
    return "?";
}

const char* SourceName(LanguageSource source)
{
    switch (source) {
    case LanguageSource::UserInterface:
        return "UserInterface";
    case LanguageSource::UserDefault:
        return "UserDefault";
    case LanguageSource::Setting:
        return "Setting";
    }
    return "?";
}

TEST(LanguageChoice, TheUsersLanguageItselfElseItsPrimaryElseEnglish)
{
    // A LANGID holds the primary language in its low ten bits and the region above them: 0x0C07 is
    // primary 0x07, region 3, and finds 0x0407. Spanish 0x080A has no default region in the list
    // and takes the one entry there is, 0x0C0A. Chinese goes by script instead: 0x1004 must give
    // 0x0804, although 0x0404 is the entry with region 1.
    struct Case {
        const char* what;
        LANGID user;
        LANGID spoken;
        LanguageMatch match;
    } cases[] = {
        {"German (Germany) itself", 0x0407, 0x0407, LanguageMatch::Exact},
        {"English (United States) itself", 0x0409, 0x0409, LanguageMatch::Exact},
        {"Arabic (Saudi Arabia) itself", 0x0401, 0x0401, LanguageMatch::Exact},
        {"German (Austria): German", 0x0C07, 0x0407, LanguageMatch::Primary},
        {"German (Switzerland): German", 0x0807, 0x0407, LanguageMatch::Primary},
        {"Chinese (Hong Kong): Traditional", 0x0C04, 0x0404, LanguageMatch::Primary},
        {"Chinese (Macao): Traditional", 0x1404, 0x0404, LanguageMatch::Primary},
        {"Chinese (Singapore): Simplified", 0x1004, 0x0804, LanguageMatch::Primary},
        {"Norwegian Nynorsk: Bokmal", 0x0814, 0x0414, LanguageMatch::Primary},
        {"Spanish (Mexico): Spain's", 0x080A, 0x0C0A, LanguageMatch::Primary},
        {"Portuguese of another region: the default region's, Brazil's", 0x2C16, 0x0416,
         LanguageMatch::Primary},
        {"Arabic (Egypt): Saudi Arabia's", 0x0C01, 0x0401, LanguageMatch::Primary},
        {"Swahili: no texts", 0x0441, 0x0409, LanguageMatch::NoTexts},
        {"French: no texts", 0x040C, 0x0409, LanguageMatch::NoTexts},
        {"English (United Kingdom): English", 0x0809, 0x0409, LanguageMatch::Primary},
    };
    const FakeLanguages languages;
    for (const Case& c : cases) {
        // The flag may change nothing but the recorded source, so every row runs with both values
        // and expects the same language and match. The null setting stands for none given and
        // comes back as an empty text.
        for (bool interfaceLanguage : {true, false}) {
            const LanguageChoice choice =
                ChooseLanguage(languages, c.user, interfaceLanguage, nullptr);
            EXPECT_EQ(c.spoken, choice.spoken) << c.what;
            EXPECT_STREQ(MatchName(c.match), MatchName(choice.match)) << c.what;
            EXPECT_EQ(c.user, choice.asked) << c.what;
            EXPECT_STREQ(interfaceLanguage ? "UserInterface" : "UserDefault",
                         SourceName(choice.source))
                << c.what;
            EXPECT_STREQ(L"", choice.setting) << c.what;
        }
    }
}

TEST(LanguageChoice, AnEmptySettingLeavesTheUsersLanguage)
{
    const FakeLanguages languages;
    // An empty text must count like a null one. Were it read as a tag, it would come out as
    // Malformed and in English, not as the user's German.
    const LanguageChoice choice = ChooseLanguage(languages, 0x0407, true, L"");
    EXPECT_EQ(0x0407, choice.spoken);
    EXPECT_STREQ("UserInterface", SourceName(choice.source));
    EXPECT_STREQ("Exact", MatchName(choice.match));
}

TEST(LanguageChoice, ASettingNamesATagOrALanguageIdentifier)
{
    // The asked field is filled only from a number: "1031" is 4 * 256 + 7, so 0x0407, while a tag
    // leaves it 0. NoTexts and Malformed both end in English but differ in cause: "sw-KE" is a
    // proper tag of an unlisted language, "de_DE" is no tag. Among the malformed, 0x10000 and
    // 99999 do not fit the 16 bits of a LANGID, 0 names no language, and "abcdefghi" has nine
    // letters where a subtag may have eight.
    struct Case {
        std::wstring setting;
        LANGID spoken;
        LanguageMatch match;
        LANGID asked;
    } cases[] = {
        {L"de-DE", 0x0407, LanguageMatch::Exact, 0},
        {L"DE-de", 0x0407, LanguageMatch::Exact, 0},
        {L"de", 0x0407, LanguageMatch::Primary, 0},
        {L"de-CH", 0x0407, LanguageMatch::Primary, 0},
        {L"zh-Hant", 0x0404, LanguageMatch::Primary, 0},
        {L"zh-Hans", 0x0804, LanguageMatch::Primary, 0},
        {L"zh-TW", 0x0404, LanguageMatch::Exact, 0},
        {L"zh-HK", 0x0404, LanguageMatch::Primary, 0},
        {L"zh-SG", 0x0804, LanguageMatch::Primary, 0},
        {L"zh", 0x0804, LanguageMatch::Primary, 0},
        {L"no", 0x0414, LanguageMatch::Primary, 0},
        {L"nn-NO", 0x0414, LanguageMatch::Primary, 0},
        {L"pt", 0x0416, LanguageMatch::Primary, 0},
        {L"pt-PT", 0x0816, LanguageMatch::Exact, 0},
        {L"en-US", 0x0409, LanguageMatch::Exact, 0},
        {L"0x0407", 0x0407, LanguageMatch::Exact, 0x0407},
        {L"1031", 0x0407, LanguageMatch::Exact, 0x0407},
        {L"0x0c07", 0x0407, LanguageMatch::Primary, 0x0C07},
        {L"0X0C04", 0x0404, LanguageMatch::Primary, 0x0C04},
        {L"0x0441", 0x0409, LanguageMatch::NoTexts, 0x0441},
        {L"sw-KE", 0x0409, LanguageMatch::NoTexts, 0},
        {L"fr", 0x0409, LanguageMatch::NoTexts, 0},
        {L"x", 0x0409, LanguageMatch::Malformed, 0},
        {L"de_DE", 0x0409, LanguageMatch::Malformed, 0},
        {L"de DE", 0x0409, LanguageMatch::Malformed, 0},
        {L"0x", 0x0409, LanguageMatch::Malformed, 0},
        {L"0x10000", 0x0409, LanguageMatch::Malformed, 0},
        {L"0xg407", 0x0409, LanguageMatch::Malformed, 0},
        {L"0", 0x0409, LanguageMatch::Malformed, 0},
        {L"99999", 0x0409, LanguageMatch::Malformed, 0},
        {L"de-", 0x0409, LanguageMatch::Malformed, 0},
        {L"-DE", 0x0409, LanguageMatch::Malformed, 0},
        {L"de--DE", 0x0409, LanguageMatch::Malformed, 0},
        {L"de-abcdefghi", 0x0409, LanguageMatch::Malformed, 0},
    };
    const FakeLanguages languages;
    for (const Case& c : cases) {
        const std::string what = Narrow(c.setting);
        // The user's language has no say once a setting is given.
        for (LANGID user : {LANGID{0x0407}, LANGID{0x0404}, LANGID{0x0441}}) {
            // One user has an exact match, one another listed language and one no texts at all.
            // For the malformed rows this also shows that a bad setting ends in English and does
            // not fall back to the user's own language.
            const LanguageChoice choice = ChooseLanguage(languages, user, true, c.setting.c_str());
            EXPECT_EQ(c.spoken, choice.spoken) << what;
            EXPECT_STREQ(MatchName(c.match), MatchName(choice.match)) << what;
            EXPECT_EQ(c.asked, choice.asked) << what;
            EXPECT_STREQ("Setting", SourceName(choice.source)) << what;
            EXPECT_EQ(what, Narrow(choice.setting)) << "the setting kept for the log";
        }
    }
}

TEST(LanguageChoice, ASettingTooLongForItsFieldIsMalformedAndKeptCut)
{
    // Subtags that each look right: only the length refuses it.
    std::wstring looksLikeATag = L"de";
    // 2 + 66 * 3 is exactly 200, so the resize after the loop cuts nothing at this length; it
    // matters if another length is picked. The length has to stay above what the field holds, or
    // the setting would not be too long.
    while (looksLikeATag.size() < 200) {
        looksLikeATag += L"-de";
    }
    looksLikeATag.resize(200);
    const std::wstring letters(200, L'd');
    const FakeLanguages languages;
    for (const std::wstring& setting : {looksLikeATag, letters}) {
        const LanguageChoice choice = ChooseLanguage(languages, 0x0407, true, setting.c_str());
        EXPECT_EQ(0x0409, choice.spoken);
        EXPECT_STREQ("Malformed", MatchName(choice.match));
        EXPECT_STREQ("Setting", SourceName(choice.source));
        // The search for the terminator is bounded by the capacity, so a field left without one
        // gives the capacity itself and fails the next check, instead of being read past its end.
        const size_t kept = wcsnlen(choice.setting, kLanguageSettingCapacity);
        ASSERT_LT(kept, kLanguageSettingCapacity) << "zero-terminated within its field";
        EXPECT_EQ(Narrow(setting.substr(0, kLanguageSettingCapacity - 1)), Narrow(choice.setting));
    }
    // The longest setting its field holds whole is still read as a tag; one more letter is not.
    std::wstring longest = L"de";
    // Builds a tag of exactly the capacity less one. Whole subtags are added while three more
    // characters fit; the loop after it fills the one or two places that may be left by
    // lengthening the last subtag, so "de" grows to "deee" at most and stays a valid subtag.
    while (longest.size() + 3 <= kLanguageSettingCapacity - 1) {
        longest += L"-de";
    }
    while (longest.size() < kLanguageSettingCapacity - 1) {
        longest += L"e";
    }
    ASSERT_EQ(kLanguageSettingCapacity - 1, longest.size());
    // The user's language is English here, so German can only have come from the setting. It is a
    // Primary match because the tag as a whole names no listed language, just its first subtag
    // does.
    LanguageChoice choice = ChooseLanguage(languages, 0x0409, true, longest.c_str());
    EXPECT_EQ(0x0407, choice.spoken) << Narrow(longest);
    EXPECT_STREQ("Primary", MatchName(choice.match));
    EXPECT_EQ(Narrow(longest), Narrow(choice.setting));
    // The extra letter makes the last subtag five letters long at most, still within the eight
    // allowed, so the length alone is what turns the same kind of tag into a malformed one.
    const std::wstring oneOver = longest + L"e";
    choice = ChooseLanguage(languages, 0x0409, true, oneOver.c_str());
    EXPECT_EQ(0x0409, choice.spoken) << Narrow(oneOver);
    EXPECT_STREQ("Malformed", MatchName(choice.match));
}

TEST(LanguageChoice, PrimaryTagIsTheFirstSubtag)
{
    // A tag without a hyphen is its own primary tag, and an empty one gives an empty text. The
    // sixteen letters come back as their first eleven, so a long subtag is cut to the buffer and
    // still terminated.
    struct Case {
        const wchar_t* tag;
        const wchar_t* primary;
    } cases[] = {
        {L"de-DE", L"de"}, {L"zh-Hant", L"zh"}, {L"de", L"de"}, {L"", L""},
        {L"abcdefghijklmnop", L"abcdefghijk"},
    };
    for (const Case& c : cases) {
        wchar_t primary[kLanguageTagCapacity];
        PrimaryLanguageTag(c.tag, primary);
        EXPECT_EQ(Narrow(c.primary), Narrow(primary)) << Narrow(c.tag);
    }
}

}  // namespace
