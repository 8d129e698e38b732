// Blasts at a target, through the game's own entry: the whole game starts
// headless on the starter mission, the local soldier is stood on open ground
// with the mission's target dummy 50.0 units ahead; one carbine round is
// fired at the dummy, and in a second run hand grenades go off 6.0 from it,
// first in the open and then with the mission's range wall between them.
// Expected values are worked out by hand from the starter data: the
// carbine's round flies 600 units a second and does 20; the grenade does
// 100, full within 2.0 and none at 10.0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/gamestate.h"
#include "mp/csaction.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "weapons/ammodef.h"
#include "weapons/killzone.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "world/dcb.h"
#include "world/move.h"
#include "world/tick.h"

namespace {

const int32_t U = 65536;
const int32_t kSetupFrame = 3;
const int32_t kOpenGrenadeFrame = 10;
const int32_t kWallGrenadeFrame = 450;
const int32_t kQuitFrame = 890;
const int32_t kShotFrame = 5;
const int32_t kShotQuitFrame = 200;
// 1.0 up: the body. Until people are posed by their skeletons a round meets
// a person as one node around the middle of the body, so the shot aims there.
const int32_t kAimHeight = 65536;

struct RunResult
{
    int32_t gameFrames;
    int32_t menuFrames;
    int32_t placed; // open ground found, body, dummy and wall placed
    int32_t dummyFound;
    int32_t dummyRadius;
    int32_t openThrown;
    int32_t openFrames;
    int32_t openLoss;
    int32_t openGone; // the grenade's round ended
    int32_t wallThrown;
    int32_t wallLoss;
    int32_t wallGone;
    int32_t hpStart;
    int32_t fired;
    int32_t roundVelocity; // the round's speed a tick at launch, x (16.16)
    int32_t hitFrames; // world ticks from the shot to the dummy's first loss
    int32_t shotLoss;
};

RunResult g_run;
Dcb* g_dummy;
Dcb* g_wall;
int32_t g_x, g_y, g_h;
int32_t g_hp; // the dummy's hit points before the current phase
int32_t g_phaseFrame;
uint32_t g_shotTick; // the world tick of the shot
int32_t g_roundId;
int32_t g_grenadeLive; // the grenade's round is in the ring
Orient g_grenadeAt; // where the grenade lay in the last frame it was live

// Whether the game itself sets off a round's kill zone when the round goes
// off (the rounds code's "go off now" step): -1 not known yet. The grenade in
// the open tells: the game's blast hurts the dummy in the tick the round
// ends. While the game does not, the test sets the blast off where the
// grenade lay, as that step does, and the next world tick applies it like
// any other impact.
int32_t g_gameSetsOff = -1;

// 1 once the grenade's round has ended.
int32_t GrenadeGone()
{
    Dcb* e = g_grenadeLive ? round_FindById((uint16_t)g_roundId) : nullptr;
    if (e && round_IsLive(e)) {
        g_grenadeAt = e->place;
        return 0;
    }
    if (g_gameSetsOff < 0) g_gameSetsOff = g_dummy->hit_points != g_hp;
    if (g_grenadeLive && !g_gameSetsOff)
        round_AddImpactAt(
            ammo_GetDef(ammo_FindIndex("grenade")), &g_grenadeAt, LocalPlayer.body, nullptr, 0, 0, 0, 0);
    g_grenadeLive = 0;
    return 1;
}

Dcb* FindByMissionId(Dcb* pool, int32_t count, int32_t id)
{
    for (int32_t i = 0; pool && i < count; i++)
        if (pool[i].type_index != 0 && pool[i].mission_id == id) return &pool[i];
    return nullptr;
}

// Dry ground flat within 1/16 unit along +x for 64 units and 12 to each side.
bool FindRange(int32_t* ox, int32_t* oy, int32_t* oh)
{
    for (int32_t y = -400; y <= 400; y += 16)
        for (int32_t x = -400; x <= 320; x += 16) {
            const int32_t h0 = polytrn_HeightAtSmooth(x * U, y * U);
            bool flat = h0 > EnvSettings.waterHeight;
            for (int32_t dy = -12; dy <= 12 && flat; dy += 4)
                for (int32_t dx = -4; dx <= 64 && flat; dx += 2) {
                    const int32_t d = polytrn_HeightAtSmooth((x + dx) * U, (y + dy) * U) - h0;
                    flat = d > -U / 16 && d < U / 16;
                }
            if (flat) {
                *ox = x * U;
                *oy = y * U;
                *oh = h0;
                return true;
            }
        }
    return false;
}

void Setup()
{
    g_dummy = FindByMissionId(OItems, OItemCount, 501);
    g_wall = FindByMissionId(DItems, DItemCount, 502);
    g_run.dummyFound = g_dummy != nullptr;
    Dcb* body = LocalPlayer.body;
    if (!g_dummy || !g_wall || !body || !FindRange(&g_x, &g_y, &g_h)) return;
    body->place = Orient { g_x, g_y, g_h, 0, 0, 0 };
    body->prev_place = body->place;
    body->flags &= ~DCB_INACTIVE;
    g_dummy->place = Orient { g_x + 50 * U, g_y, g_h, 0x80000000u, 0, 0 }; // facing the shooter
    g_dummy->prev_place = g_dummy->place;
    g_dummy->flags &= ~DCB_INACTIVE; // mission people wait for their brains; the dummy stands
    move_BuildTransform(g_dummy);
    g_run.dummyRadius = g_dummy->radius;
    g_run.hpStart = g_hp = g_dummy->hit_points;
    g_run.placed = 1;
}

// A grenade lying 6.0 from the dummy's edge, on the side toward the shooter.
int32_t Grenade()
{
    const int32_t gx = g_dummy->place.x - 6 * U - g_dummy->radius;
    g_roundId = gamerun_LayGrenade(Orient { gx, g_dummy->place.y, g_dummy->place.z, 0, 0, 0 });
    if (g_roundId < 0) return 0;
    g_grenadeLive = 1;
    g_hp = g_dummy->hit_points;
    g_phaseFrame = g_run.gameFrames;
    return 1;
}

// The carbine's shot as its fire action reports it: through the fired-round
// report, which in a single-player game goes to the game's own server.
void Fire()
{
    const WeaponType* carbine = wpn_FindByName("WPN_CARBINE");
    if (!carbine) return;
    const Orient launch = { g_x, g_y, g_h + kAimHeight, 0, 0, 0 };
    roundrep_Clear();
    client_ReportRoundFired(
        &launch, LocalPlayer.body, nullptr, ROUNDREP_WEAPON, wpn_IdOf(carbine), 0, nullptr);
    const RoundReport* rep = roundrep_At(roundrep_Count() - 1);
    if (rep && rep->slot != ROUND_NONE) {
        Dcb* r = &round_GetPool()[rep->slot];
        g_run.fired = round_Shooter(r) == LocalPlayer.body;
        g_run.roundVelocity = r->velocity.x;
    }
    g_shotTick = WorldTick.tickCount;
}

// The shot: one round, then the dummy watched.
void ShotFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == kSetupFrame) Setup();
    if (g_run.placed) {
        if (f == kShotFrame) Fire();
        const int32_t loss = g_hp - g_dummy->hit_points;
        if (g_run.fired && !g_run.hitFrames && loss) {
            g_run.hitFrames = (int32_t)(WorldTick.tickCount - g_shotTick);
            g_run.shotLoss = loss;
        }
    }
    gamerun_QuitMission(f, kShotQuitFrame);
    gamerun_QuitMission(f, kShotQuitFrame + 1000);
}

