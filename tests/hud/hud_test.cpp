// The HUD's state: show flags, declutter levels and flash timers, the
// power-up blink, the fade byte, centred icons, health states and the save
// block.
#include "hud/hud.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/gamestate.h"
#include "core/svclog.h"
#include "frontend/cfgfile.h"
#include "hud/hitind.h"
#include "hud/huddef.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/frustum.h"
#include "world/itemdef.h"
#include "terrain/mapview.h"

namespace {

class HudState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hud_ClearDefs();
        for (int32_t& t : HudFlashTimers)
            t = 0;
        GameSettings.hud_detail = 0;
        hud_ResetState();
        hud_SetShowFlags(HUD_SHOW_ALL);
        svclog_Clear();
    }
    void TearDown() override
    {
        hud_SetShowFlags(HUD_SHOW_ALL);
        LocalPlayer.body = nullptr;
    }
};

TEST_F(HudState, ToggleShowSwitchesBetweenAllAndNone)
{
    const int32_t cases[][2] = { { 3, 0 }, { 0, 3 }, { 2, 0 }, { 1, 0 } };
    for (const auto& c : cases) {
        hud_SetShowFlags(c[0]);
        hud_ToggleShow();
        EXPECT_EQ(hud_GetShowFlags(), c[1]) << "from " << c[0];
    }
}

TEST_F(HudState, WithoutTheShowBitNothingIsDrawnButHitMarkersAge)
{
    static Dcb body;
    body = Dcb {};
    LocalPlayer.body = &body;
    CommandTick = 500;
    hud_SetShowFlags(HUD_SHOW_NONE);
    PolytrnMap.scale = 99.0f;
    EXPECT_EQ(hud_Draw(), 0);
    EXPECT_EQ(PolytrnMap.scale, 99.0f) << "no mini map";
    // A report lives 62 ticks, counted by the hidden HUD's frames too.
    const FixedVec from { 0, -10 << 16, 0 };
    hud_AddHitIndicator(nullptr, &from, HUDHIT_HIT);
    CommandTick = 530;
    EXPECT_EQ(hud_Draw(), 0);
    EXPECT_EQ(hud_LiveHitMarkers(), 1);
    CommandTick = 562;
    EXPECT_EQ(hud_Draw(), 0);
    EXPECT_EQ(hud_LiveHitMarkers(), 0);
    hud_SetShowFlags(2); // bit 0 is not read
    LocalPlayer.body = nullptr;
    EXPECT_EQ(hud_Draw(), 0) << "no player object";
}

TEST_F(HudState, DeclutterLevelAndFlashResetTheVisibility)
{
    HudDeclutterMask[HUDDC_DMGBAR] = 0x1; // shown at level 0 only
    hud_SetDeclutterLevel(3);
    EXPECT_FALSE(hud_ElementVisible(HUDDC_DMGBAR));
    hud_FlashElement(4, 64);
    EXPECT_TRUE(hud_ElementVisible(HUDDC_DMGBAR)) << "a flash shows the level-0 view";
    EXPECT_EQ(hud_GetDeclutterLevel(), 3) << "the stored level is kept";
    hud_SetDeclutterLevel(3);
    EXPECT_FALSE(hud_ElementVisible(HUDDC_DMGBAR));
    EXPECT_FALSE(hud_ElementVisible(-1));
    EXPECT_FALSE(hud_ElementVisible(HUD_DECLUTTER));
}

// The worked example: set to 64, hidden 64..49, shown 48..33, hidden 32..17,
// shown 16..1 and at 0.
TEST_F(HudState, AFlashTimerBlinksInBlocksOfSixteenTicks)
{
    hud_StepFlashTimers(1000); // takes the tick
    hud_FlashElement(7, 64);
    const int32_t cases[][2]
        = { { 64, 1 }, { 49, 1 }, { 48, 0 }, { 33, 0 }, { 32, 1 }, { 17, 1 }, { 16, 0 }, { 1, 0 }, { 0, 0 } };
    int32_t tick = 1000;
    for (const auto& c : cases) {
        hud_StepFlashTimers(tick + 64 - c[0]);
        EXPECT_EQ(HudFlashTimers[7], c[0]);
        EXPECT_EQ(hud_FlashHides(7), c[1]) << "at " << c[0];
    }
    hud_StepFlashTimers(tick + 200);
    EXPECT_EQ(HudFlashTimers[7], 0) << "stops at 0";
}

TEST_F(HudState, FlashTimerIndexesOutsideTheTableAreIgnored)
{
    HudDeclutterMask[HUDDC_DMGBAR] = 0x1;
    hud_SetDeclutterLevel(2);
    hud_FlashElement(16, 64);
    hud_FlashElement(-1, 64);
    for (int32_t t : HudFlashTimers)
        EXPECT_EQ(t, 0);
    EXPECT_FALSE(hud_ElementVisible(HUDDC_DMGBAR)) << "an ignored flash changes nothing";
    EXPECT_EQ(hud_FlashHides(99), 0);
}

