#include "hud/mapicon.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/netgame.h"
#include "gfx/draw2d.h"
#include "gfx/gdraw.h"
#include "gfx/ghwstate.h"
#include "gfx/gimg.h"
#include "hud/hud.h"
#include "hud/hudpanel.h"
#include "hud/playerlist.h"
#include "mp/client.h"
#include "mp/clstatus.h"
#include "soldiers/player.h"
#include "support/drawcapture.h"
#include "support/gfxtest.h"
#include "support/worldfixture.h"
#include "terrain/mapview.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

constexpr int32_t U = 65536;

// The map transform of a view one unit a pixel, north up, its centre at
// (512, 384); the icon picture all white, fifteen 16-pixel frames.
class MapIconTest : public ::testing::Test
{
protected:
    HWND window = nullptr;
    ItemDef person {};
    Dcb people[3];
    void SetUp() override
    {
        ASSERT_EQ(capture_OpenScreen(&window, 1024, 768), 0);
        PolytrnMap = MapTransform { { 0, 0, 0 }, 512, 384, 1.0f, 0.0f, 1.0f };
        const float screen[4] = { 0, 0, 1023, 767 };
        gdraw_SetClipRect(screen); // as the map views set it
        std::vector<uint32_t> white(16 * 16 * 15, 0xFFFFFFFFu);
        HudMapIcons = gimg_Create();
        ASSERT_EQ(gimg_SetPixelsFrames(HudMapIcons, white.data(), 16, 16 * 15, 16, 0x631, 0x100000), 0);
        game_ResetUpdateCounters();
        for (int32_t& t : HudFlashTimers)
            t = 0;
        person.kind = ITEM_PERSON;
        const int8_t sides[3] = { 1, 2, 1 };
        for (int i = 0; i < 3; i++) {
            people[i] = Dcb {};
            people[i].type_index = 1;
            people[i].def = &person;
            people[i].side = sides[i];
            people[i].place.x = (20 * i) << 16;
        }
        LocalPlayer.body = &people[0];
    }
    void TearDown() override
    {
        gimg_Destroy(HudMapIcons);
        HudMapIcons = nullptr;
        LocalPlayer.body = nullptr;
        NetGame = 0;
        ClientRoster = ClientRoster_t {};
        client_FreePlayerList();
        hud_SetEnemyTags(0);
        gfxtest_End();
    }
    // Icons drawn since the mark: each is two clipped triangle fans.
    static int Icons(size_t mark)
    {
        int n = 0;
        for (const CapturedDraw& d : capture_Since(mark))
            n += d.type == D3DPT_TRIANGLEFAN && d.indexed;
        return n / 2;
    }
    // The client's roster: the three people as players 0..2.
    void Roster()
    {
        NetGame = 1;
        Client.slotCount = 4;
        ASSERT_EQ(client_CreatePlayerList(), 0);
        ClientRoster.count = 3;
        for (int i = 0; i < 3; i++) {
            PlayerListEntry* e = playerlist_SetPerson(playerlist_GetOrAdd(client_GetPlayerList(), i), &people[i]);
            ASSERT_NE(e, nullptr);
            e->inUse = 1;
            ClientRoster.entries[i] = ClientRosterEntry { &people[i], i };
        }
    }
};

TEST_F(MapIconTest, HillCirclesTakeTheTeamColourAndTheRadiusInPixels)
{
    struct Case
    {
        int8_t side;
        int32_t radius; // units
        int32_t points;
        uint32_t colour;
    } cases[] = {
        { 1, 30, 65, 0x804060FFu }, // 188 segments capped at 64
        { 2, 5, 32, 0x80FF2020u }, // trunc(5 x 6.28318) = 31
        { 0, 0, 2, 0x80FFFF20u }, // none raised to 1
    };
    for (const Case& c : cases) {
        Dcb hill {};
        hill.side = c.side;
        hill.radius = c.radius * U;
        hill.place.x = 10 * U;
        hill.place.y = 20 * U;
        const size_t mark = capture_Mark();
        hud_DrawHillCircle(&hill, 0, 0, 1024, 768, 0x80);
        const std::vector<CapturedDraw> d = capture_Since(mark);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].type, D3DPT_LINESTRIP);
        ASSERT_EQ((int)d[0].vertices.size(), c.points) << c.radius;
        // Starting straight below the centre (522, 364).
        EXPECT_FLOAT_EQ(d[0].vertices[0].x, 522.0f);
        EXPECT_FLOAT_EQ(d[0].vertices[0].y, 364.0f + (float)c.radius);
        EXPECT_EQ(d[0].vertices[0].diffuse, c.colour);
    }
}

