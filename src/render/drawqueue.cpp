// Stand-ins of the pass stack and sorted draw queue: see drawqueue.h.
#include "render/drawqueue.h"

#include "core/svclog.h"

void tex_ResetDrawCounters()
{
    svclog_Add("tex_ResetDrawCounters");
}

void tex_DrawSortedQueue()
{
    svclog_Add("tex_DrawSortedQueue");
}
