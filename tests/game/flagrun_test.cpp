// A dropped flag goes home in the running game: "Two Flags" (mp_ctf.bms,
// capture the flag) is hosted from WinMain with the host playing and his flag
// return time at 5 thinks (the host's "mp_flagreturntime" setting). The
// host's body takes team 2's flag, walks 30 units off and lets go of it; the
// flag falls there and lies still, and once it has lain five of its thinks
// (62 updates each) away from home it stands at home again, free and shown.
// And the host's body walks into the other side's flag on its base: it takes
// the flag and walks on across the base on the ground, standing on neither.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/netgame.h"
#include "core/settings.h"
#include "platform/testing.h"
#include "soldiers/msglog.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const int32_t U = 65536;
const int32_t kTake = 20, kDrop = 21, kQuit = 1500;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t net, hasFlag, hasHome;
    int32_t carried; // the body carried the flag after taking it
    int32_t hiddenWhileCarried;
    int32_t droppedAwayX; // units from home across, right after the drop
    int32_t lyingAway; // frames after the drop with the flag 30 away, free, not at home
    int32_t returnedAfter; // frames from the drop to the flag standing at home (0: never)
    int32_t homeDx, homeDy, homeDz, homeYaw; // its place minus home then
    int32_t freeAtHome, shownAtHome;
    // What the player read: the game messages of the take and of the return.
    int32_t readTaken, readReturned;
    int32_t returnTimer; // the flag's return countdown right after the take
};

// 1 when a line of the game-message log holds the text.
int32_t LogHolds(const char* text)
{
    for (const MessageLine& l : GameLogRaw.lines)
        if (strstr(l.text, text)) return 1;
    return 0;
}

RunResult g_run;
Dcb* g_flag;

Dcb* FindItem(int32_t id)
{
    for (int32_t i = 0; MItems && i < MItemCount; i++)
        if (MItems[i].type_index && MItems[i].def && MItems[i].def->id == id) return &MItems[i];
    for (int32_t i = 0; DItems && i < DItemCount; i++)
        if (DItems[i].type_index && DItems[i].def && DItems[i].def->id == id) return &DItems[i];
    return nullptr;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    Dcb* body = LocalPlayer.body;
    if (f == 1) {
        GameSettings.flagreturntime = 5;
        g_flag = FindItem(4093);
        r.net = NetGame && LocalServer;
        r.hasFlag = g_flag != nullptr;
        r.hasHome = g_flag && g_flag->ai_data;
    }
    Dcb* flag = g_flag;
    if (!flag || !flag->ai_data || !body) {
        gamerun_QuitMission(f, 5);
        return;
    }
    const FixedVec home = flag->ai_data->home;
    if (f == kTake) {
        dcb_TryPickUp(body, flag);
        r.carried = body->carried == flag && flag->link == body;
        r.hiddenWhileCarried = (flag->flags & DCB_INACTIVE) != 0;
        r.returnTimer = flag->class_words_b[2];
    }
    // The host's own client hears the server's messages a frame or two later.
    if (f > kTake && f < kTake + 60 && !r.readTaken) r.readTaken = LogHolds("has the Red flag");
    if (r.returnedAfter && !r.readReturned) r.readReturned = LogHolds("Red flag has returned");
    if (f == kDrop) {
        body->place.x = home.x + 30 * U;
        body->place.y = home.y;
        dcb_Drop(body);
        r.droppedAwayX = (flag->place.x - home.x) / U;
    }
    if (f > kDrop && !r.returnedAfter) {
        const bool atHome = flag->place.x == home.x && flag->place.y == home.y && flag->place.z == home.z;
        if (atHome) {
            r.returnedAfter = f - kDrop;
            r.homeDx = flag->place.x - home.x;
            r.homeDy = flag->place.y - home.y;
            r.homeDz = flag->place.z - home.z;
            r.homeYaw = (int32_t)(flag->place.yaw - flag->ai_data->home_yaw);
            r.freeAtHome = flag->link == nullptr && body->carried == nullptr;
            r.shownAtHome = (flag->flags & DCB_INACTIVE) == 0;
        } else if (std::abs(flag->place.x - home.x - 30 * U) < U && !flag->link) {
            r.lyingAway++;
        }
    }
    static int32_t quitFrom = 0;
    if (!quitFrom && r.returnedAfter) quitFrom = f + 60;
    gamerun_QuitMission(f, quitFrom);
    gamerun_QuitMission(f, kQuit);
}

