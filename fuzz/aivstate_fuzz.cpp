// An AI vehicle's state record as a client takes it, and its saved-game
// block as a load takes it. The first byte picks: 1, 11 or 12 (or any other
// value) is the record's kind and the rest its bytes, unpacked onto a live
// vehicle with a brain; 0xFF makes the rest (cut or padded to 1460 bytes)
// an object record whose brain block is restored. A record is read only
// whole, with states of the table, and writes back to the same fields; a
// restored brain holds states of the table and skills and alerts in range.
#include <cstdlib>
#include <cstring>

#include "ai/aivbrain.h"
#include "ai/aivstate.h"
#include "device_fuzz.h"
#include "fuzz_target.h"
#include "world/netstate.h"
#include "world/savefile.h"

namespace {

Dcb* Vehicle(AiDef* def)
{
    fuzz_DeviceWorld();
    memset(AiBrains, 0, sizeof AiBrains);
    memset(def, 0, sizeof *def);
    def->type = AIDEF_HELO;
    def->default_state = AIST_HELO_FOLLOWWP;
    Dcb* o = &MItems[1];
    AiVehicleBrain* b = &AiBrains[0];
    b->owner = o;
    b->def = def;
    b->side = &AiSideRecords[0];
    o->vehicle_brain = b;
    return o;
}

bool InTable(int32_t s)
{
    return s >= 0 && s < AIST_COUNT;
}

} // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static AiDef def;
    Dcb* o = Vehicle(&def);
    AiVehicleBrain* b = aiveh_Brain(o);
    if (!b) abort();
    const size_t n = size - 1;
    if (data[0] == 0xFF) {
        static uint8_t record[SAVE_OBJECT_RECORD];
        memset(record, 0, sizeof record);
        memcpy(record, data + 1, n < sizeof record ? n : sizeof record);
        aivstate_RestoreBlock(o, record);
        if (!InTable(b->current_state) || !InTable(b->next_state) || !InTable(b->default_state)) abort();
        if (b->think_interval < 1 || b->aim_skill < 0 || b->aim_skill > 4 || b->drive_skill < 0 || b->drive_skill > 4)
            abort();
        if (b->alert < 0 || b->alert > 2 || b->requested_alert < 0 || b->requested_alert > 2) abort();
        return 0;
    }
    const int32_t kind = (int8_t)data[0];
    uint8_t* copy = new uint8_t[n ? n : 1];
    memcpy(copy, data + 1, n);
    AiVehicleStateRecord r;
    const int32_t read = aivstate_ReadRecord(kind, copy, (int32_t)n, &r);
    if (read > (int32_t)n) abort();
    if (read >= 0) {
        if (kind == 11 && (!InTable(r.state) || !InTable(r.nextState))) abort();
        // Written back, the record is the same bytes' worth and the same
        // exact fields.
        uint8_t again[AIVSTATE_FULL_BYTES];
        AiVehicleStateRecord r2;
        if (aivstate_WriteRecord(&r, again, sizeof again) != read) abort();
        if (aivstate_ReadRecord(kind, again, read, &r2) != read) abort();
        if (r2.target != r.target || r2.yaw != r.yaw || r2.roll != r.roll || r2.turretPitch != r.turretPitch
            || r2.state != r.state || r2.nextState != r.nextState)
            abort();
    }
    int32_t used = 0;
    const int32_t applied
        = netstate_Run(objstate_AiVehicle, copy, (int32_t)n, o, NETSTATE_CLIENT_UNPACK, kind, nullptr, &used);
    if (applied == 0 && (read < 0 || used != read)) abort();
    if (!InTable(b->current_state) || !InTable(b->next_state)) abort();
    char text[512];
    aivstate_Describe(kind, copy, (int32_t)n, text, sizeof text);
    if (strnlen(text, sizeof text) >= sizeof text) abort();
    delete[] copy;
    return 0;
}
