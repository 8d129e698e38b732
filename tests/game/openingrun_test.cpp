// Every campaign mission as a new player gets it: the whole game starts
// headless from WinMain with a pilot who has won the missions before it,
// and the mission is chosen from the single-player screen (Single Player,
// the campaign row of its title, Start) with the opening cinematics on, as
// a first start has them. A mission with an opening (Range Day's flight)
// plays it to its end untouched; then, with no input for a minute of game
// time, the player stands at his start alive and unhurt and the mission is
// still running: nobody walks up to the start and shoots a player who has
// not touched the keys. Each mission stands on a terrain of its own, and its
// row shows its own briefing map beside the briefing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "core/gameloop.h"
#include "core/gamestate.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"
#include "frontend/newgame.h"
#include "frontend/profile.h"
#include "game/gameframe.h"
#include "game/qendar.h"
#include "mission/cine.h"
#include "mp/server.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "terrain/trnquery.h"
#include "world/bms.h"
#include "world/dcb.h"

namespace {

struct Mission
{
    const char* name;
    const char* file;
    const char* title; // its row's label on the single-player screen
    int32_t campaign, number;
    int32_t opening; // 1: it has an opening cinematic
    // 0: the mission hunts the player from its start (Road Watch's gunship
    // looks for him): one who waits may fall, and the run only has to get
    // him into the mission after its opening.
    int32_t quietStart;
    const char* terrain; // the terrain its header names
    const char* picture; // the briefing picture its row shows
};

const Mission kMissions[] = {
    { "RangeDay", "c1m1.bms", "Range Day", 1, 1, 1, 1, "starter", "c1m1brf.tga" },
    { "TheWall", "c1m2.bms", "The Wall", 1, 2, 0, 1, "c1m2", "c1m2brf.tga" },
    { "WatchTower", "c1m3.bms", "Watch Tower", 1, 3, 0, 1, "c1m3", "c1m3brf.tga" },
    { "CheckpointValley", "c1m4.bms", "Checkpoint Valley", 1, 4, 0, 1, "c1m4", "c1m4brf.tga" },
    { "LastLight", "c1m5.bms", "Last Light", 1, 5, 0, 1, "c1m5", "c1m5brf.tga" },
    { "CompoundRaid", "iacompound.bms", "Compound Raid", 2, 1, 0, 1, "iacompound", "c2m1brf.tga" },
    { "RoadWatch", "c2m2.bms", "Road Watch", 2, 2, 0, 0, "c2m2", "c2m2brf.tga" },
};

void PrintTo(const Mission& m, std::ostream* os)
{
    *os << m.name;
}

constexpr int32_t kMinute = 3750; // 60 s of 16 ms updates, one a frame
// Range Day's opening runs 880 ticks; a mission whose opening has not ended
// by this frame never lets the player in.
constexpr int32_t kOpeningLimit = 62 * 40;
constexpr int32_t kMenuLimit = 1200;

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t clicked; // the mission's row was found and clicked
    char mission[64];
    char terrain[32]; // the loaded mission's header
    char picture[32]; // the briefing image's file once the row was chosen
    int32_t openingFrames; // game frames the opening played
    int32_t openingEnded; // the first frame without it
    int32_t healthAtStart; // the player's hit points as the opening ended
    int32_t lowestHealth; // the least in the minute after
    int32_t overFrame, outcome; // the mission's end, if it came
    int32_t minuteDone; // 1: the minute ran out in the mission
    int32_t aliveAtMinute;
    double movedFromStart; // the player's body from where it stood as the opening ended
    // The opening's frames: the least height of the frame's eye over the
    // ground under it (world units), and the frame where it was.
    double lowestEye;
    int32_t lowestEyeFrame;
};

RunResult g_run;
const Mission* g_mission;
int32_t g_quitFrom;
int32_t g_row = -1;
int32_t g_afterFrames;
int32_t g_startX, g_startY;

void Step(const char* step)
{
    if (strcmp(step, "main: main loop") == 0) FrontendMissionOffered = 1;
}

// The campaign row whose label is the mission's title.
int32_t FindRow()
{
    for (int32_t k = 0; k < NEWGAME_ROWS; k++) {
        char name[32];
        str_Format(name, sizeof name, "bSP_Camp%d", (int)k);
        const MenuButton* b = menu_FindButton(name);
        if (b && strcmp(b->label, g_mission->title) == 0) return k;
    }
    return -1;
}

void MenuFrame()
{
    const int32_t f = ++g_run.menuFrames;
    if (g_run.gameFrames == 0) {
        gamerun_ClickButton(f, 5, "bMM_SinglePlayer");
        if (f == 14) g_row = FindRow();
        if (g_row >= 0) {
            char name[32];
            str_Format(name, sizeof name, "bSP_Camp%d", (int)g_row);
            gamerun_ClickButton(f, 16, name);
            if (f == 16) g_run.clicked = 1;
        }
        if (f == 24)
            if (const MenuImage* im = menu_FindImage(NEWGAME_PICTURE_IMAGE))
                str_Copy(g_run.picture, sizeof g_run.picture, im->file);
        gamerun_ClickButton(f, 26, "bSP_Start");
        if (f >= kMenuLimit || (f > 14 && g_row < 0)) frontend_RequestQuit();
        return;
    }
    // Back on the menus after the mission: the game ends.
    if (++g_afterFrames >= 3) frontend_RequestQuit();
}