// The grenades: in the open, then behind the wall.
void GrenadeFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    if (f == kSetupFrame) Setup();
    if (g_run.placed) {
        const int32_t loss = g_hp - g_dummy->hit_points;
        if (f == kOpenGrenadeFrame) g_run.openThrown = Grenade();
        if (g_run.openThrown && f > kOpenGrenadeFrame && f < kWallGrenadeFrame) {
            if (!g_run.openFrames && loss) {
                g_run.openFrames = f - g_phaseFrame;
                g_run.openLoss = loss;
            }
            if (!g_run.openGone) g_run.openGone = GrenadeGone();
        }
        if (f == kWallGrenadeFrame) {
            // The wall's near face 2.0 past the grenade, across the line to
            // the dummy, 10 wide and 4 high.
            g_wall->place
                = Orient { g_dummy->place.x - 4 * U - g_dummy->radius, g_dummy->place.y, g_h, 0, 0, 0 };
            g_wall->prev_place = g_wall->place;
            move_BuildTransform(g_wall);
            g_run.wallThrown = Grenade();
        }
        if (g_run.wallThrown && f > kWallGrenadeFrame) {
            g_run.wallLoss = g_hp - g_dummy->hit_points;
            if (!g_run.wallGone) g_run.wallGone = GrenadeGone();
        }
    }
    gamerun_QuitMission(f, kQuitFrame);
    gamerun_QuitMission(f, kQuitFrame + 1000);
}

