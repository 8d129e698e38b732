/*
 * Defines the shared mission globals, all zero or empty at program start.
 */
#include "core/gamestate.h"

int32_t MissionEndCode;
int32_t CommandTick;
uint32_t UpdateCount;
int32_t GamePaused;
int32_t MissionOver;
int32_t CinePlaying;
int32_t LoadingAbort;
char MissionFileName[MISSION_FILE_NAME];
int32_t MissionFromDisk;
