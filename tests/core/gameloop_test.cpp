// The main loop under the test clock: GetTickCount only moves when a test
// callback advances it or the loop sleeps, so every pass is reproducible.
#include "core/gameloop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/input.h"
#include "core/netgame.h"
#include "core/str.h"
#include "core/sys.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace {

// The menu system as the menu-history hooks reach it: the open screen, its
// reopen value and the new-screen sounds asked for.
struct
{
    char openScreen[32];
    int32_t openValue;
    int32_t newScreenSounds;
} MenuScreenState;

void menu_OpenScreen(const char* name, int32_t value)
{
    str_Copy(MenuScreenState.openScreen, sizeof MenuScreenState.openScreen, name);
    MenuScreenState.openValue = value;
}
void menu_CloseScreen(const char* name)
{
    if (name && str_ICmp(MenuScreenState.openScreen, name) == 0) {
        MenuScreenState.openScreen[0] = 0;
        MenuScreenState.openValue = 0;
    }
}
void menu_PlayNewScreenSound()
{
    MenuScreenState.newScreenSounds++;
}

// What the scripted state saw.
struct StepRecord
{
    uint32_t counter; // step counter when the step ran
    int32_t lastStep; // LastStepOfPass during the step
    uint32_t smoothed;
};

struct PassRecord
{
    uint32_t clock; // test clock when the pass rendered
    uint32_t accumulator; // left after the pass's steps
    uint32_t smoothed;
    int32_t updatesThisPass;
    size_t ticks; // ticks seen so far
};

struct Script
{
    // Per-callback behaviour; the defaults leave after `quitAfter` updates.
    std::function<int32_t(int)> update; // argument: index of this update in the state
    std::function<void(int)> render; // argument: index of this render
    uint32_t tickMs = 0; // test time each tick takes
    uint32_t renderMs = 0; // test time each render takes

    int enters = 0, exits = 0;
    std::vector<StepRecord> updates, ticks;
    std::vector<int32_t> firstUpdateFlags;
    std::vector<PassRecord> renders;
};

Script* S;

void ScriptEnter()
{
    S->enters++;
}

int32_t ScriptUpdate()
{
    int index = (int)S->updates.size();
    S->updates.push_back({ GameLoop.stepCounter, LastStepOfPass, GameLoop.smoothed });
    S->firstUpdateFlags.push_back(FirstUpdateOfPass);
    return S->update ? S->update(index) : 1;
}

void ScriptTick()
{
    S->ticks.push_back({ GameLoop.stepCounter, LastStepOfPass, GameLoop.smoothed });
    if (S->tickMs) plat_AdvanceTestClock(S->tickMs);
}

void ScriptRender()
{
    int index = (int)S->renders.size();
    S->renders.push_back(
        { GetTickCount(), GameLoop.accumulator, GameLoop.smoothed, UpdatesThisPass, S->ticks.size() });
    if (S->renderMs) plat_AdvanceTestClock(S->renderMs);
    if (S->render) S->render(index);
}

void ScriptExit()
{
    S->exits++;
}

const AppState ScriptState
    = { "Script", ScriptEnter, ScriptUpdate, ScriptTick, ScriptRender, ScriptExit, "startup" };

// A second state for switches: renders 16 ms frames and leaves at its first
// update.
int SecondEnters;
StepRecord SecondFirstUpdate;
PassRecord SecondFirstRender;
void SecondEnter()
{
    if (SecondEnters++ == 0) {
        SecondFirstUpdate = { 99, 0, 0 };
        SecondFirstRender = { 0, 99, 99, 0, 0 };
    }
}
int32_t SecondUpdate()
{
    SecondFirstUpdate = { GameLoop.stepCounter, LastStepOfPass, GameLoop.smoothed };
    return 1;
}
void SecondRender()
{
    if (SecondFirstRender.accumulator == 99)
        SecondFirstRender = { GetTickCount(), GameLoop.accumulator, GameLoop.smoothed, UpdatesThisPass, 0 };
    plat_AdvanceTestClock(16);
}
const AppState SecondState
    = { "Second", SecondEnter, SecondUpdate, nullptr, SecondRender, nullptr, "second" };

