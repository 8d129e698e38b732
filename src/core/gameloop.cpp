#include "core/gameloop.h"

#include "core/hooks.h"
#include "core/input.h"
#include "core/str.h"
#include "core/netgame.h"
#include "core/sys.h"
#include "platform/win32/win32.h"

StateStack_t StateStack;
GameLoop_t GameLoop;
int32_t FirstUpdateOfPass;
int32_t LastStepOfPass;
int32_t UpdatesThisPass;
int32_t RenderResync;
int32_t MenuSystemLoaded;
uint32_t CaptureSwitches;
int32_t FixedFrameMode;
int32_t LoopPacing = 1;

// Adds the milliseconds since *base to the accumulator and moves the base on.
// The difference is taken in 32 bits (so the tick count's wrap after 49 days
// is harmless) and scaled in 64 bits; the sum saturates at the cap because a
// stall may also end inside a Sleep (a suspended machine, a debugger), where
// nothing else would stop it from being replayed as thousands of steps.
static void AddElapsed(uint32_t* base)
{
    DWORD now = GetTickCount();
    uint64_t sum = (uint64_t)GameLoop.accumulator + (uint64_t)(uint32_t)(now - *base) * LOOP_UNITS_PER_MS;
    GameLoop.accumulator = sum > LOOP_MAX_UNITS ? (uint32_t)LOOP_MAX_UNITS : (uint32_t)sum;
    *base = now;
}

// Seven eighths of the previous value plus one eighth of the new one, rounded.
// The first computation after entering a state (S = 0) keeps the raw value.
static void Smooth()
{
    if (GameLoop.smoothed != 0)
        GameLoop.accumulator = (7u * GameLoop.smoothed + GameLoop.accumulator + 4u) >> 3;
    GameLoop.smoothed = GameLoop.accumulator;
}

// How many of the next `steps` steps run an update (step counter multiple of 4).
static int32_t CountUpdates(uint32_t counter, uint32_t steps)
{
    uint32_t first = (4u - (counter & 3u)) & 3u; // steps until the next update step
    if (steps <= first) return 0;
    return (int32_t)(1u + (steps - 1u - first) / 4u);
}

static int IsSleepMode()
{
    return MenuSystemLoaded != 0 || netgame_IsHosting();
}

// Units the sleep mode still waits for in this pass (0: none). The wait lasts
// until an update's time has gathered. Only an eighth of what is slept passes
// the smoothing that follows the wait, so a hosting machine (hostPaced) waits
// until the smoothed value will hold the update's time: each pass then runs
// an update, and the host wakes once an update instead of twice, the other
// wake-up only taking the ticks of a part of an update. The updates come at
// the same rate. The menus keep the plain wait: their passes are held back
// when they run no update.
static uint32_t SleepMissing(bool hostPaced)
{
    const uint32_t a = GameLoop.accumulator;
    uint32_t missing = a < LOOP_UPDATE_UNITS ? LOOP_UPDATE_UNITS - a : 0;
    if (hostPaced) {
        const uint32_t held = 7u * GameLoop.smoothed + 4u;
        const uint32_t wanted = 8u * LOOP_UPDATE_UNITS; // (held + a) >> 3 >= one update
        if (held + a < wanted && wanted - held - a > missing) missing = wanted - held - a;
    }
    return missing;
}

