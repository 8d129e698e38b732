// AI helicopters in the running game: "Helicopters" (iahelo.bms, on the
// starter terrain) starts headless from WinMain with no input.
//
// Its attack helicopter ("attkhelo.aip": patrol altitude 40, at least 10
// over the ground) stands on the grass 80 units east with its rotor at rest:
// it sits at its ground level while the rotor spins up, then lifts off and
// patrols its square of four markers round the player, in their order, and
// while it patrols it flies within its band: above the flight floor plus its
// least height and not far above the floor plus its altitude.
//
// The mission's first event calls in a transport helicopter for the soldier
// with mission id 700 to the keyed marker 5 at (30, 30): it is made 600
// units east of the marker and 80 over it, spins up on the ground there,
// flies in, lands within a few units of the marker, the two bearers come out
// to the soldier and take him to it, it climbs away east and, 30 units short
// of its departure point, is gone together with the soldier and the bearers.
//
// Positions in world units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ai/aivbrain.h"
#include "ai/transport.h"
#include "support/gamerun.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const double U = 65536.0;
const int32_t kGunship = 2093;
const int32_t kQuit = 9000;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    // the attack helicopter
    int32_t gunFound, gunBrained, gunState;
    int32_t groundedFrames; // frames it sat at its ground level before lifting off
    int32_t liftFrame;
    int32_t patrolFrames, belowBand, aboveBand;
    double minClear, maxClear; // height over the band's floor and its top while patrolling
    int32_t indexChanges, indexOrderBroken, lastIndex;
    // the transport run
    int32_t runStarted, maxRunCount;
    int32_t stateSeen[10];
    int32_t stateBroken; // a state change the run's table does not allow
    int32_t lastState, stepped;
    int32_t heliFound;
    double heliStartX, heliStartZ, markerX, markerY, markerZ;
    double landX, landY, landZ, landGround; // where it stood when its bearers set off
    double bearerStart; // bearer 1 from the body when it set off
    double bearerNearBody; // the closest it came
    double riderFar; // the farthest a bearer or the body was from the helicopter on the way out
    double goneHeliX; // where it was on its last frame
    int32_t goneFrame;
    int32_t leftBehind; // the body or a bearer still in the world after the run ended
};

RunResult g_run;

Dcb* FindItem(int32_t id)
{
    for (int32_t i = 0; i < MItemCount; i++)
        if (MItems[i].type_index != 0 && MItems[i].def && MItems[i].def->id == id) return &MItems[i];
    return nullptr;
}

Dcb* FindPerson(int32_t missionId)
{
    for (int32_t i = 0; i < OItemCount; i++)
        if (OItems[i].type_index != 0 && OItems[i].mission_id == missionId) return &OItems[i];
    return nullptr;
}

double Dist(const Dcb* a, const Dcb* b)
{
    return std::sqrt(std::pow((a->place.x - (double)b->place.x) / U, 2) + std::pow((a->place.y - (double)b->place.y) / U, 2)
        + std::pow((a->place.z - (double)b->place.z) / U, 2));
}

// The states a run may go to from each state.
bool Allowed(int32_t from, int32_t to)
{
    switch (from) {
    case TRST_INBOUND:
        return to == TRST_APPROACH || to == TRST_LANDING;
    case TRST_APPROACH:
        return to == TRST_LANDING;
    case TRST_LANDING:
        return to == TRST_FETCH;
    case TRST_FETCH:
        return to == TRST_PAUSE;
    case TRST_PAUSE:
        return to == TRST_CARRY;
    case TRST_CARRY:
        return to == TRST_BOARDED;
    case TRST_BOARDED:
        return to == TRST_LIFTOFF;
    case TRST_LIFTOFF:
        return to == TRST_DEPARTURE;
    case TRST_DEPARTURE:
        return to == TRST_ENDED;
    }
    return false;
}

void WatchGunship(RunResult& r, int32_t f)
{
    Dcb* o = FindItem(kGunship);
    if (!o) return;
    AiVehicleBrain* b = aiveh_Brain(o);
    r.gunFound = 1;
    r.gunBrained = b != nullptr;
    if (!b) return;
    r.gunState = b->current_state;
    const int32_t ground = aiveh_GroundLevel(o, 0);
    if (!r.liftFrame) {
        if (o->place.z == ground) r.groundedFrames++;
        if (o->place.z > ground + 0x10000) r.liftFrame = f;
        r.lastIndex = b->route_index;
        return;
    }
    // Patrolling: from 20 seconds after lift-off, once it has climbed into
    // its band.
    if (f < r.liftFrame + 1250) {
        r.lastIndex = b->route_index;
        return;
    }
    const AiDef* d = b->def;
    const int32_t floor = aiveh_FlightFloor(o);
    const double clear = (o->place.z - (double)floor - d->tail[AIH_MIN_AGL]) / U;
    const double top = (o->place.z - (double)floor - d->tail[AIH_PATROL_ALTITUDE]) / U;
    r.minClear = r.patrolFrames == 0 ? clear : std::min(r.minClear, clear);
    r.maxClear = r.patrolFrames == 0 ? top : std::max(r.maxClear, top);
    r.patrolFrames++;
    if (clear < -2.0) r.belowBand++;
    if (top > 20.0) r.aboveBand++;
    if (b->route_index != r.lastIndex) {
        r.indexChanges++;
        if (b->route_index != (r.lastIndex + 1) % 4) r.indexOrderBroken++;
    }
    r.lastIndex = b->route_index;
}

