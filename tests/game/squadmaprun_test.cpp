// The player's squad on his maps: the whole game starts headless from WinMain
// on "Squad Drill" (iasquad.bms: the player at the start facing east, two
// riflemen of his team, who hold their ground until ordered), drawing on the
// OpenGL device at 1024 x 768. The men are put 30 units ahead of him, 6 to
// either side. The mini map in the upper right (heading up) shows their icons
// in the team's blue above the player's own in its middle; M opens the full
// map as a window in the upper left, where they stand east of him. What both
// show is kept as reference pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ai/aiteam.h"
#include "ai/brain.h"
#include "platform/testing.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/move.h"

namespace {

enum : int32_t
{
    W = 1024,
    H = 768,
    PLAT_SC_M = PLAT_SC_A + ('M' - 'A'),
};
const RefShotRect kMini = { 864, 8, 1016, 160 };
const RefShotRect kFull = { 15, 15, 375, 375 };

struct Seen
{
    int32_t read;
    int32_t icons[2]; // blue icon pixels: in the middle, and elsewhere
    RefShot shot;
};
struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t moved; // squad men put ahead
    Seen mini, full;
};
RunResult g_run;

// The team's icon blue (colour code 10, 0x304080, over the icon's white):
// blue well over red and green.
bool Blue(uint32_t p)
{
    const int32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return b >= 96 && b > r + 48 && b > g + 24;
}

// Blue pixels of the region within `middle` pixels of its centre and
// beyond.
void Look(Seen* s, RefShotRect rect, int32_t middle, const char* name)
{
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
    s->read = w == W && h == H && px.size() == (size_t)W * H;
    if (!s->read) return;
    const int32_t cx = (rect.x0 + rect.x1) / 2, cy = (rect.y0 + rect.y1) / 2;
    for (int32_t y = rect.y0; y <= rect.y1; y++)
        for (int32_t x = rect.x0; x <= rect.x1; x++) {
            if (!Blue(px[(size_t)y * W + x])) continue;
            const bool inner = std::abs(x - cx) <= middle && std::abs(y - cy) <= middle;
            s->icons[inner ? 0 : 1]++;
        }
    s->shot = refshot_Check(px, w, h, rect, name);
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == 20) {
        const AITeam* t = aiteam_Find(aiteam_PlayerTeamNumber());
        const Dcb* body = LocalPlayer.body;
        int32_t side = 6;
        for (int32_t i = 0; t && body && i < t->memberCount; i++) {
            Dcb* o = t->members[i]->owner;
            if (!o || o == body) continue;
            o->place.x = body->place.x + 30 * 65536;
            o->place.y = body->place.y + side * 65536;
            o->place.z = polytrn_HeightAtSmooth(o->place.x, o->place.y) + 65536;
            o->prev_place = o->place;
            move_BuildTransform(o);
            side = -side;
            g_run.moved++;
        }
    }
    if (f == 30) Look(&g_run.mini, kMini, 8, "squadminimap");
    gamerun_Press(f, 40, PLAT_SC_M);
    if (f == 52) Look(&g_run.full, kFull, 8, "squadfullmap");
    gamerun_Press(f, 60, PLAT_SC_M);
    gamerun_Press(f, 64, PLAT_SC_M);
    gamerun_QuitMission(f, 80);
    gamerun_QuitMission(f, 3000);
}

class SquadMapRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(SquadMapRun, TheSquadsMenShowOnTheMiniMapAndTheFullMap)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "iasquad.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "squadmap.run"));
    ASSERT_EQ(r.moved, 2);
    ASSERT_EQ(r.mini.read, 1);
    ASSERT_EQ(r.full.read, 1);
    // Off the middle, two icons of the size of the player's own.
    EXPECT_GT(r.mini.icons[0], 20) << "the player's own icon in the middle";
    EXPECT_GT(r.mini.icons[1], r.mini.icons[0] * 3 / 2) << "his two men's icons";
    EXPECT_GT(r.full.icons[0], 20);
    EXPECT_GT(r.full.icons[1], r.full.icons[0] * 3 / 2) << "his two men's icons on the full map";
    const bool updating = getenv("KVQ_REFSHOT_UPDATE") != nullptr;
    for (const Seen* s : { &r.mini, &r.full }) {
        EXPECT_EQ(s->shot.found, 1);
        if (!updating) EXPECT_LE(s->shot.differing, s->shot.pixels / 50);
    }
}

} // namespace
