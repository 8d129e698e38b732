#include "hud/mapview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/math.h"
#include "core/netgame.h"
#include "core/svclog.h"
#include "gfx/draw2d.h"
#include "gfx/gfont.h"
#include "hud/hud.h"
#include "hud/mapmark.h"
#include "hud/overlay.h"
#include "hud/playerlist.h"
#include "mp/client.h"
#include "mp/clstatus.h"
#include "soldiers/player.h"
#include "support/drawcapture.h"
#include "support/fonttest.h"
#include "support/gfxtest.h"
#include "terrain/mapview.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

// What the last terrain quad left for the conversions: origin (units),
// window centre (pixels), units a pixel, sine and cosine of the turn.
void ExpectTransform(int32_t x, int32_t y, int32_t z, int32_t cx, int32_t cy, float scale, float sine, float cosine)
{
    const MapTransform& m = PolytrnMap;
    EXPECT_EQ(m.origin.x, x << 16);
    EXPECT_EQ(m.origin.y, y << 16);
    EXPECT_EQ(m.origin.z, z << 16);
    EXPECT_EQ(m.centreX, cx);
    EXPECT_EQ(m.centreY, cy);
    EXPECT_NEAR(m.scale, scale, 1e-5);
    EXPECT_NEAR(m.sine, sine, 1e-5);
    EXPECT_NEAR(m.cosine, cosine, 1e-5);
}

struct ColumnCase
{
    int32_t x; // 16.16
    const char* name;
};

TEST(GridColumnName, ColumnsRunAToZThenAAAndLeftOfTheOriginFromZZ)
{
    const ColumnCase cases[] = {
        { 0, "A" }, { 49 << 16, "A" }, { (50 << 16) - 1, "A" }, { 50 << 16, "B" }, { 1250 << 16, "Z" },
        { 1299 << 16, "Z" }, { 1300 << 16, "AA" }, { 1350 << 16, "AB" }, { 2600 << 16, "BA" }, // column 52
        { 32750 << 16, "YF" }, // column 655: 655 / 26 - 1 = 24, 655 mod 26 = 5
        { -1, "ZZ" }, { -1 << 16, "ZZ" }, { -49 << 16, "ZZ" }, { -50 << 16, "ZY" }, { -100 << 16, "ZX" },
        { -1300 << 16, "YZ" }, // column -26 + 675 = 649 = 24 x 26 + 25
        { INT32_MIN, "U" }, // column -655 + 675 = 20
    };
    for (const ColumnCase& c : cases) {
        char out[MAP_COLUMN_NAME];
        hud_GridColumnName(c.x, out, sizeof out);
        EXPECT_STREQ(out, c.name) << c.x;
    }
    char small[2];
    hud_GridColumnName(1300 << 16, small, sizeof small);
    EXPECT_STREQ(small, "A") << "cut to the buffer";
}

struct CellCase
{
    int32_t x, y; // units
    const char* text;
};

TEST(GridCellText, RowsCountFromTheOriginRowAndColumnsAreCentredOnTheLines)
{
    HudMapState.reference = nullptr;
    const CellCase plain[] = {
        { 0, 10, "(ZZ,0)" }, // v = 0.2 - 1 = -0.8 truncates to 0
        { 25, 60, "(A,1)" }, // v = 1.2 - 1 = 0.2, then + 1
        { 100, 49, "(B,0)" }, { -60, -60, "(ZY,-2)" }, // v = -1.2 - 1 = -2.2
    };
    for (const CellCase& c : plain) {
        char out[MAP_CELL_TEXT];
        hud_GridCellText(c.x << 16, c.y << 16, out, sizeof out);
        EXPECT_STREQ(out, c.text) << c.x << "," << c.y;
    }
    // A reference object at (-130, 175) puts the origin at (-100, 150).
    Dcb ref {};
    ref.place.x = -130 << 16;
    ref.place.y = 175 << 16;
    HudMapState.reference = &ref;
    int32_t ox, oy;
    hud_GridOrigin(&ox, &oy);
    EXPECT_EQ(ox, -100 << 16);
    EXPECT_EQ(oy, 150 << 16);
    char out[MAP_CELL_TEXT];
    hud_GridCellText(-75 << 16, 210 << 16, out, sizeof out);
    EXPECT_STREQ(out, "(A,1)");
    HudMapState.reference = nullptr;
}

