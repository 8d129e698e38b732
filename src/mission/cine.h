// The cinematic player as mission start, the world tick, the game frame and
// teardown ask for it. Least form until cinematics play: whether one plays is
// the game's CinePlaying flag (core/gamestate.h), every other call is written
// to the service log. Of the mission endings only their clock is built: an
// ended single-player mission holds its last view (the game frame circles a
// dead player's body) until the player leaves it, and at most 18600 world
// ticks (five minutes) after its screen would be built.
#pragma once
#include <cstdint>

void cine_Load();
void cine_Stop();
void cine_LoadMissionCinematics(int32_t full);
void cine_FreeTargets();
void cine_FreeData();
// One tick of the playing cinematic.
void cine_Tick();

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
};

struct CineEnding_t
{
    int32_t kind; // CINE_ENDING_*
    int32_t step; // the winning ending: 0 its view, 5 its screen; the losing: 0, 1, 2 its screen
    int32_t timer; // world ticks since the screen was built
    int32_t tick; // world ticks since the ending began
    int32_t endTick; // the winning ending's view ends on this tick
};
extern CineEnding_t CineEnding;

// The ends of a single-player mission (the end-of-mission routine calls
// them): the winning ending for outcome 1, the losing ending otherwise. Each
// ends the mission (MissionEndCode 1) once its screen has held
// CINE_ENDING_HOLD_TICKS world ticks. The losing one also marks the mission
// as over and stops the dialogs.
void cine_StartWinEnding();
void cine_StartLoseEnding();
// Mission start and teardown: no ending runs.
void cine_ClearEnding();
// 1 while an ending runs.
int32_t cine_EndingRuns();
// One world tick of the running ending (the world tick calls it while one
// runs).
void cine_EndingTick();
// 1 while an in-mission cinematic plays, else 0.
int32_t cine_IsPlaying();
// The cinematic camera's passes before the scene, its view inside the scene
// and its fade over the finished frame (nothing when none plays).
void cine_PrepareView();
void cine_DrawView();
void cine_DrawFade();
