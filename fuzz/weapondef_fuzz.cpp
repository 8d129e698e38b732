// "weapon.def": any file, plain and scrambled, fills the 60-record table
// through the keyed reader; every record, its actions, drop table, checksum
// and the slots a person fills from it stay inside their bounds.
#include "core/lineread.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "weapons/action.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "weapons/wsnd.h"
#include "world/itemdef.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = fuzz_WriteInput("weapon.def", data, size);
    wsnd_Reset();
    wsnd_AddTrigger("FIRE", 80);
    static WeaponSlotSet set;
    for (uint32_t key : { 0u, DEFKEY_WEAPON }) {
        act_Init();
        wpn_ResetRun();
        wpn_ResetTable();
        wpn_LoadDefs(path.c_str(), key);
        wpn_LoadDefs(path.c_str(), key); // a second mission over the same table
        wpn_ResetAnimObjects();
        wpn_BindModelPoints();
        wpn_BuildDropTables();
        wpn_PreloadSounds();
        (void)wpn_TableCrc();
        wpnslots_ClearAll(&set, nullptr);
        for (int32_t id = -1; id <= WPN_TABLE_SIZE; id++) {
            WeaponType* w = wpn_GetType(id);
            (void)wpn_RecordChecksum(id);
            (void)wpn_GetRoundType(id);
            (void)wpn_DropAngle(w, 0x7FFFFFFF, nullptr);
            WeaponSlot* s = wpnslots_AddType(&set, w, nullptr);
            if (s) wpn_UseRound(s, nullptr);
        }
        item_FreeDefs();
    }
    return 0;
}