TEST(MapGrid, TheFirstReferenceObjectOfTheMarkerPoolIsTheOrigin)
{
    ASSERT_EQ(dcb_AllocPools(), 0);
    ItemDef plain {}, reference {};
    plain.id = 100;
    reference.id = MAP_ITEM_REFERENCE;
    const ItemDef* defs[] = { &plain, &reference, &reference };
    for (int i = 0; i < 3; i++) {
        MarkerItems[i] = Dcb {};
        MarkerItems[i].type_index = 1;
        MarkerItems[i].def = (ItemDef*)defs[i];
        MarkerItems[i].place.x = (-130 + 1000 * i) << 16;
        MarkerItems[i].place.y = 175 << 16;
    }
    MarkerItems[0].def = &reference;
    MarkerItems[0].type_index = 0; // a free slot does not count
    MarkerCount = 3;
    hud_SetMapNorth(0x80000000u);
    EXPECT_EQ(HudMapState.north, 0x80000000u);
    EXPECT_EQ(HudMapState.reference, &MarkerItems[1]);
    int32_t ox, oy;
    hud_GridOrigin(&ox, &oy);
    EXPECT_EQ(ox, 850 << 16); // 870 units in whole cells
    EXPECT_EQ(oy, 150 << 16);
    MarkerCount = 0;
    hud_SetMapNorth(0);
    EXPECT_EQ(HudMapState.reference, nullptr);
    hud_GridOrigin(&ox, &oy);
    EXPECT_EQ(ox, 0);
    EXPECT_EQ(oy, 0);
    dcb_FreePools();
    HudMapState = HudMapState_t {};
}

class MapViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(capture_OpenScreen(&window, 1024, 768), 0);
        body = Dcb {};
        body.type_index = 1;
        body.place.x = 130 << 16;
        body.place.y = 75 << 16;
        LocalPlayer.object = &body;
        LocalPlayer.mapRange = LocalPlayer.radarRange = 0x10000;
        MapViewMode = 1;
        HudMapState = HudMapState_t {};
        HudInfo = HudInfo_t {};
        hud_SetWaypointIndicator(1);
        HudFlashTimers[5] = 0;
        game_ResetUpdateCounters();
        svclog_Clear();
    }
    void TearDown() override
    {
        LocalPlayer.object = nullptr;
        MapViewMode = 0;
        HudMapState = HudMapState_t {};
        HudInfo = HudInfo_t {};
        gfxtest_End();
    }
    static std::vector<CapturedDraw> LineDraws(const std::vector<CapturedDraw>& all)
    {
        std::vector<CapturedDraw> out;
        for (const CapturedDraw& d : all)
            if (d.type == D3DPT_LINELIST) out.push_back(d);
        return out;
    }
    std::vector<CapturedDraw> FullMap()
    {
        const size_t mark = capture_Mark();
        hud_DrawFullMap();
        return capture_Since(mark);
    }
    HWND window = nullptr;
    Dcb body {};
};

