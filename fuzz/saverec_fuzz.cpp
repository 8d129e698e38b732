// Saved-game records: the reader bounds the record count, every object index
// and every link index; a file that passes is put into a world whose people
// and moving objects exist, and no link may then point outside the pools.
#include <cstdlib>
#include <cstring>

#include "core/gamestate.h"
#include "fuzz_target.h"
#include "world/dcb.h"
#include "world/saverq.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!OItems) dcb_AllocPools();
    memset(OItems, 0, sizeof(Dcb) * DCB_TOTAL);
    for (int32_t i = 0; i < 8; i++) {
        OItems[i].type_index = 1;
        MItems[i].type_index = 1;
    }
    OItemCount = MItemCount = 8;
    SaveFileView v;
    if (savefile_Parse(data, size, &v) != 0) return 0;
    if (v.count < 0 || v.count > SAVEFILE_MAX_RECORDS || memchr(v.mission, 0, sizeof v.mission) == nullptr
        || memchr(v.description, 0, sizeof v.description) == nullptr)
        abort();
    for (int32_t n = 0; n < v.count; n++) {
        SaveRecord r;
        if (savefile_Record(&v, n, &r) != 0 || r.index >= SAVEFILE_MAX_RECORDS) abort();
    }
    if (savefile_Apply(&v, v.mission) < 0) abort();
    for (int32_t i = 0; i < DCB_TOTAL; i++) {
        const Dcb& o = OItems[i];
        const Dcb* links[] = { o.carried, o.mounted_on, o.link, o.support, o.damage_source };
        for (const Dcb* l : links)
            if (l && dcb_NetIndex(l) < 0) abort();
    }
    return 0;
}