void ChildFrame()
{
    if (StateStack.current != &GameLoopState) {
        if (StateStack.current == &MainMenuState) MenuFrame();
        return;
    }
    const int32_t f = ++g_run.gameFrames;
    Dcb* body = LocalPlayer.body;
    if (f == 1) {
        str_Copy(g_run.mission, sizeof g_run.mission, MissionFileName);
        MissionHeader h = {};
        mission_ParseHeader(mission_HeaderBytes(), &h);
        str_Copy(g_run.terrain, sizeof g_run.terrain, h.terrain);
    }
    if (!g_run.openingEnded) {
        if (cine_IsPlaying()) {
            g_run.openingFrames++;
            const Orient& eye = GameFrame.frustum.camera;
            const double above = (eye.z - (double)polytrn_HeightAtSmooth(eye.x, eye.y)) / 65536.0;
            if (g_run.openingFrames == 1 || above < g_run.lowestEye) {
                g_run.lowestEye = above;
                g_run.lowestEyeFrame = f;
            }
        } else if (body) {
            g_run.openingEnded = f;
            g_run.healthAtStart = g_run.lowestHealth = body->hit_points;
            g_startX = body->place.x;
            g_startY = body->place.y;
        }
        if (!g_run.openingEnded && f == kOpeningLimit) g_quitFrom = f;
    } else if (!g_quitFrom) {
        if (body && body->hit_points < g_run.lowestHealth) g_run.lowestHealth = body->hit_points;
        if (MissionOver && !g_run.overFrame) {
            g_run.overFrame = f;
            g_run.outcome = MissionOutcome;
            g_quitFrom = f;
        }
        if (f == g_run.openingEnded + kMinute) {
            g_run.minuteDone = 1;
            g_run.aliveAtMinute = body && body->hit_points > 0 && !(body->flags & DCB_NOT_ALIVE);
            if (body) {
                const double dx = (body->place.x - g_startX) / 65536.0, dy = (body->place.y - g_startY) / 65536.0;
                g_run.movedFromStart = dx * dx + dy * dy;
            }
            g_quitFrom = f;
        }
    }
    gamerun_QuitMission(f, g_quitFrom);
}

// A pilot who has won the missions before `number` of the campaign.
void WritePilot(int32_t campaign, int32_t number)
{
    profile_InitPilots();
    int32_t k = 0;
    for (int32_t m = 1; m < number && k < PROFILE_MISSIONS; m++, k++) {
        uint8_t* b = Pilots[0].missions[k].bytes;
        b[0] = (uint8_t)campaign;
        b[1] = (uint8_t)m;
        b[2] = 1; // won
        b[3] = 0;
    }
    gamerun_SavePilots();
}

class OpeningRun : public GameRunTest, public ::testing::WithParamInterface<Mission>
{
protected:
    void TearDown() override
    {
        gamerun_Cinematics = 0;
        gamerun_StepHook = nullptr;
        GameRunTest::TearDown();
    }
};

TEST_P(OpeningRun, APlayerWhoWaitsAMinuteAfterTheOpeningIsAliveAndTheMissionRuns)
{
    const Mission& m = GetParam();
    g_mission = &m;
    g_quitFrom = 0;
    g_row = -1;
    g_afterFrames = 0;
    gamerun_Mission = m.file; // only the menus' background; the row chooses
    gamerun_StepHook = Step;
    gamerun_Cinematics = 1;
    WritePilot(m.campaign, m.number);
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "opening.run"));
    ASSERT_EQ(r.clicked, 1) << "no campaign row reads \"" << m.title << "\"";
    ASSERT_GT(r.gameFrames, 0) << "the mission did not start";
    EXPECT_STREQ(r.mission, m.file);
    EXPECT_STREQ(r.terrain, m.terrain);
    EXPECT_STREQ(r.picture, m.picture) << "the row's briefing map";
    if (m.opening) {
        EXPECT_GT(r.openingFrames, 800) << "the opening did not play through";
        // Every frame of it is seen from above the ground, the first ones too.
        EXPECT_GT(r.lowestEye, 0.5) << "frame " << r.lowestEyeFrame << " was seen from " << r.lowestEye
                                    << " units over the ground";
    }
    else
        EXPECT_LE(r.openingFrames, 1);
    ASSERT_GT(r.openingEnded, 0) << "the opening never ended";
    EXPECT_GT(r.healthAtStart, 0);
    if (!m.quietStart) return;
    EXPECT_EQ(r.overFrame, 0) << "the mission ended (outcome " << r.outcome << ") "
                              << (r.overFrame - r.openingEnded) / 62 << " s after the opening";
    ASSERT_EQ(r.minuteDone, 1);
    EXPECT_EQ(r.aliveAtMinute, 1);
    EXPECT_EQ(r.lowestHealth, r.healthAtStart) << "the player was hit at his start";
    EXPECT_LT(r.movedFromStart, 1.0) << "the player's body moved without input";
}

INSTANTIATE_TEST_SUITE_P(Campaigns, OpeningRun, ::testing::ValuesIn(kMissions),
    [](const ::testing::TestParamInfo<Mission>& info) { return std::string(info.param.name); });

} // namespace
