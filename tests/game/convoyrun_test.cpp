// AI ground vehicles and a boat in the running game: "Convoy" (iaconvoy.bms,
// on the lake terrain) starts headless from WinMain with no input. Its jeep
// and truck (".aip" definitions jeep and truck) drive their road east along
// y = -30 from x = -130 and -145; the road is blocked by crates at x = -8
// and both paths end short of them: the jeep stops at its last marker
// (x = -24), the truck behind it at its own (x = -38), and both stay there. The patrol boat runs
// its loop of four markers round the middle of the lake: at every update it
// is on the water (the lake bed under it below the water, its hull at the
// swelling surface), and it comes round to markers of its loop in order.
//
// Positions in world units, from the vehicle pool of the running game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ai/aivbrain.h"
#include "support/gamerun.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const int32_t U = 65536;
const int32_t kJeep = 2090, kTruck = 2091, kBoat = 2092;
const int32_t kStopped = 1900; // both have stopped well before this update
const int32_t kQuit = 2300;

struct Car
{
    int32_t found, brained, state, orderKind;
    double startX, x, minY, maxY; // along the road (x) and across it (y)
    int32_t stoppedFrames; // updates at the end without moving
    double movedAfterStop; // how far it went after kStopped
    double stopX, stopY;
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    Car jeep, truck;
    int32_t boatFound, boatFrames, boatOffWater, boatOffSurface;
    int32_t boatIndexChanges, boatIndexOrderBroken, boatLastIndex;
    double boatTravel, boatMinZ, boatMaxZ;
    double waterHeight;
};

RunResult g_run;

Dcb* Find(int32_t id)
{
    for (int32_t i = 0; i < MItemCount; i++)
        if (MItems[i].type_index != 0 && MItems[i].def && MItems[i].def->id == id) return &MItems[i];
    return nullptr;
}

double X(const Dcb* o)
{
    return o->place.x / (double)U;
}
double Y(const Dcb* o)
{
    return o->place.y / (double)U;
}

void Watch(Car& c, int32_t id, int32_t f)
{
    const Dcb* o = Find(id);
    if (!o) return;
    const AiVehicleBrain* b = aiveh_Brain(o);
    if (f == 1) {
        c.found = 1;
        c.brained = b != nullptr;
        c.startX = X(o);
        c.minY = c.maxY = Y(o);
    }
    c.minY = std::min(c.minY, Y(o));
    c.maxY = std::max(c.maxY, Y(o));
    const bool still = o->place.x == o->prev_place.x && o->place.y == o->prev_place.y;
    c.stoppedFrames = still ? c.stoppedFrames + 1 : 0;
    if (f == kStopped) {
        c.stopX = X(o);
        c.stopY = Y(o);
    }
    if (f > kStopped)
        c.movedAfterStop = std::max(c.movedAfterStop, std::hypot(X(o) - c.stopX, Y(o) - c.stopY));
    c.x = X(o);
    if (b) {
        c.state = b->current_state;
        c.orderKind = b->order_kind;
    }
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    Watch(r.jeep, kJeep, f);
    Watch(r.truck, kTruck, f);
    if (const Dcb* boat = Find(kBoat)) {
        const AiVehicleBrain* b = aiveh_Brain(boat);
        const int32_t W = EnvSettings.waterHeight;
        r.waterHeight = W / (double)U;
        r.boatFound = 1;
        r.boatFrames++;
        if (polytrn_HeightAtSmooth(boat->place.x, boat->place.y) >= W) r.boatOffWater++;
        // The swell: 1024 under the water, up and down by at most 1224.
        if (boat->place.z < W - 2248 || boat->place.z > W + 200) r.boatOffSurface++;
        const double z = boat->place.z / (double)U;
        r.boatMinZ = f == 1 ? z : std::min(r.boatMinZ, z);
        r.boatMaxZ = f == 1 ? z : std::max(r.boatMaxZ, z);
        r.boatTravel += std::hypot((boat->place.x - boat->prev_place.x) / (double)U,
            (boat->place.y - boat->prev_place.y) / (double)U);
        if (b && f > 1 && b->route_index != r.boatLastIndex) {
            r.boatIndexChanges++;
            if (b->route_index != (r.boatLastIndex + 1) % 4) r.boatIndexOrderBroken++;
        }
        if (b) r.boatLastIndex = b->route_index;
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, kQuit + 2000);
}

class ConvoyRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(ConvoyRun, TheConvoyStopsAtTheBlockedRoadAndTheBoatKeepsToTheLake)
{
    gamerun_Mission = "iaconvoy.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "convoy.run"));
    ASSERT_GT(r.gameFrames, kQuit - 1) << "the mission did not run";
    ASSERT_EQ(r.jeep.found, 1);
    ASSERT_EQ(r.truck.found, 1);
    ASSERT_EQ(r.boatFound, 1);
    EXPECT_EQ(r.jeep.brained, 1) << "the jeep drives by its brain";
    EXPECT_EQ(r.truck.brained, 1);

    for (const Car* c : { &r.jeep, &r.truck }) {
        const char* name = c == &r.jeep ? "jeep" : "truck";
        EXPECT_GT(c->minY, -32.5) << name << " keeps to the road";
        EXPECT_LT(c->maxY, -27.5) << name << " keeps to the road";
        EXPECT_EQ(c->state, AIST_GROUND_FOLLOWWP) << name;
        EXPECT_EQ(c->orderKind, AIORDER_KIND_NONE) << name << "'s path has ended";
        EXPECT_GT(c->stoppedFrames, kQuit - kStopped - 5) << name << " stands still at the end";
        EXPECT_LT(c->movedAfterStop, 0.01) << name;
        EXPECT_LT(c->x, -11.0) << name << " stops short of the crates at x = -8";
    }
    EXPECT_NEAR(r.jeep.startX, -130.0, 0.01);
    // Each reaches its last marker within its radius (3.0) and rolls to a
    // stop past it (the speed falls by 1/64 of the difference a tick).
    EXPECT_GT(r.jeep.x, -27.0) << "the jeep stops at its last marker (x = -24)";
    EXPECT_GT(r.truck.x, -41.0) << "the truck at its own (x = -38)";
    EXPECT_LT(r.truck.x, r.jeep.x - 8.0) << "behind the jeep";

    EXPECT_EQ(r.waterHeight, 26.0);
    EXPECT_EQ(r.boatOffWater, 0) << "the boat never leaves the water";
    EXPECT_EQ(r.boatOffSurface, 0) << "it rides the surface";
    EXPECT_LT(r.boatMaxZ - r.boatMinZ, 0.06) << "the swell lifts it a little";
    EXPECT_GT(r.boatTravel, 150.0) << "it runs its loop";
    EXPECT_GE(r.boatIndexChanges, 3) << "round the markers of its loop";
    EXPECT_EQ(r.boatIndexOrderBroken, 0) << "in their order";
}

} // namespace