TEST_F(MapViewTest, TheWindowIs360PixelsSquareAtEveryScreenSize)
{
    struct
    {
        int32_t w, h;
        int32_t rect[4];
    } cases[] = {
        { 1024, 768, { 15, 15, 375, 375 } },
        { 800, 600, { 15, 15, 375, 375 } }, // 281 across, then 219 down: the minimum
        { 1600, 1200, { 15, 15, 893, 893 } }, // 562 across, then 878 down
    };
    for (const auto& c : cases) {
        Screen = Screen2D { c.w, c.h, 0, 0, c.w - 1, c.h - 1 };
        int32_t r[4];
        hud_FullMapRect(1, r);
        EXPECT_EQ(std::vector<int32_t>(r, r + 4), std::vector<int32_t>(c.rect, c.rect + 4)) << c.w;
        hud_FullMapRect(2, r);
        EXPECT_EQ(std::vector<int32_t>(r, r + 4), (std::vector<int32_t> { 0, 0, c.w, c.h })) << c.w;
    }
}

TEST_F(MapViewTest, TheFullMapDrawsTheTerrainAndMarkersInItsRectangle)
{
    // The terrain's transform: centred on the viewer in the 360-pixel window
    // at (15, 15), one unit a pixel, unturned.
    FullMap();
    ExpectTransform(130, 75, 0, 195, 195, 1.0f, 0.0f, 1.0f);
    // Full screen, mirrored, zoomed out: the map turned half a turn.
    MapViewMode = 2;
    HudMapState.north = 0x80000000u;
    LocalPlayer.mapRange = 0x20000;
    FullMap();
    ExpectTransform(130, 75, 0, 512, 384, 2.0f, 0.0f, -1.0f);
    // Without a viewer nothing is drawn.
    LocalPlayer.object = nullptr;
    svclog_Clear();
    EXPECT_TRUE(FullMap().empty());
    EXPECT_EQ(svclog_Count(), 0);
}

// The soldier at (130, 75), one pixel a unit, the window centred at (195,
// 195): the grid starts 45 cells left and below the soldier's cell, half a
// cell left: S = ((2 - 45) x 50 - 25, (1 - 45) x 50) = (-2175, -2200).
TEST_F(MapViewTest, TheGridIsNinetyLinesEachWayAndMirrorsWhenNorthIsHalfATurn)
{
    struct
    {
        uint32_t north;
        float firstX, stepX, firstY, stepY;
    } cases[] = {
        // x: -2175 - 130 + 195; y: 195 - (-2200 - 75); columns rightward, rows upward
        { 0, -2110, 50, 2470, -50 },
        // turned half a turn about the centre
        { 0x80000000u, 2500, -50, -2080, 50 },
    };
    for (const auto& c : cases) {
        HudMapState.north = c.north;
        const std::vector<CapturedDraw> lines = LineDraws(FullMap());
        ASSERT_EQ(lines.size(), 180u) << c.north;
        for (int i = 0; i < 90; i++) {
            const CapturedDraw& v = lines[i];
            const CapturedDraw& h = lines[90 + i];
            ASSERT_EQ(v.vertices.size(), 2u);
            ASSERT_EQ(h.vertices.size(), 2u);
            EXPECT_FLOAT_EQ(v.vertices[0].x, c.firstX + c.stepX * i) << i;
            EXPECT_FLOAT_EQ(v.vertices[1].x, c.firstX + c.stepX * i) << i;
            EXPECT_FLOAT_EQ(v.vertices[0].y, 15);
            EXPECT_FLOAT_EQ(v.vertices[1].y, 375);
            EXPECT_FLOAT_EQ(h.vertices[0].y, c.firstY + c.stepY * i) << i;
            EXPECT_FLOAT_EQ(h.vertices[0].x, 15);
            EXPECT_FLOAT_EQ(h.vertices[1].x, 375);
            EXPECT_EQ(v.vertices[0].diffuse, 0x40FFFF7Fu);
        }
    }
}

