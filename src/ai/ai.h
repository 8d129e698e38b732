// The AI's services: teams, the per-update step, the alarms'
// ageing, the debug overlay and the item types it needs. Least form until the
// AI is built: each call is written to the service log.
#pragma once
#include <cstdint>

void ai_ResetTeams();
void ai_Update();
// Every 64th world tick: the alarms age.
void ai_AgeAlarms();
// The AI debug texts and boxes, only while their debug switch is on.
void ai_DrawDebugOverlay();
