// A grenade going off by a crate, as a player sees it: the starter mission
// starts headless from WinMain under the OpenGL device at 1024 x 768; the
// player stands still on flat ground looking along +x, the mission's supply
// crate 8.0 ahead and a hand grenade lying 1.5 short of it. When the grenade
// goes off (4 s after it was thrown), its explosion is drawn over the crate
// and the crate, destroyed by the blast, throws its lid and two planks: the
// frame shows them flying. The planks vanish where they land; the lid comes
// to rest on the ground and is still drawn there seconds later, until the
// mission ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/math.h"
#include "render/vis.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/partfixture.h"
#include "support/refshot.h"
#include "terrain/fx.h"
#include "terrain/particles/particle.h"
#include "terrain/trnquery.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/move.h"
#include "world/tick.h"

namespace {

const int32_t U = 65536;
const int32_t W = 1024, H = 768;
const int32_t kSetup = 20, kThrow = 24, kQuitLast = 900;
// The crate and the blast sit round the middle of the picture.
const RefShotRect kBlast = { 312, 184, 712, 584 };
const BinAngle kLookDown = (BinAngle)-0x6000000; // about 8.4 degrees

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t placed, thrown, read;
    int32_t grenadeListed; // the grenade lying there is in the view's object list
    int32_t grenadeX, grenadeY; // and its place on the screen
    int32_t grenadeChanged; // pixels round it that differ from before the throw
    RefShot grenadeShot;
    int32_t offFrame; // the frame the grenade's round ended
    int32_t fuseTicks; // world ticks from the throw to then
    int32_t explosions; // Effect_DirtExp spawns since the throw
    int32_t crateDead;
    int32_t flying; // pieces in flight a few frames after the blast
    int32_t flyingDrawn; // of them drawn in that frame
    int32_t blastChanged, fiery;
    RefShot blastShot;
    int32_t restFrame; // every piece at rest or gone
    int32_t resting; // pieces lying still then
    int32_t restingNode;
    int32_t laterResting, laterDrawn; // 120 frames after the rest
    int32_t laterChanged; // pixels round the lid that differ from before the blast
    RefShotRect lid; // where the lid was looked for
    RefShot restShot;
    int32_t lastResting, lastDrawn; // the last frame of the mission
};

RunResult g_run;
std::vector<uint32_t> g_before;
Dcb* g_crate;
uint16_t g_roundId;
uint32_t g_throwTick;
int32_t g_from; // the spawn record's length at the throw
RefShotRect g_lidRect;

int32_t Channel(uint32_t p, int sh)
{
    return (int32_t)(p >> sh & 0xFF);
}

Dcb* FindCrate()
{
    for (int32_t i = 0; i < MItemCount; i++)
        if (MItems[i].def && MItems[i].def->id == 2001) return &MItems[i]; // SupplyCrate
    return nullptr;
}

void Setup()
{
    Dcb* body = LocalPlayer.body;
    g_crate = FindCrate();
    if (!gamerun_ArmWithCarbine() || !body || !g_crate) return;
    body->place.pitch = kLookDown;
    const int32_t x = body->place.x + 8 * U, y = body->place.y;
    g_crate->place = Orient { x, y, polytrn_HeightAtSmooth(x, y), 0, 0, 0 };
    g_crate->prev_place = g_crate->place;
    g_crate->velocity = FixedVec {};
    move_BuildTransform(g_crate);
    g_run.placed = 1;
}

// The grenade, lying still 1.5 short of the crate.
int32_t Throw()
{
    const int32_t x = g_crate->place.x - 3 * U / 2, y = g_crate->place.y;
    const int32_t id = gamerun_LayGrenade(Orient { x, y, polytrn_HeightAtSmooth(x, y) + U / 8, 0, 0, 0 });
    if (id < 0) return 0;
    g_roundId = (uint16_t)id;
    g_throwTick = WorldTick.tickCount;
    g_from = part_SpawnCount();
    return 1;
}

void Pieces(int32_t* flying, int32_t* resting, int32_t* node)
{
    *flying = *resting = 0;
    for (const DebrisPiece& p : DebrisPieces) {
        if (!p.model) continue;
        (p.move ? *flying : *resting) += 1;
        if (!p.move && node) *node = p.node;
    }
}

