// A rocket fired into the ground in the running game: the whole game starts
// headless from WinMain on the starter mission; the player stands on flat
// ground with the mission's target dummy 7.0 ahead, and a rocket of the
// game's "rocket" ammunition leaves his shoulder (1.0 up) pitched 11.25
// degrees down, so it strikes the ground about 5.0 ahead, 2.0 short of the
// dummy. It trails smoke from its launch, goes off where it strikes with the
// explosion its ammunition names for the ground, and its blast (full damage
// within 1.0, none at 6.0) hurts the dummy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "soldiers/player.h"
#include "support/gamerun.h"
#include "support/partfixture.h"
#include "terrain/particles/particle.h"
#include "terrain/trnquery.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/move.h"

namespace {

const int32_t U = 65536;
const int32_t kSetup = 10, kFire = 12, kQuit = 120;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t placed, fired;
    int32_t trailsInFlight; // trail effects spawned while the rocket flew
    int32_t ended; // the round ended
    int32_t trails, explosions, otherBlasts;
    FixedVec blastAt; // where the explosion started
    int32_t groundAhead; // the terrain height 5.0 ahead
    int32_t startX;
    int32_t hpBefore, hpAfter;
};

RunResult g_run;
Dcb* g_dummy;
uint16_t g_id;
int32_t g_from;

Dcb* FindDummy()
{
    for (int32_t i = 0; i < OItemCount; i++)
        if (OItems[i].type_index != 0 && OItems[i].mission_id == 501) return &OItems[i];
    return nullptr;
}

void Setup()
{
    Dcb* body = LocalPlayer.body;
    g_dummy = FindDummy();
    if (!gamerun_ArmWithCarbine() || !body || !g_dummy) return;
    const int32_t x = body->place.x + 7 * U, y = body->place.y;
    g_dummy->place = Orient { x, y, polytrn_HeightAtSmooth(x, y), 0x80000000u, 0, 0 };
    g_dummy->prev_place = g_dummy->place;
    g_dummy->flags &= ~DCB_INACTIVE;
    move_BuildTransform(g_dummy);
    g_run.hpBefore = g_dummy->hit_points;
    g_run.startX = body->place.x;
    g_run.groundAhead = polytrn_HeightAtSmooth(body->place.x + 5 * U, y);
    g_run.placed = 1;
}

void Fire()
{
    Dcb* body = LocalPlayer.body;
    const int32_t ground = polytrn_HeightAtSmooth(body->place.x, body->place.y);
    Orient at = { body->place.x, body->place.y, ground + U, 0, (BinAngle)-0x8000000, 0 };
    g_from = part_SpawnCount();
    RoundLaunch l = {};
    l.launchPoint = &at;
    l.shooter = body;
    l.ammo = ammo_FindIndex("rocket");
    l.weapon = round_NoSpread();
    const int32_t slot = round_Create(&l);
    if (slot < 0) return;
    g_id = (uint16_t)round_Id(&round_GetPool()[slot]);
    g_run.fired = 1;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    RunResult& r = g_run;
    const int32_t f = ++r.gameFrames;
    if (f == kSetup) Setup();
    if (f == kFire && r.placed) Fire();
    if (r.fired && !r.ended) {
        Dcb* e = round_FindById(g_id);
        if (e && round_IsLive(e)) {
            r.trailsInFlight = partfixture_CountSpawns("Effect_RocketTrail", g_from);
        } else {
            r.ended = f;
        }
    }
    if (r.ended && f == r.ended + 5) {
        r.trails = partfixture_CountSpawns("Effect_RocketTrail", g_from);
        r.explosions = partfixture_CountSpawns("Effect_DirtExp", g_from);
        r.otherBlasts = partfixture_CountSpawns("Effect_AirExp", g_from)
            + partfixture_CountSpawns("Effect_WaterExp", g_from);
        const uint16_t h = part_GetStockHandle("Effect_DirtExp");
        for (int32_t i = g_from; i < part_SpawnCount(); i++)
            if (part_SpawnAt(i)->request.handle == h) r.blastAt = part_SpawnAt(i)->request.position;
        r.hpAfter = g_dummy ? g_dummy->hit_points : 0;
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, kQuit + 1000);
}

class RocketRun : public GameRunTest
{
};

TEST_F(RocketRun, ARocketTrailsSmokeAndGoesOffWhereItStrikesTheGround)
{
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "rocket.run"));
    ASSERT_EQ(r.placed, 1) << "no body, dummy or flat ground";
    ASSERT_EQ(r.fired, 1);
    ASSERT_GT(r.ended, 0) << "the rocket never ended";
    EXPECT_EQ(r.trailsInFlight, 1) << "its smoke trail starts as it flies";
    EXPECT_EQ(r.trails, 1) << "one trail, following it";
    EXPECT_EQ(r.explosions, 1) << "the explosion its ammunition names for the ground";
    EXPECT_EQ(r.otherBlasts, 0);
    // 1.0 up at 11.25 degrees down: the ground about 5.0 ahead (within a
    // step of 150 / 62 units).
    EXPECT_NEAR((double)(r.blastAt.x - r.startX) / U, 5.0, 2.5);
    EXPECT_NEAR((double)r.blastAt.z / U, (double)r.groundAhead / U, 0.5);
    EXPECT_LT(r.hpAfter, r.hpBefore) << "the blast hurts the dummy 2.0 away";
}

} // namespace
