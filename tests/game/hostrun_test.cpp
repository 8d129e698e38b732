// The running game hosted as a network game with the host playing: the whole
// game starts headless from WinMain on the starter mission, the mission the
// front end offers is hosted on this machine instead of played alone, and
// the host's own body goes through the server's rules like any player's.
//
// The whole game runs once a process: the run is a forked child (a death test
// that exits 0) that leaves what it saw in a file the test then reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "mp/clientsession.h"
#include "mp/rules.h"
#include "mp/server.h"
#include "mp/session.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/move.h"

namespace {

int32_t g_quitFrom;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t netAtStart; // NetGame on the mission's first frame
    int32_t hasBody, bodyAsleep; // the host's body right after the start
    int32_t slotState; // the host's slot a moment later
    int32_t seaX; // whole units; 0: no sea found
    uint32_t underFrom, diedAt; // server frames: first frame under water, death
    int32_t underAtDeath;
    int32_t lines; // game-message lines added after the death
    char line[MSGLOG_TEXT]; // the last of them
};

RunResult g_run;

// Deep water on the starter terrain's western sea: the first point along
// y = 0, from the west, whose ground is at least 4 units below the water.
int32_t FindSea(int32_t* ground)
{
    const int32_t U = 65536;
    for (int32_t x = -400; x <= 400; x += 8) {
        const int32_t h = polytrn_HeightAtSmooth(x * U, 0);
        if (h < EnvSettings.waterHeight - 4 * U) {
            *ground = h;
            return x;
        }
    }
    return 0;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    Dcb* body = LocalPlayer.body;
    PlayerSlot* own = server_SlotByIndex(0);
    RulesSlot* rs = own ? rules_Slot(own) : nullptr;
    if (f == 1) {
        g_run.netAtStart = NetGame;
        g_run.hasBody = body != nullptr && own && own->object == body;
        g_run.bodyAsleep = body && (body->flags & DCB_INACTIVE) ? 1 : 0;
    }
    if (f == 30 && own) g_run.slotState = own->state;
    // The body is carried into the sea and held on its floor (a swimmer
    // left alone floats up to the surface and breathes again).
    static int32_t ground;
    if (f == 2) g_run.seaX = FindSea(&ground);
    if (f >= 2 && g_run.seaX && body && body->hit_points >= 1) {
        body->place.x = g_run.seaX * 65536;
        body->place.y = 0;
        body->place.z = ground;
        body->prev_place = body->place;
        move_BuildTransform(body);
    }
    if (rs && rs->underWater == 1 && !g_run.underFrom) g_run.underFrom = ServerState.frame;
    static int32_t messagesAtDeath;
    if (body && body->hit_points < 1 && !g_run.diedAt && g_run.underFrom) {
        g_run.diedAt = ServerState.frame;
        g_run.underAtDeath = rs ? rs->underWater : -1;
        messagesAtDeath = console_MessageCount();
    }
    // The kill text goes out to every player, the host's own client too.
    if (g_run.diedAt && console_MessageCount() > messagesAtDeath && !g_run.lines) {
        g_run.lines = console_MessageCount() - messagesAtDeath;
        const char* last = console_LastMessage();
        str_Copy(g_run.line, sizeof g_run.line, last ? last : "");
    }
    if (!g_quitFrom && (f == 9000 || g_run.lines)) g_quitFrom = f;
    gamerun_QuitMission(f, g_quitFrom);
}

class HostRun : public GameRunTest
{
};

TEST_F(HostRun, TheHostsBodyStartsAwakeEntersTheGameAndDrownsHeldUnderWater)
{
    RunResult r = {};
    gamerun_StepHook = gamerun_HostStep;
    const bool ran = gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "host.run");
    gamerun_StepHook = nullptr;
    ASSERT_TRUE(ran);
    ASSERT_GE(r.gameFrames, 2) << "the mission did not run";
    ASSERT_EQ(r.netAtStart, 1) << "the mission was not hosted";

    // The host's server spawned his body at the start: it is his slot's, and
    // awake.
    ASSERT_EQ(r.hasBody, 1);
    EXPECT_EQ(r.bodyAsleep, 0);

    // The mission start's enter report took the host's slot into the game.
    EXPECT_EQ(r.slotState, SLOT_IN_GAME);

    // Held on the sea floor, the body drowns on its 2,881st frame under water
    // and every player reads the drowning line: "$A drowned." of
    // the starter "Canned Msg" texts, key STRCND29.
    ASSERT_LT(r.seaX, 0) << "no sea west of the middle";
    ASSERT_GT(r.underFrom, 0u) << "the body never went under";
    ASSERT_GT(r.diedAt, 0u) << "the body did not drown";
    EXPECT_EQ(r.diedAt - r.underFrom, 2880u);
    EXPECT_EQ(r.underAtDeath, 2881);
    ASSERT_GE(r.lines, 1);
    const std::string line = r.line;
    EXPECT_NE(line.find(" drowned."), std::string::npos) << line;
}

} // namespace
