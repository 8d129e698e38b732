// The panels' texts and rules: ammunition count, clock, range, use prompt
// colours and the take-over bar's fraction, with the game's own strings.
#include "hud/hudpanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/mathrender.h"
#include "core/textlookup.h"
#include "hud/hud.h"
#include "soldiers/player.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "weapons/weapon.h"
#include "world/dcb.h"
#include "world/itemdef.h"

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
        { 1, 1, 1, "2" }, // loaded and one spare: both count
        { 1, 0, 1, "1" }, // fired, one spare left
        { 1, 0, 0, "0" },
        { 1, -1, 4, "4" },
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

TEST_F(HudPanels, TheZeroTextFollowsTheSignedClicks)
{
    const struct
    {
        uint8_t clicks;
        const char* text;
    } cases[] = { { 3, "Zero 300 m" }, { 0, "Zero auto" }, { 255, "Zero off" }, { 128, "Zero off" } };
    for (const auto& c : cases) {
        char text[64];
        EXPECT_EQ(hud_ZeroText(c.clicks, 100, text, sizeof text), 1);
        EXPECT_STREQ(text, c.text) << (int)c.clicks;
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

TEST_F(HudPanels, UsePromptTextsByPointName)
{
    const struct
    {
        const char* point;
        const char* gun;
        const char* text; // null: no prompt
    } cases[] = {
        { "sit", nullptr, "attach" },
        { "SIT", "Gun", "attach" },
        { "control", nullptr, "control" },
        { "UseGun", "M2 emplaced", "M2 emplaced" },
        { "USEGUN", nullptr, "UseGun" },
        { "usegun", "", "UseGun" },
        { "attach", nullptr, nullptr },
        { "sitting", nullptr, nullptr },
        { "", nullptr, nullptr },
        { nullptr, nullptr, nullptr },
    };
    for (const auto& c : cases) {
        const char* t = hud_UsePromptText(c.point, c.gun);
        if (!c.text)
            EXPECT_EQ(t, nullptr) << (c.point ? c.point : "(null)");
        else
            EXPECT_STREQ(t, c.text) << c.point;
    }
}

// A camera at the origin looking down +x with z up, a 90-degree view: clip
// x = -y, clip y = z, w = x (depth); a 1024 x 768 viewport at (0, 0).
TEST_F(HudPanels, APointIsProjectedOnlyWhenInFrontAndOnTheScreen)
{
    Matrix4 m = {};
    m.m[1][0] = -1.0f;
    m.m[2][1] = 1.0f;
    m.m[0][2] = 1.0f;
    m.m[0][3] = 1.0f;
    const struct
    {
        float p[3];
        int shown;
        int32_t x, y;
    } cases[] = {
        { { 10, 0, 0 }, 1, 512, 384 }, // straight ahead: the centre
        { { 10, -5, 5 }, 1, 768, 192 }, // right and up by half the view
        { { 4, 4, -4 }, 1, 0, 768 }, // the lower left corner
        { { 10, -10.5f, 0 }, 0, 0, 0 }, // past the right edge
        { { 10, 0, 11 }, 0, 0, 0 }, // above the top
        { { -10, 0, 0 }, 0, 0, 0 }, // behind the camera
        { { 0.1f, 0, 0 }, 0, 0, 0 }, // nearer than the near plane
    };
    for (const auto& c : cases) {
        int32_t x = -1, y = -1;
        EXPECT_EQ(hud_ProjectPoint(&m, 0, 0, 1024, 768, 0.2f, c.p, &x, &y), c.shown)
            << c.p[0] << " " << c.p[1];
        if (c.shown) {
            EXPECT_EQ(x, c.x) << c.p[1];
            EXPECT_EQ(y, c.y) << c.p[2];
        } else {
            EXPECT_EQ(x, -1) << "nothing written";
        }
    }
    EXPECT_EQ(hud_ProjectPoint(&m, 0, 0, 0, 768, 0.2f, cases[0].p, nullptr, nullptr), 0) << "no viewport";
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

namespace {

TEST(HudWeaponPictures, RoundPicturesFollowTheClipAndTheRoundsPerPicture)
{
    struct Case
    {
        int32_t clipSize, perPicture, clip, reserve, pictures;
    } cases[] = {
        { 30, 0, 12, 90, 12 }, // one picture a round
        { 30, 1, 12, 90, 12 }, { 1, 0, 1, 7, 8 }, // a single-round clip: the loaded round and the reserve
        { 1, 0, 0, 7, 7 }, { 30, 3, 10, 90, 3 }, // (10 + 1) / 3
        { 30, 3, 8, 90, 3 }, { 30, 2, 0, 90, 0 }, { 30, 0, -5, 90, 0 },
        { 1, 0, 1, 100000, HUD_ROUND_PICTURES }, // a huge reserve is capped
    };
    for (const Case& c : cases) {
        WeaponType w {};
        w.clipsize = c.clipSize;
        w.hudrndCount = (uint8_t)c.perPicture;
        EXPECT_EQ(hud_RoundPictures(&w, c.clip, c.reserve), c.pictures)
            << c.clipSize << " " << c.perPicture << " " << c.clip;
    }
    EXPECT_EQ(hud_RoundPictures(nullptr, 5, 5), 0);
}

TEST(HudWeaponPictures, TheFadingAlphasRunFromPeakToRest)
{
    // basealphavalue 40 (102) and highalphavalue 100 (255) of the starter
    // file, and a lower peak of 200.
    struct Case
    {
        int32_t base, high, fade, rounds, icon;
    } cases[] = {
        { 102, 255, 0, 255, 255 }, // at the change: the peak
        { 102, 255, 255, 102, 178 }, // at rest: base, and half way for the icon
        { 102, 255, 200, 157, 233 },
        { 102, 200, 0, 200, 200 },
        { 102, 200, 255, 102, 151 },
        { 0, 0, 255, 0, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hud_RoundAlpha(c.base, c.high, c.fade), c.rounds) << c.high << " " << c.fade;
        EXPECT_EQ(hud_WeaponIconAlpha(c.base, c.high, c.fade), c.icon) << c.high << " " << c.fade;
    }
}

TEST(HudMessageLines, AlphaFollowsTheRemainingLife)
{
    const int32_t cases[][2] = { { 93, 127 }, { 186, 255 }, { 1000, 255 }, { 1, 1 }, { 0, 0 }, { -4, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(hud_MessageAlpha(c[0]), c[1]) << c[0];
}

TEST(HudRoomTakeDown, ThePromptPulsesBetween80AndFull)
{
    // A sine of 0..65535 over a phase that turns once every two seconds.
    int32_t low = 255, high = 0;
    for (uint32_t ms = 0; ms < 4000; ms += 5) {
        const int32_t a = hud_RoomTakeDownAlpha(ms);
        ASSERT_GE(a, 80) << ms;
        ASSERT_LE(a, 255) << ms;
        low = std::min(low, a);
        high = std::max(high, a);
    }
    EXPECT_LE(low, 82);
    EXPECT_GE(high, 250);
    EXPECT_EQ(hud_RoomTakeDownAlpha(0), hud_RoomTakeDownAlpha(2000)) << "one period";
}

TEST(HudCrosshair, WhoCountsAsAFriend)
{
    struct Case
    {
        int32_t targetTeam, targetSide, playerTeam, network, gameType, friendly;
    } cases[] = {
        { 1, 1, 1, 0, 0, 1 }, // same team
        { 1, 2, 1, 0, 0, 1 }, // same team, whatever its side
        { 2, 2, 1, 0, 0, 0 },
        { 3, 0, 1, 0, 0, 1 }, // neither team 1 nor 2, of no side: a bystander
        { 3, 1, 1, 0, 0, 1 }, // ... or of the player's side
        { 3, 2, 1, 0, 0, 0 }, // ... but on the enemy's side: a range target
        { 4, 3, 1, 0, 0, 0 },
        { 0, 0, 2, 0, 0, 1 },
        { 1, 1, 1, 1, 0, 0 }, // deathmatch: nobody
        { 1, 1, 1, 1, 4, 0 },
        { 1, 1, 1, 1, 9, 0 },
        { 1, 1, 1, 1, 1, 1 }, // a team game
        { 2, 2, 1, 1, 1, 0 },
    };
    for (const Case& c : cases) {
        Dcb target {};
        target.team = (int16_t)c.targetTeam;
        target.side = (int8_t)c.targetSide;
        EXPECT_EQ(hud_TargetFriendly(&target, c.playerTeam, 1, c.network, c.gameType), c.friendly)
            << c.targetTeam << " " << c.targetSide << " " << c.playerTeam << " " << c.network << " "
            << c.gameType;
    }
    EXPECT_EQ(hud_TargetFriendly(nullptr, 1, 1, 0, 0), 0);
}

TEST(HudWeaponPictures, OnlyRowsOfTheWeaponTableHavePictures)
{
    EXPECT_EQ(hud_WeaponPictures(nullptr), nullptr);
    WeaponType loose {};
    EXPECT_EQ(hud_WeaponPictures(&loose), nullptr);
    EXPECT_NE(hud_WeaponPictures(&WeaponTable[0]), nullptr);
    EXPECT_NE(hud_WeaponPictures(&WeaponTable[WPN_TABLE_SIZE - 1]), nullptr);
}

} // namespace

namespace {

TEST(HudPlayerTags, TagsFadeWithDistanceUnlessScoped)
{
    const int32_t cases[][3] = {
        { 0, 0, 255 },
        { 40, 0, 255 },
        { 270, 0, 159 }, // 230 x 192 / 460 = 96
        { 500, 0, 63 },
        { 5000, 0, 63 },
        { 5000, 1, 255 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hud_TagAlpha(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST(HudPlayerTags, ARevivablePlayerPulsesTowardWhite)
{
    const uint32_t pulses[][2] = { { 8, 0 }, { 24, 16 }, { 40, 32 }, { 41, 31 }, { 72, 0 }, { 7, 1 } };
    for (const auto& p : pulses)
        EXPECT_EQ(hud_TagPulse(p[0]), (int32_t)p[1]) << p[0];
    EXPECT_EQ(hud_PulseToWhite(0xFFA0C0FFu, 0), 0xFFA0C0FFu);
    EXPECT_EQ(hud_PulseToWhite(0xFFA0C0FFu, 32), 0xFFFFFFFFu);
    // 0xA0 + 95 x 16 / 32 = 0xCF, 0xC0 + 63 x 16 / 32 = 0xDF.
    EXPECT_EQ(hud_PulseToWhite(0xFFA0C0FFu, 16), 0xFFCFDFFFu);
    EXPECT_EQ(hud_PulseToWhite(0x80000000u, 32), 0x80FFFFFFu) << "alpha is kept";
}

} // namespace

TEST(HudPlayerTags, TheMedicCrossIsAWhiteSquareWithBarsAQuarterThick)
{
    // 32 x 32 at (100, 40): the upright 8 wide from 4 below the top to 4
    // above the bottom, the bar 8 high from 4 in on either side.
    float r[3][4];
    hud_MedicCrossRects(100, 40, 132, 72, r);
    const float want[3][4] = {
        { 100, 40, 132, 72 },
        { 112, 44, 120, 68 },
        { 104, 52, 128, 60 },
    };
    for (int q = 0; q < 3; q++)
        for (int k = 0; k < 4; k++)
            EXPECT_FLOAT_EQ(r[q][k], want[q][k]) << "rectangle " << q << " value " << k;
}

TEST(HudWaypoint, NamesAreLookedUpByItemOrNumber)
{
    const struct
    {
        int32_t id, number;
        int net;
        const char* key;
        int byItem;
    } cases[] = {
        { 6026, 0, 0, "STRWPNAME000", 0 }, { 6026, 7, 0, "STRWPNAME007", 0 },
        { 6026, 7, 1, "STRWPNAME008", 0 }, // counted from 1 in a network game
        { 4091, 2, 1, "STRWPNAMEFLAG", 1 }, { 4097, 2, 1, "STRWPNAMEFLAG", 1 },
        { 4098, 2, 1, "STRWPNAMEFLAGBAY", 1 }, { 4103, 2, 1, "STRWPNAMEFLAGBAY", 1 },
        { 4099, 2, 1, "STRWPNAME003", 0 }, // between the bays: no item key
        { 4091, 2, 0, "STRWPNAME002", 0 }, // flags are named so only in a network game
    };
    for (const auto& c : cases) {
        char key[32];
        EXPECT_EQ(hud_WaypointKey(c.id, c.number, c.net, key, sizeof key), c.byItem) << c.id;
        EXPECT_STREQ(key, c.key) << c.id << " " << c.number << " " << c.net;
    }
    char tiny[4];
    hud_WaypointKey(6026, 123, 0, tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "STR") << "cut to the buffer";
}

TEST(HudWaypoint, TheSelectedGoalCountsOnlyWhenItIsInTheList)
{
    static ItemDef def;
    static Dcb a, b, stray;
    def = ItemDef {};
    for (Dcb* d : { &a, &b, &stray }) {
        *d = Dcb {};
        d->def = &def;
        d->type_index = 1;
    }
    LocalPlayer.goalCount = 2;
    LocalPlayer.goals[1] = &a;
    LocalPlayer.goals[2] = &b;
    LocalPlayer.goals[0] = &b;
    EXPECT_EQ(hud_CurrentWaypoint(), &b);
    LocalPlayer.goals[0] = &stray;
    EXPECT_EQ(hud_CurrentWaypoint(), nullptr) << "not an entry of the list";
    LocalPlayer.goals[0] = &a;
    a.def = nullptr;
    EXPECT_EQ(hud_CurrentWaypoint(), nullptr) << "an entry whose item type is gone";
    LocalPlayer.goalCount = PLAYER_GOALS; // past the cells
    EXPECT_EQ(hud_CurrentWaypoint(), nullptr);
    LocalPlayer.goalCount = 0;
    LocalPlayer.goals[0] = LocalPlayer.goals[1] = LocalPlayer.goals[2] = nullptr;
}
