// AI vehicles in a network game, from the game's own entry (see
// watchnet.h): a dedicated server hosts "Convoy"
// (iaconvoy.bms), whose jeep and truck drive their road east to the
// roadblock and stop there while the patrol boat runs its loop on the lake;
// two copies of the game join it by address (KVQ_JOIN) and only watch. The
// vehicles are the server's: each client must see the jeep and the truck
// drive to where they stop (from where the mission puts them, or from where
// a client that a loaded machine started late first saw them), the boat go
// round the lake, and, once the convoy stands, both clients must have the
// jeep and the truck at the same place, within what the state record's
// compact positions carry (12 bits of a value's size: well under a tenth
// of a unit at the few hundred units between a player and the road).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "ai/aivbrain.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "mp/client.h"
#include "support/gamerun.h"
#include "watchnet.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const char* const kMission = "iaconvoy.bms";
const int32_t kIds[3] = { 2090, 2091, 2092 }; // jeep, truck, boat
const int32_t kStill = 240; // frames without a move that make the convoy stopped

struct Track
{
    int32_t seen;
    double first[2], last[3];
    double farthest; // from where it was first seen
    double minX, maxX; // the boat: how far round the lake
    int32_t stillFrames;
    int32_t movingFrames; // frames on which it had moved since the last
    int32_t brained, state; // a brain on this client and its state as last received
};

struct Seen
{
    watchnet::Run run;
    Track v[3];
    int32_t stopped; // the jeep and the truck stood still kStill frames
};

Seen g_seen;

void Watch(int32_t f)
{
    for (int k = 0; k < 3; k++) {
        const Dcb* o = watchnet::FindVehicle(kIds[k]);
        if (!o) continue;
        Track& t = g_seen.v[k];
        const double x = o->place.x / 65536.0, y = o->place.y / 65536.0, z = o->place.z / 65536.0;
        if (!t.seen) {
            t.seen = 1;
            t.first[0] = t.minX = t.maxX = x;
            t.first[1] = y;
        }
        const bool still = x == t.last[0] && y == t.last[1];
        t.stillFrames = still ? t.stillFrames + 1 : 0;
        t.movingFrames += !still;
        t.last[0] = x;
        t.last[1] = y;
        t.last[2] = z;
        t.farthest = std::max(t.farthest, std::hypot(x - t.first[0], y - t.first[1]));
        t.minX = std::min(t.minX, x);
        t.maxX = std::max(t.maxX, x);
        const AiVehicleBrain* b = aiveh_Brain(o);
        t.brained = b != nullptr;
        if (b) t.state = b->current_state;
    }
    const Track &jeep = g_seen.v[0], &truck = g_seen.v[1];
    // Stopped: both stood kStill of this client's frames. A client that a
    // loaded machine started late may have come in when they already stood.
    if (!g_seen.stopped && jeep.stillFrames >= kStill && truck.stillFrames >= kStill)
        g_seen.stopped = 1;
    // The wall clock only ends a run that went wrong (see watchnet.h).
    if (g_seen.stopped || watchnet::Seconds() > 240) {
        g_seen.run.quitFrom = f;
        watchnet::Tell(&g_seen, sizeof g_seen);
    }
}

void Frame()
{
    watchnet::Frame(&g_seen.run, Watch);
}

class ConvoyNetRun : public GameRunTest
{
};

TEST_F(ConvoyNetRun, BothClientsSeeTheServersVehiclesDriveAndStopAtTheSamePlace)
{
    // Both join while the convoy is still on its way (it stops some 30 s
    // into the mission).
    Seen a {}, b {};
    watchnet::Watched w;
    watchnet::Watch(kMission, "convoynet", Frame, &g_seen, &a, &b, sizeof a, &w);
    if (HasFatalFailure()) return;
    const std::string& serverLog = w.serverLog;
    ASSERT_TRUE(w.first) << "the first client told nothing\n" << serverLog;
    ASSERT_TRUE(w.second) << "the second client told nothing\n" << serverLog;
    const char* const names[3] = { "jeep", "truck", "boat" };
    for (const Seen* s : { &a, &b }) {
        SCOPED_TRACE(s == &a ? "first client" : "second client");
        ASSERT_EQ(s->run.inGame, 1) << "never in the game\n" << serverLog;
        for (int k = 0; k < 3; k++)
            ASSERT_EQ(s->v[k].seen, 1) << "no " << names[k];
        EXPECT_EQ(s->stopped, 1) << "the convoy never stood still: the jeep went " << s->v[0].farthest
                                 << " units, the truck " << s->v[1].farthest << " (after " << s->run.seconds << " s)";
        // Seen driving to where they stop, from where this client first saw
        // them: the whole road (30 units and more) for a client that came in
        // before they set out, the rest of it for one that a loaded machine
        // started late. Driving, not jumping: a frame's move of a vehicle
        // at its road speed is well under a unit, so the road takes at
        // least one moving frame a unit. A client whose copies jumped to the
        // end, or never moved, has far fewer.
        for (int k = 0; k < 2; k++) {
            const double road = std::hypot(s->v[k].last[0] - s->v[k].first[0], s->v[k].last[1] - s->v[k].first[1]);
            EXPECT_GE(s->v[k].movingFrames, (int32_t)road) << names[k] << " over " << road << " units";
        }
        // They stop at their last markers short of the crates at x = -8.
        EXPECT_GT(s->v[0].last[0], -27.0) << "the jeep stops at its last marker (x = -24)";
        EXPECT_LT(s->v[0].last[0], -11.0);
        EXPECT_NEAR(s->v[0].last[1], -30.0, 2.5) << "on the road";
        EXPECT_GT(s->v[1].last[0], -41.0) << "the truck at its own (x = -38)";
        EXPECT_LT(s->v[1].last[0], s->v[0].last[0] - 8.0);
        EXPECT_GT(s->v[2].maxX - s->v[2].minX, 20.0) << "the boat runs its loop on this client too";
        EXPECT_EQ(s->v[0].brained, 1) << "the client's jeep has its brain";
        EXPECT_EQ(s->v[0].state, AIST_GROUND_FOLLOWWP) << "the brain state the server sent";
    }
    // The same place on both clients.
    for (int k = 0; k < 2; k++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(a.v[k].last[c], b.v[k].last[c], 0.1) << names[k] << " coordinate " << c;
}

} // namespace
