// A linked gun in the running game: "Gun Truck" (iaguntruck.bms, on the
// starter ground) starts headless from WinMain with no input. The truck (id
// 401, an item with linked guns) carries the convoy's jeep (id 402, placed
// with the same link byte) on its roof mount ("agun1", 1.0 behind its
// origin and 2.9 up); the truck's move carries the jeep there every tick.
// The gunner makes out the player, who stands still 26 units to the west,
// and fires at him over the truck's cab: the truck neither blocks his sight
// nor stops his rounds. A save taken there loads back with the gun still
// linked: the truck still carries it (moved 4 units by hand, its gun goes
// with it) and it fires again.
//
// Positions in world units.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ai/aivbrain.h"
#include "mission/save.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "world/dcb.h"
#include "world/saverq.h"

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
    int32_t targetedPlayer; // frames the gun's target was the player's body
    int32_t ammoEnd, playerHpStart, playerHpLow, truckHpEnd;
};

RunResult g_run;
// 0: the player stays where the mission puts him; else he is put this far
// ahead of the truck's origin, low in front of its cab, where the line from
// the gun down to him crosses the cab.
double g_playerAhead;

Dcb* FindById(int32_t id)
{
    for (int32_t i = 0; MItems && i < MItemCount; i++)
        if (MItems[i].type_index && MItems[i].mission_id == id) return &MItems[i];
    return nullptr;
}

// The mount by hand: 1.0 behind the truck's origin and 2.9 up, so the gun
// rides 3.07 units (sqrt(1 + 8.41)) from the truck's origin however the
// truck stands tilted on the slope. How far the gun is off that distance.
double OffMount(const Dcb* jeep, const Dcb* truck)
{
    const double d = std::sqrt(std::pow((jeep->place.x - truck->place.x) / U, 2)
        + std::pow((jeep->place.y - truck->place.y) / U, 2)
        + std::pow((jeep->place.z - truck->place.z) / U, 2));
    return std::fabs(d - std::sqrt(1.0 + 2.9 * 2.9));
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
    Dcb* body = LocalPlayer.body;
    if (f == 2 && body && g_playerAhead > 0) {
        // The truck faces west (-x), toward the player.
        body->place.x = truck->place.x - (int32_t)(g_playerAhead * U);
        body->place.y = truck->place.y;
        body->prev_place = body->place;
    }
    if (f == 2) {
        r.playerHpStart = r.playerHpLow = body ? body->hit_points : 0;
        r.found = 1;
        r.carried = truck->move_fn == aiveh_CarryLinkedMove;
        r.linkedCount = tb->linked_count;
        r.ammoStart = jb->primary_ammo;
    }
    // Measured once the truck has carried it there.
    if (f > 10) {
        r.farFromMount = std::max(r.farFromMount, OffMount(jeep, truck));
        r.sameYaw += jeep->place.yaw == truck->place.yaw;
        r.measured++;
    }
    r.targetedPlayer += body && jb->target == body;
    if (body && body->hit_points < r.playerHpLow) r.playerHpLow = body->hit_points;
    r.ammoEnd = jb->primary_ammo;
    r.truckHpEnd = truck->hit_points;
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

TEST_F(GunTruckRun, TheLinkedGunRidesOnItsMountAndFires)
{
    for (const double ahead : { 0.0, 6.0 }) {
        SCOPED_TRACE(
            ahead == 0 ? "the player where the mission puts him" : "the player low in front of the cab");
        gamerun_Mission = "iaguntruck.bms";
        g_playerAhead = ahead;
        RunResult r = {};
        ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "guntruck.run"));
        ASSERT_EQ(r.found, 1) << "the truck or its gun is missing";
        EXPECT_EQ(r.carried, 1) << "the truck's move carries its guns";
        EXPECT_EQ(r.linkedCount, 1);
        EXPECT_LT(r.farFromMount, 0.05) << "the gun stays on its mount";
        EXPECT_EQ(r.sameYaw, r.measured) << "turned as the truck is";
        EXPECT_EQ(r.ammoStart, 300) << "armed";
        // The player stands still, in the open, inside the gunner's close watch.
        EXPECT_GT(r.targetedPlayer, 0) << "the gunner never took the player for his target";
        EXPECT_LT(r.ammoEnd, r.ammoStart) << "the linked gun never fired";
        EXPECT_LT(r.playerHpLow, r.playerHpStart) << "no round of it reached the player";
        EXPECT_EQ(r.truckHpEnd, 500) << "its rounds hit the truck it rides on";
    }
}

