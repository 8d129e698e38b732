// The main loop of application states: real time turned into fixed 4 ms steps
// and 16 ms updates, one render per pass, optional sleeping, and the history
// of menu screens that the front end walks back through.
//
// Time is counted in units of 1/16 ms: a step is 64 units, an update every
// fourth step (256 units), and a pass never catches up more than 8000 units
// (500 ms) of a stall.
#pragma once
#include <cstdint>

typedef void (*AppStateFn)();
typedef int32_t (*AppStateUpdateFn)(); // non-zero leaves the state

// One mode of the program. Every callback may be NULL (it is then skipped; a
// state without an update is left at once).
struct AppState
{
    char name[32];
    AppStateFn enter;
    AppStateUpdateFn update; // every 16 ms
    AppStateFn tick; // every 4 ms
    AppStateFn render; // once per pass
    AppStateFn exit;
    char menuScreen[32]; // the menu screen this history entry belongs to
};

enum
{
    STATE_HISTORY_SIZE = 50,
    LOOP_UNITS_PER_MS = 16,
    LOOP_STEP_UNITS = 64, // 4 ms
    LOOP_UPDATE_UNITS = 256, // 16 ms: one update every fourth step
    LOOP_MAX_UNITS = 8000, // 500 ms: a longer stall is not replayed
    LOOP_MAX_SLEEPS = 500, // sleeps per pass at most (each to the next update)
};

struct StateStack_t
{
    const AppState* current;
    const AppState* pending;
    int32_t depth; // index of the top history entry, 0..49
    AppState history[STATE_HISTORY_SIZE]; // copies; navigation reads only the menu screen names
    int32_t reopenValue; // stored by a screen's set-up, handed back when the user returns to it
};

// The loop's time keeping. Reset (except the work time) when a state with an
// enter callback is entered.
struct GameLoop_t
{
    uint32_t accumulator; // A, in 1/16 ms, still to be simulated
    uint32_t smoothed; // S, 0 = none yet
    uint32_t stepCounter; // 4 ms steps since the state was entered
    int32_t sleepMode; // 1 while passes sleep until an update interval has gathered
    int32_t workTime; // ms spent in passes, not counting sleeps, since game_TakeFrameTime
};

extern StateStack_t StateStack;
extern GameLoop_t GameLoop;

// Pass flags that per-frame work tests.
extern int32_t FirstUpdateOfPass; // 1 at the start of a pass, 0 once an update ran in it
extern int32_t LastStepOfPass; // 1 during the step after which less than one update interval remains
extern int32_t UpdatesThisPass; // updates this pass will make (the game spreads mouse movement over them)
// Set by a render callback (the game frame, on its first frame after a mission
// start) so that the time that frame took is not simulated. The loop clears it
// before each render.
extern int32_t RenderResync;
// Raised by the menu system while it runs: the loop then sleeps between
// updates, as it does while this machine hosts a network game.
extern int32_t MenuSystemLoaded;
// Frame capture: non-zero switches force the finest level of detail; bit 1
// (value 2) with fixed-frame mode saves a screenshot every frame. Both 0
// until a capture is asked for.
extern uint32_t CaptureSwitches;
extern int32_t FixedFrameMode;
// 1 (the default): while the menus are loaded outside a network game, a pass
// renders only when an update has run since the last render (the state's
// first pass always renders). 0 renders every pass, as the present
// benchmark's comparison.
extern int32_t LoopPacing;

// Runs states starting with `state` until one is left with no state pending.
void game_RunStates(const AppState* state);

// Makes `state` pending and records it in the history (the top entry is reused
// once the history is full). NULL clears the pending state and leaves the
// history alone. Either way the keyboard event ring is emptied.
void game_PushState(const AppState* state);
const AppState* game_GetPendingState();

// Goes back in the history to the entry below the first one (from the bottom)
// whose menu screen is `menuScreen` (ignoring case), or one step back when
// `menuScreen` is NULL or no entry has it. Clears the pending state, empties the
// keyboard event ring and returns NULL: going back never changes the state,
// only the menu screen.
const AppState* game_PopToMenuEntry(const char* menuScreen);

// Within the current state: closes the top entry's screen, records `menuScreen`
// on top of the history, opens it and plays the new-screen sound.
void game_PushMenuScreen(const char* menuScreen);
// The "back" of a screen: closes the top entry's screen, goes back below the
// entry of `menuScreen` and reopens the new top entry's screen with the reopen
// value.
void game_PopMenuScreen(const char* menuScreen);

// The work time in ms since the last call; resets it.
int32_t game_TakeFrameTime();
