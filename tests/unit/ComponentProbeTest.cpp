/*
 * Tests how a version text and a file's version resource end up in two 32-bit words, and how a
 * package's upgrade kind picks its probe. Most tests are tables whose rows run in a loop and print
 * their description with a failure. Output words are filled with marker values before a table row
 * calls a reader, which shows whether the call wrote them or left them alone. The tests share no
 * state and can run in any order.
 */
#include "checks/ComponentProbe.h"
#include "checks/FileVersion.h"
#include "config/Package.h"
#include "config/PackageList.h"
#include "base/SystemHeap.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

namespace {

// The expected pair: the first two version numbers are packed in high and the last two in low, as
// in VS_FIXEDFILEINFO.
struct Words {
    DWORD high;
    DWORD low;
};

// Adds the lower number without masking it, so one beyond 16 bits would spill into the upper half:
// 65536 beside 1 gives 0x20000, the same word as 0 beside 2.
constexpr DWORD W(DWORD upper, DWORD lower)
{
    return (upper << 16) + lower;
}

// One character is skipped between two numbers, whatever it is. In "5.x.7.8" the second number
// finds x and is 0, x is then skipped as the separator, the third finds the point and is 0, and
// the fourth is 7; the 8 is not reached.
TEST(ParseVersion, TextsIntoWords)
{
    struct Case {
        const char* what;
        const wchar_t* text;
        bool parsed;
        // A failed parse still sets both words. If the first number is out of range both are
        // 0xFFFFFFFF; if the second is, high keeps the first number, so 1.2147483648 gives 0x10000
        // and 0xFFFFFFFF.
        Words words;
    } cases[] = {
        {"four numbers", L"4.5.6001.22308", true, {W(4, 5), W(6001, 22308)}},
        {"commas for points", L"4,5,6001,22308", true, {W(4, 5), W(6001, 22308)}},
        {"any one character between, a minus sign too", L"1 2x3-4", true, {W(1, 2), W(3, 4)}},
        {"1.65536 carries into the major", L"1.65536.0.0", true, {W(2, 0), 0}},
        {"the same as 2.0.0.0", L"2.0.0.0", true, {W(2, 0), 0}},
        {"blanks before a number and a plus sign", L" 3. +1.  40.25", true, {W(3, 1), W(40, 25)}},
        {"a negative number subtracts", L"2.-1.0.0", true, {W(2, 0) - 1, 0}},
        {"no digit is 0 and the position stays", L"5.x.7.8", true, {W(5, 0), W(0, 7)}},
        {"the largest number", L"0.2147483647.0.0", true, {2147483647u, 0}},
        {"the smallest number", L"0.-2147483648.0.0", true, {0x80000000u, 0}},
        {"too large for 32 bits", L"1.2147483648.0.0", false, {W(1, 0), 0xFFFFFFFFu}},
        {"too small for 32 bits", L"-2147483649", false, {0xFFFFFFFFu, 0xFFFFFFFFu}},
        {"far too large", L"99999999999999999999", false, {0xFFFFFFFFu, 0xFFFFFFFFu}},
        {"empty", L"", false, {0xFFFFFFFFu, 0xFFFFFFFFu}},
        // Short texts: the parse stops at the end; the numbers it does not reach are 0.
        {"two numbers", L"4.5", true, {W(4, 5), 0}},
        {"one number", L"3", true, {W(3, 0), 0}},
        {"three numbers", L"2.80.1", true, {W(2, 80), W(1, 0)}},
        {"a trailing point", L"4.", true, {W(4, 0), 0}},
        {"a lone point", L".", true, {0, 0}},
        {"a text over 19 characters is read as its first 19", L"0000000001.2.3.45678", true,
         {W(1, 2), W(3, 4567)}},
    };
    for (const Case& c : cases) {
        // No row expects this marker, so a word that ParseVersion leaves unwritten shows up, on
        // failed parses as well.
        DWORD high = 0x12345678;
        DWORD low = 0x12345678;
        EXPECT_EQ(c.parsed, ParseVersion(c.text, high, low)) << c.what;
        EXPECT_EQ(c.words.high, high) << c.what;
        EXPECT_EQ(c.words.low, low) << c.what;
    }
}

// A text that ends right at the end of its memory: the parse must stop there. The page after
// the text is made inaccessible, so a read past the end faults.
TEST(ParseVersion, NeverReadsPastTheEndOfItsText)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const SIZE_T page = system.dwPageSize;
    // Both pages are committed at once, since VirtualProtect works only on committed pages.
    char* memory = static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT,
                                                   PAGE_READWRITE));
    ASSERT_NE(nullptr, memory);
    DWORD old = 0;
    ASSERT_TRUE(VirtualProtect(memory + page, page, PAGE_NOACCESS, &old));
    const wchar_t texts[][8] = {L"4", L"4.", L"4.5", L"4.5.6"};
    for (const auto& text : texts) {
        const size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
        // Puts the terminator into the last two bytes before the inaccessible page: L"4.5" takes 8
        // bytes, so with a page of 4096 it starts at offset 4088.
        wchar_t* placed = reinterpret_cast<wchar_t*>(memory + page - bytes);
        std::wmemcpy(placed, text, bytes / sizeof(wchar_t));
        DWORD high = 0;
        DWORD low = 0;
        EXPECT_TRUE(ParseVersion(placed, high, low)) << Narrow(text);
    }
    // MEM_RELEASE requires a size of 0 and frees the whole reservation, both pages together.
    VirtualFree(memory, 0, MEM_RELEASE);
}