TEST_F(MapIconTest, TheRosterShowsTeamMatesAndEnemiesOnlyWithTheirTags)
{
    // Without a network game the player's own body is the roster.
    size_t mark = capture_Mark();
    hud_DrawRosterIcons(0, 0, 1024, 768, 0x40000000u, 255);
    EXPECT_EQ(Icons(mark), 1);
    EXPECT_EQ(GhwDrawSettings.drawColor, 0xFF304080u) << "team 1: colour code 10";

    Roster();
    mark = capture_Mark();
    hud_DrawRosterIcons(0, 0, 1024, 768, 0x40000000u, 255);
    EXPECT_EQ(Icons(mark), 2) << "the enemy hidden";
    hud_SetEnemyTags(1);
    mark = capture_Mark();
    hud_DrawRosterIcons(0, 0, 1024, 768, 0x40000000u, 0x60);
    EXPECT_EQ(Icons(mark), 3);
    EXPECT_EQ(GhwDrawSettings.drawColor, 0x60304080u) << "the view's alpha over the colour";

    // A dead team mate a medic can revive pulses toward white: at 40 live
    // updates the pulse is full.
    people[2].flags |= DCB_NOT_ALIVE;
    PlayerListEntry* e = clstatus_Player(2);
    ASSERT_NE(e, nullptr);
    e->markValue = 9;
    e->markFlag = 1;
    UpdateCounters.liveUpdates = 40;
    hud_DrawRosterIcons(0, 0, 1024, 768, 0x40000000u, 255);
    EXPECT_EQ(GhwDrawSettings.drawColor, 0xFFFFFFFFu);
    // An entry no longer in use, and a person far off the view, draw nothing.
    hud_SetEnemyTags(0);
    e->inUse = 0;
    people[0].place.x = 5000 << 16;
    mark = capture_Mark();
    hud_DrawRosterIcons(0, 0, 1024, 768, 0x40000000u, 255);
    EXPECT_EQ(Icons(mark), 0);
}

// A single-player game: the men of the player's AI team show beside him,
// the living ones only, and nobody of another team.
TEST_F(MapIconTest, TheSquadsMenShowBesideThePlayer)
{
    ASSERT_EQ(dcb_AllocPoolsAt(0), 0);
    world_Clear();
    Dcb* body = worldtest_PutObject(OItems, &OItemCount, &person, 0, 0, 0);
    body->flags |= DCB_PLAYER_BODY;
    body->team = 1;
    body->side = 1;
    ASSERT_TRUE(dcb_AllocAiData(body));
    Dcb* mates[3];
    for (int i = 0; i < 3; i++) {
        mates[i] = worldtest_PutObject(OItems, &OItemCount, &person, (10 + 10 * i) << 16, 0, 0);
        mates[i]->team = (int16_t)(i < 2 ? 1 : 4);
        mates[i]->side = 1;
        ASSERT_TRUE(dcb_AllocAiData(mates[i]));
    }
    LocalPlayer.body = body;
    size_t mark = capture_Mark();
    hud_DrawRosterIcons(0, 0, 1024, 768, 0x40000000u, 255);
    EXPECT_EQ(Icons(mark), 3) << "the player and his two men; the man of team 4 is not his";
    mates[1]->flags |= DCB_NOT_ALIVE;
    mark = capture_Mark();
    hud_DrawRosterIcons(0, 0, 1024, 768, 0x40000000u, 255);
    EXPECT_EQ(Icons(mark), 2) << "a fallen man leaves the map";
    LocalPlayer.body = nullptr;
    world_Clear();
    dcb_FreePools();
}

} // namespace

// A building's outline is the edges that one face alone uses, whichever way
// round the faces run.
TEST(MapFootprint, TheOutlineIsTheEdgesOneFaceAloneUses)
{
    auto has = [](const int32_t (*e)[2], int32_t n, int32_t a, int32_t b) {
        for (int32_t i = 0; i < n; i++)
            if ((e[i][0] == a && e[i][1] == b) || (e[i][0] == b && e[i][1] == a)) return true;
        return false;
    };
    int32_t edges[8][2];
    // A square of two triangles 0-1-2, 0-2-3: the diagonal 0-2 is inside.
    const int32_t square[2][3] = { { 0, 1, 2 }, { 0, 2, 3 } };
    ASSERT_EQ(hud_FootprintEdges(square, 2, edges, 8), 4);
    EXPECT_TRUE(has(edges, 4, 0, 1) && has(edges, 4, 1, 2) && has(edges, 4, 2, 3) && has(edges, 4, 3, 0));
    EXPECT_FALSE(has(edges, 4, 0, 2));
    // Opposite winding of the second triangle: still the same outline.
    const int32_t mixed[2][3] = { { 0, 1, 2 }, { 2, 0, 3 } };
    EXPECT_EQ(hud_FootprintEdges(mixed, 2, edges, 8), 4);
    // A fan of three triangles round vertex 0: five outer edges.
    const int32_t fan[3][3] = { { 0, 1, 2 }, { 0, 2, 3 }, { 0, 3, 4 } };
    ASSERT_EQ(hud_FootprintEdges(fan, 3, edges, 8), 5);
    EXPECT_FALSE(has(edges, 5, 0, 2) || has(edges, 5, 0, 3));
    // The list is bounded: more edges than room are dropped, none written past it.
    int32_t two[2][2];
    EXPECT_EQ(hud_FootprintEdges(square, 2, two, 2), 2);
}