TEST_F(HudState, ALowPowerUpReserveBlinks)
{
    struct Case
    {
        int32_t reserve, shown;
    } cases[] = { { 10, 24 }, { 39, 24 }, { 40, 32 }, { 200, 32 }, { 0, 0 } };
    for (const Case& c : cases) {
        int32_t shown = 0;
        for (uint32_t counter = 1000; counter < 1032; counter++)
            shown += hud_PowerUpShown(c.reserve, counter);
        EXPECT_EQ(shown, c.shown) << "reserve " << c.reserve;
    }
}

TEST_F(HudState, TheFadeByteRunsFromZeroToFull)
{
    const int32_t cases[][3] = {
        { 0, 93, 0 }, // the change itself
        { 1, 93, 2 }, // 65536 / 93 = 704, (704 - 1) >> 8
        { 46, 93, 126 }, // 46 x 65536 / 93 = 32415, (32415 - 1) >> 8
        { 93, 93, 255 }, { 500, 93, 255 }, // long after: held at full
        { 10, 0, 255 }, // no fade time
    };
    for (const auto& c : cases)
        EXPECT_EQ(hud_FadeByte(c[0], c[1]), c[2]) << c[0] << "/" << c[1];
}

TEST_F(HudState, ACentredIconIsMovedInsideTheScreen)
{
    int32_t r[4];
    EXPECT_EQ(hud_CenteredRect(1020, 300, 16, 16, r), 1);
    EXPECT_EQ(r[0], 1007);
    EXPECT_EQ(r[2], 1023);
    EXPECT_EQ(hud_CenteredRect(2, 760, 16, 16, r), 1);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 751);
    EXPECT_EQ(hud_CenteredRect(500, 300, 15, 15, r), 0);
    EXPECT_EQ(r[0], 493); // 500 - 7
    EXPECT_EQ(r[1], 293);
}

TEST_F(HudState, HealthStatesAndThresholds)
{
    static ItemDef def;
    def = ItemDef {};
    def.hp = 100;
    Dcb d {};
    d.def = &def;
    const int32_t cases[][2] = { { 100, 2 }, { 76, 2 }, { 75, 1 }, { 44, 1 }, { 43, 0 }, { 0, 0 } };
    for (const auto& c : cases) {
        d.hit_points = (int16_t)c[0];
        EXPECT_EQ(hud_HealthState(&d), c[1]) << c[0];
    }
    EXPECT_EQ(hud_HealthState(nullptr), 2);
    EXPECT_EQ(hud_HealthThreshold(&d, 2), 100);
    EXPECT_EQ(hud_HealthThreshold(&d, 1), 75);
    EXPECT_EQ(hud_HealthThreshold(&d, 0), 43);
    EXPECT_EQ(hud_HealthThreshold(nullptr, 2), 1);
}

TEST_F(HudState, TheSaveBlockKeepsTheWaypointSwitch)
{
    FILE* f = tmpfile();
    ASSERT_NE(f, nullptr);
    fputs("head", f); // the block starts at 4
    hud_SetWaypointIndicator(0x01020304);
    HudSaveEntry e {};
    EXPECT_EQ(hud_SaveBlock(f, &e), 1);
    EXPECT_EQ(e.offset, 4);
    EXPECT_EQ(e.count, 1);
    EXPECT_EQ(e.size, 16);
    unsigned char bytes[20] = {};
    rewind(f);
    ASSERT_EQ(fread(bytes, 1, sizeof bytes, f), 20u);
    const unsigned char block[16] = { 4, 3, 2, 1 }; // the switch, little-endian, then zeros
    EXPECT_EQ(std::string((char*)bytes + 4, 16), std::string((const char*)block, 16));

    hud_SetWaypointIndicator(7);
    EXPECT_EQ(hud_LoadBlock(f, &e), 1);
    EXPECT_EQ(hud_GetWaypointIndicator(), 0x01020304);

    struct Bad
    {
        HudSaveEntry e;
        const char* why;
    } bad[] = {
        { { 4, 1, 32 }, "larger than 16" },
        { { 4, 0x10000, 0x10000 }, "count x size wraps in 32 bits" },
        { { 4, 2, -8 }, "negative size" },
        { { 4, 0, 16 }, "nothing to read" },
        { { 10, 1, 16 }, "fewer bytes than asked" },
        { { -1, 1, 16 }, "before the file" },
    };
    for (const Bad& b : bad) {
        hud_SetWaypointIndicator(7);
        EXPECT_EQ(hud_LoadBlock(f, &b.e), 0) << b.why;
        EXPECT_EQ(hud_GetWaypointIndicator(), 7) << b.why;
    }
    fclose(f);
}

