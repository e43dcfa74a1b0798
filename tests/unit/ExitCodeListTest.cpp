/*
 * Tests the exit codes that a package can add in its settings, from the text to the verdict on a
 * command. ParseExitCodeList turns a text into a list, ReadExitCodeListSetting does so for a value
 * of the settings file, LoadPackageList fills both lists of a package, and JudgeCommandResult
 * weighs a result against them. A list is taken whole or not at all: one bad entry leaves it
 * empty, and the shared codes 0 and 3010 still apply. The settings tests must open a file through
 * GetSetupIni() before they read, since the readers are not told which file to use.
 */
#include "config/ExitCodeList.h"
#include "config/Package.h"
#include "config/PackageList.h"
#include "config/SetupIni.h"
#include "engine/CommandResult.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies only the first count entries; whatever the array holds beyond them is left out. A count
// of 0 gives an empty vector, which is what the failing rows expect.
std::vector<unsigned long> CodesOf(const ExitCodeList& list)
{
    return std::vector<unsigned long>(list.codes, list.codes + list.count);
}

// Entries are taken from left to right and the first problem decides. A list holds sixteen codes,
// so "x" in front of sixteen is Unreadable, while a seventeenth entry is TooMany even when it is
// "x" itself. Range is judged by value and not by the number of digits, so 0x000000001 is 1. A
// negative decimal is stored as its two's complement: -1 becomes 0xFFFFFFFF.
TEST(ExitCodeList, ReadsDecimalAndHexadecimalCodesWholeOrNotAtAll)
{
    const std::wstring sixteen = L"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16";
    struct Case {
        const wchar_t* what;
        std::wstring text;
        CodeListRead read;
        std::vector<unsigned long> codes;
    } cases[] = {
        {L"nothing", L"", CodeListRead::Absent, {}},
        {L"separators only", L" ,; \t", CodeListRead::Absent, {}},
        {L"one code", L"1", CodeListRead::Read, {1}},
        {L"each separator, runs of them", L"1;2,3 4\t5 ;, 6", CodeListRead::Read, {1, 2, 3, 4, 5, 6}},
        {L"separators around", L"  ;1641, ", CodeListRead::Read, {1641}},
        {L"hexadecimal, either letter case", L"0x669 0X66a 0xFfFf", CodeListRead::Read,
         {0x669, 0x66A, 0xFFFF}},
        {L"zero in both forms", L"0 0x0 00", CodeListRead::Read, {0, 0, 0}},
        {L"leading zeros are decimal, not octal", L"010", CodeListRead::Read, {10}},
        {L"the largest code", L"4294967295 0xFFFFFFFF", CodeListRead::Read,
         {0xFFFFFFFFul, 0xFFFFFFFFul}},
        {L"leading zeros within 32 bits", L"0x000000001", CodeListRead::Read, {1}},
        {L"a negative code is that signed value's code", L"-1 -2147483648 -0", CodeListRead::Read,
         {0xFFFFFFFFul, 0x80000000ul, 0}},
        {L"a repeated code is kept", L"1,1", CodeListRead::Read, {1, 1}},
        {L"sixteen codes", sixteen, CodeListRead::Read,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {L"seventeen codes", sixteen + L" 17", CodeListRead::TooMany, {}},
        {L"a word", L"1;two;3", CodeListRead::Unreadable, {}},
        {L"a bad last entry spoils the list", L"1 2 3x", CodeListRead::Unreadable, {}},
        {L"beyond 32 bits", L"4294967296", CodeListRead::Unreadable, {}},
        {L"far beyond 32 bits", L"99999999999999999999999", CodeListRead::Unreadable, {}},
        {L"hexadecimal beyond 32 bits", L"0x100000000", CodeListRead::Unreadable, {}},
        {L"below the smallest signed value", L"-2147483649", CodeListRead::Unreadable, {}},
        {L"0x without digits", L"0x", CodeListRead::Unreadable, {}},
        {L"a minus alone", L"-", CodeListRead::Unreadable, {}},
        {L"a negative hexadecimal", L"-0x1", CodeListRead::Unreadable, {}},
        {L"a plus sign", L"+1", CodeListRead::Unreadable, {}},
        {L"a hexadecimal digit without 0x", L"ff", CodeListRead::Unreadable, {}},
        {L"a non-hexadecimal digit after 0x", L"0x1g", CodeListRead::Unreadable, {}},
        {L"a decimal point", L"1.0", CodeListRead::Unreadable, {}},
        {L"a bad entry before the seventeenth", L"x " + sixteen, CodeListRead::Unreadable, {}},
        {L"seventeen with a bad one after the sixteenth", sixteen + L" x", CodeListRead::TooMany, {}},
    };
    for (const Case& c : cases) {
        ExitCodeList list;
        list.count = 3;  // whatever it held before is replaced
        EXPECT_EQ(c.read, ParseExitCodeList(c.text.c_str(), list)) << Narrow(c.what);
        // Compared for failures too: "1 2 3x" must not leave 1 and 2 behind.
        EXPECT_EQ(c.codes, CodesOf(list)) << Narrow(c.what);
    }
}

TEST(ExitCodeList, ContainsLooksAtTheReadCodesOnly)
{
    ExitCodeList list;
    EXPECT_EQ(CodeListRead::Read, ParseExitCodeList(L"1 1641", list));
    EXPECT_TRUE(list.Contains(1));
    EXPECT_TRUE(list.Contains(1641));
    // Only two entries are in use here; a search that ran past count could find a 0 in the unused
    // rest of the array.
    EXPECT_FALSE(list.Contains(0));
    EXPECT_EQ(CodeListRead::Unreadable, ParseExitCodeList(L"2 x", list));
    EXPECT_FALSE(list.Contains(2)) << "the first entry of an unreadable list is not kept";
    EXPECT_FALSE(list.Contains(1)) << "nor the codes of an earlier list";
}

// Ignores what the parser returns, because some rows want an unreadable text and the empty list it
// leaves behind.
Package PackageWithCodes(const wchar_t* success, const wchar_t* restart, bool exitCodeRead = true)
{
    Package p;
    ParseExitCodeList(success, p.successCodes);
    ParseExitCodeList(restart, p.restartCodes);
    p.exitCodeRead = exitCodeRead;
    return p;
}

// The rows fix an order. A nonzero result that is no exit code fails even when it is listed. Next
// comes restart, by the shared 3010 or the package's list, and only then success, by 0 or the
// list; whatever remains has failed. So 5 in both lists is RestartNeeded, and 1641 fails unless
// the package lists it.
TEST(JudgeCommandResult, TheSharedCodesThenThePackagesOwn)
{
    const CommandResult failed = CommandResult::Failed;
    const CommandResult succeeded = CommandResult::Succeeded;
    const CommandResult restart = CommandResult::RestartNeeded;
    struct Case {
        const char* what;
        Package package;
        // Either the command's exit code or an error from starting it, told apart by the package's
        // exitCodeRead. Without that flag, error 2 from a failed start would pass as the listed
        // exit code 2.
        DWORD result;
        CommandResult judged;
    } cases[] = {
        {"0 without lists", PackageWithCodes(L"", L""), 0, succeeded},
        {"3010 without lists", PackageWithCodes(L"", L""), 3010, restart},
        {"1 without lists", PackageWithCodes(L"", L""), 1, failed},
        {"1641 without lists", PackageWithCodes(L"", L""), 1641, failed},
        {"a listed success", PackageWithCodes(L"1 2", L""), 2, succeeded},
        {"a listed restart", PackageWithCodes(L"", L"1641"), 1641, restart},
        {"0 still succeeds with lists", PackageWithCodes(L"1", L"1641"), 0, succeeded},
        {"3010 still needs a restart with lists", PackageWithCodes(L"1", L"1641"), 3010, restart},
        {"a code listed nowhere fails", PackageWithCodes(L"1", L"1641"), 1603, failed},
        {"a code in both lists is a restart", PackageWithCodes(L"5", L"5"), 5, restart},
        {"3010 listed as success stays a restart", PackageWithCodes(L"3010", L""), 3010, restart},
        {"0 listed as a restart makes every success one", PackageWithCodes(L"", L"0"), 0, restart},
        {"the largest code", PackageWithCodes(L"-1", L""), 0xFFFFFFFFul, succeeded},
        {"an unreadable list adds nothing", PackageWithCodes(L"1 x", L"1641;y"), 1, failed},
        {"an unreadable list leaves the shared codes", PackageWithCodes(L"1 x", L""), 0, succeeded},
        {"a listed code that is no exit code: the start failed", PackageWithCodes(L"2", L"5", false),
         2, failed},
        {"a listed restart that is no exit code", PackageWithCodes(L"", L"5", false), 5, failed},
        {"0 without an exit code read", PackageWithCodes(L"", L"", false), 0, succeeded},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.judged, JudgeCommandResult(c.package, c.result)) << c.what;
    }
}