void WatchTransport(RunResult& r, int32_t f)
{
    if (TransportRunCount > 0) r.runStarted = 1;
    r.maxRunCount = std::max(r.maxRunCount, TransportRunCount);
    if (TransportRunCount == 0) {
        if (r.runStarted && !r.goneFrame) {
            r.goneFrame = f;
            r.leftBehind = (FindPerson(700) != nullptr) + (FindPerson(TRANSPORT_BEARER1_ID) != nullptr)
                + (FindPerson(TRANSPORT_BEARER2_ID) != nullptr) + (FindItem(TRANSPORT_HELI_ITEM) != nullptr);
        }
        return;
    }
    const TransportRun& run = TransportRuns[0];
    const int32_t s = run.state;
    if (s >= 0 && s <= 9) r.stateSeen[s]++;
    if (r.stepped && s != r.lastState && r.stateSeen[s] == 1 && !Allowed(r.lastState, s)) r.stateBroken++;
    r.stepped = 1;
    const Dcb* h = run.heli;
    if (h && !r.heliFound) {
        r.heliFound = 1;
        r.heliStartX = h->place.x / U;
        r.heliStartZ = h->place.z / U;
        r.markerX = run.marker_x / U;
        r.markerY = run.marker_y / U;
        r.markerZ = run.marker_z / U;
    }
    if (h && r.lastState == TRST_LANDING && s == TRST_FETCH) {
        r.landX = h->place.x / U;
        r.landY = h->place.y / U;
        r.landZ = h->place.z / U;
        r.landGround = aiveh_GroundLevel((Dcb*)h, 0) / U;
    }
    if (s == TRST_FETCH && run.bearer1 && run.body) {
        const double d = Dist(run.bearer1, run.body);
        if (r.bearerStart == 0) r.bearerStart = d;
        r.bearerNearBody = r.bearerNearBody == 0 ? d : std::min(r.bearerNearBody, d);
    }
    if (h && (s == TRST_LIFTOFF || s == TRST_DEPARTURE))
        for (const Dcb* p : { run.bearer1, run.bearer2, run.body })
            if (p) r.riderFar = std::max(r.riderFar, Dist(h, p));
    if (h) r.goneHeliX = h->place.x / U;
    r.lastState = s;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    // The soldier the transport comes for has fallen.
    if (f == 1)
        if (Dcb* s = FindPerson(700)) s->hit_points = 0;
    WatchGunship(r, f);
    WatchTransport(r, f);
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, kQuit + 2000);
}

class HeloRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(HeloRun, TheAttackHelicopterPatrolsItsBandAndTheTransportTakesTheSoldierAway)
{
    gamerun_Mission = "iahelo.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "helo.run"));
    ASSERT_GT(r.gameFrames, kQuit - 1) << "the mission did not run";
    ASSERT_EQ(r.gunFound, 1);
    EXPECT_EQ(r.gunBrained, 1) << "the attack helicopter flies by its brain";
    // Its rotor comes up to speed in 1153, 1317 or 1537 updates; till then
    // it sits at its ground level.
    EXPECT_GT(r.groundedFrames, 1100);
    EXPECT_LT(r.groundedFrames, 1600);
    EXPECT_GT(r.liftFrame, 1100) << "then it lifts off";
    EXPECT_EQ(r.gunState, AIST_HELO_FOLLOWWP) << "and keeps to its route";
    EXPECT_GT(r.patrolFrames, 4000);
    EXPECT_EQ(r.belowBand, 0) << "never below the flight floor plus its least height (lowest "
                              << r.minClear << " over it)";
    // Where the ground falls away it comes down at its climb rate (4 units
    // a second), so it may trail its altitude by a few seconds' fall.
    EXPECT_EQ(r.aboveBand, 0) << "never far above the floor plus its altitude (highest " << r.maxClear
                              << " over it)";
    EXPECT_GE(r.indexChanges, 4) << "round its square";
    EXPECT_EQ(r.indexOrderBroken, 0) << "in the markers' order";

    ASSERT_EQ(r.runStarted, 1) << "the mission's event starts a transport run";
    EXPECT_EQ(r.maxRunCount, 1);
    ASSERT_EQ(r.heliFound, 1);
    EXPECT_NEAR(r.heliStartX, r.markerX + 600.0, 0.01) << "made 600 units east of the marker";
    EXPECT_LT(r.heliStartZ, r.markerZ + 20.0) << "and set down there while its rotor spins up";
    for (int32_t s : { TRST_INBOUND, TRST_APPROACH, TRST_LANDING, TRST_FETCH, TRST_PAUSE, TRST_LIFTOFF, TRST_DEPARTURE })
        EXPECT_GT(r.stateSeen[s], 0) << "the run passes state " << s;
    EXPECT_GT(r.bearerStart, 5.0) << "the first bearer comes out of the helicopter";
    EXPECT_LT(r.bearerNearBody, 3.5) << "to the body";
    EXPECT_GT(r.stateSeen[TRST_PAUSE], 300) << "the bearers wait at the body 310 updates";
    EXPECT_LT(r.riderFar, 3.0) << "the bearers and the body fly out in the cabin";
    EXPECT_EQ(r.stateBroken, 0) << "in the order of its states";
    EXPECT_LT(std::hypot(r.landX - r.markerX, r.landY - r.markerY), 20.0) << "it lands beside the marker";
    EXPECT_NEAR(r.landZ, r.landGround, 0.01) << "on the ground";
    EXPECT_GT(r.goneFrame, 0) << "the run ends";
    EXPECT_LT(r.goneFrame, kQuit);
    EXPECT_GT(r.goneHeliX, r.markerX + 600.0 - 32.0) << "30 units short of its departure point";
    EXPECT_LT(r.goneHeliX, r.markerX + 600.0);
    EXPECT_EQ(r.leftBehind, 0) << "the helicopter, the body and the bearers are gone together";
}

} // namespace