TEST_F(MapViewTest, TheWaypointArrowPointsAlongTheRingOrMarksAWaypointInside)
{
    // Level with the soldier (within 2 units): the height colour 0xFF007000.
    HudInfo.waypointSet = 1;
    struct
    {
        int32_t wx, wy, wz; // units
        uint32_t live;
        int32_t flash;
        bool drawn;
        float ax, ay;
        uint32_t colour;
    } cases[] = {
        // Due north and far: on the ring of radius 178 - 10 above the centre;
        // the line (0xFF007000 | 0xFF800000) x 2.
        { 130, 1075, 0, 0, 0, true, 195, 27, 0xFF00E000u },
        // More than 2 units above: 0xFF7F5000; below: 0xFF20407F.
        { 130, 1075, 3, 0, 0, true, 195, 27, 0xFFFEA000u },
        { 130, 1075, -3, 0, 0, true, 195, 27, 0xFF4080FEu },
        { 130, 1075, 2, 0, 0, true, 195, 27, 0xFF00E000u },
        // Inside the ring: at its own map point (195 + 20, 195 - 20).
        { 150, 95, 0, 0, 0, true, 215, 175, 0xFF00E000u },
        // ... blinking darker while bit 0x20 of the live updates is set.
        { 150, 95, 0, 0x20, 0, true, 215, 175, 0xFF007000u },
        // A flash timer hides the arrow while its bit 0x10 is clear.
        { 130, 1075, 0, 0, 0x2F, false, 0, 0, 0 },
        { 130, 1075, 0, 0, 0x30, true, 195, 27, 0xFF00E000u },
    };
    for (const auto& c : cases) {
        HudInfo.waypoint[0] = c.wx << 16;
        HudInfo.waypoint[1] = c.wy << 16;
        HudInfo.waypoint[2] = c.wz << 16;
        HudFlashTimers[5] = c.flash;
        UpdateCounters.liveUpdates = c.live;
        const std::vector<CapturedDraw> lines = LineDraws(FullMap());
        ASSERT_EQ(lines.size(), c.drawn ? 181u : 180u) << c.wy;
        if (!c.drawn) continue;
        const CapturedDraw& arrow = lines[0];
        ASSERT_EQ(arrow.vertices.size(), 2u);
        EXPECT_FLOAT_EQ(arrow.vertices[0].x, 195);
        EXPECT_FLOAT_EQ(arrow.vertices[0].y, 195);
        EXPECT_NEAR(arrow.vertices[1].x, c.ax, 1e-3) << c.wy;
        EXPECT_NEAR(arrow.vertices[1].y, c.ay, 1e-3) << c.wy;
        EXPECT_EQ(arrow.vertices[0].diffuse, c.colour) << c.wy;
    }
    hud_SetWaypointIndicator(0);
    EXPECT_EQ(LineDraws(FullMap()).size(), 180u) << "the indicator switch hides it";
}

// Text draws are triangle lists whose vertices carry the colour, halved by
// the HUD's text routine.
std::vector<uint32_t> TextColours(const std::vector<CapturedDraw>& all)
{
    std::vector<uint32_t> out;
    for (const CapturedDraw& d : all)
        if (d.type == D3DPT_TRIANGLELIST && !d.indexed && !d.vertices.empty())
            out.push_back(d.vertices[0].diffuse);
    return out;
}

