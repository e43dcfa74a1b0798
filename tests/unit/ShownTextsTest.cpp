// The texts a person sees and the texts the log keeps: the engineer's for the language spoken
// over the engineer's for every language over the language's own over the string table, and
// the log never in the language spoken.
//
// The shown texts are the process's own, and a replacement once made stays: each case replaces
// numbers of its own that no other case of the process reads (148; 146 and 147; 142; 101), and
// puts back the setup's own English text as each replacement it made and English as the language
// spoken, so that the process reads English as before. A second round in the same process
// (--gtest_repeat) finds those replacements in place.
#include "base/LanguageTexts.h"
#include "base/ShownTexts.h"
#include "base/SystemText.h"

#include "SequenceFixture.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::wstring Shown(int id)
{
    wchar_t text[1024];
    LoadShownText(SetupTextsModule(), id, text, 1024);
    return text;
}

std::wstring Logged(int id)
{
    wchar_t text[1024];
    LoadLoggedText(SetupTextsModule(), id, text, 1024);
    return text;
}

std::wstring English(int id)
{
    wchar_t text[1024];
    LoadResourceText(SetupTextsModule(), id, text, 1024);
    return text;
}

class ShownTexts : public testing::Test {
protected:
    void TearDown() override
    {
        for (const auto& set : replaced_) {
            ReplaceShownText(set.first, set.second, English(set.first).c_str());
        }
        SpeakLanguage(SetupTextsModule(), kEnglishLanguage);
    }

    bool Replace(int id, TextScope scope, const std::wstring& text)
    {
        replaced_.push_back({id, scope});
        return ReplaceShownText(id, scope, text.c_str());
    }

    // The first language the module carries beside English, and its texts decoded on their own.
    void SpeakFirstLanguage()
    {
        PackedLanguages languages;
        ASSERT_TRUE(languages.Open(SetupTextsModule())) << "the setup carries other languages";
        ASSERT_TRUE(languages.At(0, &language_));
        ASSERT_TRUE(texts_.Decode(language_));
        ASSERT_TRUE(SpeakLanguage(SetupTextsModule(), language_.id));
        ASSERT_EQ(language_.id, SpokenLanguage());
        ASSERT_FALSE(IsEnglishSpoken());
    }

    std::wstring Own(int id)
    {
        const wchar_t* text;
        size_t length;
        return texts_.Find(id, &text, &length) ? std::wstring(text, length) : std::wstring();
    }

    PackedLanguage language_ = {};
    LanguageTextSet texts_;

private:
    std::vector<std::pair<int, TextScope>> replaced_;
};

TEST_F(ShownTexts, ReplaceRefusesANumberThatIsNoShownTextAndATextOverItsField)
{
    for (int id : {0, 100, 104, 129, 150, 999, -1}) {
        for (TextScope scope : {TextScope::AllLanguages, TextScope::SpokenLanguage}) {
            EXPECT_FALSE(ReplaceShownText(id, scope, L"x")) << "text " << id;
        }
        EXPECT_EQ(0u, ShownTextCapacity(id)) << "text " << id;
    }
    // Text 148 (the OK button) has a field of 256 characters, the last for the zero.
    ASSERT_EQ(256u, ShownTextCapacity(148));
    for (TextScope scope : {TextScope::AllLanguages, TextScope::SpokenLanguage}) {
        EXPECT_FALSE(Replace(148, scope, std::wstring(256, L'x')));
        EXPECT_FALSE(Replace(148, scope, std::wstring(5000, L'x')));
        EXPECT_EQ(L"OK", Shown(148)) << "a refused text replaces nothing";
        EXPECT_EQ(L"OK", Logged(148));
    }
    EXPECT_TRUE(Replace(148, TextScope::AllLanguages, std::wstring(255, L'y')));
    EXPECT_EQ(std::wstring(255, L'y'), Shown(148)) << "the longest text its field holds";
    EXPECT_FALSE(Replace(148, TextScope::AllLanguages, std::wstring(256, L'z')));
    EXPECT_EQ(std::wstring(255, L'y'), Shown(148)) << "a refused text keeps the one before";
}

