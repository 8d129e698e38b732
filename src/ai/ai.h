// The AI's services the mission start, the world update and the frame call:
// the teams' reset, the alarms' ageing and the debug overlay.
#pragma once
#include <cstdint>

enum : int32_t
{
    AI_ALARM_AGE_STEP = 0x40000, // 4.0 off every alarm row each 64th tick
};

// Mission start, after the world's load made the teams: the pending
// automatic room attack is forgotten and teams without members go.
void ai_ResetTeams();
// Every 64th world tick: every row of the two alarm lists loses
// AI_ALARM_AGE_STEP of its value; rows at 0 or less are dropped.
void ai_AgeAlarms();
// The AI tasks' debug lines in the world (the teams' and every member's),
// only while the "nodes" debug switch is on.
void ai_DrawDebugOverlay();
