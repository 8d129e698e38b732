// A power-up taken before a player joins, from the game's own entry: a copy
// of the game hosts the range (iarange.bms), its host playing (see
// hostjoin.h). Hurt, the host takes the first-aid kit; its way back is put
// off for minutes. Only then does a copy of the game join by address. On
// the joined copy the kit must be hidden, as for everyone else, and not to
// be taken, while the ammunition can nobody took lies there; once the host
// brings the kit back it shows on the joined copy too.
#include <gtest/gtest.h>

#include <string>

#include "hostjoin.h"
#include "soldiers/player.h"
#include "support/testfs.h"
#include "watchnet.h"
#include "weapons/powerup.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

// The range as instant action (the starter mission's objects).
const char* const kMission = "iarange.bms";
enum : int32_t { kKit = 2060, kCan = 2061 };
const int32_t kTakeAt = 30; // host frames into the mission
const int32_t kLookFor = 240; // joined frames before the copy tells what it sees
const int32_t kAway = 62 * 600; // the kit's way back put off: ten minutes of updates

struct HostSeen
{
    int32_t frames, taken, kitIndex, canIndex;
    int32_t hiddenHere; // the kit hidden on the host after the take
    int32_t backAt; // frame the kit was brought back on the test's word
};

struct JoinSeen
{
    watchnet::Run run;
    int32_t frames;
    int32_t found; // bit 0 the kit, bit 1 the can at the host's places
    int32_t kitHidden, kitHeld, canShown; // at kLookFor
    int32_t kitShownAgain; // the kit shown later, once the host brought it back
    int32_t told;
};

HostSeen g_host;
JoinSeen g_join;
int32_t g_kitIndex = -1, g_canIndex = -1;

Dcb* FindItem(int32_t shortId)
{
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++)
        if (MItems[i].type_index && MItems[i].def && MItems[i].def->id == shortId) return &MItems[i];
    return nullptr;
}

// A joined copy knows the objects by their places in the moving pool.
Dcb* At(int32_t index, int32_t shortId)
{
    if (index < 0 || !MItems || index >= MItemCount) return nullptr;
    Dcb* o = &MItems[index];
    return o->type_index && o->def && o->def->id == shortId ? o : nullptr;
}

void HostFrame()
{
    if (!hostjoin::HostFrame()) return;
    HostSeen& h = g_host;
    const int32_t f = ++h.frames;
    Dcb* kit = FindItem(kKit);
    Dcb* body = LocalPlayer.body;
    if (f == kTakeAt && kit && body) {
        body->hit_points = 60;
        powerup_Touch(body, kit);
        h.taken = body->hit_points > 60;
        h.hiddenHere = kit->model == nullptr;
        if (PowerUpState* s = powerup_State(kit)) s->countdown = kAway;
        h.kitIndex = (int32_t)(kit - MItems);
        Dcb* can = FindItem(kCan);
        h.canIndex = can ? (int32_t)(can - MItems) : -1;
        watchnet::Tell(&h, sizeof h);
    }
    // The test's word: the kit comes back now.
    if (h.taken && !h.backAt && kit && test_FileExists("back.now")) {
        if (PowerUpState* s = powerup_State(kit)) s->countdown = 1;
        h.backAt = f;
        watchnet::Tell(&h, sizeof h);
    }
}

void JoinWatch(int32_t f)
{
    JoinSeen& j = g_join;
    j.frames++;
    Dcb* kit = At(g_kitIndex, kKit);
    Dcb* can = At(g_canIndex, kCan);
    j.found = (kit ? 1 : 0) | (can ? 2 : 0);
    if (j.frames == kLookFor) {
        j.kitHidden = kit && kit->model == nullptr;
        const PowerUpState* s = kit ? powerup_State(kit) : nullptr;
        // Held: a touch here cannot take it until the server shows it.
        j.kitHeld = s && s->countdown > 0;
        j.canShown = can && can->model == can->def->model_normal;
        j.told = 1;
        watchnet::Tell(&j, sizeof j);
    }
    if (j.told && kit && kit->model && !j.kitShownAgain) {
        j.kitShownAgain = 1;
        watchnet::Tell(&j, sizeof j);
    }
    if ((j.kitShownAgain && j.frames > kLookFor) || watchnet::Seconds() > 240) {
        j.run.quitFrom = f;
        watchnet::Tell(&j, sizeof j);
    }
}

void JoinFrame()
{
    watchnet::Frame(&g_join.run, JoinWatch);
}

class JoinPowerUpRun : public GameRunTest
{
};

TEST_F(JoinPowerUpRun, APlayerWhoJoinsWhileAKitIsTakenDoesNotSeeItUntilItComesBack)
{
    const std::string hostDir = watchnet::Folder("kit_host", kMission);
    const std::string joinDir = watchnet::Folder("kit_join", kMission);
    ASSERT_FALSE(hostDir.empty() || joinDir.empty());
    const pid_t host = hostjoin::StartHost(hostDir, kMission, HostFrame, &g_host, sizeof g_host);
    ASSERT_GT(host, 0);
    HostSeen h {};
    const bool taken = hostjoin::WaitTold(hostDir, &h, 180000, [](const HostSeen& v) { return v.taken != 0; });
    pid_t join = -1;
    JoinSeen j {};
    bool looked = false, back = false;
    if (taken) {
        g_kitIndex = h.kitIndex;
        g_canIndex = h.canIndex;
        join = hostjoin::StartJoiner(joinDir, JoinFrame, &g_join, sizeof g_join);
        looked = hostjoin::WaitTold(joinDir, &j, 300000, [](const JoinSeen& v) { return v.told != 0; });
        if (looked && test_WriteFile(hostDir + "/back.now", ""))
            back = hostjoin::WaitTold(joinDir, &j, 60000, [](const JoinSeen& v) { return v.kitShownAgain != 0; });
    }
    const std::string errors = test_ReadFile(hostDir + "/_errlog.txt") + test_ReadFile(joinDir + "/_errlog.txt");
    hostjoin::End({ join, host });

    ASSERT_TRUE(taken) << "the host never took the kit: " << h.frames << " frames\n" << errors;
    EXPECT_EQ(h.hiddenHere, 1);
    ASSERT_GE(h.canIndex, 0);
    ASSERT_TRUE(looked) << "the joining copy told nothing\n" << errors;
    ASSERT_EQ(j.run.inGame, 1);
    ASSERT_EQ(j.found, 3) << "the kit and the can at the host's places";
    EXPECT_EQ(j.kitHidden, 1) << "the kit the host took is shown on the joined copy";
    EXPECT_EQ(j.kitHeld, 1) << "and could be taken there";
    EXPECT_EQ(j.canShown, 1) << "the can nobody took lies there";
    EXPECT_TRUE(back) << "the kit the host brought back never showed on the joined copy";
}

} // namespace
