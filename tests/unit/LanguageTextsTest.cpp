// Every language the built Setup.exe carries, decoded from the resource the build packed and held
// to English: the same shown texts, the same inserts in the same order, each within its field.
// The same judge is shown to find the faults in languages made by hand.
#include "base/LanguageTexts.h"
#include "base/ShownTexts.h"
#include "base/SystemLibrary.h"
#include "base/SystemText.h"
#include "base/TextInserts.h"

#include "SequenceFixture.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Reads the string table of the same module that carries the packed languages. This is the
// standard that FaultsOf measures a translation against.
std::wstring English(int id)
{
    wchar_t text[1024];
    LoadResourceText(SetupTextsModule(), id, text, 1024);
    return text;
}

// Text 101, the caption, is not translated, so a language that brings it is at fault. The numbers
// keep the order of kShownTexts, and FaultsOf hands them unsorted to set_difference; that table
// must therefore stay in ascending order.
std::vector<int> TranslatedNumbers()
{
    std::vector<int> numbers;
    for (size_t i = 0; i < kShownTextCount; ++i) {
        if (kShownTexts[i].id != 101) {
            numbers.push_back(kShownTexts[i].id);
        }
    }
    return numbers;
}

// Reduces a text to its insert letters in order, so "%s %u" becomes "su". A text that cannot be
// read, such as "%u %" with its lone percent sign, becomes "?", which differs from any list of
// letters.
std::string Inserts(const std::wstring& text)
{
    wchar_t inserts[kTextInsertsCapacity];
    return ReadTextInserts(text.c_str(), inserts, kTextInsertsCapacity) ? Narrow(inserts) : "?";
}

bool EndsInLineEnd(const std::wstring& text)
{
    return text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0;
}

std::string Numbers(const std::vector<int>& numbers)
{
    std::string out;
    for (int n : numbers) {
        out += (out.empty() ? "" : " ") + std::to_string(n);
    }
    return out;
}

// What is wrong with a language, one line per fault; nothing for a language that is as English.
std::vector<std::string> FaultsOf(const PackedLanguage& language)
{
    std::vector<std::string> faults;
    LanguageTextSet texts;
    // Without decoded texts there is nothing more to compare, so this fault stands alone.
    if (!texts.Decode(language)) {
        faults.push_back("its texts cannot be decoded");
        return faults;
    }
    // The numbers are collected as stored, repeats included, and sorted for set_difference. That
    // call counts repeats: 143 held twice and wanted once leaves one 143 among the extra ones,
    // which is how a doubled text is found.
    std::vector<int> numbers;
    for (int i = 0; i < texts.Count(); ++i) {
        numbers.push_back(texts.IdAt(i));
    }
    std::sort(numbers.begin(), numbers.end());
    const std::vector<int> wanted = TranslatedNumbers();
    std::vector<int> missing;
    std::vector<int> extra;
    std::set_difference(wanted.begin(), wanted.end(), numbers.begin(), numbers.end(),
                        std::back_inserter(missing));
    std::set_difference(numbers.begin(), numbers.end(), wanted.begin(), wanted.end(),
                        std::back_inserter(extra));
    if (!missing.empty()) {
        faults.push_back("texts missing: " + Numbers(missing));
    }
    if (!extra.empty()) {
        faults.push_back("texts that are no translated shown text, or twice: " + Numbers(extra));
    }
    for (int id : wanted) {
        const wchar_t* found;
        size_t length;
        // A text that is not there was reported above as missing, so it gets no second fault here.
        if (!texts.Find(id, &found, &length)) {
            continue;
        }
        // Built from pointer and length, not up to a terminator, so that a zero character inside
        // the text survives to be found below.
        const std::wstring text(found, length);
        const std::wstring own = English(id);
        const std::string what = "text " + std::to_string(id) + ": ";
        if (text.empty()) {
            faults.push_back(what + "empty");
        }
        if (text.find(L'\0') != std::wstring::npos) {
            faults.push_back(what + "a zero character within it");
        }
        // The capacity counts the terminating zero. With a field of 256, a text of 255 characters
        // passes and one of 256 is a fault.
        if (length >= ShownTextCapacity(id)) {
            faults.push_back(what + std::to_string(length) + " characters, its field holds " +
                             std::to_string(ShownTextCapacity(id) - 1));
        }
        if (Inserts(text) != Inserts(own)) {
            faults.push_back(what + "inserts \"" + Inserts(text) + "\" where English has \"" +
                             Inserts(own) + "\"");
        }
        if (EndsInLineEnd(text) != EndsInLineEnd(own)) {
            faults.push_back(what + (EndsInLineEnd(own) ? "no line end at its end, as English has"
                                                         : "a line end at its end, English none"));
        }
    }
    return faults;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines) {
        out += "\n  " + line;
    }
    return out;
}

