// Campaign 2's "Road Watch" (c2m2.bms, on the lake terrain) in the running
// game: a pilot who has won Compound Raid starts it headless from WinMain.
// Its three parts run side by side: the enemy convoy (jeep 2090, truck 2091)
// drives its road east along y = -30 and stops short of the crates at x = -8;
// the mission's first event calls in the transport helicopter for soldier
// 700, which flies in and lands beside the keyed marker 5 at (-80, -50) and
// sends its bearers out; the gunship (2051) takes the player for its target.
// Then the player is set down inside the roadblock's area and the mission is
// won; in a second run he falls there instead and it is lost.
//
// The gunship's rotor is brought to full speed on the first update (at rest
// it would sit on the ground for 18 to 25 seconds first), and the player is
// kept on his feet so that its rounds do not end the mission lost.
//
// Positions in world units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ai/aivair.h"
#include "ai/aivbrain.h"
#include "ai/transport.h"
#include "core/gamestate.h"
#include "frontend/profile.h"
#include "mp/server.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/targetscan.h"
#include "world/world.h"

namespace {

const int32_t U = 65536;
const int32_t kJeep = 2090, kTruck = 2091, kGunship = 2051;
const int32_t kToBlock = 2400; // the player is set down at the roadblock
const int32_t kQuit = 2600;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t jeepFound, truckFound, gunFound, gunBrained;
    double jeepStartX, jeepX, truckX, convoyMinY, convoyMaxY;
    int32_t targetIsPlayer, targetFrame;
    int32_t runStarted, landed;
    double markerX, markerY, landX, landY;
    int32_t overAtBlock; // the mission over before the player reached the roadblock
    int32_t overFrame, outcome;
};

RunResult g_run;
bool g_fall; // the player falls at the roadblock rather than reaching it

Dcb* FindItem(int32_t id)
{
    for (int32_t i = 0; i < MItemCount; i++)
        if (MItems[i].type_index != 0 && MItems[i].def && MItems[i].def->id == id) return &MItems[i];
    return nullptr;
}

void WatchConvoy(RunResult& r, int32_t f)
{
    const Dcb* jeep = FindItem(kJeep);
    const Dcb* truck = FindItem(kTruck);
    if (!jeep || !truck) return;
    r.jeepFound = r.truckFound = 1;
    const double jy = jeep->place.y / (double)U, ty = truck->place.y / (double)U;
    if (f == 1) {
        r.jeepStartX = jeep->place.x / (double)U;
        r.convoyMinY = r.convoyMaxY = jy;
    }
    r.convoyMinY = std::min({ r.convoyMinY, jy, ty });
    r.convoyMaxY = std::max({ r.convoyMaxY, jy, ty });
    r.jeepX = jeep->place.x / (double)U;
    r.truckX = truck->place.x / (double)U;
}

void WatchGunship(RunResult& r, int32_t f, Dcb* body)
{
    Dcb* heli = FindItem(kGunship);
    if (!heli) return;
    r.gunFound = 1;
    AiVehicleBrain* b = aiveh_Brain(heli);
    r.gunBrained = b != nullptr;
    if (!b) return;
    if (f == 1) aiveh_Rotor(heli)->speed = AIVEH_ROTOR_FULL;
    if (body && b->target == body && !r.targetIsPlayer) {
        r.targetIsPlayer = 1;
        r.targetFrame = f;
    }
}

