// A mission's life: Qendar_Start builds it behind the loading screen,
// the "Game Loop" state runs it one 16 ms update at a time, Qendar_Clear tears
// it down. Subsystems that do not exist yet are asked for their part through
// the service log (core/svclog.h), one line per call, in the order the game
// asks for it.
#pragma once
#include <cstdint>

#include "core/gameloop.h"
#include "mission/match.h"
#include "world/saverq.h" // SavesAllowed, SavesLeft

// ---- mission start and teardown -------------------------------------------------
enum
{
    QENDAR_FULL = 0, // a new mission
    QENDAR_IN_PLACE = 1, // the same mission rebuilt for the next round
};

// The fixed seed of generator A at every mission start; B and D have theirs
// in the generator module's callers below.
enum : uint32_t
{
    MISSION_SEED_A = 0x2F6B1D53u,
    MISSION_SEED_B = 0x5ADEADA5u,
    MISSION_SEED_D = 0x10101010u,
};

extern int32_t LoadErrorEnding; // the mission ended on the load-error screen
extern uint8_t MissionRestartFlag; // the last mission ended with code 8

void Qendar_Start(int32_t mode);
void Qendar_Clear();

enum : uint32_t
{
    MISSION_MIN_FREE_HEAP = 0xC00000, // 12 MB of the main heap left after loading, or a load error
    TEXT_OWNER_MISSION = 0x1001, // heap owner of the mission string table
};

// The match record built at mission start.
extern MatchInfo MissionMatch;
// The windowed flag and display-mode code remembered at the end of a round.
struct RoundDisplay_t
{
    int32_t windowed;
    int32_t displayMode;
};
extern RoundDisplay_t RoundDisplay;
extern int32_t RoundSinglePlayer; // the round was started outside a network game
// 0, or in game type 6 the side of the goal object: 1 the local player's
// team, 2 the other.
extern int32_t GoalSide;
struct GMaterial;
extern GMaterial* MissionPlainMaterial;

// The mission string table's file: "<mission>.bin" when it exists, else
// "medmssn.bin".
void game_MissionStringTableName(char* out, int32_t cap);
// The wind mode of the round: the host's setting in a network game, else
// the player's (0 the mission's wind, 1 none, 2 random).
int32_t game_WindMode();
void game_SetGoalSide();
// Remembers the windowed flag and the display-mode code for the round.
void game_RememberRoundDisplay();
// The end of a round, at teardown and before a round in place: the events'
// end pass on the server, the display remembered, a single-player win
// clearing the profile's won-mission value, the round added to the profile's
// statistics, and the server's side of the mission ended.
void game_EndRound();

// ---- loading screen ------------------------------------------------------------------
enum
{
    LOADING_LINES = 64,
    LOADING_LINE_CHARS = 256,
    LOADING_TEXT_COLOUR = 0xFF8040,
    LOADERR_TEXT_X = 64, // virtual screen
    LOADERR_TEXT_Y = 172,
    LOADERR_TEXT_STEP = 24,
    LOADERR_TEXT_COLOUR = (int32_t)0xFFFFFF7Fu,
    LOADERR_WAITS = 10,
    LOADERR_WAIT_MS = 500,
};

struct LoadingScreen_t
{
    int32_t pictureShown; // the composed loading picture exists
    char lines[LOADING_LINES][LOADING_LINE_CHARS];
    uint32_t colours[LOADING_LINES];
    int32_t lineCount;
    // Every progress value reported since the last mission start, in order
    // (the values past the first 256 are counted only).
    int32_t progress[256];
    int32_t progressCount;
};
extern LoadingScreen_t LoadingScreen;

// Pumps messages and draws the loading screen at `progress`.
void game_LoadingStep(int32_t progress);
// The same with the last value; loaders call it from their inner loops.
void game_LoadingRefresh();
// While a loading picture exists: a non-empty text becomes a new line, then a
// loading step. Without a picture nothing happens.
void game_LoadingText(const char* text, uint32_t colour, int32_t progress);
// Composes the loading picture (the mission's own "<mission>.pcx" outside
// network games when it exists, else "loadscrn.pcx").
void game_BuildLoadingScreen();
void game_FreeLoadingScreen();
// The picture file game_BuildLoadingScreen would use.
void game_LoadingPictureName(char* out, int32_t cap);

// Where the load-error screen writes its lines, in virtual-screen units, and
// how it waits; tests replace them. Null restores the game's own.
struct LoadErrorScreen
{
    void (*text)(int32_t x, int32_t y, uint32_t colour, const char* text);
    void (*present)();
    void (*sleep)(uint32_t ms);
};
void game_SetLoadErrorScreen(const LoadErrorScreen* screen);

// ---- the "Game Loop" state ---------------------------------------------------------
extern const AppState GameLoopState; // "Game Loop"

struct GameLoopValues_t
{
    int32_t updateCounter; // updates since the mission started
    int32_t updatesSinceRound;
    int32_t frameCounter; // renders since the last rate sample
    int32_t rateSample; // frames in the last 62 updates
    int32_t tickSample;
    int32_t byteSample; // network bytes in the last 62 updates
    int32_t lastTick;
    int32_t sampleUpdates; // updates toward the next sample
    int32_t rendered; // a frame was drawn since the last update
    uint32_t clockStart; // ms at the first update, 0 until then
    int32_t shareX, shareY; // this pass's mouse movement per update
    int32_t lastShareX, lastShareY; // the share plus the remainder
    int32_t prevX, prevY; // what the previous update used
    int32_t timeLimit; // updates left, -1 without a limit
};
extern GameLoopValues_t GameLoopValues;

// Four times a pass's mouse movement spread over its updates: the share each
// update uses and the last share (the share plus the division's remainder).
void game_MouseShares(int32_t movement, int32_t updates, int32_t* share, int32_t* lastShare);

void game_LoopEnter();
int32_t game_LoopUpdate();
void game_LoopTick();
void game_LoopRender();
// Called once each game frame has been drawn and presented; none in the game
// (tests and tools step their runs from it).
extern void (*GameFrameDoneHook)();
void game_LoopExit();

// The stand-in front end's mission choice: when the setting KVQ_MISSION names
// a mission file, 1 after setting up a single-player game with it.
int game_ChooseMissionFromSetting();
// The game mode of a single-player game: not networked, this machine the
// server with its own player, no mission end pending.
void game_SetSinglePlayerMode();
#define MISSION_SETTING "KVQ_MISSION"
