// What the game frame asks of the in-mission cinematics and dialogs each
// frame. Least form until cinematics play: whether one plays is the game's
// CinePlaying flag (core/gamestate.h), the drawing calls are logged.
#pragma once
#include <cstdint>

// 1 while an in-mission cinematic plays, else 0.
int32_t cine_IsPlaying();
// The cinematic camera's passes before the scene, its view inside the scene
// and its fade over the finished frame (nothing when none plays).
void cine_PrepareView();
void cine_DrawView();
void cine_DrawFade();
// Pans and sets the volume of the playing speech by the speaker's position.
void dlg_UpdateSpeechSound();
// Mission start: the follow camera looks through the local player's own
// eyes (nothing without a player object).
void mission_ResetCamera();