class GameLoopTest : public ::testing::Test
{
protected:
    Script script;

    void SetUp() override
    {
        plat_UseTestClock(1);
        plat_SetTestClock(100000);
        StateStack = {};
        GameLoop = {};
        MenuSystemLoaded = 0;
        NetGame = LocalServer = ServerHasPlayer = 0;
        SecondEnters = 0;
        input_ClearKeyboard();
        S = &script;
        CoreHooks.menuOpenScreen = menu_OpenScreen;
        CoreHooks.menuCloseScreen = menu_CloseScreen;
        CoreHooks.menuNewScreenSound = menu_PlayNewScreenSound;
    }
    void TearDown() override
    {
        S = nullptr;
        hooks_Reset();
        MenuSystemLoaded = 0;
        LoopPacing = 1;
        NetGame = LocalServer = 0;
        plat_SetTestSleepAdvances(1);
        plat_UseTestClock(0);
    }
};

// A table case's own script on a fresh loop, menus loaded or not.
void StartCase(Script* run, int32_t menus)
{
    S = run;
    StateStack = {};
    GameLoop = {};
    MenuSystemLoaded = menus;
}

// ---- passes, steps and updates --------------------------------------------------

TEST_F(GameLoopTest, PassWithNoTimeAndSmallAccumulatorRunsNoStepButRenders)
{
    // Entering sets A = 16 (1 ms): below one step, so the first pass only renders.
    script.renderMs = 16;
    script.update = [](int) { return 1; };
    game_RunStates(&ScriptState);

    ASSERT_GE(script.renders.size(), 1u);
    EXPECT_EQ(script.renders[0].ticks, 0u);
    EXPECT_EQ(script.renders[0].accumulator, 16u);
    // The first computation keeps the raw value and starts the smoothing from it.
    EXPECT_EQ(script.renders[0].smoothed, 16u);
    EXPECT_EQ(script.renders[0].updatesThisPass, 0);
}

TEST_F(GameLoopTest, StallIsCappedThenSmoothedOverTheFollowingPasses)
{
    // After the first pass: a previous smoothed value of 267 (16.7 ms frames)
    // and a stall of one second.
    script.render = [](int index) {
        if (index == 0) {
            GameLoop.smoothed = 267;
            plat_AdvanceTestClock(1000);
        }
    };
    script.update = [](int) { return S->renders.size() >= 3 ? 1 : 0; };
    game_RunStates(&ScriptState);

    ASSERT_GE(script.renders.size(), 3u);
    // 1000 ms = 16000 units, capped at 8000; (7 * 267 + 8000 + 4) >> 3 = 1234.
    EXPECT_EQ(script.renders[1].smoothed, 1234u);
    EXPECT_EQ(script.renders[1].ticks, 19u); // 1234 / 64
    EXPECT_EQ(script.renders[1].accumulator, 1234u - 19 * 64);
    EXPECT_EQ(script.renders[1].updatesThisPass, 5); // steps 0, 4, 8, 12, 16
    // No time passes now, yet the next pass still runs more steps:
    // (7 * 1234 + 18 + 4) >> 3 = 1082 -> 16 steps.
    EXPECT_EQ(script.renders[2].smoothed, 1082u);
    EXPECT_EQ(script.renders[2].ticks - script.renders[1].ticks, 16u);
    EXPECT_EQ(script.renders[2].updatesThisPass, 4); // steps 20, 24, 28, 32 of 19..34
}

TEST_F(GameLoopTest, UpdatesRunEveryFourthStepStartingWithTheFirst)
{
    script.tickMs = 4; // each step takes its own 4 ms: the loop keeps pace
    script.renderMs = 3;
    script.update = [](int index) { return index == 40 ? 1 : 0; };
    game_RunStates(&ScriptState);

    ASSERT_EQ(script.updates.size(), 41u);
    EXPECT_EQ(script.updates[0].counter, 0u); // the very first step of the state
    for (const StepRecord& u : script.updates)
        EXPECT_EQ(u.counter % 4, 0u) << "update at step " << u.counter;
    // Every step ticks, after its update; the leaving update's step ticks too.
    EXPECT_EQ(script.ticks.size(), 161u);
    for (size_t i = 0; i < script.ticks.size(); i++)
        EXPECT_EQ(script.ticks[i].counter, i);
}