// One state from enter to exit. Returns when its update asked to leave, or at
// once (after measuring one pass) when it has no update.
static void RunState(const AppState* state)
{
    if (state->enter) {
        state->enter();
        GameLoop.stepCounter = 0;
        GameLoop.smoothed = 0;
        GameLoop.sleepMode = 0;
        GameLoop.accumulator = LOOP_UNITS_PER_MS;
    }
    uint32_t base = GetTickCount();
    // The state's first pass always draws; after that, see below.
    int32_t updatedSinceRender = 1;

    for (;;) {
        // A quit asked for while the state was busy (loading, a box) ends
        // the program here, whatever the state would do next.
        if (sys_QuitRequested()) {
            StateStack.pending = nullptr;
            return;
        }
        AddElapsed(&base);
        uint32_t passStart = base; // sleeps move it on: they are not work
        // The state's first pass keeps the plain wait: the smoothing starts
        // from it.
        const bool smoothing = GameLoop.smoothed != 0;
        Smooth();

        GameLoop.sleepMode = IsSleepMode();
        if (GameLoop.sleepMode) {
            const bool hostPaced = netgame_IsHosting() && smoothing;
            for (int sleeps = 0; sleeps < LOOP_MAX_SLEEPS; sleeps++) {
                // One wait to the moment the update's time will have
                // gathered, in the clock's whole milliseconds, rather than a
                // wake-up every millisecond on the way there.
                const uint32_t missing = SleepMissing(hostPaced);
                if (missing == 0) break;
                Sleep((missing + LOOP_UNITS_PER_MS - 1) / LOOP_UNITS_PER_MS);
                AddElapsed(&base);
                passStart = base;
            }
        }
        // Smoothing again lets only an eighth of the time slept into this pass;
        // the rest reaches later passes through S.
        if (GameLoop.smoothed != 0) Smooth();

        if (!state->update) return;

        UpdatesThisPass = 0;
        if (GameLoop.accumulator >= LOOP_STEP_UNITS)
            UpdatesThisPass = CountUpdates(GameLoop.stepCounter, GameLoop.accumulator / LOOP_STEP_UNITS);
        FirstUpdateOfPass = 1;
        int32_t leave = 0;

        while (leave == 0 && GameLoop.accumulator >= LOOP_STEP_UNITS) {
            GameLoop.accumulator -= LOOP_STEP_UNITS;
            LastStepOfPass = GameLoop.accumulator < LOOP_UPDATE_UNITS ? 1 : 0;
            if ((GameLoop.stepCounter & 3u) == 0) {
                leave = state->update();
                FirstUpdateOfPass = 0;
                updatedSinceRender = 1;
            }
            if (state->tick) state->tick();
            GameLoop.stepCounter++;
        }

        // While a state waits to take over, nothing is drawn.
        if (!StateStack.pending) {
            // A menu frame shows what the updates made of the screens; a pass
            // that ran none would draw and present the same picture again
            // (passes come about twice an update while the menus sleep), so
            // the menus present once an update. The game's own frames and
            // those of a network game (whose joining waits run inside frames)
            // are never held back.
            // The menus stay loaded under a mission: the state tells the two apart.
            const int held = LoopPacing && MenuSystemLoaded && !NetGame && !updatedSinceRender
                && str_ICmp(state->name, "Game Loop") != 0;
            if (leave == 0 && state->render && !held) {
                RenderResync = 0;
                state->render();
                updatedSinceRender = 0;
                if (RenderResync) base = GetTickCount();
            }
            CoreHooks.menuMusicPass();
        }

        GameLoop.workTime += (int32_t)(GetTickCount() - passStart);
        if (leave != 0) return;
    }
}

void game_RunStates(const AppState* state)
{
    StateStack.depth = 0;
    StateStack.pending = nullptr;
    StateStack.current = state;
    if (!state) return;
    StateStack.history[0] = *state;
    GameLoop.accumulator = LOOP_UNITS_PER_MS;

    while (StateStack.current) {
        if (sys_LookForQuit()) { // no state is entered once a quit is asked for
            StateStack.current = nullptr;
            break;
        }
        const AppState* running = StateStack.current;
        RunState(running);
        if (running->exit) running->exit();
        StateStack.current = StateStack.pending;
        StateStack.pending = nullptr;
    }
}

// Records a copy of `state` on top of the history; the top entry is reused
// once all 50 are taken.
static void RecordHistory(const AppState* state)
{
    if (StateStack.depth < STATE_HISTORY_SIZE - 1) StateStack.depth++;
    StateStack.history[StateStack.depth] = *state;
}

void game_PushState(const AppState* state)
{
    input_FlushKeyEvents();
    StateStack.pending = state;
    if (state) RecordHistory(state);
}

const AppState* game_GetPendingState()
{
    return StateStack.pending;
}

// The history depth is only ever set here and in RecordHistory, both keeping
// it within 0..49; the clamp guards readers against a record set by hand.
static AppState* TopEntry()
{
    if (StateStack.depth < 0) StateStack.depth = 0;
    if (StateStack.depth > STATE_HISTORY_SIZE - 1) StateStack.depth = STATE_HISTORY_SIZE - 1;
    return &StateStack.history[StateStack.depth];
}

const AppState* game_PopToMenuEntry(const char* menuScreen)
{
    int32_t found = (int32_t)(TopEntry() - StateStack.history);
    if (menuScreen) {
        for (int32_t i = 0; i <= found; i++) {
            if (str_ICmp(StateStack.history[i].menuScreen, menuScreen) == 0) {
                found = i;
                break;
            }
        }
    }
    StateStack.depth = found > 0 ? found - 1 : 0;
    StateStack.pending = nullptr;
    input_FlushKeyEvents();
    return nullptr;
}

void game_PushMenuScreen(const char* menuScreen)
{
    CoreHooks.menuCloseScreen(TopEntry()->menuScreen);

    // The new entry is the current state under another screen name. It is
    // recorded as a push would, but nothing becomes pending: the state stays.
    AppState entry = {};
    if (StateStack.current) entry = *StateStack.current;
    str_Copy(entry.menuScreen, sizeof(entry.menuScreen), menuScreen);
    input_FlushKeyEvents();
    RecordHistory(&entry);
    StateStack.pending = nullptr;

    CoreHooks.menuOpenScreen(TopEntry()->menuScreen, 0);
    CoreHooks.menuNewScreenSound();
}

void game_PopMenuScreen(const char* menuScreen)
{
    CoreHooks.menuCloseScreen(TopEntry()->menuScreen);
    game_PopToMenuEntry(menuScreen);
    CoreHooks.menuOpenScreen(TopEntry()->menuScreen, StateStack.reopenValue);
    CoreHooks.menuNewScreenSound();
}

int32_t game_TakeFrameTime()
{
    int32_t ms = GameLoop.workTime;
    GameLoop.workTime = 0;
    return ms;
}