using LocaleNameCall = int(WINAPI*)(LCID, LPWSTR, int, DWORD);
// LOCALE_NAME_MAX_LENGTH, which the headers give only for later Windows than the program's.
constexpr int kLocaleNameCapacity = 85;

TEST(LanguageTexts, EveryLanguageOfTheSetupHoldsEnglishsShownTexts)
{
    PackedLanguages languages;
    ASSERT_TRUE(languages.Open(SetupTextsModule())) << "the setup carries its languages";
    EXPECT_LE(24, languages.Count()) << "languages beside English";
    // The system's name of each LANGID: a file's tag and its number must name one language.
    const auto localeName =
        FindFunction<LocaleNameCall>(GetModuleHandleW(L"kernel32.dll"), "LCIDToLocaleName");
    // LCIDToLocaleName exists from Windows Vista on, so it is looked up by name and not linked.
    // Without it no tag can be held against its LANGID, and the test stops.
    ASSERT_NE(nullptr, localeName);
    std::set<std::wstring> tags;
    std::set<LANGID> ids;
    for (int i = 0; i < languages.Count(); ++i) {
        PackedLanguage language;
        ASSERT_TRUE(languages.At(i, &language)) << "language " << i;
        const std::string tag = Narrow(language.tag);
        // Two tags that differ only in case name the same language, so the set keeps them in lower
        // case. CharLowerW changes the copy in place, and language.tag stays as it was packed.
        std::wstring lowered = language.tag;
        CharLowerW(&lowered[0]);
        EXPECT_TRUE(tags.insert(lowered).second) << tag << " listed twice";
        EXPECT_TRUE(ids.insert(language.id).second) << tag << ": LANGID " << language.id
                                                    << " listed twice";
        EXPECT_NE(kEnglishLanguage, language.id) << tag << ": English is the string table's";
        EXPECT_NE("en-us", Narrow(lowered)) << "English is the string table's";
        // Looking the LANGID up must lead back to the very entry it was read from.
        EXPECT_EQ(i, languages.Find(language.id)) << tag;
        // Starts empty, so that a LANGID for which the system gives no name shows up as a mismatch
        // with the tag. The comparison ignores case.
        wchar_t name[kLocaleNameCapacity] = L"";
        localeName(MAKELCID(language.id, SORT_DEFAULT), name, kLocaleNameCapacity, 0);
        EXPECT_EQ(0, lstrcmpiW(name, language.tag))
            << tag << ": its LANGID " << std::hex << language.id << " is " << Narrow(name);
        const std::vector<std::string> faults = FaultsOf(language);
        EXPECT_TRUE(faults.empty()) << tag << Joined(faults);
    }
}

TEST(LanguageTexts, EnglishHasEveryShownTextWithinItsField)
{
    for (size_t i = 0; i < kShownTextCount; ++i) {
        // This goes over the whole table, the caption included. An unreadable English text has to
        // be refused here, because FaultsOf would find "?" equal to "?" and let a broken
        // translation of it through.
        const int id = kShownTexts[i].id;
        const std::wstring text = English(id);
        EXPECT_FALSE(text.empty()) << "text " << id;
        EXPECT_LT(text.size(), kShownTexts[i].capacity) << "text " << id;
        EXPECT_NE("?", Inserts(text)) << "text " << id;
    }
}

// A language made by hand: its records, stored uncompressed in one deflate block.
class HandMadeLanguage {
public:
    // A record is the number, the length in characters and the characters, each as 16 bits: {143,
    // "Retry"} takes 4 + 10 = 14 bytes. The block header then gives the byte count and its
    // complement, here 14 and 0xFFF1, before the bytes themselves. The count has 16 bits too, so
    // all records together must stay within 65535 bytes.
    explicit HandMadeLanguage(const std::vector<std::pair<int, std::wstring>>& texts)
    {
        for (const auto& text : texts) {
            Put16(records_, text.first);
            Put16(records_, text.second.size());
            for (wchar_t c : text.second) {
                Put16(records_, c);
            }
        }
        stream_.push_back(0x01);  // the last block, stored
        Put16(stream_, records_.size());
        Put16(stream_, ~records_.size() & 0xFFFF);
        stream_.insert(stream_.end(), records_.begin(), records_.end());
    }

