// AI node files: any input is refused with no nodes, or read into a graph
// whose every link names a node below the count and whose trailing block
// gives at most 256 groups; the graph then answers nearest-node, path and
// cover queries without reading outside it.
#include <cstdlib>

#include "ai/ainfile.h"
#include "ai/ainode.h"
#include "core/math.h"
#include "fuzz_target.h"
#include "world/dcb.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = false;
    if (!once) {
        once = true;
        math_InitSinTable();
        if (dcb_AllocPoolsAt(0) != 0) abort();
        ainode_MissionStart();
    }
    AinGraph g;
    char err[96];
    if (ainfile_Read(data, size, &g, err, sizeof err) == 0) {
        if (g.count < 0 || g.count >= 0xFFFF || g.groupInfoCount > AINODE_GROUPS) abort();
        for (int32_t i = 0; i < g.count; i++) {
            const AINode& n = g.nodes[i];
            if (n.linkCount > AINODE_LINKS) abort();
            for (int k = 0; k < n.linkCount; k++)
                if (n.links[k] >= g.count) abort();
        }
        ainfile_Free(&g);
    } else if (g.nodes || g.count) {
        abort();
    }

    if (!ainode_LoadImage(data, size, "fuzz")) {
        if (ainode_Count() != 0) abort();
        return 0;
    }
    const int32_t n = ainode_Count();
    Dcb* person = &OItems[0];
    Dcb* threat = &OItems[1];
    threat->place.x = 40 * 65536;
    for (int32_t i = 0; i < n && i < 8; i++) {
        const AINode* a = ainode_Node((uint16_t)i);
        const FixedVec at = { a->x, a->y, a->z };
        const uint16_t near = ainode_FindNearest(&at, AINODE_NEAREST_SCORE, nullptr);
        if (near != AINODE_NONE && near >= n) abort();
        person->place.x = a->x;
        person->place.y = a->y;
        person->place.z = a->z;
        ainode_FindPath(person, (uint16_t)i, (uint16_t)(n - 1 - i));
        const AIPathRecord* p = ainode_PathRecord(person);
        for (int32_t k = 0; k < p->count; k++)
            if (p->nodes[k] >= n) abort();
        ainode_FindCoverPath(person, (uint16_t)i, threat);
        ainode_CoverQuality((uint16_t)i, threat);
    }
    ainode_Reset();
    return 0;
}
