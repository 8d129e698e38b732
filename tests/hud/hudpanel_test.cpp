// The panels' texts and rules: ammunition count, clock, range, use prompt
// colours and the take-over bar's fraction, with the game's own strings.
#include "hud/hudpanel.h"

#include <gtest/gtest.h>

#include <string>

#include "core/textlookup.h"
#include "hud/hud.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "weapons/weapon.h"

namespace {

class HudPanels : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        filestest_Setup();
        const std::string source = test_ReadFile(KVQ_DATA_DIR "/strings/gametext.txt");
        ASSERT_FALSE(source.empty());
        GameTextTable = filestest_CompileStrings(filestest_Dir("hudpanel"), "gametext", source);
        ASSERT_NE(GameTextTable, nullptr);
        HudColours[HUDCOL_GREEN] = 0xFF00FF00u;
        HudColours[HUDCOL_RED] = 0xFFFF0101u;
    }
    static void TearDownTestSuite() { GameTextTable = nullptr; }
};

TEST_F(HudPanels, TheAmmunitionCountByClipSize)
{
    struct Case
    {
        int32_t clipSize, clip, reserve;
        const char* text; // null: nothing shown
    } cases[] = {
        { -1, 5, 90, nullptr }, // no clip: no count
        { 1, 1, 25, "25" }, // the reserve alone
        { 0, 0, 3, "3" },
        { 30, 12, 90, "12/90" },
        { 30, -1, 90, "90" },
        { 30, 12, -1, nullptr },
    };
    for (const Case& c : cases) {
        WeaponType w {};
        w.clipsize = c.clipSize;
        char text[32] = "x";
        EXPECT_EQ(hud_AmmoText(&w, c.clip, c.reserve, text, sizeof text), c.text ? 1 : 0) << c.clipSize;
        EXPECT_STREQ(text, c.text ? c.text : "") << c.clipSize;
    }
    char text[8];
    EXPECT_EQ(hud_AmmoText(nullptr, 1, 1, text, sizeof text), 0);
}

TEST_F(HudPanels, TheClockCountsSixtyTwoTicksASecond)
{
    struct Case
    {
        int32_t ticks;
        const char* text;
    } cases[] = { { 230000, "1:01:49" }, { 0, "0:00:00" }, { 223199, "0:59:59" }, { 223200, "1:00:00" } };
    for (const Case& c : cases) {
        char text[32];
        EXPECT_EQ(hud_ClockText(c.ticks, text, sizeof text), 1);
        EXPECT_STREQ(text, c.text) << c.ticks;
    }
    char text[32];
    EXPECT_EQ(hud_ClockText(-1, text, sizeof text), 0) << "a negative clock is not shown";
}

TEST_F(HudPanels, RangesAboveOneKilometreShowTheKilometreText)
{
    struct Case
    {
        int32_t range;
        const char* text;
    } cases[] = {
        { 1000 << 16, "1000 m" }, { (1000 << 16) + 6554, "Over 1 km" }, // 1000.1
        { 0x8000, "1 m" }, // below 1.0
        { (250 << 16) + 0xB333, "250 m" }, // whole units
    };
    for (const Case& c : cases) {
        char text[64];
        EXPECT_EQ(hud_RangeText(c.range, text, sizeof text), 1);
        EXPECT_STREQ(text, c.text) << c.range;
    }
}

TEST_F(HudPanels, UsePromptsAreGreenNearRedFartherAndAbsentBeyondEight)
{
    const struct
    {
        int32_t distance;
        uint32_t colour;
    } cases[] = {
        { 4 << 16, 0xFF00FF00u },
        { 5 << 16, 0xFF00FF00u },
        { 6 << 16, 0xFFFF0101u },
        { 8 << 16, 0xFFFF0101u },
        { 9 << 16, 0u },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hud_UsePromptColour(c.distance), c.colour) << (c.distance >> 16);
}

TEST_F(HudPanels, TheTakeOverFractionIsHeldToTheBar)
{
    const struct
    {
        int32_t elapsed, total, drawn;
        float fraction;
    } cases[] = {
        { 5, 0, 0, 0 }, // no total: not drawn
        { 5, -10, 0, 0 },
        { 5, 10, 1, 0.5f },
        { 20, 10, 1, 1.0f },
        { -3, 10, 1, 0.0f },
    };
    for (const auto& c : cases) {
        float f = -1;
        EXPECT_EQ(hud_TakeOverFraction(c.elapsed, c.total, &f), c.drawn) << c.elapsed << "/" << c.total;
        if (c.drawn) {
            EXPECT_FLOAT_EQ(f, c.fraction);
        }
    }
}

} // namespace
