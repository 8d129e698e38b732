// Stand-ins of the navigation graph: see ainode.h.
#include "ai/ainode.h"

#include "core/svclog.h"

void ainode_DebugDraw()
{
    svclog_Add("ainode_DebugDraw");
}
