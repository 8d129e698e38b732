// Hit indicators and warning sectors: the twelve sectors round the viewer,
// the reports' life of 62 ticks, the self-inflicted report that lights every
// sector, the capacities of the report and blip lists, and the host's tracer
// option that stops the reports but not the homing blips.
#include "hud/hitind.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frontend/cfgfile.h"
#include "hud/hud.h"
#include "soldiers/player.h"
#include "world/dcb.h"

namespace {

const int32_t U = 65536;

class HitIndicators : public ::testing::Test
{
protected:
    Dcb viewer {};
    void SetUp() override
    {
        GameSettings.mpattrib = 0;
        hud_ClearHitMarkers();
        viewer = Dcb {};
        HudInfo = HudInfo_t {};
        HudInfo.viewer = &viewer;
        LocalPlayer.body = &viewer;
    }
    void TearDown() override
    {
        HudInfo = HudInfo_t {};
        LocalPlayer.body = nullptr;
        GameSettings.mpattrib = 0;
        hud_ClearHitMarkers();
    }
    static void Report(int32_t x, int32_t y, int32_t kind)
    {
        const FixedVec at { x * U, y * U, 0 };
        hud_AddHitIndicator(nullptr, &at, kind);
    }
    static int Lit(const uint8_t (&s)[HUD_SECTORS])
    {
        int n = 0;
        for (uint8_t b : s)
            n += b != 0;
        return n;
    }
};

TEST_F(HitIndicators, SectorsStartHalfASectorRightOfTheBearing)
{
    // Sector k covers the bearings from 0x0AAAA800 + k x 1/12 turn on.
    const struct
    {
        uint32_t bearing, yaw;
        int32_t sector;
    } cases[] = {
        { 0x0AAAA800u, 0, 0 },
        { 0x0AAAA7FFu, 0, 11 }, // just before: the last sector
        { 0, 0, 11 }, // straight ahead (toward -y)
        { 0x80000000u, 0, 5 }, // behind: 0x80000000 - 0x0AAAA800 = 0x75555800
        { 0x80000000u, 0x80000000u, 11 }, // the yaw turns the sectors with it
        { 0x0AAAA800u + 3 * 0x15555556u, 0, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hud_Sector(c.bearing, c.yaw), c.sector) << std::hex << c.bearing << " " << c.yaw;
}

TEST_F(HitIndicators, AReportLightsItsSectorUntilItsSixtyTwoTicksAreOver)
{
    hud_UpdateHitMarkers(100);
    // 10 units toward +x of the viewer: bearing atan2(10, 0) = a quarter
    // turn, sector (0x40000000 - 0x0AAAA800) >> 16 x 12 >> 16 = 2.
    Report(10, 0, HUDHIT_HIT);
    // Toward -x, shot at: three quarters of a turn, sector 8 olive.
    Report(-10, 0, HUDHIT_SHOT_AT);
    hud_UpdateHitMarkers(161);
    uint8_t red[HUD_SECTORS], olive[HUD_SECTORS];
    hud_HitSectors(red, olive);
    EXPECT_EQ(Lit(red), 1);
    EXPECT_EQ(red[2], 1);
    EXPECT_EQ(Lit(olive), 1);
    EXPECT_EQ(olive[8], 1);
    hud_UpdateHitMarkers(162); // 62 ticks after the report
    hud_HitSectors(red, olive);
    EXPECT_EQ(Lit(red) + Lit(olive), 0);
    EXPECT_EQ(hud_LiveHitMarkers(), 0);
    // A frame 62 ticks after the arrival expires the report unseen.
    Report(10, 0, HUDHIT_HIT);
    hud_UpdateHitMarkers(224);
    hud_HitSectors(red, olive);
    EXPECT_EQ(Lit(red), 0);
    // The same tick again changes nothing.
    Report(10, 0, HUDHIT_HIT);
    hud_UpdateHitMarkers(224);
    EXPECT_EQ(hud_LiveHitMarkers(), 1);
}

TEST_F(HitIndicators, HurtingHimselfLightsEverySectorAndLaterReportsStillCount)
{
    hud_UpdateHitMarkers(100);
    Report(0, 0, HUDHIT_SELF);
    Report(-10, 0, HUDHIT_SHOT_AT);
    hud_UpdateHitMarkers(101);
    uint8_t red[HUD_SECTORS], olive[HUD_SECTORS];
    hud_HitSectors(red, olive);
    EXPECT_EQ(Lit(red), HUD_SECTORS);
    EXPECT_EQ(olive[8], 1);
    // Bit 3 of the tick blinks the bezel's alarm.
    uint8_t states[HUD_SECTORS];
    hud_BezelStates(8, states);
    for (uint8_t s : states)
        EXPECT_EQ(s, 2);
    hud_BezelStates(16, states);
    for (uint8_t s : states)
        EXPECT_EQ(s, 0);
}

TEST_F(HitIndicators, FullListsDropFurtherReportsAndBlips)
{
    hud_UpdateHitMarkers(100);
    for (int i = 0; i < HUD_HIT_MARKERS + 1; i++)
        Report(10, 0, HUDHIT_HIT);
    EXPECT_EQ(hud_LiveHitMarkers(), HUD_HIT_MARKERS);
    static Dcb objects[HUD_MAP_BLIPS + 1];
    for (Dcb& o : objects)
        hud_AddMapBlip(&o);
    EXPECT_EQ(hud_MapBlipCount(), HUD_MAP_BLIPS);
    hud_AddMapBlip(&objects[0]); // already listed: refreshed, not added
    EXPECT_EQ(hud_MapBlipCount(), HUD_MAP_BLIPS);
    hud_ClearMapBlips();
    EXPECT_EQ(hud_MapBlipCount(), 0);
}

TEST_F(HitIndicators, WithTheTracersOffNoReportIsTakenButBlipsStillAlarm)
{
    GameSettings.mpattrib = 0x1;
    hud_UpdateHitMarkers(100);
    Report(10, 0, HUDHIT_HIT);
    EXPECT_EQ(hud_LiveHitMarkers(), 0);
    // A homing object behind the player: sector 5.
    Dcb missile {};
    missile.place.y = 20 * U;
    hud_AddMapBlip(&missile);
    uint8_t states[HUD_SECTORS];
    hud_BezelStates(8, states);
    for (int k = 0; k < HUD_SECTORS; k++)
        EXPECT_EQ(states[k], k == 5 ? 2 : 0) << k;
}

} // namespace
