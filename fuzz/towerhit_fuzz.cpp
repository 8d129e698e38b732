// Hits on a breakable tower: the first byte picks the role (bit 0: server)
// and the second the tower's part count as its definition gives it (any
// byte); then each group of six bytes is one hit {int32 part index, uint8
// damage, uint8 event}. The tower counts damage only on its own parts: no
// damage byte past its part count changes, no part past it is hidden, every
// section broken off is a real moving object, and the sections' mover runs
// over whatever part masks they got.
#include <cstdlib>
#include <cstring>

#include "core/bytes.h"
#include "device_fuzz.h"
#include "fuzz_target.h"
#include "weapons/roundhit.h"
#include "world/structs.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_DeviceWorld();
    if (size < 2) return 0;
    LocalServer = data[0] & 1;
    ItemDef& def = fuzz_DeviceDefs[1];
    def.husk_sub_parts = data[1];
    Dcb* tower = &DItems[0];
    tower->type_index = 1;
    tower->def = &def;
    tower->hit_points = 100;
    tower->radius = 0x30000;
    DItemCount = 1;
    const int32_t parts = data[1] < (int32_t)TOWER_MAX_PARTS ? data[1] : (int32_t)TOWER_MAX_PARTS;
    const int32_t before = MItemCount;
    int32_t hits = 0;
    for (size_t at = 2; at + 6 <= size && hits < 64; at += 6, hits++) {
        RoundHit* h = round_GetLastHit();
        memset(h, 0, sizeof *h);
        h->part = le_I32(data + at);
        h->damage = data[at + 4];
        tower->event_handler = obj_TowerEvent;
        obj_TowerEvent(tower, data[at + 5] % 9, 0);
    }
    for (int32_t k = parts + 1; k <= TOWER_MAX_PARTS; k++)
        if (*tower_Damage(tower, k) != 0) abort();
    if (parts < 32 && (tower->part_mask >> parts) != 0) abort();
    if (MItemCount - before > hits) abort();
    for (int32_t i = before; i < MItemCount; i++) {
        Dcb* s = &MItems[i];
        if (s->type_index == 0 || s->def != &def) abort();
        for (int t = 0; t < 4 && s->move_fn; t++)
            s->move_fn(s);
    }
    return 0;
}
