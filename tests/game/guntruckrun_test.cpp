// A linked gun in the running game: "Gun Truck" (iaguntruck.bms, on the
// starter ground) starts headless from WinMain with no input. The truck (id
// 401, an item with linked guns) carries the convoy's jeep (id 402, placed
// with the same link byte) on its roof mount ("agun1", 1.0 behind its
// origin and 2.9 up); the truck's move carries the jeep there every tick.
// (That the gunner fires from there is not shown yet: he takes no target.)
//
// Positions in world units.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ai/aivbrain.h"
#include "support/gamerun.h"
#include "world/dcb.h"

namespace {

const double U = 65536.0;
const int32_t kQuit = 1500;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t found, carried, linkedCount;
    int32_t ammoStart;
    double farFromMount; // the jeep's distance from the truck off the mount's
    int32_t sameYaw, measured;
};

RunResult g_run;

Dcb* FindById(int32_t id)
{
    for (int32_t i = 0; MItems && i < MItemCount; i++)
        if (MItems[i].type_index && MItems[i].mission_id == id) return &MItems[i];
    return nullptr;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    Dcb* truck = FindById(401);
    Dcb* jeep = FindById(402);
    AiVehicleBrain* tb = truck ? aiveh_Brain(truck) : nullptr;
    AiVehicleBrain* jb = jeep ? aiveh_Brain(jeep) : nullptr;
    if (!tb || !jb) {
        gamerun_QuitMission(f, 10);
        return;
    }
    if (f == 2) {
        r.found = 1;
        r.carried = truck->move_fn == aiveh_CarryLinkedMove;
        r.linkedCount = tb->linked_count;
        r.ammoStart = jb->primary_ammo;
    }
    // The mount by hand: 1.0 behind the truck's origin and 2.9 up, so the
    // gun rides 3.07 units (sqrt(1 + 8.41)) from the truck's origin however
    // the truck stands tilted on the slope. Measured once the truck has
    // carried it there.
    if (f > 10) {
        const double d = std::sqrt(std::pow((jeep->place.x - truck->place.x) / U, 2)
            + std::pow((jeep->place.y - truck->place.y) / U, 2) + std::pow((jeep->place.z - truck->place.z) / U, 2));
        r.farFromMount = std::max(r.farFromMount, std::fabs(d - std::sqrt(1.0 + 2.9 * 2.9)));
        r.sameYaw += jeep->place.yaw == truck->place.yaw;
        r.measured++;
    }
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, kQuit + 600);
}

class GunTruckRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(GunTruckRun, TheLinkedGunRidesOnItsMount)
{
    gamerun_Mission = "iaguntruck.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "guntruck.run"));
    ASSERT_EQ(r.found, 1) << "the truck or its gun is missing";
    EXPECT_EQ(r.carried, 1) << "the truck's move carries its guns";
    EXPECT_EQ(r.linkedCount, 1);
    EXPECT_LT(r.farFromMount, 0.05) << "the gun stays on its mount";
    EXPECT_EQ(r.sameYaw, r.measured) << "turned as the truck is";
    EXPECT_EQ(r.ammoStart, 300) << "armed";
}

} // namespace
