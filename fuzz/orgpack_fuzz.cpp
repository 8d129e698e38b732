// The state unpackers: the first byte picks the packer (bits 2-4: 1 gull,
// 2 fish, 3 searchlight, 4 animal; else bit 7: player, or generic) and the
// mode (bit 6: the server's mode 4, else a client's mode 2) and its low bits
// the kind; the rest is the class part. Whatever the input, the
// object keeps a platform and a mount that are objects in use, a weapon
// index of the table and a character type below 10.
#include <cstdlib>
#include <cstring>

#include "core/netgame.h"
#include "fuzz_target.h"
#include "mp/server.h"
#include "soldiers/orgpack.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/netstate.h"

namespace {

ItemDef s_defs[3];
PlayerSlot s_slot;

bool InPools(const Dcb* o)
{
    return !o || (dcb_NetIndex(o) >= 0 && o->type_index != 0);
}

} // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!OItems) dcb_AllocPools();
    memset(OItems, 0, sizeof(Dcb) * DCB_TOTAL);
    memset(s_defs, 0, sizeof s_defs);
    s_defs[1].kind = ITEM_PERSON;
    s_defs[1].hp = 100;
    s_defs[2].kind = ITEM_VEHICLE;
    ItemDefs = s_defs;
    ItemDefCount = 3;
    for (int32_t i = 0; i < 4; i++) {
        OItems[i].type_index = 1;
        OItems[i].def = &s_defs[1];
        MItems[i].type_index = 2;
        MItems[i].def = &s_defs[2];
    }
    OItemCount = MItemCount = 4;
    Dcb* o = &OItems[1];
    dcb_AllocAiData(o);
    o->char_class = 2;
    s_slot = PlayerSlot {};
    s_slot.inUse = 1;
    s_slot.state = SLOT_IN_GAME;
    s_slot.object = o;
    if (size < 1) return 0;
    static const int32_t kinds[4] = { OBJSTATE_TARGET, OBJSTATE_OWN, OBJSTATE_FULL, OBJSTATE_POSITION };
    static const ItemNetStateFn small[5]
        = { nullptr, objstate_Gull, objstate_Fish, objstate_Searchlight, objstate_Animal };
    const int32_t smallIndex = (data[0] >> 2) & 7;
    const ItemNetStateFn smallFn = smallIndex < 5 ? small[smallIndex] : nullptr;
    const bool player = data[0] & 0x80;
    const bool server = data[0] & 0x40;
    const int32_t kind = kinds[data[0] & 3];
    NetGame = 1;
    LocalServer = server;
    uint8_t copy[256];
    const int32_t n = size - 1 > sizeof copy ? (int32_t)sizeof copy : (int32_t)(size - 1);
    memcpy(copy, data + 1, (size_t)n);
    int32_t used = 0;
    netstate_Run(smallFn ? smallFn
            : player     ? objstate_Player
                         : objstate_Generic,
        copy, n, o, server ? NETSTATE_SERVER_UNPACK : NETSTATE_CLIENT_UNPACK, kind,
        server ? &s_slot : nullptr, &used);
    if (!InPools(o->support) || !InPools(o->mounted_on) || (o->ai_data && !InPools(o->ai_data->target)))
        abort();
    if (o->person.weapon_index < 0 || o->person.weapon_index >= OBJSTATE_WEAPON_ROWS) abort();
    if (o->char_class < 0 || o->char_class >= OBJSTATE_CHARACTERS) abort();
    if (o->type_index != 1) abort();
    NetGame = LocalServer = 0;
    return 0;
}
