// The player code's mission services that are not built yet: animation
// maps, carried state, value easing, the per-update command run, the follow
// camera and the key-press prompts. Least form: each call is written to the
// service log.
#pragma once
#include <cstdint>

// Set by mission start: a mission runs (the player code reads it).
extern int32_t PlayerMissionRunning;
void anim_ReloadMaps();
void anim_FreeMaps();
void player_ResetCarried();
void player_EaseStep();
// The player commands queued for this update.
void cmd_RunUpdate(int32_t updateCounter);
// The follow camera is in use.
extern int32_t FollowCameraOn;
void cam_FollowStep();
void keypress_Reset();
