// The lake's creatures in the running game: "Lake Shore" starts headless
// from WinMain with its flock of five gulls (mission ids 140-144) over the
// lake, four fish (160-163) swimming their marker loops half a unit under
// the water and the shore animal (170) on the north shore.
// - The gulls fly: the first circles the lake's middle at its cruise height
//   of 64.0, the others keep near it as a flock.
// - The fish swim from marker to marker of their loops under the surface.
// - The animal waddles to the water, jumps in and swims out to its marker.
// - A gull whose hit points are gone dies and falls to the water.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "support/gamerun.h"
#include "terrain/env.h"
#include "world/creature.h"
#include "world/dcb.h"
#include "world/objutil.h"

namespace {

const double U = 65536.0;
const int32_t kLook = 3, kShoot = 3000, kEnd = 3600;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t found, missing;
    double gullMoved[5], gullZ[5], gullFromLeader[5];
    double leaderTurned; // turns of the leader's heading, added up frame by frame
    double leaderFlown; // its track's length
    double leaderNear, leaderFar; // its nearest to and farthest from the lake's middle
    int32_t gullRanks[5];
    double fishMoved[4], fishHighest[4];
    int32_t fishMarkers[4]; // path markers reached
    double animalMoved;
    int32_t animalStates; // the water states it was in (bits)
    int32_t shotDead;
    double shotZ, shotStartZ, water;
};

RunResult g_run;
Dcb *g_gull[5], *g_fish[4], *g_animal;
double g_start[10][3];
int32_t g_lastIndex[4];
Orient g_leaderLast;

double Dist(const Dcb* o, const double* p)
{
    return std::hypot(o->place.x / U - p[0], o->place.y / U - p[1]);
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    gamerun_QuitMission(f, kEnd + 1);
    gamerun_QuitMission(f, 6000);
    if (f == kLook) {
        // A bit for each one missing.
        for (int i = 0; i < 5; i++)
            if (!(g_gull[i] = dcb_FindById(140 + i))) r.missing |= 1 << i;
        for (int i = 0; i < 4; i++)
            if (!(g_fish[i] = dcb_FindById(160 + i))) r.missing |= 1 << (5 + i);
        if (!(g_animal = dcb_FindById(170))) r.missing |= 1 << 9;
        r.found = r.missing == 0;
        if (!r.found) return;
        Dcb* all[10] = { g_gull[0], g_gull[1], g_gull[2], g_gull[3], g_gull[4], g_fish[0], g_fish[1], g_fish[2],
            g_fish[3], g_animal };
        for (int i = 0; i < 10; i++) {
            g_start[i][0] = all[i]->place.x / U;
            g_start[i][1] = all[i]->place.y / U;
            g_start[i][2] = all[i]->place.z / U;
        }
        for (int i = 0; i < 4; i++)
            g_lastIndex[i] = g_fish[i]->ai_data ? g_fish[i]->ai_data->path_start : -1;
        r.water = EnvSettings.waterHeight / U;
        for (double& h : r.fishHighest)
            h = -1e9;
        g_leaderLast = g_gull[0]->place;
    }
    if (!r.found || f < kLook) return;
    if (f < kShoot) {
        const Dcb* l = g_gull[0];
        r.leaderTurned += std::fabs((double)(int32_t)(l->place.yaw - g_leaderLast.yaw)) / 4294967296.0;
        r.leaderFlown += std::hypot((l->place.x - g_leaderLast.x) / U, (l->place.y - g_leaderLast.y) / U);
        const double middle[2] = { 94, 0 }, d = Dist(l, middle);
        r.leaderNear = f == kLook + 1 ? d : std::min(r.leaderNear, d);
        r.leaderFar = std::max(r.leaderFar, d);
    }
    g_leaderLast = g_gull[0]->place;
    for (int i = 0; i < 4; i++) {
        const Dcb* o = g_fish[i];
        if (o->place.z / U > r.fishHighest[i]) r.fishHighest[i] = o->place.z / U;
        const int32_t at = o->ai_data ? o->ai_data->path_start : -1;
        if (at != g_lastIndex[i]) r.fishMarkers[i]++;
        g_lastIndex[i] = at;
    }
    r.animalStates |= 1 << (g_animal->class_block.class_word[4] & 15);
    if (f == kShoot - 1) {
        for (int i = 0; i < 5; i++) {
            r.gullMoved[i] = Dist(g_gull[i], g_start[i]);
            r.gullZ[i] = g_gull[i]->place.z / U;
            r.gullRanks[i] = g_gull[i]->class_block.class_word[5];
            r.gullFromLeader[i] = std::hypot((g_gull[i]->place.x - g_gull[0]->place.x) / U,
                (g_gull[i]->place.y - g_gull[0]->place.y) / U);
        }
    }
    // The last gull of the flock is shot down.
    if (f == kShoot) {
        r.shotStartZ = g_gull[4]->place.z / U;
        g_gull[4]->hit_points = 0;
        g_gull[4]->think_timer = 0;
    }
    if (f == kEnd) {
        for (int i = 0; i < 4; i++)
            r.fishMoved[i] = Dist(g_fish[i], g_start[5 + i]);
        r.animalMoved = Dist(g_animal, g_start[9]);
        r.shotDead = (g_gull[4]->flags & DCB_NOT_ALIVE) != 0;
        r.shotZ = g_gull[4]->place.z / U;
    }
}

class CreatureRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(CreatureRun, GullsFishAndTheShoreAnimalMoveAboutTheLake)
{
    gamerun_Mission = "ialake.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "creature.run"));
    ASSERT_EQ(r.found, 1) << "the lake's gulls, fish and animal; missing: " << r.missing;
    ASSERT_GE(r.gameFrames, kEnd);

    // The flock: the leader circles at 64.0, round through every heading.
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(r.gullRanks[i], i) << "flock ranks in placement order";
        EXPECT_GT(r.gullMoved[i], 5.0) << "gull " << i;
        EXPECT_NEAR(r.gullZ[i], 64.0, 1.5) << "gull " << i << " at the cruise height";
        EXPECT_LT(r.gullFromLeader[i], 16.0) << "gull " << i << " keeps with the flock";
    }
    // The leader turns as fast as it may (1/8192 of a turn a tick) at 3/64
    // of a unit a tick: round the lake's middle some 61 units out.
    EXPECT_GT(r.leaderTurned, 0.3) << "it turns and turns";
    EXPECT_GT(r.leaderFlown, 120.0);
    EXPECT_GT(r.leaderNear, 50.0);
    EXPECT_LT(r.leaderFar, 72.0);

    // The fish under the surface, on from marker to marker.
    for (int i = 0; i < 4; i++) {
        EXPECT_GT(r.fishMoved[i], 3.0) << "fish " << i;
        EXPECT_LT(r.fishHighest[i], r.water) << "fish " << i << " stays under the water";
        EXPECT_GE(r.fishMarkers[i], 1) << "fish " << i << " reached a marker of its loop";
    }

    // The animal walked (state 0), went into the water and swam (2).
    EXPECT_GT(r.animalMoved, 5.0);
    EXPECT_TRUE(r.animalStates & (1 << ANIMAL_WALKING));
    EXPECT_TRUE(r.animalStates & (1 << ANIMAL_DIVING)) << "states seen: " << r.animalStates;
    EXPECT_TRUE(r.animalStates & (1 << ANIMAL_SWIMMING)) << "states seen: " << r.animalStates;

    // The shot gull fell out of the sky to the water's surface.
    EXPECT_EQ(r.shotDead, 1);
    EXPECT_LT(r.shotZ, r.shotStartZ - 20.0);
}

} // namespace
