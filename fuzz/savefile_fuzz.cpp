// Saved games: the reader bounds the header, the directory and every
// section against the file, each section is checked against the running
// world before anything changes, and a file that passes is brought into a
// world of a few people and moving objects: afterwards no object, player,
// weapon-slot or round link may point outside the pools.
#include <cstdlib>
#include <cstring>

#include "fuzz_target.h"
#include "game/savehooks.h"
#include "soldiers/player.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/savefile.h"

static bool InPools(const void* p)
{
    return !p || dcb_NetIndex((const Dcb*)p) >= 0;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        dcb_AllocPools();
        game_InstallSaveSections();
        ready = true;
    }
    memset(OItems, 0, sizeof(Dcb) * DCB_TOTAL);
    for (int32_t i = 0; i < 8; i++) {
        OItems[i].type_index = 1;
        MItems[i].type_index = 2;
    }
    OItemCount = MItemCount = 8;
    const int32_t defs = ItemDefCount;
    ItemDefCount = 3;
    // Two plain ammunition rows, so that saved rounds are made again; the
    // ring is emptied for each input.
    static AmmoDef ammo[2];
    AmmoDef* const ammoBefore = AmmoDefs;
    const int32_t ammoCountBefore = AmmoDefCount;
    AmmoDefs = ammo;
    AmmoDefCount = 2;
    round_ClearAll();
    LocalPlayer.body = &OItems[0];
    LocalPlayer.slots = &LocalSlotSet;
    SaveView v;
    char why[SAVE_REASON];
    if (savefile_Parse(data, size, &v, why, sizeof why) == 0) {
        // The slot stamp of a parsed header: any bytes are a stamp or none.
        SaveStamp st;
        if (savefile_GetStamp(data, &st) == 0 && (st.present[0] > 1 || st.present[1] > 1)) abort();
        for (int32_t i = 0; i < SAVE_DIR_ENTRIES; i++) {
            const SaveDirEntry& d = v.dir[i];
            if (d.count && (d.offset < SAVE_HEADER_SIZE || d.offset > size
                               || (uint64_t)d.count * d.size > size - d.offset))
                abort();
        }
        if (savefile_Check(&v, why, sizeof why) == 0) {
            savefile_Apply(&v);
            for (int32_t i = 0; i < DCB_TOTAL; i++) {
                const Dcb& o = OItems[i];
                const void* links[] = { o.link, o.mounted_on, o.damage_source, o.support, o.person.last_target,
                    o.person.reaction_source, o.person.look_object, o.person.order_object, o.person.seat_vehicle };
                for (const void* l : links)
                    if (!InPools(l)) abort();
            }
            if (!InPools(LocalPlayer.body) || !InPools(LocalPlayer.lookObject) || !InPools(LocalPlayer.linkedObject))
                abort();
            for (const WeaponSlot& s : LocalSlotSet.slots)
                if (!InPools(s.owner) || !InPools(s.target)) abort();
            // Every round made again has a shooter in the pools and
            // ammunition of the table.
            Dcb* rounds = round_GetPool();
            for (int32_t i = 0; i < ROUND_TABLE; i++)
                if (round_IsLive(&rounds[i])
                    && (!InPools(round_Shooter(&rounds[i])) || round_AmmoIndex(&rounds[i]) < 0
                        || round_AmmoIndex(&rounds[i]) >= AmmoDefCount))
                    abort();
        }
    }
    round_ClearAll();
    AmmoDefs = ammoBefore;
    AmmoDefCount = ammoCountBefore;
    ItemDefCount = defs;
    LocalPlayer.body = nullptr;
    LocalPlayer.slots = nullptr;
    return 0;
}