// Gives each test its own folder and a settings file with one package, P.
class CodeListSettingTest : public ::testing::Test {
protected:
    // The body is appended last, so its lines fall into section [P]. Calling this again overwrites
    // the same file and opens it anew. It returns void because ASSERT_TRUE can be used only in a
    // function that does.
    void Open(const std::wstring& body)
    {
        WriteSettingsFile(folder.File(L"setup.ini"),
                          L"[SETUP]\r\nSETUP_PRODUCT_NAMES=P\r\n[P]\r\nPRODUCT_NAME=P\r\n"
                          L"INSTALL_CMD=p.exe\r\n" + body);
        ASSERT_TRUE(GetSetupIni().OpenSettings(folder.File(L"setup.ini").c_str()));
    }
    TestFolder folder;
};

// Blanks around the value and its separators do no harm, and hexadecimal and negative codes work
// from the file as they do in a direct parse.
TEST_F(CodeListSettingTest, TheCatalogueReadsBothListsOfAPackage)
{
    Open(L"INSTALL_SUCCESS_CODES= 1 ; 0x2 \r\nINSTALL_RESTART_CODES=1641,-1\r\n");
    PackageList list;
    ASSERT_TRUE(list.LoadPackageList());
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::vector<unsigned long>{1, 2}), CodesOf(list.At(0)->successCodes));
    EXPECT_EQ((std::vector<unsigned long>{1641, 0xFFFFFFFFul}), CodesOf(list.At(0)->restartCodes));
}