TEST_F(ShownTexts, ShownPrefersTheSpokenLanguagesReplacementThenEveryLanguagesThenItsOwn)
{
    SpeakFirstLanguage();
    const std::string tag = Narrow(language_.tag);
    ASSERT_FALSE(Own(146).empty()) << tag;
    ASSERT_NE(English(146), Own(146)) << tag << " has a text of its own";

    EXPECT_EQ(Own(146), Shown(146)) << tag << ": the language's own text";
    EXPECT_EQ(English(146), Logged(146)) << tag << ": the log keeps English";

    ASSERT_TRUE(Replace(146, TextScope::AllLanguages, L"every language's"));
    EXPECT_EQ(L"every language's", Shown(146));
    EXPECT_EQ(L"every language's", Logged(146));

    ASSERT_TRUE(Replace(146, TextScope::SpokenLanguage, L"the language's"));
    EXPECT_EQ(L"the language's", Shown(146));
    EXPECT_EQ(L"every language's", Logged(146)) << "the log never in the language spoken";

    // A replacement for the language spoken alone.
    ASSERT_TRUE(Replace(147, TextScope::SpokenLanguage, L"only the language's"));
    EXPECT_EQ(L"only the language's", Shown(147));
    EXPECT_EQ(English(147), Logged(147));

    // A text without replacements: the language's, logged in English.
    EXPECT_EQ(Own(102), Shown(102));
    EXPECT_EQ(English(102), Logged(102));
}

TEST_F(ShownTexts, EnglishSpokenShowsTheStringTableBelowTheReplacements)
{
    ASSERT_TRUE(SpeakLanguage(SetupTextsModule(), kEnglishLanguage));
    EXPECT_TRUE(IsEnglishSpoken());
    EXPECT_EQ(L"Installing %s ...", Shown(102));
    EXPECT_EQ(L"Close them", Shown(142));
    ASSERT_TRUE(Replace(142, TextScope::AllLanguages, L"Close"));
    EXPECT_EQ(L"Close", Shown(142));
    EXPECT_EQ(L"Close", Logged(142));
    ASSERT_TRUE(Replace(142, TextScope::SpokenLanguage, L"Shut"));
    EXPECT_EQ(L"Shut", Shown(142));
    EXPECT_EQ(L"Close", Logged(142));
}

TEST_F(ShownTexts, TheCaptionIsNeverALanguagesText)
{
    SpeakFirstLanguage();
    const wchar_t* text;
    size_t length;
    EXPECT_FALSE(texts_.Find(101, &text, &length)) << "no language carries text 101";
    EXPECT_EQ(L"Vantrel Setup", Shown(101)) << Narrow(language_.tag);
    EXPECT_EQ(L"Vantrel Setup", Logged(101));
    // The engineer's caption is shown, as any other text of theirs.
    ASSERT_TRUE(Replace(101, TextScope::AllLanguages, L"Demo Setup"));
    EXPECT_EQ(L"Demo Setup", Shown(101));
    EXPECT_EQ(L"Demo Setup", Logged(101));
}

TEST_F(ShownTexts, SpeakingALanguageTheModuleLacksKeepsEnglish)
{
    EXPECT_FALSE(SpeakLanguage(SetupTextsModule(), 0x0441)) << "Swahili";
    EXPECT_TRUE(IsEnglishSpoken());
    EXPECT_EQ(kEnglishLanguage, SpokenLanguage());
    EXPECT_FALSE(IsRightToLeftSpoken());
    EXPECT_EQ(L"Cancel", Shown(106));
}

TEST_F(ShownTexts, ArabicAndHebrewAreWrittenFromRightToLeft)
{
    PackedLanguages languages;
    ASSERT_TRUE(languages.Open(SetupTextsModule()));
    int rightToLeft = 0;
    for (int i = 0; i < languages.Count(); ++i) {
        PackedLanguage language;
        ASSERT_TRUE(languages.At(i, &language));
        ASSERT_TRUE(SpeakLanguage(SetupTextsModule(), language.id)) << Narrow(language.tag);
        const bool expected = PRIMARYLANGID(language.id) == LANG_ARABIC ||
                              PRIMARYLANGID(language.id) == LANG_HEBREW;
        EXPECT_EQ(expected, IsRightToLeftSpoken()) << Narrow(language.tag);
        rightToLeft += expected ? 1 : 0;
    }
    EXPECT_LE(1, rightToLeft) << "the setup carries a language written from right to left";
    ASSERT_TRUE(SpeakLanguage(SetupTextsModule(), kEnglishLanguage));
    EXPECT_FALSE(IsRightToLeftSpoken());
}

}  // namespace
