// Stand-ins: see ai_stub.h.
#include "ai/ai_stub.h"

#include "core/svclog.h"

// Leaves just a line in the service log; no node is freed here.
void ai_FreeNodes()
{
    svclog_Add("ai_FreeNodes");
}

void ai_LoadMissionNodes(const char* fileName)
{
    // A null name is logged as empty text, because passing null to %s would be undefined.
    svclog_Add("ai_LoadMissionNodes %s", fileName ? fileName : "");
}

void ai_GrowNodeArrays(int32_t spare)
{
    // No array changes size.
    svclog_Add("ai_GrowNodeArrays %d", spare);
}

void ai_ResetTeams()
{
    svclog_Add("ai_ResetTeams");
}

void ai_ResetNodeUse()
{
    svclog_Add("ai_ResetNodeUse");
}

void ai_FreeNodeData()
{
    svclog_Add("ai_FreeNodeData");
}

void ai_FreeNodeNames()
{
    svclog_Add("ai_FreeNodeNames");
}

void ai_Update()
{
    svclog_Add("ai_Update");
}

void squad_LoadMenuTexts()
{
    svclog_Add("squad_LoadMenuTexts");
}
