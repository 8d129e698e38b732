// Mission start and teardown, and the "Game Loop" state: the order in which
// the game asks its subsystems for their parts, the loading progress values,
// the load-error screen, the end codes and the stand-in menu's mission choice.
#include "core/qendar.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytebuf.h"
#include "core/gamestate.h"
#include "core/input.h"
#include "core/loaderr.h"
#include "core/rand.h"
#include "core/str.h"
#include "core/svclog.h"
#include "core/sys.h"
#include "frontend/frontend.h"
#include "mp/netgame.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "world/bms.h"

namespace {

// One line drawn by the load-error screen. The drawing callback installed in SetUp stores it here
// instead of painting, so a test can check position, colour and wording.
struct ErrLine
{
    int32_t x, y;
    uint32_t colour;
    std::string text;
};
std::vector<ErrLine> g_errLines;
// Waits asked for by the error screen, in milliseconds. They are recorded and not slept, which
// keeps the error test instant.
std::vector<uint32_t> g_sleeps;

class QendarTest : public ::testing::Test
{
protected:
    std::string dir;
    // Builds a minimal mission on disk, with only a filled-in header, and puts the globals that
    // the start and the loop read into a known single-player state. These globals outlive each
    // test, so a value left by an earlier one would otherwise leak in.
    void SetUp() override
    {
        filestest_Setup();
        plat_UseTestClock(1);
        plat_SetTestClock(5000);
        dir = filestest_Dir("qendar");
        MissionFileData data = {};
        MissionHeader h = {};
        h.version = 17;
        str_Copy(h.name, sizeof h.name, "Fixture");
        mission_FormatHeader(&h, data.header);
        ByteBuffer b;
        bytebuf_Init(&b);
        ASSERT_EQ(mission_WriteBms(&b, &data), 0);
        ASSERT_TRUE(test_WriteFile(dir + "/m.bms",
            std::string((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b))));
        bytebuf_Release(&b);
        // A table left by an earlier run would be found beside the mission, and the fallback to
        // the shared string table would not be exercised.
        std::remove((dir + "/m.bin").c_str());
        str_Copy(MissionFileName, sizeof MissionFileName, (dir + "/m.bms").c_str());
        MissionFromDisk = 1;
        NetGame = 0;
        LocalServer = 1;
        ServerHasPlayer = 1;
        MissionEndCode = 0;
        MissionRestartFlag = 0;
        StateStack = {};
        GameLoop = {};
        GameLoopValues = {};
        input_ClearKeyboard();
        sys_ClearLoadErrors();
        svclog_Clear();
        g_errLines.clear();
        g_sleeps.clear();
        // Static because the game is handed a pointer to it that is used after SetUp returns. The
        // lambdas capture nothing, so they convert to plain function pointers; that is why they
        // write to globals and not to fixture members.
        static const LoadErrorScreen screen = {
            [](int32_t x, int32_t y, uint32_t c, const char* t) { g_errLines.push_back({ x, y, c, t }); },
            [] {},
            [](uint32_t ms) { g_sleeps.push_back(ms); },
        };
        game_SetLoadErrorScreen(&screen);
    }
    void TearDown() override
    {
        game_SetLoadErrorScreen(nullptr);
        sys_ClearLoadErrors();
        NetGame = LocalServer = ServerHasPlayer = 0;
        MissionEndCode = 0;
        plat_TestReset();
    }
    // Gives the index of the first log line that matches the whole text, arguments included, or -1
    // if there is none. Comparing two indexes compares the order of the calls, so clear the log
    // first when an earlier start could have left the same line.
    static int Line(const char* text)
    {
        for (int i = 0; i < svclog_Count(); i++)
            if (strcmp(svclog_Line(i), text) == 0) return i;
        return -1;
    }
    static std::vector<int32_t> Progress()
    {
        return std::vector<int32_t>(LoadingScreen.progress, LoadingScreen.progress + LoadingScreen.progressCount);
    }
};

TEST_F(QendarTest, FullStartReportsEveryProgressValueInOrder)
{
    Qendar_Start(QENDAR_FULL);
    // The values follow the order of the loading steps and do not simply rise: 25 comes before 20,
    // 34 before 32, and 54, 63 and 78 appear twice. Moving a loader changes this list.
    const std::vector<int32_t> expected = {
        1, 2, 3, 4, 5, 10, 25, 20, 26, 27, 28, 29, 30, 31, 34, 32, 33, 35, 36, 37, 38, 39, 40, 45, 50,
        52, 53, 54, 54, 55, 56, 57, 58, 60, 62, 63, 63, 64, 66, 68, 70,
        72, 73, 74, 75, 76, 77, 78, 78, 79, 80, 82, 84, 85, 86, 87, 88, 90, 95, 100,
    };
    EXPECT_EQ(Progress(), expected);
    EXPECT_EQ(game_GetPendingState(), nullptr);
    EXPECT_EQ(MissionEndCode, 0);
    // Loaders in their order: particles before the mission file's table,
    // terrain before the AI nodes, weapons before the object preparation.
    const char* order[] = { "part_LoadDefinitions", "polytrn_Load", "ai_LoadMissionNodes", "wpn_LoadDefs",
        "game_PrepareMissionObjects 1", "item_ResolveSounds", "world_BindItemDefs", "tex_CreateEnvCubes",
        "polytrn_LoadLayer 4", "game_LoadHudFonts", "player_initPlayer", "world_RebuildNearLists",
        "server_PostStart" };
    // Starting at -1 makes a missing call fail too: Line returns -1 for it, which is not greater
    // than any earlier index, while a first call at index 0 passes.
    int last = -1;
    for (const char* o : order) {
        int at = Line(o);
        EXPECT_GT(at, last) << o;
        last = at;
    }
}

TEST_F(QendarTest, InPlaceStartSkipsTheFullOnlySteps)
{
    Qendar_Start(QENDAR_IN_PLACE);
    // The render set-up's values come in place too; the full-only ones do not.
    const std::vector<int32_t> expected = { 1, 20, 26, 27, 28, 29, 52, 53, 54, 54, 55, 56, 57, 58, 60, 62, 63, 63,
        64, 66, 68, 70, 72, 73, 74, 75, 76, 77, 78, 78, 79, 80, 82, 84, 85, 86, 87, 88, 90 };
    EXPECT_EQ(Progress(), expected);
    EXPECT_GE(Line("wpn_ReloadTable"), 0);
    EXPECT_EQ(Line("wpn_LoadDefs"), -1);
    EXPECT_GE(Line("game_PrepareMissionObjects 0"), 0);
}

TEST_F(QendarTest, MissionStringTableFallsBackToTheSharedOne)
{
    Qendar_Start(QENDAR_FULL);
    EXPECT_GE(Line("text_LoadResource medmssn.bin"), 0);
    ASSERT_TRUE(test_WriteFile(dir + "/m.bin", "x"));
    // Without this the log would still hold the lines of the first start, and the check below
    // should speak for the second one alone.
    svclog_Clear();
    Qendar_Start(QENDAR_FULL);
    EXPECT_GE(Line(("text_LoadResource " + dir + "/m.bin").c_str()), 0);
}

TEST_F(QendarTest, GeneratorsAreSeededAlike)
{
    // Any state other than the seeds will do here. The draws after the first start move the
    // generators on, so equal draws after the second start show that starting set them back.
    RandomStateA = RandomStateB = RandomStateD = 7;
    Qendar_Start(QENDAR_FULL);
    int32_t a1 = math_Random(), b1 = math_Random2(), d1 = math_Random4();
    Qendar_Start(QENDAR_FULL);
    EXPECT_EQ(math_Random(), a1);
    EXPECT_EQ(math_Random2(), b1);
    EXPECT_EQ(math_Random4(), d1);
    // A third start is needed because the draws above changed the states. The raw values are read
    // before anything else is drawn.
    Qendar_Start(QENDAR_FULL);
    EXPECT_EQ(RandomStateB, 0x5ADEADA5u);
    EXPECT_EQ(RandomStateD, 0x10101010u);
}

TEST_F(QendarTest, EscapeWhileLoadingLeavesToPostMenu)
{
    // The key is already down when loading begins, so the start meets it at its own check for an
    // abort.
    input_KeyDown(VK_ESCAPE, 0);
    Qendar_Start(QENDAR_FULL);
    EXPECT_EQ(LoadingAbort, 1);
    EXPECT_EQ(MissionEndCode, 1);
    EXPECT_EQ(game_GetPendingState(), &PostMenuState);
    // In the full order 32 comes after 34 and before 33, so loading stopped there, ahead of the
    // item sounds.
    EXPECT_EQ(LoadingScreen.progress[LoadingScreen.progressCount - 1], 32);
    EXPECT_EQ(Line("item_ResolveSounds"), -1);
}

TEST_F(QendarTest, LoadErrorsAreShownOnceAndDoNotBlockTheNextStart)
{
    // Both errors are queued before the start, which loads nothing wrong itself. Each gives one
    // line on the screen, the second 24 below the first: 172, then 196.
    sys_AddLoadError(LOADERR_FILE, "a.tga", "");
    sys_AddLoadError(LOADERR_TOO_MUCH, "Mission is too large", "Remove some object types and re-export");
    Qendar_Start(QENDAR_FULL);
    ASSERT_EQ(g_errLines.size(), 2u);
    EXPECT_EQ(g_errLines[0].x, 64);
    EXPECT_EQ(g_errLines[0].y, 172);
    EXPECT_EQ(g_errLines[1].y, 196);
    EXPECT_EQ(g_errLines[1].colour, 0xFFFFFF7Fu);
    // Ten waits of 500 ms, so the screen stays up for five seconds in all.
    EXPECT_EQ(g_sleeps, std::vector<uint32_t>(10, 500));
    EXPECT_EQ(MissionEndCode, 1);
    EXPECT_EQ(LoadErrorEnding, 1);
    EXPECT_EQ(game_GetPendingState(), &PostMenuState);
    // Teardown after the error screen shows no reload picture.
    Qendar_Clear();
    EXPECT_EQ(Line("game_ShowReloadPicture"), -1);

    // Drops the post menu queued by the failed start, so that the null check below tells about the
    // second start only.
    game_PushState(nullptr);
    MissionEndCode = 0;
    g_errLines.clear();
    Qendar_Start(QENDAR_FULL);
    EXPECT_TRUE(g_errLines.empty());
    EXPECT_EQ(game_GetPendingState(), nullptr);
    EXPECT_EQ(LoadingScreen.progress[LoadingScreen.progressCount - 1], 100);
}

TEST_F(QendarTest, ClearRemembersARestart)
{
    // Code 8 comes first on purpose: the flag is then 1, and the next case shows that a teardown
    // with another code clears it again.
    const struct { int32_t code; uint8_t flag; } cases[] = { { 8, 1 }, { 1, 0 }, { 4, 0 } };
    for (const auto& c : cases) {
        svclog_Clear();
        MissionEndCode = c.code;
        Qendar_Clear();
        EXPECT_EQ(MissionRestartFlag, c.flag) << c.code;
        EXPECT_EQ(Line("player_ResetCarried") >= 0, c.flag == 1) << c.code;
        EXPECT_LT(Line("snd_StopMissionSounds"), Line("world_Clear"));
        EXPECT_LT(Line("world_Clear"), Line("anim_FreeMaps"));
    }
}

// ---- the "Game Loop" update ----------------------------------------------------------

TEST_F(QendarTest, MouseMovementIsSpreadOverThePass)
{
    AppActive = 1;
    SysSettings.active = 1;
    UpdatesThisPass = 3;
    // Three updates of one pass; the first polls a movement of 10.
    Mouse.dx = 10;
    GameLoopValues.prevX = 0;
    FirstUpdateOfPass = 1;
    LastStepOfPass = 0;
    GameLoopValues_t& g = GameLoopValues;
    // The shares add up to 13 + 13 + 14 = 40, four times the movement of 10. 40 / 3 is cut to 13
    // and the last update takes what is left, 40 - 26 = 14, so no movement is lost to rounding.
    game_MouseShares(10, 3, &g.shareX, &g.lastShareX);
    EXPECT_EQ(g.shareX, 13);
    EXPECT_EQ(g.lastShareX, 14);
    int32_t share, last;
    game_MouseShares(-10, 3, &share, &last); // toward zero
    EXPECT_EQ(share, -13);
    EXPECT_EQ(last, -14);
    // With this at 0 the loop update uses the shares worked out above and does not poll the mouse
    // for new ones.
    FirstUpdateOfPass = 0;
    game_LoopUpdate();
    EXPECT_EQ(g.prevX, 13);
    LastStepOfPass = 1;
    game_LoopUpdate();
    EXPECT_EQ(g.prevX, 14);
    // The result is the previous share plus the present one, 13 + 14 = 27. The 10 set at the top
    // is replaced, not added to.
    EXPECT_EQ(Mouse.dx, 13 + 14);
    SysSettings.active = 0;
}

TEST_F(QendarTest, UpdateRunsTheStepsInOrder)
{
    GameLoopValues.timeLimit = -1;
    EXPECT_EQ(game_LoopUpdate(), 0);
    const char* order[] = { "client_NetPoll", "dlg_Update 0", "client_CountUpdate", "cmd_RunUpdate 1",
        "client_Update", "snd_TickDelayed", "player_EaseStep", "server_Update", "world_Update 1", "ai_Update",
        "model_StepControllers", "weather_FollowPoint", "client_SendPosition", "cam_FollowStep", "wpn_UpdateAll",
        "part_UpdateAll", "polytrn_FrameUpdate", "console_TickTimers" };
    int last = -1;
    for (const char* o : order) {
        int at = Line(o);
        EXPECT_GT(at, last) << o;
        last = at;
    }
    // Paused: no dialogs, weapons or clock, but the world update still runs.
    svclog_Clear();
    GamePaused = 1;
    game_LoopUpdate();
    EXPECT_EQ(svclog_CountPrefix("dlg_Update"), 0);
    EXPECT_EQ(Line("wpn_UpdateAll"), -1);
    EXPECT_GE(svclog_CountPrefix("world_Update"), 1);
    GamePaused = 0;
}

TEST_F(QendarTest, EndCodesChooseRestartRoundOrPostMenu)
{
    struct Case
    {
        int32_t code, net, server;
        const AppState* pending;
        int32_t result;
    };
    // Code 4 depends on the role: a network client reloads the game loop, a network host goes to
    // the post menu, and a game without a network rebuilds the round in place, with no state
    // queued and a result of 0.
    const Case cases[] = {
        { 8, 0, 1, &GameLoopState, 1 },
        { 4, 1, 0, &GameLoopState, 1 },
        { 4, 1, 1, &PostMenuState, 1 },
        { 4, 0, 1, nullptr, 0 },
        { 2, 0, 1, &PostMenuState, 1 },
        { 0, 0, 1, nullptr, 0 },
    };
    for (const Case& c : cases) {
        // Empties the pending state, or the one queued by the previous case would pass for the
        // result of this one.
        StateStack = {};
        svclog_Clear();
        NetGame = c.net;
        LocalServer = c.server;
        MissionEndCode = c.code;
        EXPECT_EQ(game_LoopUpdate(), c.result) << c.code << c.net << c.server;
        EXPECT_EQ(game_GetPendingState(), c.pending) << c.code << c.net << c.server;
        if (c.code == 4 && !c.net) {
            EXPECT_GE(Line("wpn_ReloadTable"), 0); // rebuilt in place
            EXPECT_EQ(GameLoopValues.updatesSinceRound, 0);
        }
    }
}

// ---- the stand-in menu's mission choice ------------------------------------------------

int g_frames, g_gameFrames, g_menuFramesAfter;
// Runs once per cleared screen and plays the part of the user. Menu frames count only after the
// mission has had frames, so those before it are ignored, and the equality tests press each Escape
// just once.
void CountFrames()
{
    // Escape a few frames into the mission, and again in the menu afterwards.
    ++g_frames;
    if (StateStack.current == &GameLoopState) {
        if (++g_gameFrames == 20) input_KeyDown(VK_ESCAPE, 0);
    } else if (g_gameFrames && ++g_menuFramesAfter == 5) {
        input_KeyDown(VK_ESCAPE, 0);
    }
    // The game does not sleep: move the clock on by a frame's time.
    plat_SetTestClock(GetTickCount() + 16);
    // A way out if the states never end by themselves; the limit of 200 frames in the test then
    // fails instead of the run hanging.
    if (g_frames > 5000) frontend_RequestQuit();
}

TEST_F(QendarTest, MissionSettingEntersTheGameLoopAndComesBack)
{
    setenv(MISSION_SETTING, MissionFileName, 1);
    FrontendMissionOffered = 0;
    g_frames = g_gameFrames = g_menuFramesAfter = 0;
    frontend_ClearScreenHook = CountFrames;
    // Returns only when the states have run out, so all the input has to come from the hook set
    // above.
    game_RunStates(&MainMenuState);
    frontend_ClearScreenHook = nullptr;
    unsetenv(MISSION_SETTING);
    // The mission loaded fully, ran, ended on Escape, and the menu came back
    // and was left on the second Escape.
    EXPECT_EQ(LoadingScreen.progress[LoadingScreen.progressCount - 1], 100);
    // Escape goes down on game frame 20, so fewer means the mission ended early. The upper bound
    // leaves some frames for the key to be noticed and the state to change.
    EXPECT_GE(g_gameFrames, 20);
    EXPECT_LE(g_gameFrames, 30);
    EXPECT_GE(g_menuFramesAfter, 5);
    EXPECT_LT(g_frames, 200);
    EXPECT_EQ(MissionEndCode, 1);
    EXPECT_EQ(StateStack.current, nullptr);
    // The front end started the local server before the mission began.
    EXPECT_GE(Line("server_StartReporting"), 0);
    EXPECT_LT(Line("server_StartReporting"), Line("client_FreeMissionTables"));
}

} // namespace