// The region round the resting lid on the screen, from the draw list.
bool LidRect(RefShotRect* rc)
{
    for (int32_t i = 0; i < DebrisDrawCount; i++) {
        const DebrisDrawEntry& e = DebrisDrawList[i];
        if (!e.piece || e.piece->move) continue;
        const int32_t x = e.screenX, y = e.screenY;
        if (x < 60 || x > W - 60 || y < 60 || y > H - 60) return false;
        *rc = { x - 48, y - 48, x + 48, y + 48 };
        return true;
    }
    return false;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    RunResult& r = g_run;
    const int32_t f = ++r.gameFrames;
    if (f == kSetup) Setup();
    if (r.placed && LocalPlayer.body) LocalPlayer.body->place.pitch = kLookDown;
    if (f == kThrow && r.placed) {
        int32_t w = 0, h = 0;
        g_before = gamerun_ReadBackBuffer(&w, &h);
        r.read = w == W && h == H;
        r.thrown = Throw();
    }
    if (r.thrown && f == kThrow + 60) {
        Dcb* e = round_FindById(g_roundId);
        for (int32_t i = 0; e && i < VisState.objectCount; i++) {
            const VisEntry& v = VisState.objects[i];
            if (v.object != e) continue;
            r.grenadeListed = 1;
            r.grenadeX = v.screenX;
            r.grenadeY = v.screenY;
        }
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
        if (r.grenadeListed && w == W && h == H && r.grenadeX > 20 && r.grenadeX < W - 20 && r.grenadeY > 20
            && r.grenadeY < H - 20) {
            const RefShotRect around = { r.grenadeX - 20, r.grenadeY - 20, r.grenadeX + 20, r.grenadeY + 20 };
            r.grenadeChanged = refshot_CountChanged(g_before, px, W, around, 40);
            r.grenadeShot = refshot_Check(px, W, H, kBlast, "debris_grenade", 60);
        }
    }
    if (r.thrown && !r.offFrame) {
        Dcb* e = round_FindById(g_roundId);
        if (!e || !round_IsLive(e)) {
            r.offFrame = f;
            r.fuseTicks = (int32_t)(WorldTick.tickCount - g_throwTick);
        }
    }
    if (r.offFrame && f == r.offFrame + 10 && r.read) {
        r.explosions = partfixture_CountSpawns("Effect_DirtExp", g_from);
        r.crateDead = g_crate && (g_crate->flags & DCB_NOT_ALIVE) ? 1 : 0;
        int32_t resting = 0;
        Pieces(&r.flying, &resting, nullptr);
        r.flyingDrawn = DebrisDrawn;
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
        if (w == W && h == H) {
            r.blastChanged = refshot_CountChanged(g_before, px, W, kBlast, 40);
            for (int32_t y = kBlast.y0; y <= kBlast.y1; y++)
                for (int32_t x = kBlast.x0; x <= kBlast.x1; x++) {
                    const uint32_t b = px[(size_t)y * W + x];
                    r.fiery += Channel(b, 16) > Channel(b, 0) + 80 && Channel(b, 16) > 160;
                }
            r.blastShot = refshot_Check(px, W, H, kBlast, "debris_blast", 60);
        }
    }
    if (r.offFrame && f > r.offFrame + 10 && !r.restFrame) {
        int32_t flying = 0, resting = 0;
        Pieces(&flying, &resting, &r.restingNode);
        if (flying == 0) {
            r.restFrame = f;
            r.resting = resting;
        }
    }
    if (r.restFrame && f == r.restFrame + 300) {
        int32_t flying = 0;
        Pieces(&flying, &r.laterResting, nullptr);
        r.laterDrawn = DebrisDrawn;
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> px = gamerun_ReadBackBuffer(&w, &h);
        if (w == W && h == H && LidRect(&g_lidRect)) {
            r.laterChanged = refshot_CountChanged(g_before, px, W, g_lidRect, 40);
            r.lid = g_lidRect;
            r.restShot = refshot_Check(px, W, H, kBlast, "debris_rest", 60);
        }
    }
    const int32_t quit = r.restFrame ? r.restFrame + 320 : kQuitLast;
    if (f == quit - 1) {
        int32_t flying = 0;
        Pieces(&flying, &r.lastResting, nullptr);
        r.lastDrawn = DebrisDrawn;
    }
    gamerun_QuitMission(f, quit);
    gamerun_QuitMission(f, kQuitLast + 1000);
}

class DebrisRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        GameRunTest::TearDown();
    }
};

TEST_F(DebrisRun, AGrenadeByACrateShowsItsExplosionAndTheCratesPiecesWhichComeToRest)
{
    gamerun_UseOpenGl(6);
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "debris.run"));
    ASSERT_EQ(r.placed, 1) << "no body, crate or flat ground";
    ASSERT_EQ(r.thrown, 1);
    ASSERT_EQ(r.read, 1);
    EXPECT_EQ(r.grenadeListed, 1) << "the grenade lying there is in sight";
    EXPECT_GT(r.grenadeChanged, 20) << "and drawn, round (" << r.grenadeX << ", " << r.grenadeY << ")";
    EXPECT_EQ(r.grenadeShot.found, 1);
    EXPECT_LE(r.grenadeShot.differing, r.grenadeShot.pixels / 10);
    ASSERT_GT(r.offFrame, 0) << "the grenade never went off";
    EXPECT_NEAR(r.fuseTicks, 248, 2) << "4 s after the throw";
    EXPECT_EQ(r.explosions, 1);
    EXPECT_EQ(r.crateDead, 1) << "the blast destroys the crate";
    EXPECT_EQ(r.flying, 3) << "its lid and two planks fly";
    EXPECT_EQ(r.flyingDrawn, 3) << "and are drawn";
    EXPECT_GT(r.blastChanged, 2000);
    EXPECT_GT(r.fiery, 200) << "the fireball's orange";
    EXPECT_EQ(r.blastShot.found, 1);
    EXPECT_LE(r.blastShot.differing, r.blastShot.pixels / 10);
    ASSERT_GT(r.restFrame, 0) << "the pieces never came to rest";
    EXPECT_EQ(r.resting, 1) << "the lid stays; the planks are gone";
    EXPECT_EQ(r.restingNode, 1);
    EXPECT_EQ(r.laterResting, 1);
    EXPECT_EQ(r.laterDrawn, 1) << "the lid is still drawn 5 s later";
    EXPECT_GT(r.laterChanged, 40) << "where it lies the ground is covered, round (" << r.lid.x0 + 48 << ", "
                                  << r.lid.y0 + 48 << ")";
    EXPECT_EQ(r.restShot.found, 1);
    EXPECT_LE(r.restShot.differing, r.restShot.pixels / 10);
    EXPECT_EQ(r.lastResting, 1);
    EXPECT_EQ(r.lastDrawn, 1) << "until the mission ends";
}

} // namespace
