// The "Game Loop" state's globals that start-up and the player's input read.
// Least form until missions run: the values exist and are set by whoever
// drives a mission (tests, for now).
#pragma once
#include <cstdint>

// Non-zero ends the running mission: 8 restarts it, 4 rebuilds a round in
// place, 2 (the window was closed) and any other value leave to "Post Menu".
extern int32_t MissionEndCode;

// Game updates of 16 ms since the mission started; commands are stamped with
// it. It stands still while the game is paused.
extern int32_t CommandTick;
// Game updates since the program started; runs on while paused (the chat
// filter and the prompt's cursor blink count with it).
extern uint32_t UpdateCount;
// 1 while the game is paused.
extern int32_t GamePaused;
// Escape during mission loading, or a wait the player gave up: loading ends.
extern int32_t LoadingAbort;
// 1 while a cinematic plays (the world then only replays it).
extern int32_t CinePlaying;
// Non-zero once the running mission has ended.
extern int32_t MissionOver;

// The current mission file name ("m01.bms") and whether it is read from disk.
enum { MISSION_FILE_NAME = 64 };
extern char MissionFileName[MISSION_FILE_NAME];
extern int32_t MissionFromDisk;
