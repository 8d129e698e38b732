// Stand-ins of the AI: see ai.h.
#include "ai/ai.h"

#include "core/svclog.h"

void ai_ResetTeams()
{
    svclog_Add("ai_ResetTeams");
}

void ai_Update()
{
    svclog_Add("ai_Update");
}

void ai_AgeAlarms()
{
    svclog_Add("ai_AgeAlarms");
}

void ai_DrawDebugOverlay()
{
    svclog_Add("ai_DrawDebugOverlay");
}
