// ".TIL" tile overrides: any bytes are read as a list that lies inside the
// input or refused as no file; a list read is written back to the same
// entries.
#include <cstdlib>
#include <cstring>

#include "core/bytebuf.h"
#include "core/mem.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "terrain/polytrn.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_ScratchDir();
    TileOverride* list = nullptr;
    int32_t n = 0;
    if (polytrn_ParseTileInfo(data, size, &list, &n) != 0) return 0;
    if (n < 0 || 16 + 12 * (uint64_t)n > size || (n > 0) != (list != nullptr)) abort();
    ByteBuffer out;
    bytebuf_Init(&out);
    if (polytrn_WriteTileInfo(list, n, &out) != 0 || bytebuf_GetSize(&out) != 16 + 12 * n) abort();
    const uint8_t* w = bytebuf_GetData(&out);
    // Magic, count and every entry's corner, y word, kind and orientation
    // come back as they were read.
    if (memcmp(w, data, 8) != 0) abort();
    for (int32_t i = 0; i < n; i++)
        if (memcmp(w + 16 + 12 * i, data + 16 + 12 * i, 10) != 0) abort();
    bytebuf_Release(&out);
    if (list) mem_Free(list);
    return 0;
}