TEST_F(HudState, AResetSetsTheSwitchAndTheSettingsLevel)
{
    HudDeclutterMask[HUDDC_SPINMAP] = 0x3;
    hud_SetWaypointIndicator(0);
    GameSettings.hud_detail = 2;
    hud_ResetState();
    EXPECT_EQ(hud_GetWaypointIndicator(), 1);
    EXPECT_EQ(hud_GetDeclutterLevel(), 2);
    EXPECT_FALSE(hud_ElementVisible(HUDDC_SPINMAP));
    GameSettings.hud_detail = 9; // a bad setting counts as 0
    hud_ResetState();
    EXPECT_TRUE(hud_ElementVisible(HUDDC_SPINMAP));
}

} // namespace

namespace {

// A 90-degree view 1024 pixels wide (focal length 512) centred on
// (512, 384): each side plane at 45 degrees, inward normals in 2^22 units.
ViewFrustum SquareView()
{
    const int32_t k = 2965821; // cos 45 degrees
    ViewFrustum f {};
    f.distance = 512;
    f.centreX16 = 512 << 16;
    f.centreY16 = 384 << 16;
    f.planes[FRUSTUM_LEFT] = { k, -k, 0, 0 };
    f.planes[FRUSTUM_RIGHT] = { k, k, 0, 0 };
    f.planes[FRUSTUM_TOP] = { k, 0, -k, 0 };
    f.planes[FRUSTUM_BOTTOM] = { k, 0, k, 0 };
    return f;
}

} // namespace

TEST(HudProjection, PointsInViewLandOnTheirPixels)
{
    const ViewFrustum f = SquareView();
    const FixedVec player { 2 << 16, 0, 0 };
    const int32_t U = 65536;
    // camera space {depth, across (left positive), up} -> pixel. The scale
    // (512 / 10 in 16.16) is truncated, so a point right of or below the
    // centre lands a pixel short of the exact 768 or 640.
    struct Case
    {
        FixedVec point;
        int32_t x, y;
    } cases[] = {
        { { 10 * U, 0, 0 }, 512, 384 },
        { { 10 * U, 5 * U, 0 }, 256, 384 },
        { { 10 * U, -5 * U, 0 }, 767, 384 },
        { { 10 * U, 0, -5 * U }, 512, 639 },
        { { 20 * U, 0, 5 * U }, 512, 256 },
    };
    for (const Case& c : cases) {
        FixedVec p = c.point;
        EXPECT_EQ(hud_ProjectWith(&f, &player, &p), 0);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

TEST(HudProjection, APointOutsideIsMovedToTheEdgeAndOneBehindIsNotProjected)
{
    const ViewFrustum f = SquareView();
    const int32_t U = 65536;
    const FixedVec player { 2 * U, 0, 0 };
    // Far to the left: the line from the player leaves the view at
    // (10/3, 10/3), on the left edge of the screen.
    FixedVec p { 10 * U, 20 * U, 0 };
    int projected = -1;
    EXPECT_EQ(hud_ProjectWith(&f, &player, &p, &projected), 1);
    EXPECT_EQ(projected, 1) << "moved and projected";
    EXPECT_NEAR(p.x, 0, 1);
    EXPECT_EQ(p.y, 384);
    // Behind the camera with the player at the camera: the line from a unit
    // ahead on the axis leaves the view at the camera itself, nearer than the
    // near distance, so the point is not projected and is left as it was.
    const FixedVec atCamera { 0, 0, 0 };
    FixedVec behind { -10 * U, 0, 0 };
    EXPECT_EQ(hud_ProjectWith(&f, &atCamera, &behind, &projected), 1);
    EXPECT_EQ(projected, 0);
    EXPECT_EQ(behind.x, -10 * U) << "not projected";
    // Behind the shoulder of a player ahead of the camera (a view looking
    // down at his body): the line from him to the point leaves the view by
    // its right side at (20/13, -20/13) (t = 2/13 along the line),
    // in front of the near distance, so the marker sits on the right edge.
    const FixedVec ahead { 2 * U, 0, 0 };
    FixedVec shoulder { -U, -10 * U, 0 };
    EXPECT_EQ(hud_ProjectWith(&f, &ahead, &shoulder, &projected), 1);
    EXPECT_EQ(projected, 1);
    EXPECT_NEAR(shoulder.x, 1023, 1);
    EXPECT_EQ(shoulder.y, 384);
    // The same with the player at the camera (his own view): the line starts
    // a unit ahead and leaves by the right side at (4/9, -4/9), t = 1/9.
    FixedVec own { -4 * U, -4 * U, 0 };
    EXPECT_EQ(hud_ProjectWith(&f, &atCamera, &own, &projected), 1);
    EXPECT_EQ(projected, 1);
    EXPECT_NEAR(own.x, 1023, 1);
    EXPECT_EQ(own.y, 384);
    // A point almost at the camera's depth: the scale is held, not divided by
    // a tiny depth into garbage.
    FixedVec close { HUD_NEAR_DISTANCE, 0, 0 };
    EXPECT_EQ(hud_ProjectWith(&f, &player, &close), 0);
    EXPECT_EQ(close.x, 512);
}