// From 1023 characters on, the reader cannot tell a whole value from the beginning of a longer
// one, so even a complete value of that length is refused. The longest one accepted has 1022.
TEST_F(CodeListSettingTest, AValueThatFillsTheReadersFieldMayBeCutAndCountsAsUnreadable)
{
    // Leading zeros are harmless in a code: they make values of any length.
    struct Case {
        size_t length;
        CodeListRead read;
    } cases[] = {{1021, CodeListRead::Read}, {1022, CodeListRead::Read},
                 {1023, CodeListRead::Unreadable}, {1024, CodeListRead::Unreadable},
                 {3000, CodeListRead::Unreadable}};
    for (const Case& c : cases) {
        // "1 ", then length - 3 zeros, then the 7 add up to length; for 1021 that is 1018 zeros. A
        // cut would lose the 7 and leave a run of zeros that still reads as code 0, so only the
        // length can give the cut away.
        const std::wstring value = L"1 " + std::wstring(c.length - 3, L'0') + L"7";
        ASSERT_EQ(c.length, value.size());
        Open(L"INSTALL_SUCCESS_CODES=" + value + L"\r\n");
        ExitCodeList list;
        EXPECT_EQ(c.read, ReadExitCodeListSetting(L"P", L"INSTALL_SUCCESS_CODES", list)) << c.length;
        // A refused value leaves no codes at all, not even the 1 at its beginning.
        EXPECT_EQ(c.read == CodeListRead::Read ? 2 : 0, list.count) << c.length;
    }
    // The file opened last has no INSTALL_RESTART_CODES line. A missing key is Absent, which keeps
    // it apart from a value that is there but cannot be read.
    ExitCodeList list;
    EXPECT_EQ(CodeListRead::Absent, ReadExitCodeListSetting(L"P", L"INSTALL_RESTART_CODES", list));
}

}  // namespace
