// Two AI helicopters in the running game: "Pair Patrol" (iapair.bms, on the
// starter terrain) starts headless from WinMain with no input, the player at
// (-45, -262) facing north. The leader (id 601, calm: it takes no target of
// its own) spins up on the grass east of him and patrols marker path 1 round
// him; its wingman (id 602) has no path and keeps station on the leader,
// never far from it once both fly, and above it.
//
// Alerted by the mission (AI setting 5 for the leader, as an event action
// does), the leader evades: it flies a manoeuvre of its table (read from its
// brain; with no attacker known it hovers and faces about), then, never
// fighting, goes back to its route and reaches its markers again. The rotor is heard: the helicopters' loop plays in the emitters'
// channels, panned to the right while they are east of the player.
//
// Positions in world units.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ai/aivbrain.h"
#include "ai/aivevade.h"
#include "ai/aivwing.h"
#include "audio/audio.h"
#include "audio/sound.h"
#include "mission/event.h"
#include "support/gamerun.h"
#include "world/dcb.h"

namespace {

const double U = 65536.0;
const int32_t kSettled = 1500; // both fly, the wingman has closed up
const int32_t kAlert = 2600;
const int32_t kQuit = 5600;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t found, wingState, escorts;
    double farthest; // wingman from leader, kSettled .. kAlert
    double higher; // frames the wingman flew above the leader
    int32_t settledFrames;
    int32_t evadeFrame, maneuver, backFrame, backState, indexAtBack, indexAfter;
    int32_t heard, pan, panWanted;
};

RunResult g_run;

Dcb* FindById(int32_t id)
{
    for (int32_t i = 0; MItems && i < MItemCount; i++)
        if (MItems[i].type_index && MItems[i].mission_id == id) return &MItems[i];
    return nullptr;
}

void Alert(int32_t id)
{
    EventAction a = {};
    a.type = 21;
    a.kind = 5;
    a.arg1 = id;
    event_RunAction(&a);
}

// The loop heard from the leader: a playing emitter channel, and the pan it
// should have by hand: the bearing off the listener's heading in 256ths of
// a turn (64 left, 192 right).
void Listen(const Dcb* lead)
{
    bool owned = false;
    for (const SoundEmitter& e : SoundEmitters)
        owned |= e.trigger && e.owner == lead;
    if (!owned) return;
    const double dx = lead->place.x - (double)Listener.position.x, dy = lead->place.y - (double)Listener.position.y;
    const double rel = std::atan2(dy, dx) - Listener.heading * 2.0 * M_PI / 4294967296.0;
    int32_t want = (int32_t)std::lround(rel / (2.0 * M_PI) * 256.0) % 256;
    if (want < 0) want += 256;
    for (int32_t slot = SND_EMITTER_SLOT; slot < SND_EMITTER_SLOT + SND_EMITTER_CHANNELS; slot++) {
        AudioSlotInfo info;
        audio_GetSlotInfo(slot, &info);
        if (!info.playing) continue;
        const int32_t off = std::abs(((info.pan - want) % 256 + 384) % 256 - 128);
        if (off <= 8) {
            g_run.heard = 1;
            g_run.pan = info.pan;
            g_run.panWanted = want;
        }
    }
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    Dcb* lead = FindById(601);
    Dcb* wing = FindById(602);
    AiVehicleBrain* lb = lead ? aiveh_Brain(lead) : nullptr;
    AiVehicleBrain* wb = wing ? aiveh_Brain(wing) : nullptr;
    if (!lb || !wb) {
        gamerun_QuitMission(f, 10);
        return;
    }
    r.found = 1;
    if (f == kSettled) {
        r.wingState = wb->current_state;
        r.escorts = AiWingman.kind == AIWING_ESCORT && AiWingman.followed == lead;
    }
    if (f > kSettled && f < kAlert) {
        const double d = std::hypot((wing->place.x - lead->place.x) / U, (wing->place.y - lead->place.y) / U);
        r.farthest = std::max(r.farthest, d);
        r.higher += wing->place.z > lead->place.z;
        r.settledFrames++;
    }
    if (!r.heard && f > 200 && f < kAlert && lead->place.x > Listener.position.x + 30 * 65536) Listen(lead);
    if (f == kAlert) Alert(601);
    if (f > kAlert && !r.evadeFrame && lb->current_state == AIST_HELO_EVADE) {
        r.evadeFrame = f;
        r.maneuver = lb->side ? lb->side->word[0] : -1;
    }
    if (r.evadeFrame && !r.backFrame && lb->current_state != AIST_HELO_EVADE) {
        r.backFrame = f;
        r.backState = lb->current_state;
        r.indexAtBack = lb->route_index;
    }
    if (r.backFrame) r.indexAfter = lb->route_index;
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, kQuit + 600);
}

class HeloPairRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(HeloPairRun, TheWingmanKeepsStationAndTheAlertedLeaderEvadesAndFliesOn)
{
    gamerun_Mission = "iapair.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "helopair.run"));
    ASSERT_EQ(r.found, 1) << "the pair is missing";
    ASSERT_GT(r.gameFrames, kQuit);
    EXPECT_EQ(r.wingState, AIST_HELO_WINGMAN);
    EXPECT_EQ(r.escorts, 1) << "the wingman escorts the leader";
    EXPECT_LT(r.farthest, 120.0) << "he kept station";
    EXPECT_GT(r.higher, r.settledFrames / 2) << "mostly above the leader";
    EXPECT_GT(r.evadeFrame, kAlert);
    EXPECT_LT(r.evadeFrame, kAlert + 40) << "at its next think";
    EXPECT_GE(r.maneuver, AIEVADE_BREAK);
    EXPECT_LE(r.maneuver, AIEVADE_HOVER);
    EXPECT_EQ(r.backState, AIST_HELO_FOLLOWWP) << "never fighting, it goes back to its route";
    EXPECT_NE(r.indexAfter, r.indexAtBack) << "and reaches markers of its route again";
    EXPECT_EQ(r.heard, 1) << "its rotor heard, panned by its place";
    EXPECT_GT(r.pan, 128) << "east of a player facing north: to his right";
}

} // namespace
