// Mission action records: every 20 bytes are one record, applied as an AI
// setting to a person with AI data and a vehicle brain; no setting, value or
// third argument (0 included) may fault.
#include <cstring>

#include "core/svclog.h"
#include "fuzz_target.h"
#include "world/dcb.h"
#include "world/mprim.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!OItems) dcb_AllocPools();
    memset(OItems, 0, sizeof(Dcb));
    memset(AiDataPool, 0, sizeof AiDataPool);
    Dcb* o = &OItems[0];
    o->type_index = 1;
    if (!dcb_AllocAiData(o)) return 0;
    int brain = 0;
    o->vehicle_brain = &brain;
    for (size_t at = 0; at + 20 <= size; at += 20) {
        MissionActionRecord a;
        if (mprim_ReadAction(data + at, size - at, &a) != 0) break;
        dcb_AiSetting(&a, o);
        mprim_ControlRate(a.third, a.value);
    }
    svclog_Clear();
    return 0;
}