TEST_F(GameLoopTest, PassFlagsMarkFirstUpdateAndLastStep)
{
    script.render = [](int index) {
        if (index == 0) plat_AdvanceTestClock(40); // 640 units: (7 * 16 + 656 + 4) >> 3 = 96, one step
        if (index == 1)
            GameLoop.smoothed = 1019; // next pass: (7133 + 32 + 4) >> 3 = 896, 14 steps; the tenth leaves 256
    };
    script.update = [](int) { return S->renders.size() >= 3 ? 1 : 0; };
    game_RunStates(&ScriptState);

    ASSERT_GE(script.renders.size(), 3u);
    // In the big pass: only the first update of the pass sees FirstUpdateOfPass,
    // and LastStepOfPass marks exactly the steps that leave less than 256 units.
    size_t from = script.renders[1].ticks, to = script.renders[2].ticks;
    ASSERT_GT(to - from, 8u);
    uint32_t a = script.renders[2].smoothed;
    for (size_t i = from; i < to; i++) {
        a -= 64;
        EXPECT_EQ(script.ticks[i].lastStep, a < 256 ? 1 : 0) << "step " << i;
    }
    int firsts = 0;
    for (size_t i = 0; i < script.updates.size(); i++) {
        if (script.updates[i].counter >= from && script.updates[i].counter < to)
            firsts += script.firstUpdateFlags[i];
    }
    EXPECT_EQ(firsts, 1);
    EXPECT_EQ(script.renders[2].updatesThisPass, 3); // steps 4, 8, 12 of 1..14
}

TEST_F(GameLoopTest, RenderResyncKeepsTheFrameTimeOutOfTheSimulation)
{
    // The same 100 ms first frame, with and without the resync request.
    static int32_t want;
    for (int32_t resync : { 1, 0 }) {
        Script run;
        S = &run;
        StateStack = {};
        GameLoop = {};
        want = resync;
        run.render = [](int index) {
            plat_AdvanceTestClock(index == 0 ? 100 : 20);
            if (index == 0) RenderResync = want;
        };
        run.update = [](int) { return 1; };
        game_RunStates(&ScriptState);

        ASSERT_GE(run.updates.size(), 1u);
        if (resync) {
            // The next pass sees no time at all: (7 * 16 + 16 + 4) >> 3 = 16, no step.
            ASSERT_GE(run.renders.size(), 2u);
            EXPECT_EQ(run.renders[1].smoothed, 16u);
            EXPECT_EQ(run.renders[1].ticks, 0u);
        } else {
            // The frame is simulated: (7 * 16 + 16 + 1600 + 4) >> 3 = 216.
            EXPECT_EQ(run.updates[0].smoothed, 216u);
            EXPECT_EQ(run.renders.size(), 1u);
        }
    }
}

TEST_F(GameLoopTest, WorkTimeCountsPassesButNotSleeps)
{
    MenuSystemLoaded = 1; // sleep mode
    script.renderMs = 5;
    script.update = [](int index) { return index == 20 ? 1 : 0; };
    uint32_t start = GetTickCount();
    game_TakeFrameTime();
    game_RunStates(&ScriptState);

    int32_t work = game_TakeFrameTime();
    EXPECT_EQ(work, 5 * (int32_t)script.renders.size());
    EXPECT_GT(GetTickCount() - start, (uint32_t)work) << "the loop slept";
    EXPECT_EQ(game_TakeFrameTime(), 0);
}

// ---- sleep mode --------------------------------------------------------------

