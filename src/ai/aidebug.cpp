/*
 * Puts each debug-draw call in the service log, drawing nothing.
 */
#include "ai/aidebug.h"

#include "core/svclog.h"

void ainode_DebugDraw()
{
    svclog_Add("ainode_DebugDraw");
}

void ai_DrawDebugOverlay()
{
    svclog_Add("ai_DrawDebugOverlay");
}