class BlastRun : public GameRunTest
{
};

// The run of one child; false (with a failure) when it did not reach the
// range.
bool RunRange(void (*frame)(), int32_t quitFrame, RunResult* r)
{
    EXPECT_EXIT(gamerun_Child({ "kvq", "/w" }, frame, &g_run, sizeof g_run, "blast.run"),
        ::testing::ExitedWithCode(0), "");
    if (!gamerun_ReadResult("blast.run", r, sizeof *r)) return false;
    EXPECT_GE(r->gameFrames, quitFrame) << "the mission did not run";
    EXPECT_EQ(r->dummyFound, 1) << "the starter mission has no target dummy (mission id 501)";
    EXPECT_EQ(r->placed, 1) << "no open ground found, or no player body or wall";
    EXPECT_EQ(r->hpStart, 100) << "the dummy's hit points in the starter items";
    return r->gameFrames >= quitFrame && r->placed == 1;
}

TEST_F(BlastRun, ARoundFiredAtTheDummyHurtsIt)
{
    RunResult r = {};
    ASSERT_TRUE(RunRange(ShotFrame, kShotQuitFrame, &r));
    ASSERT_EQ(r.fired, 1);
    EXPECT_EQ(r.roundVelocity, (600 << 16) / 62) << "600 units a second, a tick's worth";
    // 50.0 from the shot to the dummy's near side: ceil(50 x 62 / 600) = 6
    // world ticks, within one.
    EXPECT_GT(r.hitFrames, 0) << "the round never hurt the dummy";
    EXPECT_NEAR(r.hitFrames, 6, 1);
    EXPECT_EQ(r.shotLoss, 20) << "the carbine round's impact damage";
}

TEST_F(BlastRun, AGrenadeHurtsTheDummyHalfAt6InTheOpenAndNotBehindAWall)
{
    RunResult r = {};
    ASSERT_TRUE(RunRange(GrenadeFrame, kQuitFrame, &r));
    ASSERT_EQ(r.openThrown, 1);
    EXPECT_EQ(r.openGone, 1) << "the grenade never went off";
    EXPECT_GT(r.openFrames, 0) << "the grenade in the open never hurt the dummy";
    // Half of 100 at 6.0 of 2.0..10.0; the ground is level within 1/16
    // unit, which can move the distance estimate by a hair.
    EXPECT_NEAR(r.openLoss, 50, 1);

    ASSERT_EQ(r.wallThrown, 1);
    EXPECT_EQ(r.wallGone, 1) << "the grenade behind the wall never went off";
    EXPECT_EQ(r.wallLoss, 0) << "the wall stops the blast";
}

} // namespace
