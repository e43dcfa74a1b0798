/*
 * Tests the version type that detection rules use: four separate 32-bit parts, read from a text,
 * from a registry number or from the two words of a file version, and then compared. The lenient
 * reader takes the version a text begins with and returns how many characters it used, 0 for none;
 * the strict one accepts a text only when nothing else is in it. Because a part keeps its full 32
 * bits, nothing carries into its neighbour and versions can be compared part by part.
 */
#include "config/DetectionVersion.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>

namespace {

struct Parts {
    unsigned long a, b, c, d;
};

// What publishers write into DisplayVersion, read as a detection rule reads it: the version it
// begins with, each part a 32-bit number, whatever follows left unread.
TEST(ReadDetectionVersion, TheVersionATextBeginsWith)
{
    // The count runs from the start of the text, leading blanks included, so " \t6.0" gives 5. A
    // point counts only together with the part after it: "2.5." stops at 3 and "2..5" at 1. A part
    // out of range is not such an end: "1.4294967296" yields 0, not the 1 that could be read
    // before it.
    struct Case {
        const char* what;
        const wchar_t* text;
        size_t read;  // 0: no version
        Parts parts;
    } cases[] = {
        {"four parts", L"4.5.6001.22308", 14, {4, 5, 6001, 22308}},
        {"text after it, over 19 characters", L"2.5.0.1234 (build 77 release)", 10, {2, 5, 0, 1234}},
        {"a part of 65536 stays its own", L"1.65536", 7, {1, 65536, 0, 0}},
        {"the largest part", L"4294967295.4294967295.4294967295.4294967295", 43,
         {4294967295u, 4294967295u, 4294967295u, 4294967295u}},
        {"a part beyond 32 bits is refused, never cut", L"1.4294967296", 0, {0, 0, 0, 0}},
        {"far beyond", L"99999999999999999999", 0, {0, 0, 0, 0}},
        {"a sign is no version", L"-1", 0, {0, 0, 0, 0}},
        {"a plus sign neither", L"+2.5", 0, {0, 0, 0, 0}},
        {"a letter first", L"v2.5", 0, {0, 0, 0, 0}},
        {"a word", L"abc", 0, {0, 0, 0, 0}},
        {"empty", L"", 0, {0, 0, 0, 0}},
        {"a point first", L".5", 0, {0, 0, 0, 0}},
        {"one part", L"7", 1, {7, 0, 0, 0}},
        {"two parts", L"2.5", 3, {2, 5, 0, 0}},
        {"a trailing point is left unread", L"2.5.", 3, {2, 5, 0, 0}},
        {"a fifth part is left unread", L"1.2.3.4.5", 7, {1, 2, 3, 4}},
        {"a letter ends it", L"3.1b", 3, {3, 1, 0, 0}},
        {"a blank ends it", L"3.1 2", 3, {3, 1, 0, 0}},
        {"commas are not points", L"1,2,3,4", 1, {1, 0, 0, 0}},
        {"two points end it", L"2..5", 1, {2, 0, 0, 0}},
        {"blanks and tabs before it", L" \t6.0", 5, {6, 0, 0, 0}},
        {"leading zeros", L"02.050", 6, {2, 50, 0, 0}},
        {"no digits but ASCII ones", L"\x0661.2", 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Parts that the text lacks must be overwritten with 0, and the nines show it if they are
        // not: "7" has to give 7, 0, 0, 0.
        DetectionVersion version = {{9, 9, 9, 9}};
        EXPECT_EQ(c.read, ReadDetectionVersion(c.text, version)) << c.what;
        // Without a version the parts are not looked at, so a caller must go by the returned count
        // and not by the parts.
        if (c.read != 0) {
            EXPECT_EQ(c.parts.a, version.part[0]) << c.what;
            EXPECT_EQ(c.parts.b, version.part[1]) << c.what;
            EXPECT_EQ(c.parts.c, version.part[2]) << c.what;
            EXPECT_EQ(c.parts.d, version.part[3]) << c.what;
        }
    }
}

// INSTALL_DETECT_VERSION must be a version and nothing else.
TEST(ReadMinimalDetectionVersion, TheWholeTextOrNothing)
{
    // Stricter than ReadDetectionVersion at both ends: the leading blank that one skips is refused
    // here, and so is the trailing point it leaves unread. Fewer than four parts are still enough.
    struct Case {
        const wchar_t* text;
        bool read;
    } cases[] = {
        {L"2.5", true}, {L"1.65536", true}, {L"4294967295", true}, {L"0", true},
        {L"1.2.3.4", true}, {L"2.5 beta", false}, {L"2.5.", false}, {L"1.2.3.4.5", false},
        {L"abc", false}, {L"v2.5", false}, {L"-1", false}, {L"4294967296", false},
        {L" 2.5", false}, {L"", false},
    };
    for (const Case& c : cases) {
        DetectionVersion version;
        EXPECT_EQ(c.read, ReadMinimalDetectionVersion(c.text, version)) << Narrow(c.text);
    }
}

TEST(IsDetectionVersionAtLeast, PartByPart)
{
    DetectionVersion v;
    // Returns a copy of the shared v, so reading the minimal version into v afterwards leaves the
    // found one as it was.
    auto read = [&](const wchar_t* text) {
        EXPECT_NE(0u, ReadDetectionVersion(text, v)) << Narrow(text);
        return v;
    };
    struct Case {
        const wchar_t* found;
        const wchar_t* minimal;
        bool atLeast;
    } cases[] = {
        {L"2.5", L"2.5.0.0", true},
        {L"2.5.0.1", L"2.5", true},
        {L"2.4.99999", L"2.5", false},
        // A part of 65536 is greater than 65535 in its place and carries nowhere.
        {L"1.65536", L"2.0", false},
        {L"1.65536", L"1.65535", true},
        {L"99.0", L"100", false},
        {L"4294967295", L"4294967294.9", true},
        {L"3.0.0.70000", L"3.0.0.69999", true},
    };
    for (const Case& c : cases) {
        const DetectionVersion found = read(c.found);
        const DetectionVersion minimal = read(c.minimal);
        EXPECT_EQ(c.atLeast, IsDetectionVersionAtLeast(found, minimal))
            << Narrow(c.found) << " against " << Narrow(c.minimal);
    }
}

TEST(DetectionVersion, NumbersAndFileWords)
{
    // A registry number N is N.0.0.0, 65536 and 65537 included.
    for (unsigned long n : {0ul, 2ul, 65535ul, 65536ul, 65537ul, 4294967295ul}) {
        const DetectionVersion v = DetectionVersionOfNumber(n);
        EXPECT_EQ(n, v.part[0]);
        // One OR covers three parts: it is 0 only when each of them is 0.
        EXPECT_EQ(0u, v.part[1] | v.part[2] | v.part[3]);
    }
    // Each word holds two parts, the earlier one in its upper 16 bits.
    const DetectionVersion words = DetectionVersionOfWords((4u << 16) | 5u, (6001u << 16) | 22308u);
    EXPECT_EQ(4u, words.part[0]);
    EXPECT_EQ(5u, words.part[1]);
    EXPECT_EQ(6001u, words.part[2]);
    EXPECT_EQ(22308u, words.part[3]);
}

// A text that ends right at the end of its memory: the read stops there. The page after the
// text is inaccessible, so a read past the end faults.
TEST(ReadDetectionVersion, NeverReadsPastTheEndOfItsText)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const SIZE_T page = system.dwPageSize;
    char* memory = static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT,
                                                   PAGE_READWRITE));
    ASSERT_NE(nullptr, memory);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(memory + page, page, PAGE_NOACCESS, &old));
    const struct {
        wchar_t text[8];
        size_t read;
    } cases[] = {{L"4", 1}, {L"4.", 1}, {L"4.5", 3}, {L"4.5.6.7", 7}, {L" ", 0}, {L"12345", 5}};
    for (const auto& c : cases) {
        const size_t bytes = (std::wcslen(c.text) + 1) * sizeof(wchar_t);
        // The terminator ends on the last byte of the readable page, so reading even one wchar_t
        // more touches the protected page.
        wchar_t* placed = reinterpret_cast<wchar_t*>(memory + page - bytes);
        std::wmemcpy(placed, c.text, bytes / sizeof(wchar_t));
        DetectionVersion version;
        EXPECT_EQ(c.read, ReadDetectionVersion(placed, version)) << Narrow(c.text);
    }
    VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace
