// Stand-ins of the AI: see ai.h.
#include "ai/ai.h"

#include "core/svclog.h"
#include "world/itemdef.h"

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

static const int32_t AiExtraTypes[] = { 4529, 4520, 1281 };

void ai_EnableExtraTypes()
{
    for (int32_t id : AiExtraTypes)
        item_EnableById(id);
    svclog_Add("ai_EnableExtraTypes");
}
