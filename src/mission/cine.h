// The cinematic player as mission start, the world tick, the game frame and
// teardown ask for it. Least form until cinematics play: whether one plays is
// the game's CinePlaying flag (core/gamestate.h), every other call is written
// to the service log.
#pragma once
#include <cstdint>

void cine_Load();
void cine_Stop();
void cine_LoadMissionCinematics(int32_t full);
void cine_FreeTargets();
void cine_FreeData();
// One tick of the playing cinematic.
void cine_Tick();
// 1 while an in-mission cinematic plays, else 0.
int32_t cine_IsPlaying();
// The cinematic camera's passes before the scene, its view inside the scene
// and its fade over the finished frame (nothing when none plays).
void cine_PrepareView();
void cine_DrawView();
void cine_DrawFade();