    // The result points into stream_, so this object must outlive it. A cut shortens the packed
    // size only; the block header and textBytes still promise the full length, which is what makes
    // the stream look broken off.
    PackedLanguage Packed(size_t cut = 0) const
    {
        PackedLanguage language = {};
        language.id = 0x0407;
        lstrcpyW(language.tag, L"de-DE");
        language.packed = stream_.data();
        language.packedSize = stream_.size() - cut;
        language.textBytes = records_.size();
        return language;
    }

private:
    // Low byte first, as deflate wants its block lengths; anything above 16 bits is dropped.
    static void Put16(std::vector<uint8_t>& to, size_t value)
    {
        to.push_back(static_cast<uint8_t>(value & 0xFF));
        to.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    }

    std::vector<uint8_t> records_;
    std::vector<uint8_t> stream_;
};

using Texts = std::vector<std::pair<int, std::wstring>>;

Texts EnglishTexts()
{
    Texts texts;
    for (int id : TranslatedNumbers()) {
        texts.push_back({id, English(id)});
    }
    return texts;
}

Texts Without(Texts texts, int id)
{
    const auto numbered = [id](const std::pair<int, std::wstring>& t) { return t.first == id; };
    texts.erase(std::remove_if(texts.begin(), texts.end(), numbered), texts.end());
    return texts;
}

// Replaces the text if the number is there and adds it otherwise. That is how the caption 101 and
// the unused 150 get into a language. The list is taken by value, so each case starts from
// unchanged English.
Texts With(Texts texts, int id, const std::wstring& text)
{
    for (auto& t : texts) {
        if (t.first == id) {
            t.second = text;
            return texts;
        }
    }
    texts.push_back({id, text});
    return texts;
}

TEST(LanguageTexts, TheJudgeFindsEachFaultOfALanguage)
{
    const Texts english = EnglishTexts();
    Texts twice = english;
    // Added by hand, since With would replace the text already there instead of doubling it.
    twice.push_back({143, L"Retry"});
    struct Case {
        const char* what;
        Texts texts;
        std::vector<std::string> faults;
        size_t cut;
    } cases[] = {
        {"English itself", english, {}, 0},
        {"the longest text a field holds", With(english, 148, std::wstring(255, L'x')), {}, 0},
        {"a text missing", Without(english, 146), {"texts missing: 146"}, 0},
        {"two texts missing", Without(Without(english, 102), 149), {"texts missing: 102 149"}, 0},
        {"the caption", With(english, 101, L"Setup"),
         {"texts that are no translated shown text, or twice: 101"}, 0},
        {"a text of no window", With(english, 150, L"x"),
         {"texts that are no translated shown text, or twice: 150"}, 0},
        {"a text twice", twice, {"texts that are no translated shown text, or twice: 143"}, 0},
        {"an insert missing", With(english, 102, L"Installing ..."),
         {"text 102: inserts \"\" where English has \"s\""}, 0},
        {"inserts in another order", With(english, 145, L"%s %u"),
         {"text 145: inserts \"su\" where English has \"u\""}, 0},
        {"a percent sign that is no insert", With(english, 145, L"%u %"),
         {"text 145: inserts \"?\" where English has \"u\""}, 0},
        {"a text over its field", With(english, 148, std::wstring(256, L'x')),
         {"text 148: 256 characters, its field holds 255"}, 0},
        {"an empty text", With(english, 142, L""), {"text 142: empty"}, 0},
        {"a line end lost", With(english, 121, L"Another installation is still running."),
         {"text 121: no line end at its end, as English has"}, 0},
        {"a line end added", With(english, 143, L"Retry\r\n"),
         {"text 143: a line end at its end, English none"}, 0},
        {"a stream cut short", english, {"its texts cannot be decoded"}, 1},
    };
    for (const Case& c : cases) {
        const HandMadeLanguage language(c.texts);
        // Joining the lines compares number, order and wording of the faults at once, so a case
        // fails too when its fault brings a second one along. An empty text 142 works as a case
        // because the English one has neither inserts nor a line end.
        EXPECT_EQ(Joined(c.faults), Joined(FaultsOf(language.Packed(c.cut)))) << c.what;
    }
}

}  // namespace
