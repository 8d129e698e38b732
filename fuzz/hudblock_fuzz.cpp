// The HUD's save-game block: the first 12 bytes are the block's directory
// entry (offset, count, size, little-endian), the rest is the save file.
// Any entry is refused or read within the 16-byte block.
#include <cstdio>
#include <cstdlib>

#include "core/bytes.h"
#include "fuzz_target.h"
#include "hud/hud.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 12) return 0;
    const HudSaveEntry entry { le_I32(data), le_I32(data + 4), le_I32(data + 8) };
    FILE* f = tmpfile();
    if (!f) abort();
    if (size > 12) fwrite(data + 12, 1, size - 12, f);
    hud_SetWaypointIndicator(1);
    const int r = hud_LoadBlock(f, &entry);
    const int64_t total = (int64_t)entry.count * entry.size;
    if (r == 1
        && (total > 16 || total < 4 || entry.offset < 0
            || (int64_t)entry.offset + total > (int64_t)size - 12))
        abort();
    // Written back, the block reads as the same switch.
    HudSaveEntry out {};
    const int32_t value = hud_GetWaypointIndicator();
    if (fseek(f, 0, SEEK_END) != 0 || hud_SaveBlock(f, &out) != 1 || out.count != 1 || out.size != 16)
        abort();
    hud_SetWaypointIndicator(value ^ 1);
    if (hud_LoadBlock(f, &out) != 1 || hud_GetWaypointIndicator() != value) abort();
    fclose(f);
    return 0;
}