class FlagRun : public GameRunTest
{
protected:
    // The multiplayer missions lie loose beside the archives, as a player's
    // data folder has them.
    void SetUp() override
    {
        GameRunTest::SetUp();
        const std::filesystem::path from = std::filesystem::path(KVQ_TOOLS_DIR) / ".." / "mp_ctf.bms";
        ASSERT_TRUE(std::filesystem::exists(from)) << from;
        std::filesystem::copy_file(from, "mp_ctf.bms");
    }
    void TearDown() override
    {
        gamerun_StepHook = nullptr;
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(FlagRun, ADroppedFlagLiesStillThenGoesHome)
{
    gamerun_Mission = "mp_ctf.bms";
    gamerun_StepHook = gamerun_HostStep;
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "flag.run"));
    ASSERT_EQ(r.net, 1) << "the mission was hosted";
    ASSERT_EQ(r.hasFlag, 1) << "team 2's flag stands in the world";
    ASSERT_EQ(r.hasHome, 1) << "it keeps its home";
    EXPECT_EQ(r.carried, 1) << "the host's body took it";
    EXPECT_EQ(r.hiddenWhileCarried, 1);
    EXPECT_EQ(r.droppedAwayX, 30) << "it fell where the body let go";
    // Its first think after the drop sees it moved and starts the count at 5;
    // five still thinks later it goes home: six thinks of 62 updates.
    ASSERT_GT(r.returnedAfter, 0) << "the flag never went home";
    EXPECT_GE(r.returnedAfter, 5 * 62);
    EXPECT_LE(r.returnedAfter, 7 * 62);
    EXPECT_GE(r.lyingAway, r.returnedAfter - 2) << "it lay where it fell until then";
    EXPECT_EQ(r.homeDx, 0);
    EXPECT_EQ(r.homeDy, 0);
    EXPECT_EQ(r.homeDz, 0);
    EXPECT_EQ(r.homeYaw, 0) << "facing as placed";
    EXPECT_EQ(r.freeAtHome, 1);
    EXPECT_EQ(r.shownAtHome, 1);
    EXPECT_EQ(r.returnTimer, 5) << "the take starts the host's return countdown";
    EXPECT_EQ(r.readTaken, 1) << "the player read who has the flag";
    EXPECT_EQ(r.readReturned, 1) << "and that it went home";
}

// The walk into the flag: from 4 units short of it to 4 units past it, on a
// line through the flag and its base, which share a place in Two Flags.
struct WalkResult
{
    int32_t gameFrames, menuFrames;
    int32_t started, side, takenAt, passed;
    // The body's place over the ground under it (1/65536 units): on the
    // first frame of the walk, and the most it rose above that since.
    int32_t groundLift, maxRise;
    int32_t stoodOnFlag, stoodOnBase; // frames with either as the body's support
};

WalkResult g_walk;

void WalkFrame()
{
    if (!gamerun_InMission(g_walk.gameFrames, &g_walk.menuFrames)) return;
    const int32_t f = ++g_walk.gameFrames;
    WalkResult& r = g_walk;
    Dcb* body = LocalPlayer.body;
    gamerun_QuitMission(f, 600);
    if (!body || f < 10 || r.passed) {
        if (r.passed) gamerun_QuitMission(f, r.passed + 5);
        return;
    }
    // The other side's flag and the base it stands on.
    const bool blue = body->side == 2;
    Dcb* flag = FindItem(blue ? 4091 : 4093);
    Dcb* base = FindItem(blue ? 4098 : 4100);
    if (!flag || !base) return;
    if (f == 10) {
        r.side = body->side;
        body->place.x = base->place.x - 4 * U;
        body->place.y = base->place.y;
        body->place.z = polytrn_HeightAtSmooth(body->place.x, body->place.y);
        body->place.yaw = 0; // east, toward +x
        body->prev_place = body->place;
        gamerun_Key(PLAT_SC_UP, 1);
        r.started = 1;
        return;
    }
    const int32_t lift = body->place.z - polytrn_HeightAtSmooth(body->place.x, body->place.y);
    if (f == 11) r.groundLift = lift;
    if (lift - r.groundLift > r.maxRise) r.maxRise = lift - r.groundLift;
    if (body->support == flag) r.stoodOnFlag++;
    if (body->support == base) r.stoodOnBase++;
    if (!r.takenAt && body->carried == flag) r.takenAt = f;
    if (body->place.x > base->place.x + 4 * U) {
        gamerun_Key(PLAT_SC_UP, 0);
        r.passed = f;
    }
}

TEST_F(FlagRun, ABodyWalkingIntoTheFlagTakesItAndStaysOnTheGround)
{
    gamerun_Mission = "mp_ctf.bms";
    gamerun_StepHook = gamerun_HostStep;
    WalkResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, WalkFrame, g_walk, &r, "flagwalk.run"));
    ASSERT_EQ(r.started, 1) << "the host's body stood 4 units short of the flag";
    ASSERT_GT(r.passed, 0) << "it never walked 8 units past the flag's place";
    EXPECT_GT(r.takenAt, 0) << "it walked into the flag and did not take it";
    // The flag's and the base's columns are 1.6 high: a body lifted onto
    // either stands 1.6 over the ground.
    EXPECT_LT(r.maxRise, U / 4) << "lifted " << r.maxRise / (double)U << " units";
    EXPECT_EQ(r.stoodOnFlag, 0);
    EXPECT_EQ(r.stoodOnBase, 0);
}

} // namespace
