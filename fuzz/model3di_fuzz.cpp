// 3DI reader: any file is refused, leaving nothing allocated, or read into
// records whose links stay inside their arrays; a model read is written
// back and read again. Every LOD the reader accepts is posed, so a node
// link that passed the reader but leaves the node matrices shows too.
#include <cstdlib>

#include "core/bytebuf.h"
#include "core/mem.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "render/models/gpm.h"
#include "render/models/gpmctrl.h"
#include "render/models/gpmfile.h"

// Touches every batch's indices and surface so that a bad link shows.
static void Walk(const ModelHeader& h)
{
    volatile uint32_t sink = 0;
    for (int l = 0; l < h.lodCount; l++) {
        const RenderModel* m = h.lods[l];
        const PrimitiveGroup* groups = m->skin ? m->skin->groups : nullptr;
        int32_t segments = m->skin ? 1 : m->segmentCount;
        for (int32_t s = 0; s < segments; s++) {
            int32_t count = m->skin ? m->skin->groupCount : m->segments[s].groupCount;
            const PrimitiveGroup* g = m->skin ? groups : m->segments[s].groups;
            for (int32_t k = 0; k < count; k++)
                for (int list = 0; list < 2; list++) {
                    const PrimitiveBatch* b = list ? g[k].second : g[k].first;
                    for (int32_t i = 0; i < (list ? g[k].secondCount : g[k].firstCount); i++) {
                        sink = sink + b[i].surface->flags;
                        for (uint16_t n = 0; n < b[i].count; n++)
                            sink = sink + b[i].indices[n];
                    }
                }
        }
    }
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_ScratchDir(); // the heaps
    int32_t before = fuzz_HeapBlocks();
    ModelResource res {};
    if (gpm_ReadModelBytes(&res, data, size) != 0) {
        gpm_FreeModel(&res);
        if (fuzz_HeapBlocks() != before) abort(); // a refused file left blocks behind
        return 0;
    }
    Walk(res.header);
    Matrix4 base[MODEL_NODE_MATRICES];
    for (Matrix4& m : base)
        math_Matrix4Identity(&m);
    for (int l = 0; l < res.header.lodCount; l++)
        model_BuildNodeMatrices(res.header.lods[l], base, nullptr);
    gpm_FindNamedNode(&res.header, "TARGET");
    ByteBuffer b;
    bytebuf_Init(&b);
    if (gpm_WriteModel(&res, &b) == 0) {
        ModelResource again {};
        gpm_ReadModelBytes(&again, bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
        gpm_FreeModel(&again);
    }
    bytebuf_Release(&b);
    gpm_FreeModel(&res);
    if (fuzz_HeapBlocks() != before) abort();
    return 0;
}
