// The engineer's texts as the settings file gives them: escapes undone, held to the inserts of
// the setup's own text and to the capacity of the text's field.
#include "base/TextInserts.h"
#include "config/TextReplacement.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Setup texts to compare against. In order, their inserts read as "s", "ss", "u" and none, which
// covers one, several, a number and no insert.
const wchar_t kOneInsert[] = L"Installing %s ...";
const wchar_t kTwoInserts[] = L"%s installation is aborted.\r\nPlease check \"%s\" for details.";
const wchar_t kNumberInsert[] = L"Asking the programs to close; waiting up to %u seconds ...";
const wchar_t kNoInsert[] = L"Cancel";

// Lets a failed comparison print a word instead of a bare enum value. The "?" equals none of the
// names the tests expect.
const char* ReadName(ReplacementRead read)
{
    switch (read) {
    case ReplacementRead::Absent:
        return "Absent";
    case ReplacementRead::Usable:
        return "Usable";
    case ReplacementRead::OtherInserts:
        return "OtherInserts";
    case ReplacementRead::TooLong:
        return "TooLong";
    }
    return "?";
}

// Fills output buffers before a call so that writes show up. Test values must not contain this
// character, or a stray write of it would go unnoticed.
constexpr wchar_t kUntouched = L'#';

// What one call returned, together with what it left in the output buffer.
struct Checked {
    ReplacementRead read;
    std::wstring text;
    // Whether the output beyond the capacity kept what it held.
    bool guardKept;
    // Whether the output is as it was (all of it kept).
    bool untouched;
};

// Runs CheckTextReplacement on a buffer 8 characters larger than the capacity it is told about. A
// write just past the capacity then lands in the guard area and is detected instead of damaging
// other memory.
Checked Check(const std::wstring& value, const wchar_t* own, size_t capacity)
{
    std::vector<wchar_t> out(capacity + 8, kUntouched);
    Checked c;
    c.read = CheckTextReplacement(value.c_str(), own, capacity, out.data());
    c.guardKept = true;
    c.untouched = true;
    for (size_t i = 0; i < out.size(); ++i) {
        c.untouched = c.untouched && out[i] == kUntouched;
        if (i >= capacity) {
            c.guardKept = c.guardKept && out[i] == kUntouched;
        }
    }
    size_t length = 0;
    // Bounded by the capacity, so output without a terminator gives a text of exactly that length
    // and the scan stays out of the guard area.
    while (length < capacity && out[length] != L'\0') {
        ++length;
    }
    c.text.assign(out.data(), length);
    return c;
}

// The values hold escapes as the file would: L"One\\nTwo" has a backslash and an n, which become
// "\r\n". Escapes are undone from left to right, so in a\\nb the two backslashes pair up first and
// the n stays a letter. A doubled percent sign is kept doubled.
TEST(TextReplacement, UndoesTheEscapesAndKeepsTheSameInserts)
{
    struct Case {
        const char* what;
        std::wstring value;
        const wchar_t* own;
        std::wstring text;
    } cases[] = {
        {"a line end", L"One\\nTwo", kNoInsert, L"One\r\nTwo"},
        {"line ends at both ends", L"\\nOne\\n", kNoInsert, L"\r\nOne\r\n"},
        {"a backslash", L"C:\\\\Temp", kNoInsert, L"C:\\Temp"},
        {"a backslash before n is a backslash, then n", L"a\\\\nb", kNoInsert, L"a\\nb"},
        {"other backslashes are kept", L"C:\\Temp\\x\\", kNoInsert, L"C:\\Temp\\x\\"},
        {"the same insert", L"Installation von %s ...", kOneInsert, L"Installation von %s ..."},
        {"a percent sign beside the insert", L"100%% %s", kOneInsert, L"100%% %s"},
        {"a percent sign in a text without inserts", L"100%%", kNoInsert, L"100%%"},
        {"both inserts in order", L"%s: aborted, see %s", kTwoInserts, L"%s: aborted, see %s"},
        {"a number insert", L"Waiting %u s\\n", kNumberInsert, L"Waiting %u s\r\n"},
        {"an empty text", L"", kNoInsert, L""},
    };
    for (const Case& c : cases) {
        // 256 is far more than any row needs, so length plays no part in the result.
        const Checked checked = Check(c.value, c.own, 256);
        EXPECT_STREQ("Usable", ReadName(checked.read)) << c.what;
        EXPECT_EQ(Narrow(c.text), Narrow(checked.text)) << c.what;
        EXPECT_TRUE(checked.guardKept) << c.what;
    }
}

