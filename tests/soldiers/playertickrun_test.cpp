// People's ticks in the starter mission, as a player runs it: the whole game
// starts headless from WinMain. The player's body is awake at mission start;
// stood on flat ground it runs on the forward key, crouches (standing and
// moving), jumps (jump start, then the loop, then lands) and, let go from
// 9 units up, loses the hit points its landing speed costs. The starter's
// rifleman, moved beside the range, stands on the ground at ease and, shot
// with the carbine until his hit points are gone, dies: his death animation
// plays and he is flagged dead. The soldier's animation map, loaded at mission
// start, has its own clips for the stance, direction, swim, roll and jump ids.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/gamestate.h"
#include "mp/csaction.h"
#include "platform/testing.h"
#include "soldiers/animmap.h"
#include "soldiers/org.h"
#include "soldiers/persontick.h"
#include "soldiers/player.h"
#include "soldiers/playertick.h"
#include "support/gamerun.h"
#include "terrain/trnquery.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "world/dcb.h"
#include "world/move.h"
#include "world/objutil.h"
#include "world/tick.h"

namespace {

const int32_t U = 65536;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t bodyAwakeAtStart;
    int32_t flatFound, ground;
    int32_t riflemanFound, riflemanTicks; // bound to the guard's tick
    int32_t sawRun, runDistance;
    int32_t sawCrouchIdle, sawCrouchWalk;
    int32_t sawJumpStart, sawJumpLoop, jumpLanded, maxJumpHeight;
    int32_t fallHpBefore, fallHpAfter, fallLastVz, fallLanded;
    int32_t riflemanIdle, riflemanZ, riflemanGround;
    int32_t shots, riflemanDead, riflemanDeathAnim, riflemanHp;
    int32_t riflemanRadius, riflemanHpEnd;
    int32_t mapFound, mapMissing; // the soldier's map; the first id it lacks
};

RunResult g_run;
int32_t g_cx, g_cy, g_quitFrom;
int32_t g_phase, g_phaseFrame, g_runStartX;
Dcb* g_rifleman;

enum
{
    SC_X = PLAT_SC_A + ('X' - 'A'), // crouch
};

void Setup()
{
    Dcb* body = LocalPlayer.body;
    int32_t h;
    if (!body || !gamerun_FindFlat(&g_cx, &g_cy, &h)) return;
    g_run.flatFound = 1;
    g_run.ground = h;
    body->place = { g_cx - 8 * U, g_cy, h + ORG_ROOT_HEIGHT, 0, 0, 0 };
    body->prev_place = body->place;
    g_rifleman = dcb_FindById(401);
    if (g_rifleman) {
        g_run.riflemanFound = 1;
        g_run.riflemanTicks = g_rifleman->move_fn == org_GuardTick;
        // Beside the patch, away from the player's runs, on the ground.
        g_rifleman->place = { g_cx + 4 * U, g_cy + 8 * U, h, 0x80000000u, 0, 0 };
        g_rifleman->prev_place = g_rifleman->place;
    }
    world_RebuildNearLists();
}

// The soldier's map, loaded at mission start, has its own clip for every id
// the ticks ask for by stance, water, roll and jump.
void CheckMap()
{
    if (!AnimRegistry) return;
    for (AnimMap* m = AnimRegistry->maps; m; m = m->next) {
        if (!strstr(m->name, "soldier")) continue;
        g_run.mapFound = 1;
        const int32_t ids[]
            = { 1, 2, 13, 14, 36, 42, 52, 56, 60, 64, 70, 71, 111, 112, 113, 95, 96, 114, 115 };
        for (int32_t id : ids)
            if (!m->entries[id] || m->entries[id] == m->entries[0] || !m->entries[id]->clip) {
                g_run.mapMissing = id;
                return;
            }
    }
}

void Next(int32_t f)
{
    g_phase++;
    g_phaseFrame = f;
}

