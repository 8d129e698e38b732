// The loading progress screen, watched through its drawing seam: how the
// shown value creeps, when a report redraws, the bar's rectangles and
// colours, and the seven-segment digits.
#include "game/loadbar.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// The progress screen reaches its clock and its drawing through a table of function pointers, and
// the callbacks below stand in for both. A report reads s_now and leaves its traces in s_frames,
// s_fills and s_lines, in drawing order, which the tests then compare. SetUp installs the table,
// resets the progress and empties the traces, so each test starts from a shown value of 0 with the
// clock at 1000.
uint32_t s_now;
int s_frames;
std::vector<std::array<int32_t, 5>> s_fills; // rect and colour
std::vector<std::array<int32_t, 4>> s_lines;

uint32_t Clock()
{
    return s_now;
}
void Fill(const int32_t r[4], uint32_t colour)
{
    s_fills.push_back({ r[0], r[1], r[2], r[3], (int32_t)colour });
}
void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    s_lines.push_back({ x0, y0, x1, y1 });
}
void Frame(int begin)
{
    // Calls with begin at 0 are ignored, so a redraw counts once even when both its ends are
    // announced.
    if (begin) s_frames++;
}

class LoadbarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadbarDrawing d = { Clock, Fill, Line, nullptr, Frame };
        game_SetLoadbarDrawing(&d);
        game_ResetLoadingProgress();
        // Well past 100 ms from time 0, so the very first report already counts as due.
        s_now = 1000;
        s_frames = 0;
        s_fills.clear();
        s_lines.clear();
    }
    void TearDown() override { game_SetLoadbarDrawing(nullptr); }
};

TEST_F(LoadbarTest, TheShownValueCreepsOneStepPerReport)
{
    // The clock stands still, so time alone causes no second redraw: ten reports lift the value
    // from 0 to 10 and the other twenty draw nothing.
    for (int i = 0; i < 30; i++)
        game_DrawLoadingProgress(10);
    EXPECT_EQ(LoadingProgress.shown, 10u); // then no more redraws within 100 ms
    EXPECT_EQ(s_frames, 10);
    for (uint32_t expect = 11; expect <= 14; expect++) {
        game_DrawLoadingProgress(100);
        EXPECT_EQ(LoadingProgress.shown, expect);
    }
    EXPECT_EQ(LoadingProgress.lastReported, 100u);
    // From 14 there are 86 steps left; 200 reports are more than enough and show that the value
    // stops at 100.
    for (int i = 0; i < 200; i++)
        game_DrawLoadingProgress(100);
    EXPECT_EQ(LoadingProgress.shown, 100u);
}

TEST_F(LoadbarTest, ItNeverRunsMoreThanTenAhead)
{
    for (int i = 0; i < 40; i++) {
        s_now += 150; // each report past 100 ms redraws
        game_DrawLoadingProgress(5);
    }
    // Timed redraws push the value past the reported 5, but it stops at 5 + 10 = 15 although forty
    // reports left room for more.
    EXPECT_EQ(LoadingProgress.shown, 15u);
    EXPECT_EQ(s_frames, 40);
}

TEST_F(LoadbarTest, ReportsOfTheSameValueRedrawAfter100Ms)
{
    for (int i = 0; i < 60; i++)
        game_DrawLoadingProgress(50);
    EXPECT_EQ(LoadingProgress.shown, 50u);
    int frames = s_frames;
    // The last redraw was at 1000, so 1099 is still too early and 1100 is exactly due: the limit
    // of 100 ms is inclusive.
    s_now += 99;
    game_DrawLoadingProgress(50);
    EXPECT_EQ(s_frames, frames);
    s_now += 1;
    game_DrawLoadingProgress(50);
    EXPECT_EQ(s_frames, frames + 1);
    EXPECT_EQ(LoadingProgress.animStep, 2); // the first report, long after time 0, stepped too
}

TEST_F(LoadbarTest, ColoursByValue)
{
    // The rows sit on both sides of each limit: green up to 90, yellow up to 100, red up to 150.
    // Above that the tick picks one of two reds, so the bar flashes.
    const struct
    {
        int32_t v;
        uint32_t tick;
        uint32_t colour;
    } cases[] = {
        { 0, 0, 0x00FF00 },
        { 90, 0, 0x00FF00 },
        { 91, 0, 0xE0E000 },
        { 95, 0, 0xE0E000 },
        { 100, 0, 0xE0E000 },
        { 101, 0, 0xFF0000 },
        { 150, 0, 0xFF0000 },
        { 151, 0, 0xFF4040 },
        { 151, 0x100, 0xA02020 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(game_ProgressBarColour(c.v, c.tick), c.colour) << c.v;
}

TEST_F(LoadbarTest, TheBarIsFramedAndFilledToItsValue)
{
    game_DrawProgressBar(100, 200, 94, 10, 0, 50, 0);
    ASSERT_EQ(s_fills.size(), 5u);
    EXPECT_EQ(s_fills[0], (std::array<int32_t, 5> { 100, 200, 200, 216, 0 }));
    EXPECT_EQ(s_fills[1], (std::array<int32_t, 5> { 101, 201, 199, 215, 0xC0C0C0 }));
    EXPECT_EQ(s_fills[2], (std::array<int32_t, 5> { 102, 202, 198, 214, 0 }));
    // edge = 102 + 96 x 50 / 100 + 2 = 152
    EXPECT_EQ(s_fills[3], (std::array<int32_t, 5> { 102, 202, 152, 214, 0 }));
    // Colour 0 as the last argument asks for the colour by value, and 50 gives green. The fill
    // lies one pixel inside the black edge on each side.
    EXPECT_EQ(s_fills[4], (std::array<int32_t, 5> { 103, 203, 151, 213, 0x00FF00 }));
    s_fills.clear();
    game_DrawProgressBar(0, 0, 94, 10, 40, -5, 0x123456); // a value below 0 counts as 0
    ASSERT_EQ(s_fills.size(), 6u);
    EXPECT_EQ(s_fills[3][2], 2 + 0 + 2); // with a mark: left + mark x v / 100 + 2
    // A mark other than 0 adds one fill, a line one pixel wide at 43 to 44, before the value's own
    // fill; a colour other than 0 is used as given.
    EXPECT_EQ(s_fills[4], (std::array<int32_t, 5> { 2 + 40 + 1, 2, 2 + 40 + 2, 14, 0xA0A0A0 }));
    EXPECT_EQ(s_fills[5][4], 0x123456);
}

TEST_F(LoadbarTest, DigitsWithTheSwitch)
{
    const struct
    {
        uint32_t v;
        const char* text;
    } cases[] = { { 7, "07" }, { 0, "00" }, { 42, "42" }, { 100, "100" } };
    for (const auto& c : cases) {
        // Room for the longest text, "100", and its terminating zero.
        char text[4];
        game_LoadbarDigits(c.v, text);
        EXPECT_STREQ(text, c.text);
    }
    EXPECT_EQ(game_DigitSegments(8), 0x7Fu);
    EXPECT_EQ(game_DigitSegments(1), 0x06u);

    LoadingProgress.digits = 1;
    LoadingProgress.shown = 6;
    game_DrawLoadingProgress(50); // shows 7
    // "0" lights six segments, "7" three.
    EXPECT_EQ(s_lines.size(), 9u);
    // The next report still raises the value, from 7 to 8, so the missing lines come from the
    // switch and not from a skipped redraw.
    LoadingProgress.digits = 0;
    s_lines.clear();
    game_DrawLoadingProgress(50);
    EXPECT_TRUE(s_lines.empty());
}

} // namespace