TEST_F(GameLoopTest, SleepModeSleepsUntilAnUpdateIntervalGathers)
{
    struct Case
    {
        int32_t menus, netGame, localServer;
        int sleeps;
    };
    // From A = 16 after entering, 15 sleeps of 1 ms reach 256 units.
    const Case cases[] = {
        { 0, 0, 0, 0 },
        { 1, 0, 0, 15 },
        { 0, 1, 1, 15 },
        { 0, 1, 0, 0 },
        { 0, 0, 1, 0 },
    };
    for (const Case& c : cases) {
        Script run;
        StartCase(&run, c.menus);
        NetGame = c.netGame;
        LocalServer = c.localServer;
        run.renderMs = 16;
        run.update = [](int) { return 1; };
        uint32_t start = GetTickCount();
        game_RunStates(&ScriptState);

        ASSERT_GE(run.renders.size(), 1u);
        EXPECT_EQ((int)(run.renders[0].clock - start), c.sleeps)
            << "menus " << c.menus << " net " << c.netGame << " server " << c.localServer;
        EXPECT_EQ(GameLoop.sleepMode, c.sleeps ? 1 : 0);
        if (c.sleeps) {
            // Only an eighth of what was slept reaches this pass:
            // S = 16 from the first computation, A = 256 -> (7 * 16 + 256 + 4) >> 3 = 46.
            EXPECT_EQ(run.renders[0].smoothed, 46u);
            EXPECT_EQ(run.renders[0].ticks, 0u);
        }
    }
}

TEST_F(GameLoopTest, SleepModeGivesUpAfterFiveHundredSleepsAPass)
{
    // A clock that does not move while sleeping: the pass still ends.
    MenuSystemLoaded = 1;
    plat_SetTestSleepAdvances(0);
    uint32_t before = plat_TestSleepCount();
    uint32_t sleptInFirstPass = 0;
    script.update = [](int) { return 1; };
    script.render = [&](int index) {
        if (index == 0) {
            sleptInFirstPass = plat_TestSleepCount() - before;
            plat_SetTestSleepAdvances(1); // let the next pass gather time and leave
        }
    };
    game_RunStates(&ScriptState);

    EXPECT_EQ(sleptInFirstPass, 500u);
    ASSERT_GE(script.renders.size(), 1u);
    EXPECT_EQ(script.renders[0].ticks, 0u);
}

TEST_F(GameLoopTest, SleepModeDoesNotSleepWhenAnUpdateIntervalIsThere)
{
    MenuSystemLoaded = 1;
    script.render = [](int index) {
        if (index == 0) {
            GameLoop.smoothed = 2000; // the next pass starts far above 256 units
        }
    };
    script.update = [](int) { return S->renders.size() >= 2 ? 1 : 0; };
    game_RunStates(&ScriptState);

    ASSERT_GE(script.renders.size(), 2u);
    EXPECT_EQ(script.renders[1].clock, script.renders[0].clock);
}

// A hosting machine wakes once an update once its loop has settled, and its
// updates keep the 16 ms rate of the plain wait (the menus', measured in the
// same way). Renders of 1 ms stand for the host's work.
TEST_F(GameLoopTest, AHostingLoopWakesOnceAnUpdateAtTheSameRate)
{
    struct Run
    {
        int sleepsFrom100, rendersFrom100; // over updates 100..399
        uint32_t msFrom100;
    };
    auto run = [](int32_t menus, int32_t hosting) {
        Script s;
        StartCase(&s, menus);
        NetGame = LocalServer = hosting;
        s.renderMs = 1;
        uint32_t sleepsAt100 = 0, clockAt100 = 0;
        size_t rendersAt100 = 0;
        s.update = [&](int index) {
            if (index == 100) {
                sleepsAt100 = plat_TestSleepCount();
                clockAt100 = GetTickCount();
                rendersAt100 = S->renders.size();
            }
            return index == 400 ? 1 : 0;
        };
        game_RunStates(&ScriptState);
        NetGame = LocalServer = 0;
        return Run { (int)(plat_TestSleepCount() - sleepsAt100), (int)(s.renders.size() - rendersAt100),
            GetTickCount() - clockAt100 };
    };
    const Run menus = run(1, 0), host = run(0, 1);
    // The plain wait sleeps about twice an update.
    EXPECT_GT(menus.sleepsFrom100, 500);
    EXPECT_EQ(host.sleepsFrom100, 300);
    EXPECT_EQ(host.rendersFrom100, 300);
    // 300 updates of 16 ms.
    EXPECT_NEAR((double)host.msFrom100, 4800.0, 16.0);
    EXPECT_NEAR((double)menus.msFrom100, 4800.0, 16.0);
}