void Fire(Dcb* target)
{
    const WeaponType* carbine = wpn_FindByName("WPN_CARBINE");
    if (!carbine) return;
    // From 6 units west of the point others aim at on him, straight at it.
    FixedVec aim;
    dcb_GetAimPoint(&aim, target);
    const Orient launch = { aim.x - 6 * U, aim.y, aim.z, 0, 0, 0 };
    client_ReportRoundFired(
        &launch, LocalPlayer.body, nullptr, ROUNDREP_WEAPON, wpn_IdOf(carbine), 0, nullptr);
    g_run.shots++;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    Dcb* body = LocalPlayer.body;
    if (f == 2 && body) g_run.bodyAwakeAtStart = !(body->flags & DCB_INACTIVE);
    if (f == 3) {
        CheckMap();
        Setup();
        Next(f);
    }
    if (!g_run.flatFound || !body || g_quitFrom) {
        gamerun_QuitMission(f, g_quitFrom);
        gamerun_QuitMission(f, 3000);
        return;
    }
    const int32_t id = body->person.current_anim;
    const int32_t t = f - g_phaseFrame;
    switch (g_phase) {
    case 1: // run forward for a second
        if (t == 5) {
            g_runStartX = body->place.x;
            gamerun_Key(PLAT_SC_UP, 1);
        }
        if (t > 5 && id == ORG_ANIM_RUN) g_run.sawRun = 1;
        if (t == 67) {
            gamerun_Key(PLAT_SC_UP, 0);
            g_run.runDistance = body->place.x - g_runStartX;
            Next(f);
        }
        break;
    case 2: // crouch, stand still, then move crouched
        if (t == 1) gamerun_Key(SC_X, 1);
        if (t == 2) gamerun_Key(SC_X, 0);
        if (t > 10 && t < 30 && id == ORG_ANIM_IDLE_CROUCH) g_run.sawCrouchIdle = 1;
        if (t == 30) gamerun_Key(PLAT_SC_DOWN, 1);
        if (t > 30 && t < 60 && id == ORG_ANIM_CROUCH_WALK + 4) g_run.sawCrouchWalk = 1; // back
        if (t == 60) gamerun_Key(PLAT_SC_DOWN, 0);
        if (t == 61) gamerun_Key(SC_X, 1);
        if (t == 62) gamerun_Key(SC_X, 0);
        if (t == 80) Next(f);
        break;
    case 3: // jump
        if (t == 1) gamerun_Key(PLAT_SC_SPACE, 1);
        if (t == 4) gamerun_Key(PLAT_SC_SPACE, 0);
        if (id == ORG_ANIM_JUMP_START) g_run.sawJumpStart = 1;
        if (id == ORG_ANIM_JUMP_LOOP && g_run.sawJumpStart) g_run.sawJumpLoop = 1;
        if (body->place.z - (g_run.ground + ORG_ROOT_HEIGHT) > g_run.maxJumpHeight)
            g_run.maxJumpHeight = body->place.z - (g_run.ground + ORG_ROOT_HEIGHT);
        if (t > 10 && g_run.sawJumpLoop && !(body->flags & DCB_AIRBORNE)) {
            g_run.jumpLanded = 1;
            Next(f);
        }
        if (t == 300) Next(f);
        break;
    case 4: // let go 9 units up
        if (t == 1) {
            body->place = { g_cx, g_cy, g_run.ground + ORG_ROOT_HEIGHT + 9 * U, 0, 0, 0 };
            body->prev_place = body->place;
            body->velocity = { 0, 0, 0 };
            g_run.fallHpBefore = body->hit_points;
        }
        if (t > 1 && !g_run.fallLanded) {
            if (body->flags & DCB_AIRBORNE) {
                g_run.fallLastVz = body->velocity.z;
            } else if (t > 5) {
                g_run.fallLanded = 1;
                g_run.fallHpAfter = body->hit_points;
                Next(f);
            }
        }
        if (t == 400) Next(f);
        break;
    case 5: // the rifleman at ease, then shot
        if (!g_rifleman) {
            g_quitFrom = f;
            break;
        }
        if (t == 1) {
            g_run.riflemanIdle = g_rifleman->person.current_anim;
            g_run.riflemanZ = g_rifleman->place.z;
            g_run.riflemanGround = polytrn_HeightAtSmooth(g_rifleman->place.x, g_rifleman->place.y);
        }
        if (t > 1 && (t % 20) == 0 && !(g_rifleman->flags & DCB_NOT_ALIVE) && g_run.shots < 60)
            Fire(g_rifleman);
        if (g_rifleman->type_index && (g_rifleman->flags & DCB_NOT_ALIVE) && !g_run.riflemanDead) {
            g_run.riflemanDead = 1;
            g_run.riflemanDeathAnim = g_rifleman->person.current_anim;
            g_run.riflemanHp = g_rifleman->hit_points;
            g_quitFrom = f + 5;
        }
        g_run.riflemanRadius = g_rifleman->radius;
        g_run.riflemanHpEnd = g_rifleman->hit_points;
        if (t == 1400) g_quitFrom = f;
        break;
    default:
        break;
    }
    gamerun_QuitMission(f, g_quitFrom);
    gamerun_QuitMission(f, 3000);
}

