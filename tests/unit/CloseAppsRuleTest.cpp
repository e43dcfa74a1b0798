/*
 * Drives the splitter of program name lists, the two name checks, the list lookup and the search
 * for a detection folder, mostly from tables of inputs and expected results. The splitter reports
 * its names one at a time through a callback, so Collect gathers them into a Split that SplitOf
 * hands back for comparison. The last test depends on the bitness of Windows and takes a short
 * path on a 32-bit system.
 */
#include "checks/InstalledDetection.h"
#include "checks/PlatformFacts.h"
#include "config/CloseAppsRule.h"
#include "config/DetectionRule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The two vectors run in parallel: cut[i] tells whether names[i] was shortened.
struct Split {
    std::vector<std::wstring> names;
    std::vector<bool> cut;
};

bool Collect(void* context, const wchar_t* name, bool cut)
{
    // The splitter passes the context through untyped, so it has to be the address of a Split, as
    // SplitOf gives it.
    Split& split = *static_cast<Split*>(context);
    split.names.push_back(name);
    split.cut.push_back(cut);
    return true;
}

Split SplitOf(const std::wstring& text)
{
    Split split;
    EXPECT_TRUE(SplitProgramNames(text.c_str(), Collect, &split));
    return split;
}

}  // namespace

TEST(CloseAppsRuleTest, NamesAreSplitAtCommasAndSemicolonsWithTheBlanksAroundThemDropped)
{
    // Empty pieces are dropped too: " app.exe ;helper.exe;;" gives two names, not four. A blank
    // inside a name stays.
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> names;
    } cases[] = {
        {L"app.exe", {L"app.exe"}},
        {L"app.exe, helper.exe", {L"app.exe", L"helper.exe"}},
        {L" app.exe ;helper.exe;;", {L"app.exe", L"helper.exe"}},
        {L"My App.exe, \tTray Helper.exe\t", {L"My App.exe", L"Tray Helper.exe"}},
        {L"", {}},
        {L" , ; ", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.names, SplitOf(c.text).names) << c.text;
    }
}

TEST(CloseAppsRuleTest, ANameLongerThanAnImageNameIsCutAndSaysSo)
{
    const std::wstring longName(400, L'a');
    // The long name stands in the middle, so the test also shows that splitting goes on correctly
    // after a cut.
    const Split split = SplitOf(L"first.exe," + longName + L".exe,last.exe");
    ASSERT_EQ(3u, split.names.size());
    // One place of the capacity belongs to the terminator. The cut takes the end of the name, so
    // the extension is lost here.
    EXPECT_EQ(std::wstring(kProgramNameCapacity - 1, L'a'), split.names[1]);
    EXPECT_EQ((std::vector<bool>{false, true, false}), split.cut);
    EXPECT_EQ(L"last.exe", split.names[2]);
    const std::wstring fits(kProgramNameCapacity - 1, L'b');
    EXPECT_EQ((std::vector<bool>{false}), SplitOf(fits).cut);
}

TEST(CloseAppsRuleTest, AProgramFileNameIsAFileNameEndingInExe)
{
    const struct {
        const wchar_t* name;
        bool program;
    } cases[] = {
        {L"app.exe", true},      {L"My App.EXE", true},      {L"a.exe", true},
        {L".exe", false},        {L"app", false},            {L"app.dll", false},
        {L"C:\\App\\app.exe", false}, {L"bin/app.exe", false}, {L"*.exe", false},
        {L"app?.exe", false},    {L"\"app.exe\"", false},    {L"app.exe.", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.program, IsProgramFileName(c.name)) << c.name;
    }
}

TEST(CloseAppsRuleTest, ListedNamesAreComparedWithoutRegardToCase)
{
    EXPECT_TRUE(IsProgramListed(L"app.exe, My Helper.exe", L"MY HELPER.EXE"));
    EXPECT_TRUE(IsProgramListed(L"app.exe, My Helper.exe", L"App.Exe"));
    // The whole name has to match: "Helper.exe" is only the tail of the listed "My Helper.exe".
    EXPECT_FALSE(IsProgramListed(L"app.exe, My Helper.exe", L"Helper.exe"));
    EXPECT_FALSE(IsProgramListed(L"app.exe", L"app.exe2"));
    EXPECT_TRUE(IsNeverClosed(L"EXPLORER.EXE"));
    EXPECT_FALSE(IsNeverClosed(L"iexplore.exe"));
}

// The folder follows INSTALL_DETECT_VIEW as a file rule does; without it either program folder
// counts on 64-bit Windows, where a file rule keeps the one place of a 32-bit program.
TEST(CloseAppsRuleTest, TheFolderIsLookedForInTheViewsOfTheDetectionRule)
{
    DetectionRule rule;
    int views[2] = {};
    int fileViews[2] = {};
    if (!IsWindows64Bit()) {
        EXPECT_EQ(1, FolderRuleViews(rule, views));
        EXPECT_EQ(kDetectedOnly, views[0]);
        return;
    }
    ASSERT_EQ(2, FolderRuleViews(rule, views));
    EXPECT_EQ(kDetected64, views[0]);
    EXPECT_EQ(kDetected32, views[1]);
    EXPECT_EQ(1, FileRuleViews(rule, fileViews));
    const struct {
        const wchar_t* word;
        std::vector<int> views;
    } cases[] = {
        {L"32", {kDetected32}},
        {L"64", {kDetected64}},
        {L"BOTH", {kDetected64, kDetected32}},
    };
    for (const auto& c : cases) {
        DetectionRule given;
        given.viewGiven = ReadDetectionView(c.word, given.view);
        const int count = FolderRuleViews(given, views);
        // Only the first count entries are compared, in order, because the array keeps values of
        // earlier calls behind them.
        EXPECT_EQ(c.views, std::vector<int>(views, views + count)) << c.word;
    }
    wchar_t path64[MAX_PATH];
    wchar_t path32[MAX_PATH];
    ASSERT_TRUE(ExpandDetectionPath(L"%ProgramFiles%\\Vendor", kDetected64, path64));
    ASSERT_TRUE(ExpandDetectionPath(L"%ProgramFiles%\\Vendor", kDetected32, path32));
    EXPECT_STRNE(path64, path32);
    EXPECT_EQ(std::wstring(L"C:\\Program Files\\Vendor"), path64);
    // A text as long as the capacity leaves no room for the terminator.
    const std::wstring tooLong(kDetectTextCapacity, L'x');
    EXPECT_FALSE(ExpandDetectionPath(tooLong.c_str(), kDetected64, path64));
    // path64 still held the folder expanded above, so the empty text shows that a failed expansion
    // clears its output.
    EXPECT_STREQ(L"", path64);
}