TEST_F(GameLoopTest, MenusRenderOnlyAfterAnUpdate)
{
    // Renders of 5 ms: while the menus sleep, about every other pass gathers
    // no update. Held back, such a pass draws nothing; the game's passes, a
    // network game's and an unpaced loop still draw every pass.
    // The menus stay loaded under a mission, whose state is "Game Loop".
    AppState missionState = ScriptState;
    str_Copy(missionState.name, sizeof missionState.name, "Game Loop");
    struct Case
    {
        int32_t menus, pacing, netGame, mission;
        bool everyRenderFollowsAnUpdate;
    };
    const Case cases[] = {
        { 1, 1, 0, 0, true },
        { 1, 0, 0, 0, false },
        { 0, 1, 0, 0, false },
        { 1, 1, 1, 0, false },
        { 1, 1, 0, 1, false },
    };
    for (const Case& c : cases) {
        Script run;
        StartCase(&run, c.menus);
        LoopPacing = c.pacing;
        NetGame = c.netGame;
        run.renderMs = 5;
        run.update = [](int index) { return index == 60 ? 1 : 0; };
        game_RunStates(c.mission ? &missionState : &ScriptState);
        LoopPacing = 1;
        NetGame = 0;

        ASSERT_EQ(run.updates.size(), 61u);
        ASSERT_GE(run.renders.size(), 2u);
        // Updates before render r: those of the steps before its pass's last tick.
        auto updatesBefore = [&run](size_t r) {
            size_t n = 0;
            for (const StepRecord& u : run.updates)
                n += u.counter < run.renders[r].ticks ? 1 : 0;
            return n;
        };
        size_t withoutUpdate = 0;
        for (size_t r = 1; r < run.renders.size(); r++)
            withoutUpdate += updatesBefore(r) == updatesBefore(r - 1) ? 1 : 0;
        EXPECT_EQ(withoutUpdate == 0, c.everyRenderFollowsAnUpdate)
            << "menus " << c.menus << " pacing " << c.pacing << " net " << c.netGame << " mission " << c.mission
            << ": " << withoutUpdate
            << " of " << run.renders.size() << " renders followed no update";
        // The state's first pass draws whatever its updates did.
        EXPECT_EQ(run.renders[0].ticks, 0u);
    }
}

// ---- states --------------------------------------------------------------------

TEST_F(GameLoopTest, UpdateLeavingWithNothingPendingEndsTheLoop)
{
    script.tickMs = 4;
    script.renderMs = 16;
    script.update = [](int index) { return index == 2 ? 1 : 0; };
    game_RunStates(&ScriptState);

    EXPECT_EQ(script.enters, 1);
    EXPECT_EQ(script.exits, 1);
    EXPECT_EQ(script.updates.size(), 3u);
    EXPECT_EQ(StateStack.current, nullptr);
    EXPECT_EQ(StateStack.pending, nullptr);
}

TEST_F(GameLoopTest, NothingRendersWhileAStateIsPending)
{
    static size_t rendersAtPush;
    script.tickMs = 4;
    script.renderMs = 16;
    script.update = [](int index) {
        if (index == 3) {
            game_PushState(&SecondState);
            rendersAtPush = S->renders.size();
        }
        return index == 10 ? 1 : 0; // the pending state waits 7 more updates
    };
    game_RunStates(&ScriptState);

    EXPECT_EQ(script.updates.size(), 11u);
    EXPECT_EQ(script.renders.size(), rendersAtPush);
    EXPECT_EQ(script.exits, 1);
    EXPECT_EQ(SecondEnters, 1); // the pending state took over, then ended the loop
    EXPECT_EQ(StateStack.depth, 1);
    EXPECT_STREQ(StateStack.history[1].name, "Second");
}