// A return of 0 does not mean that a version was found: a file whose version block lacks a usable
// root also returns 0. A caller can tell the two apart only by the values it put into the words
// beforehand.
TEST(ReadFileVersion, RealFilesAndTheirFailures)
{
    TestFolder folder;
    const std::wstring plain = folder.File(L"plain.txt");
    WriteBytes(plain, "no version here");
    struct Case {
        const char* what;
        std::wstring file;
        DWORD result;
        Words words;
    } cases[] = {
        {"a stand-in library", BuildFile("testbin/standin-1.1.43.203.dll"), 0, {W(1, 1), W(43, 203)}},
        {"another", BuildFile("testbin/standin-2.71.90.0.dll"), 0, {W(2, 71), W(90, 0)}},
        {"no root block: success, the words untouched", BuildFile("testbin/standin-noroot.dll"), 0,
         {0xAAAAAAAAu, 0xBBBBBBBBu}},
        {"a root block of 8 bytes: success, the words untouched",
         BuildFile("testbin/standin-shortroot.dll"), 0, {0xAAAAAAAAu, 0xBBBBBBBBu}},
        {"a root block with a wrong signature: success, the words untouched",
         BuildFile("testbin/standin-badsignature.dll"), 0, {0xAAAAAAAAu, 0xBBBBBBBBu}},
        {"a file without version information", plain, ERROR_RESOURCE_DATA_NOT_FOUND,
         {0xAAAAAAAAu, 0xBBBBBBBBu}},
        {"a missing file", folder.File(L"missing.dll"), ERROR_FILE_NOT_FOUND, {0xAAAAAAAAu, 0xBBBBBBBBu}},
    };
    for (const Case& c : cases) {
        // Two different markers, so untouched words can be told from written ones and from a swap
        // of high and low.
        DWORD high = 0xAAAAAAAAu;
        DWORD low = 0xBBBBBBBBu;
        const DWORD result = ReadFileVersion(c.file.c_str(), high, low);
        // Failures are compared only as nonzero; the code in the row tells which kind of failure
        // is meant.
        if (c.result == ERROR_SUCCESS) {
            EXPECT_EQ(0u, result) << c.what;
        } else {
            EXPECT_NE(0u, result) << c.what << ": an error code";
        }
        EXPECT_EQ(c.words.high, high) << c.what;
        EXPECT_EQ(c.words.low, low) << c.what;
    }
}

// Pointer, length and signature must all be right: a null root is refused even with a full length,
// and a good signature does not make up for a short block.
TEST(IsFixedFileInfo, OnlyAWholeBlockWithItsSignature)
{
    VS_FIXEDFILEINFO fixed = {};
    fixed.dwSignature = 0xFEEF04BD;
    fixed.dwStrucVersion = 0x00010000;
    fixed.dwFileVersionMS = W(9, 9);
    // Differs from the good block in the lowest bit of the signature alone, so only the signature
    // check can refuse it.
    VS_FIXEDFILEINFO unsigned_ = fixed;
    unsigned_.dwSignature = 0xFEEF04BC;
    // Thirteen 32-bit fields make 52 bytes, so the short row passes 51. The longer row claims 4
    // bytes that the object does not have, which works only while IsFixedFileInfo reads nothing
    // past the fixed part.
    const UINT whole = sizeof(VS_FIXEDFILEINFO);
    struct Case {
        const char* what;
        const void* root;
        UINT length;
        bool expected;
    } cases[] = {
        {"a whole block with its signature", &fixed, whole, true},
        {"a longer block: the fixed part is whole", &fixed, whole + 4, true},
        {"one byte short", &fixed, whole - 1, false},
        {"the signature and structure version only", &fixed, 8, false},
        {"no length at all", &fixed, 0, false},
        {"a wrong signature", &unsigned_, whole, false},
        {"no block", nullptr, whole, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, IsFixedFileInfo(c.root, c.length)) << c.what;
    }
}

// Both copies are unbounded, so kind must fit the two arrays. The caller gets the only pointer and
// hands it to PackageList::Adopt; the test frees nothing itself.
Package* UpgradePackage(const wchar_t* kind)
{
    Package* package = HeapNew<Package>();
    std::wcscpy(package->name, kind);
    std::wcscpy(package->upgradeKind, kind);
    return package;
}

// A trailing blank, a missing point or an extra digit is enough to select no probe. A kind without
// a probe is not an error: AssignComponentProbes still returns true and the package's probe is
// null.
TEST(AssignComponentProbes, KindsAreComparedWholeWithoutCase)
{
    struct Case {
        const wchar_t* kind;
        ComponentProbe probe;
    } cases[] = {
        {L"MSI", ProbeWindowsInstaller},
        {L"msi", ProbeWindowsInstaller},
        {L".NET", ProbeDotNetRuntime},
        {L".net", ProbeDotNetRuntime},
        {L"MDAC", ProbeMdac},
        {L"Mdac", ProbeMdac},
        {L"", nullptr},
        {L"MSI ", nullptr},
        {L"NET", nullptr},
        {L"MDAC2", nullptr},
        {L"DirectX", nullptr},
    };
    PackageList list;
    for (const Case& c : cases) {
        ASSERT_TRUE(list.Adopt(UpgradePackage(c.kind)));
    }
    EXPECT_TRUE(AssignComponentProbes(list));
    // Row i and package i belong together, which relies on Adopt keeping the order of insertion.
    for (int i = 0; i < list.Count(); ++i) {
        EXPECT_EQ(cases[i].probe, list.At(i)->probe) << "kind \"" << Narrow(cases[i].kind) << "\"";
    }
}

}  // namespace