// Two kinds of value are refused: those with an insert other than a plain %s or %u, such as %d,
// %5s, %ls or a lone percent sign at the end, and those whose inserts are readable but differ from
// the setup text in number or type.
TEST(TextReplacement, RefusesOtherInserts)
{
    struct Case {
        const char* what;
        std::wstring value;
        const wchar_t* own;
    } cases[] = {
        {"%d", L"Installing %d", kOneInsert},
        {"%n", L"Installing %s%n", kOneInsert},
        {"a width", L"Installing %5s", kOneInsert},
        {"a percent sign at the end", L"Installing %s %", kOneInsert},
        {"a third insert", L"%s %s %s", kTwoInserts},
        {"one insert short", L"%s aborted", kTwoInserts},
        {"an insert where there is none", L"Cancel %s", kNoInsert},
        {"no insert where there is one", L"Installing", kOneInsert},
        {"a text where the number goes", L"Waiting %s seconds", kNumberInsert},
        {"a number where a text goes", L"Installing %u", kOneInsert},
        {"%S", L"Installing %S", kOneInsert},
        {"%ls", L"Installing %ls", kOneInsert},
    };
    for (const Case& c : cases) {
        const Checked checked = Check(c.value, c.own, 256);
        EXPECT_STREQ("OtherInserts", ReadName(checked.read)) << c.what;
        // Not even a terminator may be written, so whatever the field held before the call
        // survives a refusal.
        EXPECT_TRUE(checked.untouched) << c.what << ": nothing written";
    }
}

// The capacity includes the terminating zero, so 16 leaves room for 15 characters. Length counts
// after the escapes are undone: 13 letters plus a line end make 15 and fit, while 14 plus a line
// end make 16 and do not. A doubled backslash counts once, so 14 letters plus one also fit.
TEST(TextReplacement, RefusesATextLongerThanItsFieldAndWritesNothing)
{
    constexpr size_t kCapacity = 16;
    struct Case {
        const char* what;
        std::wstring value;
        ReplacementRead read;
    } cases[] = {
        {"one short of the capacity", std::wstring(kCapacity - 1, L'x'), ReplacementRead::Usable},
        {"the capacity", std::wstring(kCapacity, L'x'), ReplacementRead::TooLong},
        {"far beyond it", std::wstring(5000, L'x'), ReplacementRead::TooLong},
        {"a line end (two characters) that just fits", std::wstring(kCapacity - 3, L'x') + L"\\n",
         ReplacementRead::Usable},
        {"a line end that makes it one over", std::wstring(kCapacity - 2, L'x') + L"\\n",
         ReplacementRead::TooLong},
        {"a backslash (one character) that just fits", std::wstring(kCapacity - 2, L'x') + L"\\\\",
         ReplacementRead::Usable},
        {"a backslash that makes it one over", std::wstring(kCapacity - 1, L'x') + L"\\\\",
         ReplacementRead::TooLong},
    };
    for (const Case& c : cases) {
        // A text without inserts on both sides leaves length as the one possible reason for
        // refusal.
        const Checked checked = Check(c.value, kNoInsert, kCapacity);
        EXPECT_STREQ(ReadName(c.read), ReadName(checked.read)) << c.what;
        EXPECT_TRUE(checked.guardKept) << c.what;
        if (c.read == ReplacementRead::TooLong) {
            EXPECT_TRUE(checked.untouched) << c.what << ": nothing written";
        } else {
            // A size equal to the capacity would mean that no terminating zero was found within
            // the field.
            EXPECT_GE(kCapacity - 1, checked.text.size()) << c.what;
        }
    }
}