// A quit request that a busy state's own pump took (a loader pumps and does
// not look) still ends the program at the loop's next look, before the
// state's first update.
TEST_F(GameLoopTest, AQuitTakenWhileAStateIsBusyEndsTheLoopAtItsNextLook)
{
    sys_InitSettings(plat_Instance());
    static int busyUpdates;
    busyUpdates = 0;
    const AppState busy = { "Busy",
        [] {
            PostQuitMessage(0);
            sys_PumpMessages();
        },
        [] { return (int32_t)(++busyUpdates >= 3 ? 1 : 0); }, nullptr, [] { plat_AdvanceTestClock(16); }, nullptr,
        "" };
    game_RunStates(&busy);
    EXPECT_EQ(busyUpdates, 0);
    EXPECT_EQ(StateStack.current, nullptr);
    EXPECT_EQ(sys_QuitRequested(), 1);
    sys_InitSettings(plat_Instance());
    plat_TestReset();
}

TEST_F(GameLoopTest, AQuitWaitingBeforeTheLoopEntersNoState)
{
    sys_InitSettings(plat_Instance());
    PostQuitMessage(0);
    game_RunStates(&ScriptState);
    EXPECT_EQ(script.enters, 0);
    EXPECT_EQ(script.exits, 0);
    EXPECT_EQ(StateStack.current, nullptr);
    sys_InitSettings(plat_Instance());
    plat_TestReset();
}

TEST_F(GameLoopTest, StateWithoutUpdateIsLeftAtOnce)
{
    static int enters, exits;
    enters = exits = 0;
    const AppState noUpdate = { "NoUpdate", [] { enters++; }, nullptr, nullptr, [] { FAIL() << "rendered"; },
        [] { exits++; }, "" };
    game_RunStates(&noUpdate);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(StateStack.current, nullptr);
}

TEST_F(GameLoopTest, EnteringAStateResetsTheLoopTiming)
{
    script.tickMs = 4;
    script.renderMs = 16;
    script.update = [](int index) {
        if (index == 5) game_PushState(&SecondState);
        return index == 5 ? 1 : 0;
    };
    game_RunStates(&ScriptState);

    ASSERT_EQ(SecondEnters, 1);
    EXPECT_EQ(SecondFirstUpdate.counter, 0u); // its first update runs on its first step
    // A = 16 again at entry, and S starts anew from the raw value.
    EXPECT_EQ(SecondFirstRender.accumulator, 16u);
    EXPECT_EQ(SecondFirstRender.smoothed, 16u);
}

// ---- history --------------------------------------------------------------------

// Fills the history with states named after their index; depth = count - 1.
std::vector<AppState> MakeStates(int count)
{
    std::vector<AppState> states(count);
    for (int i = 0; i < count; i++) {
        snprintf(states[i].name, sizeof(states[i].name), "S%d", i);
        snprintf(states[i].menuScreen, sizeof(states[i].menuScreen), "screen%d", i);
    }
    return states;
}

TEST_F(GameLoopTest, PushesPastFiftyKeepOverwritingTheTopEntry)
{
    std::vector<AppState> states = MakeStates(60);
    StateStack.history[0] = states[0];
    for (int i = 1; i < 60; i++) {
        game_PushState(&states[i]);
        EXPECT_EQ(StateStack.depth, i < 49 ? i : 49);
        EXPECT_EQ(StateStack.pending, &states[i]);
    }
    EXPECT_STREQ(StateStack.history[49].name, "S59");
    EXPECT_STREQ(StateStack.history[48].name, "S48");

    // A push of nothing clears the pending state only.
    game_PushState(nullptr);
    EXPECT_EQ(StateStack.pending, nullptr);
    EXPECT_EQ(StateStack.depth, 49);
    EXPECT_STREQ(StateStack.history[49].name, "S59");
}

