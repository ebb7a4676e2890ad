/*
 * Feeds nested progress levels to CStatusPainter and checks both the percentage it reports and
 * what it draws. A level divides one step of the level above it, and the result is cut to a whole
 * number. Text lands in the upper half of the window and the percentage in the lower, so black
 * pixels are counted per half.
 */
#include "tests/display/DisplayTestSupport.h"

#include "display/FontCache.h"
#include "display/StatusPainter.h"

using namespace display_test;

namespace {

class Status : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }
    // Ink below the middle (the percentage) and above it (the text).
    int Ink(bool below) const
    {
        int n = 0;
        for (int y = below ? 160 : 0; y < (below ? 320 : 160); ++y)
            for (int x = 0; x < 240; ++x)
                n += window.GetPixel(x, y) == 0;
        return n;
    }
    // Wipes the surface so that a later Ink counts only what was drawn since.
    void Clear() { window.GetDC()->FillRect(Rect{0, 0, 240, 320}, *Brush::CreateSolid(0xFFFFFF)); }
    Surface window{240, 320};
    CFontCache fonts;
};

TEST_F(Status, NestedLevelsGiveThePercentage)
{
    CStatusPainter status(&window, fonts);
    status.SetProgressTotal(0, 2);
    status.SetProgressTotal(1, 4);
    EXPECT_EQ(Ink(true), 0) << "0% is not drawn";
    status.SetText(L"Reading 2 maps");
    EXPECT_GT(Ink(false), 0) << "text is drawn at once";
    status.StepProgress(1);
    status.StepProgress(1);
    // Two of four parts of the first half: 2/4 * 1/2 = 25%.
    EXPECT_EQ(status.GetLastPercent(), 25);
    EXPECT_GT(Ink(true), 0);
    // A step restarts the deeper level; if its two parts still counted, this would give 75 instead
    // of 50.
    status.StepProgress(0);
    EXPECT_EQ(status.GetLastPercent(), 50);
    // 1/2 + 1/4 * 1/2 = 62.5%, cut to 62.
    status.StepProgress(1); // the deeper total of 4 still divides
    EXPECT_EQ(status.GetLastPercent(), 62);
    status.SetProgressTotal(0, 4); // a new, larger total: the value goes down
    EXPECT_EQ(status.GetLastPercent(), 0);
    status.SetProgressPos(0, 3);
    EXPECT_EQ(status.GetLastPercent(), 75);
    Clear();
    status.SetProgressTotal(0, 8);
    EXPECT_EQ(status.GetLastPercent(), 0);
    status.SetProgressPos(0, 3);
    EXPECT_EQ(status.GetLastPercent(), 37);
    EXPECT_GT(Ink(true), 0) << "a lower percentage is drawn too";
}

TEST_F(Status, ALevelWithoutPartsDividesNothing)
{
    CStatusPainter status(&window, fonts);
    status.SetProgressTotal(0, 2);
    status.StepProgress(0);
    status.SetProgressTotal(1, 0);
    // With a total of 0 the step adds nothing and the 50% from level 0 stands.
    status.StepProgress(1);
    EXPECT_EQ(status.GetLastPercent(), 50);
    status.SetProgressPos(0, 7); // more than the total: capped
    EXPECT_EQ(status.GetLastPercent(), 100);
}

TEST_F(Status, ARepeatedPercentageIsNotDrawnAgain)
{
    CStatusPainter status(&window, fonts);
    status.SetProgressTotal(0, 3);
    status.StepProgress(0);
    ASSERT_EQ(status.GetLastPercent(), 33);
    Clear();
    status.SetProgressTotal(1, 10);
    status.StepProgress(1);
    EXPECT_EQ(status.GetLastPercent(), 36);
    Clear();
    // Setting the position it already has leaves 36%, so the wiped lower half must stay blank.
    status.SetProgressPos(1, 1);
    EXPECT_EQ(Ink(true), 0);
}

} // namespace