class PlayerTickRun : public GameRunTest
{
};

TEST_F(PlayerTickRun, ThePlayerRunsCrouchesJumpsAndPaysForAFallAndTheRiflemanStandsAndDiesWhenShot)
{
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "playertick.run"));
    ASSERT_GE(r.gameFrames, 10) << "the mission did not run";
    EXPECT_EQ(r.mapFound, 1);
    EXPECT_EQ(r.mapMissing, 0) << "the soldier's map has no clip of its own for this id";
    EXPECT_EQ(r.bodyAwakeAtStart, 1);
    ASSERT_EQ(r.flatFound, 1);

    EXPECT_EQ(r.sawRun, 1);
    // A second at the running speed the body has without clip motion
    // (1/16 unit an update): about 3.9 units.
    EXPECT_GT(r.runDistance, 3 * U);

    EXPECT_EQ(r.sawCrouchIdle, 1);
    EXPECT_EQ(r.sawCrouchWalk, 1);

    EXPECT_EQ(r.sawJumpStart, 1);
    EXPECT_EQ(r.sawJumpLoop, 1);
    EXPECT_EQ(r.jumpLanded, 1);
    // 0x1600 up less 0xD0 an update: the top is sum(0x1600 - 0xD0 k) over
    // 27 updates, 0x1600 x 27 - 0xD0 x 378 = 73440, about 1.12 units.
    EXPECT_GT(r.maxJumpHeight, U);
    EXPECT_LE(r.maxJumpHeight, 73440);

    ASSERT_EQ(r.fallLanded, 1);
    ASSERT_LT(r.fallLastVz, -0x3800) << "9 units of fall reach more than -0x3800";
    // The landing update takes its 0xD0 before the ground is met.
    const int32_t landVz = r.fallLastVz - 0xD0 < -0x4000 ? -0x4000 : r.fallLastVz - 0xD0;
    const int32_t cost = (-0x3800 - landVz) / 16;
    EXPECT_EQ(r.fallHpBefore - r.fallHpAfter, cost < r.fallHpBefore ? cost : r.fallHpBefore);
    EXPECT_GT(cost, 0);

    ASSERT_EQ(r.riflemanFound, 1);
    EXPECT_EQ(r.riflemanTicks, 1);
    // At ease, or, a guard that sees the player, attacking from where he stands.
    EXPECT_TRUE(r.riflemanIdle == ORG_ANIM_IDLE || r.riflemanIdle == 17) << r.riflemanIdle;
    EXPECT_NEAR(r.riflemanZ, r.riflemanGround, U / 8); // on his feet
    EXPECT_GT(r.shots, 0);
    EXPECT_EQ(r.riflemanDead, 1) << "radius " << r.riflemanRadius << " hit points " << r.riflemanHpEnd;
    EXPECT_GT(r.riflemanDeathAnim, 177);
    EXPECT_LE(r.riflemanHp, 0);
}

} // namespace
