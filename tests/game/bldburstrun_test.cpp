// A building's windows bursting, as a player sees it: Range Day from a first
// start (the settings it writes, the opening flight, which the player skips
// with Escape) under the OpenGL device at 1024 x 768. The mission's office
// stands east of the start, its four panes facing west; the player stands
// eighteen units west of it looking east, and a hand grenade goes off at its
// front. The blast breaks every pane within
// its reach, and each broken pane throws out, by its chances, glass, and
// now and then burning paper, flame or plaster dust from the room behind.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/testing.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/partfixture.h"
#include "support/refshot.h"
#include "terrain/decal.h"
#include "terrain/particles/partdef.h"
#include "terrain/particles/particle.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/tick.h"

namespace {

const int32_t W = 1024, H = 768;
const int32_t U = 65536;
// Frames after the opening ended. The grenade is laid with its fuse of
// four seconds (248 frames) running.
const int32_t kPlace = 30, kLay = 40, kBefore = 280, kQuit = 420;
const RefShotRect kView = { 192, 96, 831, 575 };

struct RunResult
{
    int32_t gameFrames, menuFrames, openingFrames, openingEnded;
    int32_t defined, placed, grenade, read;
    int32_t blastFrame, panesBroken;
    int32_t glass, paper, fire, dust; // spawns of the four pane effects
    int32_t bestFrame, bestChanged;
    RefShot shot;
};

RunResult g_run;
Dcb* g_office;
std::vector<uint32_t> g_before, g_best;
int32_t g_from;

int32_t PanesBroken()
{
    const ScarChain* c = g_office ? scar_ChainOf(g_office) : nullptr;
    return c ? c->patchCount : 0;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    // The player skips the opening flight.
    const int32_t t = gamerun_AfterOpening(f, &r.openingFrames, &r.openingEnded);
    if (t < 0) return;
    Dcb* body = LocalPlayer.body;
    if (t == kPlace && body) {
        const int32_t office = item_IndexById(4024);
        for (int32_t i = 0; i < DItemCount && !g_office; i++)
            if (office > 0 && DItems[i].type_index == office) g_office = &DItems[i];
        r.placed = g_office && g_office->model;
        for (const char* name : { "Effect_BldPaperExp", "Effect_BldFireExp", "Effect_BldDustExp" })
            r.defined += part_FindEffectDef(name) != nullptr;
        if (g_office) {
            // Eighteen units west of the office's middle, facing east, level.
            body->place = { g_office->place.x - 18 * U, g_office->place.y, 0, 0, 0, 0 };
            body->place.z = polytrn_HeightAt(body->place.x, body->place.y) + ORG_ROOT_HEIGHT;
            body->prev_place = body->place;
            body->velocity = { 0, 0, 0 };
            world_RebuildNearLists();
        }
    }
    if (body && g_office && t >= kPlace) {
        body->place.yaw = 0;
        body->place.pitch = 0;
    }
    if (t == kLay && g_office) {
        // A unit and a half in front of the office's front (3.0 west of its
        // middle), a unit north of the middle, out of the player's reach.
        const int32_t x = g_office->place.x - 9 * U / 2, y = g_office->place.y + U;
        Orient at = { x, y, polytrn_HeightAt(x, y) + U / 4, 0, 0, 0 };
        r.grenade = gamerun_LayGrenade(at) >= 0;
        g_from = part_SpawnCount();
    }
    if (t == kBefore) {
        int32_t w = 0, h = 0;
        g_before = gamerun_ReadBackBuffer(&w, &h);
        r.read = w == W && h == H;
    }
    if (t > kBefore && !r.blastFrame && PanesBroken() > 0) r.blastFrame = t;
    if (r.blastFrame && t > r.blastFrame && t <= r.blastFrame + 75 && r.read) {
        const std::vector<uint32_t> px = gamerun_ReadFrame(W, H);
        const int32_t n = px.size() == g_before.size() ? refshot_CountChanged(g_before, px, W, kView, 40) : 0;
        // The picture kept: 75 frames after the blast, when its fireball and
        // its dirt have gone and what the windows threw out still hangs in
        // front of them.
        if (t == r.blastFrame + 75) {
            r.bestFrame = t;
            r.bestChanged = n;
            g_best = px;
        }
    }
    if (r.blastFrame && t == r.blastFrame + 76) {
        r.panesBroken = PanesBroken();
        r.glass = partfixture_CountSpawns("Effect_BldGlassExp", g_from);
        r.paper = partfixture_CountSpawns("Effect_BldPaperExp", g_from);
        r.fire = partfixture_CountSpawns("Effect_BldFireExp", g_from);
        r.dust = partfixture_CountSpawns("Effect_BldDustExp", g_from);
        if (!g_best.empty()) r.shot = refshot_Check(g_best, W, H, kView, "bld_burst", 60);
    }
    gamerun_QuitMission(f, r.openingEnded + kQuit);
}

class BldBurstRun : public GameRunTest
{
};

TEST_F(BldBurstRun, ABlastAtAnOfficeBreaksItsWindowsWhichThrowOutWhatIsBehind)
{
    gamerun_UseOpenGl(6);
    gamerun_Mission = "c1m1.bms";
    gamerun_FirstStart = 1;
    gamerun_Cinematics = 1;
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "bldburst.run"));
    ASSERT_GT(r.openingEnded, 0) << "the opening was not skipped";
    ASSERT_EQ(r.placed, 1);
    ASSERT_EQ(r.grenade, 1);
    ASSERT_EQ(r.read, 1);
    ASSERT_GT(r.blastFrame, 0) << "the blast broke no pane";
    EXPECT_EQ(r.panesBroken, 4) << "every pane lies within the grenade's reach of 10";
    EXPECT_EQ(r.defined, 3) << "paper, fire and dust have definitions of their own";
    // A blast's chances a pane: glass 33 %, paper and fire 5 % each, dust 10 %.
    EXPECT_LE(r.glass, 4);
    EXPECT_LE(r.paper + r.fire + r.dust, 3 * 4);
    EXPECT_GE(r.glass + r.paper + r.fire + r.dust, 1) << "four broken panes throw something out";
    EXPECT_GT(r.bestChanged, 5000) << "what they threw out hangs in front of the office";
    EXPECT_EQ(r.shot.found, 1);
    EXPECT_LE(r.shot.differing, r.shot.pixels / 10);
}

} // namespace