// Each insert contributes its letter to a zero-terminated list, so "%u then %s" reads as "us".
// Percent signs pair from the left: "%%s" is a pair and a plain s, while "%%%s" is a pair and then
// an insert. The last two rows mark the limit: seven inserts fit and an eighth is refused.
TEST(TextInserts, ReadsTheInsertsInOrder)
{
    struct Case {
        const wchar_t* text;
        bool read;
        const wchar_t* inserts;
    } cases[] = {
        {L"", true, L""},
        {L"no insert", true, L""},
        {L"%s", true, L"s"},
        {L"%s and %s", true, L"ss"},
        {L"%u then %s", true, L"us"},
        {L"%%", true, L""},
        {L"%%s is no insert", true, L""},
        {L"100%% of %s", true, L"s"},
        {L"%%%s", true, L"s"},
        {L"%d", false, L""},
        {L"%s%n", false, L"s"},
        {L"%5s", false, L""},
        {L"%-s", false, L""},
        {L"at the end %", false, L""},
        {L"%s%s%s%s%s%s%s", true, L"sssssss"},
        {L"%s%s%s%s%s%s%s%s", false, L"sssssss"},
    };
    for (const Case& c : cases) {
        // Four extra characters serve as a guard area behind the capacity passed to the call.
        wchar_t inserts[kTextInsertsCapacity + 4];
        for (wchar_t& w : inserts) {
            w = kUntouched;
        }
        EXPECT_EQ(c.read, ReadTextInserts(c.text, inserts, kTextInsertsCapacity)) << Narrow(c.text);
        // The list is compared after a successful read; a refusal promises nothing about its
        // contents.
        if (c.read) {
            EXPECT_EQ(Narrow(c.inserts), Narrow(inserts)) << Narrow(c.text);
        }
        // Checked for refused texts as well, since running out of room is where an overrun would
        // show.
        for (size_t i = kTextInsertsCapacity; i < kTextInsertsCapacity + 4; ++i) {
            EXPECT_EQ(kUntouched, inserts[i]) << Narrow(c.text) << ": written past the field";
        }
    }
    // One character holds just the terminating zero: "%s" would need two, while a text without
    // inserts succeeds with an empty list.
    wchar_t none[1] = {kUntouched};
    EXPECT_FALSE(ReadTextInserts(L"%s", none, 1)) << "no room for the insert and the zero";
    EXPECT_TRUE(ReadTextInserts(L"text", none, 1));
    EXPECT_EQ(L'\0', none[0]);
    // With capacity 0 even the zero has no place, so a text without inserts fails too.
    EXPECT_FALSE(ReadTextInserts(L"text", none, 0)) << "no room at all";
}

// Wording and doubled percent signs do not matter, but order does: "us" is not "su", because
// format arguments are taken by position. A text whose inserts cannot be read matches nothing, so
// "%d" is refused even against itself, and an unreadable original refuses a plain "x".
TEST(TextInserts, TheSameInsertsInTheSameOrder)
{
    struct Case {
        const wchar_t* replacement;
        const wchar_t* original;
        bool same;
    } cases[] = {
        {L"Installation von %s", kOneInsert, true},
        {L"%s", kOneInsert, true},
        {L"%% %s %%", kOneInsert, true},
        {L"Warte %u Sekunden", kNumberInsert, true},
        {L"Abbrechen", kNoInsert, true},
        {L"%s %s", kTwoInserts, true},
        {L"%s", kTwoInserts, false},
        {L"%s %s %s", kTwoInserts, false},
        {L"%u %s", L"%s %u", false},
        {L"%s", kNumberInsert, false},
        {L"%d", L"%d", false},
        {L"x", L"%d", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.same, HasSameInserts(c.replacement, c.original))
            << Narrow(c.replacement) << " for " << Narrow(c.original);
    }
}

}  // namespace
