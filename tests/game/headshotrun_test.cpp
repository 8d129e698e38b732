// Where a round meets a standing soldier, in the running game: the whole game
// starts headless from WinMain on the starter mission; the player, armed with
// the marksman rifle (40 damage a hit), stands on flat ground 8 units west of
// the range's target dummy (100 hit points, no armour), which faces him. Each
// shot is the player's own: the fire button pressed with the body's sight
// line held on a point of the dummy.
// - Aimed at the chest, the round meets the chest (node 2) and takes 40: the
//   dummy stands with 60.
// - Its hit points made whole again, aimed at the head the round meets the
//   head (node 14), three times the damage: 120 drops it with one hit.
// What the player sees before each shot (the dummy with the sight on its
// chest, then on its head) is kept as a reference picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "platform/testing.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/refshot.h"
#include "weapons/roundhit.h"
#include "world/dcb.h"
#include "world/move.h"
#include "world/tick.h"

namespace {

const int32_t U = 65536;

struct Shot
{
    int32_t hit; // the latest hit record names the dummy
    int32_t part;
    int32_t damage;
    int32_t hitPoints;
    int32_t headShot; // the dummy's head-shot flag
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t armed, found;
    Shot chest, head;
    RefShot aims[2]; // the sight on the chest, then on the head
};

RunResult g_run;
Dcb* g_dummy;
int32_t g_cx, g_cy, g_h;

// Heights over the feet of the soldier model's chest and head boxes.
const double kChestZ = 1.27, kHeadZ = 1.70, kEyeZ = 1.75;
const int32_t kArm = 3, kChestShot = 30, kChestSeen = 50, kHeal = 55, kHeadShot = 70, kHeadSeen = 90,
              kQuit = 100;

Dcb* FindByMissionId(int32_t id)
{
    for (int32_t i = 0; OItems && i < OItemCount && i < DCB_OITEMS; i++)
        if (OItems[i].type_index && OItems[i].mission_id == id) return &OItems[i];
    return nullptr;
}

// z: the player's body stands on its root (1.0 over its feet), the dummy,
// whose clips carry no root height, on its feet.
void Put(Dcb* o, int32_t x, int32_t y, int32_t z, uint32_t yaw, double pitchRadians)
{
    o->place = { x, y, z, yaw, (BinAngle)(int32_t)std::lround(pitchRadians / (2 * M_PI) * 4294967296.0), 0 };
    o->prev_place = o->place;
    o->velocity = { 0, 0, 0 };
    o->flags &= ~DCB_INACTIVE;
    move_BuildTransform(o);
}

// Stood anew every frame, the player looking east at a height of the dummy.
void Stand(double aimZ)
{
    Dcb* body = LocalPlayer.body;
    if (!body || !g_dummy) return;
    Put(body, g_cx - 8 * U, g_cy, g_h + ORG_ROOT_HEIGHT, 0, std::atan2(aimZ - kEyeZ, 8.0));
    Put(g_dummy, g_cx, g_cy, g_h, 0x80000000u, 0.0);
    g_dummy->team = 2;
    world_RebuildNearLists();
}

void Take(Shot* s)
{
    const RoundHit* h = round_GetLastHit();
    s->hit = h && h->victim == g_dummy;
    s->part = h ? h->part : -1;
    s->damage = h ? h->damage : 0;
    s->hitPoints = g_dummy ? g_dummy->hit_points : 0;
    s->headShot = g_dummy && (g_dummy->flags & 0x8000) != 0;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == kArm) {
        g_run.armed = gamerun_ArmWith("WPN_MARKSMAN") != nullptr;
        g_dummy = FindByMissionId(501);
        g_run.found = g_dummy != nullptr && gamerun_FindFlat(&g_cx, &g_cy, &g_h);
    }
    if (!g_run.found || f <= kArm) return;
    Stand(f < kHeal ? kChestZ : kHeadZ);
    if (f == kChestShot || f == kHeadShot) gamerun_MouseButton(PLAT_BUTTON_LEFT, 1);
    if (f == kChestShot + 1 || f == kHeadShot + 1) gamerun_MouseButton(PLAT_BUTTON_LEFT, 0);
    if (f == kChestShot - 1 || f == kHeadShot - 1) {
        const std::vector<uint32_t> px = gamerun_ReadFrame(1024, 768);
        if (!px.empty())
            g_run.aims[f < kHeal ? 0 : 1] = refshot_Check(
                px, 1024, 768, { 312, 184, 712, 584 }, f < kHeal ? "headshot_chest" : "headshot_head");
    }
    if (f == kChestSeen) Take(&g_run.chest);
    if (f == kHeal && g_dummy->def) {
        g_dummy->hit_points = (int16_t)g_dummy->def->hp;
        g_dummy->flags &= ~0x8000u;
    }
    if (f == kHeadSeen) Take(&g_run.head);
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 3000);
}

class HeadShotRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_UseOpenGl(0);
        GameRunTest::TearDown();
    }
};

TEST_F(HeadShotRun, AHeadHitDropsASoldierThatABodyHitLeavesStanding)
{
    RunResult r = {};
    gamerun_UseOpenGl(6);
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "headshot.run"));
    ASSERT_EQ(r.armed, 1);
    ASSERT_EQ(r.found, 1) << "the dummy and flat ground";
    EXPECT_EQ(r.chest.hit, 1);
    EXPECT_EQ(r.chest.part, 2) << "the chest";
    EXPECT_EQ(r.chest.damage, 40);
    EXPECT_EQ(r.chest.hitPoints, 60) << "a body hit leaves him standing";
    EXPECT_EQ(r.chest.headShot, 0);
    EXPECT_EQ(r.head.hit, 1);
    EXPECT_EQ(r.head.part, 14) << "the head";
    EXPECT_EQ(r.head.damage, 120);
    EXPECT_LE(r.head.hitPoints, 0) << "one hit in the head drops him";
    EXPECT_EQ(r.head.headShot, 1);
    for (const RefShot& aim : r.aims) {
        EXPECT_EQ(aim.found, 1);
        EXPECT_LE(aim.differing, aim.pixels / 50) << "the dummy in the sight as the player sees it";
    }
}

} // namespace