// A save with the gun on its truck, loaded with key 1's load in the same
// game: after the load the truck still carries its gun and the gun fires.
struct SaveResult
{
    int32_t gameFrames, menuFrames;
    int32_t saved, loadAsked, afterLoadFrames;
    int32_t carried, linkedCount, ridesOn;
    double movedBy; // how far the gun went with the truck moved 4 units east
    double farFromMount;
    int32_t ammoAtLoad, ammoEnd, targetedPlayer;
};
SaveResult g_save;
int32_t g_loadFrame, g_quitFrom;
int32_t g_gunXBefore;

void SaveFrame()
{
    if (!gamerun_InMission(g_save.gameFrames, &g_save.menuFrames)) return;
    const int32_t f = ++g_save.gameFrames;
    SaveResult& r = g_save;
    Dcb* truck = FindById(401);
    Dcb* jeep = FindById(402);
    AiVehicleBrain* tb = truck ? aiveh_Brain(truck) : nullptr;
    AiVehicleBrain* jb = jeep ? aiveh_Brain(jeep) : nullptr;
    if (f == 5) r.saved = save_RequestSave(1, "Gun truck");
    // Before the gunner has fired.
    if (f == 40) {
        r.loadAsked = save_ApplyPending(1);
        g_loadFrame = f;
    }
    if (g_loadFrame && f > g_loadFrame && SaveLoadPending == 0 && tb && jb) {
        const int32_t a = ++r.afterLoadFrames;
        if (a == 2) {
            r.carried = truck->move_fn == aiveh_CarryLinkedMove;
            r.linkedCount = tb->linked_count;
            r.ridesOn = jeep->support == truck;
            r.ammoAtLoad = jb->primary_ammo;
            g_gunXBefore = jeep->place.x;
            truck->place.x += 4 * (int32_t)U;
        }
        if (a > 4) {
            r.farFromMount = std::max(r.farFromMount, OffMount(jeep, truck));
        }
        if (a == 5) r.movedBy = (jeep->place.x - g_gunXBefore) / U;
        r.targetedPlayer += LocalPlayer.body && jb->target == LocalPlayer.body;
        r.ammoEnd = jb->primary_ammo;
        if (a == 600 && !g_quitFrom) g_quitFrom = f;
    }
    if (!g_quitFrom && f == 2400) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

TEST_F(GunTruckRun, TheLinkSurvivesASaveAndLoad)
{
    gamerun_Mission = "iaguntruck.bms";
    SaveResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, SaveFrame, g_save, &r, "guntrucksave.run"));
    ASSERT_EQ(r.saved, 1) << "the save was taken";
    ASSERT_EQ(r.loadAsked, 1) << "key 1's load was taken";
    ASSERT_GE(r.afterLoadFrames, 600) << "the mission did not play on after the load";
    EXPECT_EQ(r.carried, 1) << "the truck's move carries its guns";
    EXPECT_EQ(r.linkedCount, 1);
    EXPECT_EQ(r.ridesOn, 1) << "the gun stands on its truck";
    EXPECT_NEAR(r.movedBy, 4.0, 0.05) << "the gun went with its truck";
    EXPECT_LT(r.farFromMount, 0.05) << "the gun stays on its mount";
    EXPECT_EQ(r.ammoAtLoad, 300);
    EXPECT_GT(r.targetedPlayer, 0) << "the gunner took no target after the load";
    EXPECT_LT(r.ammoEnd, r.ammoAtLoad) << "the linked gun did not fire after the load";
}

} // namespace