TEST_F(MapViewTest, SpawnPointsAreLetteredInTableOrderAndThePlayersOwnPulse)
{
    ASSERT_EQ(dcb_AllocPools(), 0);
    HudFonts[1] = HudFont { gfont_Create(), 1.0f, 1.0f };
    const std::vector<uint8_t> fnt = FntFixture().Bytes();
    ASSERT_EQ(gfont_LoadFnt(HudFonts[1].font, fnt.data(), fnt.size()), 0);
    ItemDef spawn {}, other {};
    spawn.attrib = ITEMA_SPAWN_POINT;
    // Table entries: a team-1 spawn point, an object that is none, a team-2
    // spawn point (the player's team), a spawn point of no team.
    const int8_t sides[] = { 1, 1, 2, 0 };
    for (int i = 0; i < 4; i++) {
        Dcb& o = DItems[i];
        o = Dcb {};
        o.type_index = 1;
        o.def = i == 1 ? &other : &spawn;
        o.side = sides[i];
        o.place.x = (130 + 20 * i) << 16;
        o.place.y = 75 << 16;
        MapMarkers[MAP_MARKERS_TIMED + i] = MapMarker { DCB_FIRST_DITEM + i, 0, 0, MAP_MARKER_PERSISTENT, 0 };
    }
    OItems[0] = body;
    OItems[0].side = 2;
    LocalPlayer.object = &OItems[0];
    struct
    {
        uint32_t live;
        int32_t respawnDelay;
        uint32_t own; // the team-2 letter
    } cases[] = {
        // (live - 8) mod 64 = 0: no pulse; 0xFFFF6060 halved
        { 8, 0, 0xFF7F3030u },
        // t = 16: 0x60 + ((255 - 0x60) x 16 >> 5) = 0xAF
        { 24, 0, 0xFF7F5757u },
        // t = 63 - 47 = 16 on the way down
        { 55, 0, 0xFF7F5757u },
        // t = 32: 0x60 + 159 = 0xFF
        { 40, 0, 0xFF7F7F7Fu },
        // no pulse while the player waits to respawn
        { 40, 5, 0xFF7F3030u },
    };
    for (const auto& c : cases) {
        UpdateCounters.liveUpdates = c.live;
        ClientWaits.respawn = c.respawnDelay;
        NetGame = c.respawnDelay != 0;
        const std::vector<uint32_t> colours = TextColours(FullMap());
        // "A" team 1 blue, "B" the player's red, "C" no team green
        EXPECT_EQ(colours, (std::vector<uint32_t> { 0xFF30307Fu, c.own, 0xFF307F30u })) << c.live;
    }
    ClientWaits.respawn = 0;
    NetGame = 0;
    mapmark_Clear();
    LocalPlayer.object = nullptr;
    gfont_DestroyAll();
    hud_ClearFonts();
    dcb_FreePools();
}

TEST_F(MapViewTest, TheMiniMapMasksItsCircleAndAnEmptyRectangleDrawsNothing)
{
    size_t mark = capture_Mark();
    hud_DrawMiniMap(100, 100, 100, 300, 1);
    EXPECT_TRUE(capture_Since(mark).empty());
    EXPECT_EQ(svclog_Count(), 0);

    // (100, 100)-(300, 300) at 1024 x 768 is 200 pixels: the terrain inset by
    // 2, at 65536 / (200 x 400) units a pixel, turned with the viewer.
    body.place.yaw = 0x20000000u;
    mark = capture_Mark();
    hud_DrawMiniMap(100, 100, 300, 300, 1);
    const std::vector<CapturedDraw> d = capture_Since(mark);
    // Turned an eighth of a turn back from the unturned quarter.
    ExpectTransform(130, 75, 0, 200, 200, 0.8192f, -0.70710678f, 0.70710678f);
    // The mask: the rectangle, then the disc of 32 triangles around 33 points.
    ASSERT_GE(d.size(), 2u);
    EXPECT_EQ(d[1].type, D3DPT_TRIANGLELIST);
    EXPECT_TRUE(d[1].indexed);
    EXPECT_EQ(d[1].prims, 32);
}

TEST_F(MapViewTest, TheRespawnMapFitsTheWorldRectangleWithAMargin)
{
    body.place.z = 4 << 16;
    // 480 pixels high; the larger of 150 units and the rectangle's sides,
    // 1.2 times over.
    hud_DrawRespawnMap(-100 << 16, 0, 100 << 16, 300 << 16);
    ExpectTransform(0, 150, 4, 512, 384, 0.75f, 0.0f, 1.0f);
    hud_DrawRespawnMap(0, 0, 10 << 16, 10 << 16);
    ExpectTransform(5, 5, 4, 512, 384, 0.375f, 0.0f, 1.0f);
}

} // namespace
