// The video options' buttons on GameSettings and the display-mode switch with
// a display that refuses some modes.
#include <gtest/gtest.h>

#include <cstring>

#include "core/settings.h"
#include "frontend/cfgfile.h"
#include "frontend/menubutton.h"
#include "frontend/vidopts.h"
#include "platform/testing.h"

namespace {

class VidOpts : public ::testing::Test
{
protected:
    VidoptsHooks_t kept;
    void SetUp() override
    {
        kept = VidoptsHooks;
        cfgfile_SetDefaults();
        plat_TestClearMessageBoxes();
    }
    void TearDown() override
    {
        VidoptsHooks = kept;
        cfgfile_SetDefaults();
    }
    // res_mask bits for the codes given (bit n is code n + 3).
    static void Passed(std::initializer_list<int> codes)
    {
        GameSettings.res_mask = 0;
        for (int c : codes)
            GameSettings.res_mask |= 1u << (c - 3);
        cfgfile_ValidateResolution();
    }
};

TEST_F(VidOpts, ResolutionStepsToTheNextPassedCodeOverEitherEnd)
{
    struct Case
    {
        int from, step, to;
    };
    Passed({ 4, 5 });
    const Case cases[] = { { 4, -1, 5 }, { 5, 1, 4 }, { 4, 1, 5 }, { 5, -1, 4 } };
    MenuButton b;
    memset(&b, 0, sizeof b);
    for (const Case& c : cases) {
        GameSettings.game_res = c.from;
        EXPECT_EQ(vidopts_Resolution(&b, c.step), c.to) << c.from << " by " << c.step;
        EXPECT_EQ(b.index, c.to) << "the plate shows it";
    }
    // Only one passed code: stepping comes back to it and nothing changes.
    Passed({ 5 });
    GameSettings.game_res = 5;
    EXPECT_EQ(vidopts_Resolution(&b, 1), 5);
    // A refresh shows without moving.
    EXPECT_EQ(vidopts_Resolution(&b, 0), 5);
}

TEST_F(VidOpts, ColourDepthTogglesSixteenAndThirtyTwoAndDetailsWrap)
{
    MenuButton b;
    memset(&b, 0, sizeof b);
    GameSettings.bit_depth = 3;
    EXPECT_EQ(vidopts_BitDepth(&b, 1), 2);
    EXPECT_EQ(vidopts_BitDepth(&b, 1), 3);
    GameSettings.bit_depth = 1; // an older file's code
    EXPECT_EQ(vidopts_BitDepth(&b, 1), 2);

    GameSettings.terrain_detail = 3;
    EXPECT_EQ(vidopts_TerrainDetail(&b, 1), 0) << "highest wraps to low";
    GameSettings.texture_res = 0;
    EXPECT_EQ(vidopts_TextureQuality(&b, -1), 2) << "below the finest wraps to the coarsest";
    GameSettings.water_quality = 1;
    EXPECT_EQ(vidopts_WaterQuality(&b, -1), 3) << "water has no level 0";
    GameSettings.shadow_quality = 3;
    EXPECT_EQ(vidopts_ShadowQuality(&b, 1), 0);

    // The down arrow's first parameter is its step.
    strcpy(b.param1, "-1");
    GameSettings.object_detail = 0;
    EXPECT_EQ(vidopts_ObjectDetail(&b, 1), 2);
}

TEST_F(VidOpts, GammaSliderPositionsAndTheWindowSwitch)
{
    EXPECT_FLOAT_EQ(vidopts_SliderGamma(16), 2.1f);
    EXPECT_FLOAT_EQ(vidopts_SliderGamma(0), 0.5f);
    EXPECT_FLOAT_EQ(vidopts_SliderGamma(5), 1.0f);

    MenuButton b;
    memset(&b, 0, sizeof b);
    GameSettings.windowed = 0;
    EXPECT_EQ(vidopts_Windowed(&b, 1), 1);
    EXPECT_NE(b.input & MENU_IN_CHECKED, 0u);
    EXPECT_EQ(vidopts_Windowed(&b, 0), 1) << "a refresh keeps it";
    EXPECT_EQ(vidopts_Windowed(&b, 1), 0);
    EXPECT_EQ(b.input & MENU_IN_CHECKED, 0u);
}

// The fake display: which codes it takes and what it was asked.
int g_refused[11];
int g_asked[16], g_askedCount;
int FakeSetMode(int32_t code)
{
    if (g_askedCount < 16) g_asked[g_askedCount++] = code;
    return code >= 0 && code <= 10 && !g_refused[code];
}

TEST_F(VidOpts, ARefusedModeIsTriedTwiceStruckAndThePreviousModeComesBackWithAMessage)
{
    memset(g_refused, 0, sizeof g_refused);
    g_askedCount = 0;
    VidoptsHooks.setMode = FakeSetMode;
    Passed({ 4, 5, 6, 7, 8 });
    GameSettings.best_res = 8;
    GameSettings.game_res = 7;
    vidopts_NoteMode(); // 1280 x 1024 runs

    g_refused[8] = 1;
    GameSettings.game_res = 8;
    EXPECT_EQ(vidopts_SetMode(), 0);
    ASSERT_EQ(g_askedCount, 3);
    EXPECT_EQ(g_asked[0], 8);
    EXPECT_EQ(g_asked[1], 8) << "tried once more";
    EXPECT_EQ(g_asked[2], 7) << "then the mode that ran";
    EXPECT_EQ(GameSettings.game_res, 7);
    EXPECT_EQ(GameSettings.res_mask & (1u << 5), 0u) << "1600 x 1200 is no longer offered";
    EXPECT_NE(GameSettings.res_mask & (1u << 4), 0u);
    EXPECT_EQ(GameSettings.best_res, 7);
    ASSERT_EQ(plat_TestMessageBoxCount(), 1);
    EXPECT_NE(strstr(plat_TestMessageBoxes()[0].text, "1600 x 1200"), nullptr) << plat_TestMessageBoxes()[0].text;

    // A mode that works is kept and nothing is said.
    g_askedCount = 0;
    GameSettings.game_res = 5;
    EXPECT_EQ(vidopts_SetMode(), 1);
    EXPECT_EQ(g_askedCount, 1);
    EXPECT_EQ(GameSettings.game_res, 5);
    EXPECT_EQ(plat_TestMessageBoxCount(), 1);

    // When the previous mode fails as well, the codes below the asked one are
    // tried down to 640 x 480.
    g_askedCount = 0;
    g_refused[5] = g_refused[7] = 1;
    GameSettings.game_res = 7;
    EXPECT_EQ(vidopts_SetMode(), 0);
    EXPECT_EQ(GameSettings.game_res, 6);
}

} // namespace