void WatchTransport(RunResult& r)
{
    if (TransportRunCount <= 0) return;
    r.runStarted = 1;
    const TransportRun& run = TransportRuns[0];
    if (run.heli && !r.landed && run.state == TRST_FETCH) {
        r.landed = 1;
        r.markerX = run.marker_x / (double)U;
        r.markerY = run.marker_y / (double)U;
        r.landX = run.heli->place.x / (double)U;
        r.landY = run.heli->place.y / (double)U;
    }
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    Dcb* body = world_PlayerObject();
    if (body && f < kToBlock) body->hit_points = 100;
    WatchConvoy(r, f);
    WatchGunship(r, f, body);
    WatchTransport(r);
    if (f == kToBlock) {
        r.overAtBlock = MissionOver;
        // Inside area 1 (x -16..-2, y -38..-22), clear of the crates, and no
        // longer anyone's target.
        GameOptionBits |= GAMEOPT_PLAYER_UNTARGETABLE;
        if (body) {
            const int32_t x = -12 * U, y = -36 * U;
            body->place = Orient { x, y, polytrn_HeightAt(x, y), 0, 0, 0 };
            body->prev_place = body->place;
            body->hit_points = g_fall ? 0 : 100;
        }
    }
    if (f > kToBlock && body && !g_fall) body->hit_points = 100;
    if (f > kToBlock && !r.overFrame && MissionOver) {
        r.overFrame = f;
        r.outcome = MissionOutcome;
    }
    gamerun_QuitMission(f, kQuit);
}

class RoadWatchRun : public GameRunTest
{
protected:
    // A pilot who has won campaign 2's first mission: the second is open.
    RunResult Play(bool fall)
    {
        profile_InitPilots();
        uint8_t* won = Pilots[0].missions[0].bytes;
        won[0] = 2; // campaign
        won[1] = 1; // mission
        won[2] = 1; // won over lost
        won[3] = 0;
        gamerun_SavePilots();
        gamerun_Mission = "c2m2.bms";
        g_fall = fall;
        RunResult r = {};
        EXPECT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "roadwatch.run"));
        return r;
    }
    void TearDown() override
    {
        g_fall = false;
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(RoadWatchRun, TheConvoyDrivesTheTransportLandsTheGunshipHuntsAndTheRoadblockWins)
{
    const RunResult r = Play(false);
    ASSERT_GT(r.gameFrames, kToBlock) << "the mission did not run (is it open for the pilot?)";

    // The convoy drives east along its road and stops short of the crates.
    ASSERT_EQ(r.jeepFound, 1);
    ASSERT_EQ(r.truckFound, 1);
    EXPECT_NEAR(r.jeepStartX, -130.0, 0.01);
    EXPECT_GT(r.jeepX, -30.0) << "the jeep has driven the road to its last marker (x = -24)";
    EXPECT_LT(r.jeepX, -11.0) << "short of the crates at x = -8";
    EXPECT_GT(r.truckX, -45.0) << "the truck to its own (x = -38)";
    EXPECT_LT(r.truckX, r.jeepX - 8.0) << "behind the jeep";
    EXPECT_GT(r.convoyMinY, -32.5) << "on the road";
    EXPECT_LT(r.convoyMaxY, -27.5) << "on the road";

    // The transport run is called in and lands beside its marker.
    EXPECT_EQ(r.runStarted, 1) << "the first event calls in the transport";
    ASSERT_EQ(r.landed, 1) << "it lands and sends its bearers out";
    EXPECT_NEAR(r.markerX, -80.0, 0.5);
    EXPECT_NEAR(r.markerY, -50.0, 0.5);
    EXPECT_LT(std::hypot(r.landX - r.markerX, r.landY - r.markerY), 15.0) << "beside the marker";

    // The gunship hunts the player.
    ASSERT_EQ(r.gunFound, 1);
    EXPECT_EQ(r.gunBrained, 1);
    EXPECT_EQ(r.targetIsPlayer, 1) << "the gunship takes the player for its target";

    // Not over while he is on his way; won at the roadblock.
    EXPECT_EQ(r.overAtBlock, 0);
    ASSERT_GT(r.overFrame, kToBlock) << "reaching the roadblock ends the mission";
    EXPECT_EQ(r.outcome, 1) << "won";
}

TEST_F(RoadWatchRun, ThePlayerDownIsLost)
{
    const RunResult r = Play(true);
    ASSERT_GT(r.gameFrames, kToBlock) << "the mission did not run";
    EXPECT_EQ(r.overAtBlock, 0);
    ASSERT_GT(r.overFrame, kToBlock) << "the player down ends the mission";
    EXPECT_EQ(r.outcome, 2) << "lost, though he fell inside the roadblock's area";
}

} // namespace
