// Events-section loader: any input is refused, leaving no tables and no heap
// blocks behind, or loaded into tables whose every run the stepping can
// follow; a loaded section is stepped through all its passes, written back
// and read again.
#include <cstdlib>

#include "core/bytebuf.h"
#include "core/mem.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "mission/event.h"
#include "world/area.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_ScratchDir(); // the heaps
    static bool once = false;
    if (!once) {
        // Areas 1..3, one of them flat, so that the fix-ups have rows to bind.
        MissionArea areas[3] = {};
        for (int i = 0; i < 3; i++) {
            areas[i].id = i + 1;
            areas[i].xMax = (i == 2 ? 0 : 10) << 16;
            areas[i].yMax = 10 << 16;
            areas[i].flags = (uint8_t)(i == 0 ? AREA_BOUNDARY : 0);
        }
        world_SetAreas(areas, 3);
        once = true;
    }
    int32_t before = fuzz_HeapBlocks();
    size_t used = 0;
    if (event_LoadBytes(data, size, &used) != 0) {
        if (EventCount != 0 || EventTable || fuzz_HeapBlocks() != before) abort();
        return 0;
    }
    if (used > size) abort();
    event_RunStartPass();
    for (int i = 0; i < 8; i++)
        event_Tick();
    event_RunEndPass();
    event_UsesTransportHelicopters();

    ByteBuffer b;
    bytebuf_Init(&b);
    if (event_WriteSection(
            &b, EventTable, EventCount, EventTriggers, EventTriggerCount, EventActions, EventActionCount)
        != 0)
        abort();
    size_t again = 0;
    if (event_LoadBytes(bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b), &again) != 0
        || again != (size_t)bytebuf_GetSize(&b))
        abort(); // what was loaded is always a section
    bytebuf_Release(&b);
    event_Clear();
    if (fuzz_HeapBlocks() != before) abort();
    return 0;
}