TEST_F(GameLoopTest, PushEmptiesTheKeyboardEventRing)
{
    input_KeyDown('A', 0);
    game_PushState(nullptr);
    EXPECT_EQ(input_PopKeyEvent(), 0u);
}

TEST_F(GameLoopTest, PopToMenuEntryGoesBelowTheEntryFound)
{
    struct Case
    {
        const char* name;
        int32_t depth;
    };
    const Case cases[] = {
        { "screen0", 0 }, // found at depth 0: stays 0
        { "SCREEN0", 0 }, // case is ignored
        { "screen2", 1 },
        { "screen3", 2 }, // the top entry itself: one step back
        { "nosuch", 2 }, // unknown: one step back
        { nullptr, 2 },
    };
    std::vector<AppState> states = MakeStates(4);
    for (const Case& c : cases) {
        StateStack = {};
        for (int i = 0; i < 4; i++)
            StateStack.history[i] = states[i];
        StateStack.depth = 3;
        StateStack.pending = &states[1];
        input_KeyDown('B', 0);

        EXPECT_EQ(game_PopToMenuEntry(c.name), nullptr);
        EXPECT_EQ(StateStack.depth, c.depth) << (c.name ? c.name : "(none)");
        EXPECT_EQ(StateStack.pending, nullptr);
        EXPECT_EQ(input_PopKeyEvent(), 0u);
    }

    // At depth 0 with nothing found, it stays at 0.
    StateStack = {};
    StateStack.history[0] = states[0];
    game_PopToMenuEntry("nosuch");
    EXPECT_EQ(StateStack.depth, 0);
}

TEST_F(GameLoopTest, PopToMenuEntrySearchesOnlyUpToTheCurrentDepth)
{
    std::vector<AppState> states = MakeStates(4);
    for (int i = 0; i < 4; i++)
        StateStack.history[i] = states[i];
    StateStack.depth = 1; // entries 2 and 3 are left over from before
    game_PopToMenuEntry("screen3");
    EXPECT_EQ(StateStack.depth, 0); // not found: one step back from 1
}

TEST_F(GameLoopTest, MenuScreensAreOpenedAndReopenedThroughTheHistory)
{
    StateStack.current = &ScriptState;
    StateStack.history[0] = ScriptState;
    MenuScreenState = {};
    menu_OpenScreen("startup", 0);

    game_PushMenuScreen("options");
    EXPECT_EQ(StateStack.depth, 1);
    EXPECT_STREQ(StateStack.history[1].name, "Script"); // the same state, another screen
    EXPECT_STREQ(StateStack.history[1].menuScreen, "options");
    EXPECT_EQ(StateStack.pending, nullptr);
    EXPECT_STREQ(MenuScreenState.openScreen, "options");
    EXPECT_EQ(MenuScreenState.openValue, 0);

    game_PushMenuScreen("video");
    EXPECT_EQ(StateStack.depth, 2);
    EXPECT_STREQ(MenuScreenState.openScreen, "video");

    // "Back" from the video screen returns to options with the reopen value.
    StateStack.reopenValue = 7;
    game_PopMenuScreen("video");
    EXPECT_EQ(StateStack.depth, 1);
    EXPECT_STREQ(MenuScreenState.openScreen, "options");
    EXPECT_EQ(MenuScreenState.openValue, 7);

    game_PopMenuScreen("options");
    EXPECT_EQ(StateStack.depth, 0);
    EXPECT_STREQ(MenuScreenState.openScreen, "startup");
    EXPECT_EQ(MenuScreenState.newScreenSounds, 4);
    EXPECT_EQ(StateStack.current, &ScriptState); // going back never changes the state
}

TEST_F(GameLoopTest, LongMenuScreenNamesAreCutToTheField)
{
    StateStack.current = &ScriptState;
    std::string longName(100, 'x');
    game_PushMenuScreen(longName.c_str());
    EXPECT_EQ(strlen(StateStack.history[1].menuScreen), 31u);
}

} // namespace
