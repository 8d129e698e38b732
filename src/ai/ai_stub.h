// The AI's mission services: node tables, teams, squad menu texts and the
// per-update step. Least form until the AI is built: each call is written to
// the service log.
#pragma once
#include <cstdint>

void ai_FreeNodes();
// The mission's node file ("<mission>.ain").
void ai_LoadMissionNodes(const char* fileName);
void ai_GrowNodeArrays(int32_t spare);
void ai_ResetTeams();
void ai_ResetNodeUse();
void ai_FreeNodeData();
void ai_FreeNodeNames();
void ai_Update();
void squad_LoadMenuTexts();
