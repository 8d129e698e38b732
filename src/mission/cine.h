// The cinematic playback: a mission's cinematic file (the mission's name
// with the extension "cin") played when the mission starts, the winning and
// losing endings, the still picture and the loading sequence. While a
// cinematic runs the world is seen through its cameras, its 2-D layer
// (pictures, letterbox bars, typed and fading texts, the endings' scores) is
// drawn over the frame and the game's CinePlaying flag holds the world's
// objects. The events themselves are mission/cineevent.h.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "mp/sptally.h"

// ---- what mission start, the world tick, the frame and teardown call ----
// Mission start's render set-up and teardown (the device's part).
void cine_Load();
void cine_FreeTargets();
// Mission start, once the mission is ready: clears any cinematic and, unless
// `full` is 0, a saved game is being loaded, this machine runs a network
// game or a recording is being made or played back, plays the mission's own
// cinematic (its still picture when it has no cinematic file) and runs its
// first tick.
void cine_LoadMissionCinematics(int32_t full);
// 1: missions start without their opening cinematic (runs that look at the
// mission itself, not at its opening). 0 at start.
extern int32_t CineOpeningsOff;
// Mission start before the load and mission teardown: nothing plays.
void cine_Stop();
void cine_FreeData();
// One world tick: the events' tick, then the running ending's step; the
// CinePlaying flag follows.
void cine_Tick();

// ---- what script actions and the game's input call ----
// Plays a cinematic file (any name the file manager finds; the mission's
// still picture when it is missing), replacing whatever plays. 0 when the
// file was read, -1 when it was not.
int32_t cine_Play(const char* fileName);
// Ends the running cinematic at once (Escape, and the restart key of an
// ended mission). An ending's screen is left to the mission's own exit.
void cine_Skip();
// 1 while a cinematic runs (the world seen through its cameras).
int32_t cine_IsPlaying();
// 1 while a cinematic runs through a camera of its own (not the player's
// view): the player is then not seen from the first person.
int32_t cine_CameraActive();
// 1 when the player's command must be dropped: while a cinematic camera
// is the view, escape, attack_1 and move_jump (ids 21, 149, 153) unpause the
// game and go no further, and the flight and look commands (164, 175, 252,
// 254..270) are dropped unless an ending runs.
int32_t cine_FilterCommand(int32_t commandId);
// The command dispatch's cinematic consumer: escape skips a playing
// cinematic (not an ending), the rest goes through cine_FilterCommand;
// commands the cinematic drives itself (arg3 CMD_CINEMATIC_MARKER) pass.
// 1 when the command was taken.
int cine_HandleCommand(int32_t id, int32_t arg1, int32_t arg2, int32_t arg3, int32_t reverse);
// The view of the running cinematic: the main camera's record, or `own`
// (the game's own view) while that is camera 0. 0 when none runs.
int32_t cine_ViewOrient(Orient* out, const Orient& own);
// The field of view of every cinematic view, the main and the second camera's
// (16.16 degrees): 80 degrees, whatever the environment or the player's zoom
// says; a camera event's own "FOV" value is kept but never shown.
int32_t cine_LookupFov();
// 1 while the game's first-person weapon may be drawn in the cinematic's
// view (camera 0 is the view).
int32_t cine_OwnViewShown();
// The 2-D layer over the finished frame: events, then the letterbox bars.
void cine_DrawOverlay();
// While a cross-fade runs: the camera of its second view and the small
// render target (CINE_TARGET_WIDTH x CINE_TARGET_HEIGHT) the frame draws that
// view into before the scene; the 2-D layer blends it over the picture.
// 0 when there is no second view to draw.
enum : int32_t
{
    CINE_TARGET_WIDTH = 64,
    CINE_TARGET_HEIGHT = 32,
};
struct GTarget;
int32_t cine_SecondView(Orient* camera, GTarget** target);

// ---- the endings ----
enum : int32_t
{
    CINE_ENDING_NONE = 0,
    CINE_ENDING_WIN = 1,
    CINE_ENDING_LOSE = 2,
    // The winning ending's view without an ending cinematic: 600 ticks of the
    // player's own camera, whose last five the epilogue screen takes over.
    CINE_WIN_VIEW_TICKS = 595,
    // The longest an ending screen holds before the mission is left.
    CINE_ENDING_HOLD_TICKS = 18600,
    // Events that keep a screen up (an hour of ticks).
    CINE_SCREEN_TICKS = 223200,
};

struct CineEnding_t
{
    int32_t kind; // CINE_ENDING_*
    int32_t step; // the winning ending: 0 its view, 4 the screen's build, 5 its screen; the losing: 0, 1, 2
    int32_t timer; // world ticks since the screen was built
    int32_t endTick; // the winning ending's view ends on this tick
};
extern CineEnding_t CineEnding;

// What the winning ending's scores count: the score page's lines.
using CineStats = SpTallyLines;
// Filled when the winning ending builds its screen; the default is the
// tally's (sptally_Lines).
extern void (*CineStatsHook)(CineStats* out);

// The ends of a single-player mission (the end-of-mission routine calls
// them): the winning ending plays the mission's ending cinematic (extension
// "end"; the player's own view for 595 ticks without one), then the epilogue
// screen with the counted scores; the losing ending marks the mission over,
// stops the dialogs and the sounds and cuts to a screen with the outcome
// text and the saved games. Each screen holds the world and ends the
// mission (MissionEndCode 1) once it has held CINE_ENDING_HOLD_TICKS world
// ticks.
void cine_StartWinEnding();
void cine_StartLoseEnding();
// Mission start and teardown: no ending runs.
void cine_ClearEnding();
// 1 while an ending runs.
int32_t cine_EndingRuns();
