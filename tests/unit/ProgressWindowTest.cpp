/*
 * Checks that a progress window keeps its state with no dialog behind it, and the arithmetic that
 * centres one rectangle in another. The first two tests call a ProgressWindow whose Create fails
 * and read range, position, cancel mark and caption back from the object. The last runs a table
 * through CenterRectInArea, then gives CenterInWorkArea no window.
 */
#include "ui/ProgressWindow.h"

#include "SequenceFixture.h"

#include <gtest/gtest.h>

namespace {

TEST(ProgressWindow, WorksWithoutAWindowWhenTheDialogCannotBeCreated)
{
    ProgressWindow window;
    EXPECT_EQ(0, window.SetText(L"before create"));
    EXPECT_FALSE(window.Create(SetupTextsModule(), nullptr, L"Vantrel Setup"))
        << "no display: the dialog cannot be created";
    EXPECT_EQ(nullptr, window.Window());
    EXPECT_EQ(0, window.SetText(L"text")) << "Create has not finished";
    EXPECT_FALSE(window.IsCancelled());
    // Counting goes on without a bar: two steps of 1 in a range of 3 give position 2.
    window.SetRange(3);
    window.Step(1);
    window.Step(1);
    EXPECT_EQ(3, window.Range());
    EXPECT_EQ(2, window.Position());
    window.SetRange(5);
    EXPECT_EQ(0, window.Position()) << "SetRange puts the bar back to 0";
    window.RequestCancel();
    EXPECT_TRUE(window.IsCancelled());
    EXPECT_TRUE(window.Destroy());
    EXPECT_FALSE(window.IsCancelled());
    EXPECT_EQ(0, window.Range());
    EXPECT_EQ(std::string("Vantrel Setup"), Narrow(window.Caption())) << "Destroy keeps the caption";
}

TEST(ProgressWindow, ACaptionLongerThanItsFieldKeepsItsFirst255Characters)
{
    ProgressWindow window;
    const std::wstring caption(300, L'c');
    // The result is left unread: the caption is kept whether or not the dialog comes up.
    window.Create(SetupTextsModule(), nullptr, caption.c_str());
    EXPECT_EQ(std::string(255, 'c'), Narrow(window.Caption()));
}

TEST(CenterInWorkArea, CentresInTheAreaWithTruncatingDivision)
{
    struct Case {
        const char* what;
        RECT window;
        RECT area;
        int x, y, width, height;
    } cases[] = {
        {"whole screen", {150, 150, 450, 250}, {0, 0, 1024, 768}, 362, 334, 300, 100},
        {"task bar at the bottom", {0, 0, 300, 100}, {0, 0, 1024, 738}, 362, 319, 300, 100},
        {"task bar on the left", {10, 10, 311, 111}, {60, 0, 1024, 768}, 391, 333, 301, 101},
        {"larger than the area", {0, 0, 1100, 800}, {0, 0, 1024, 768}, -38, -16, 1100, 800},
        {"odd remainder truncates toward zero", {0, 0, 1025, 769}, {0, 0, 1024, 768}, 0, 0, 1025, 769},
    };
    for (const Case& c : cases) {
        int x = 0, y = 0, width = 0, height = 0;
        // With the task bar on the left the area is 964 wide and the window 301: 663 / 2 gives
        // 331, plus the area's left edge 60 makes 391. In the last row -1 / 2 must give 0; a right
        // shift would give -1.
        CenterRectInArea(c.window, c.area, x, y, width, height);
        EXPECT_EQ(c.x, x) << c.what;
        EXPECT_EQ(c.y, y) << c.what;
        EXPECT_EQ(c.width, width) << c.what;
        EXPECT_EQ(c.height, height) << c.what;
    }
    int x = 0, y = 0, width = 0, height = 0;
    EXPECT_FALSE(CenterInWorkArea(nullptr, x, y, width, height)) << "no window, no rectangle";
}

}  // namespace
