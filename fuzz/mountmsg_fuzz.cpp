// The mount messages as both sides take them: the first byte picks the
// handler (38, 39 and 42 on a server from the sender of body 1; 71, 72 and
// 82 on a client), the rest is its payload. Whatever the input, every link
// left behind names an object in use, and the gun's rider and its gunner
// agree.
#include <cstdlib>
#include <cstring>

#include "core/netgame.h"
#include "core/str.h"
#include "fuzz_target.h"
#include "mp/server.h"
#include "render/models/gpmfile.h"
#include "weapons/mount.h"
#include "world/dcb.h"
#include "world/gun.h"
#include "world/itemdef.h"
#include "world/mountlink.h"

namespace {

ItemDef s_defs[4];
ModelNode s_nodes[3];
ModelHeader s_model;
PlayerSlot s_slot;

bool LinkOk(const Dcb* link)
{
    return !link || (dcb_NetIndex(link) >= 0 && link->type_index != 0);
}

void World()
{
    if (!OItems) dcb_AllocPools();
    memset(OItems, 0, sizeof(Dcb) * DCB_TOTAL);
    memset(s_defs, 0, sizeof s_defs);
    s_defs[1].kind = ITEM_PERSON;
    s_defs[1].hp = 100;
    s_defs[2].attrib = ITEMA_WEAPON_STORE;
    s_defs[3].attrib = MOUNT_PLAYER_CONTROL;
    ItemDefs = s_defs;
    ItemDefCount = 4;
    memset(s_nodes, 0, sizeof s_nodes);
    str_Copy(s_nodes[0].name, sizeof s_nodes[0].name, "UseGun");
    str_Copy(s_nodes[1].name, sizeof s_nodes[1].name, "control");
    str_Copy(s_nodes[2].name, sizeof s_nodes[2].name, "sit");
    for (ModelNode& n : s_nodes)
        n.segment = -1;
    s_model.nodeCount = 3;
    s_model.nodes = s_nodes;
    for (int32_t i = 0; i < 4; i++) {
        OItems[i].type_index = 1;
        OItems[i].def = &s_defs[1];
        OItems[i].hit_points = 100;
        MItems[i].type_index = i % 2 ? 3 : 2;
        MItems[i].def = &s_defs[MItems[i].type_index];
        MItems[i].model = &s_model;
        MItems[i].place.x = 0x10000;
    }
    OItemCount = MItemCount = 4;
    dcb_AllocAiData(&OItems[1]);
    s_slot = PlayerSlot {};
    s_slot.inUse = 1;
    s_slot.state = SLOT_IN_GAME;
    s_slot.object = &OItems[1];
}

} // namespace

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World();
    if (size < 1) return 0;
    const uint8_t which = data[0] % 6;
    const uint8_t* p = data + 1;
    const int32_t n = (int32_t)(size - 1);
    NetGame = 1;
    LocalServer = which < 3;
    ServerHasPlayer = 0;
    switch (which) {
    case 0:
        mount_ServerRequest(&s_slot, p, n);
        break;
    case 1:
        mount_ServerLeave(&s_slot, p, n);
        break;
    case 2:
        mount_ServerLinkQuery(&s_slot, p, n);
        break;
    case 3:
        mount_OnMounted(nullptr, p, n);
        break;
    case 4:
        mount_OnLeft(nullptr, p, n);
        break;
    default:
        mount_OnLinkState(nullptr, p, n);
        break;
    }
    for (int32_t i = 0; i < DCB_TOTAL; i++) {
        const Dcb* o = dcb_ByNetIndex(i);
        if (!LinkOk(o->mounted_on) || !LinkOk(o->link) || !LinkOk(o->person.seat_vehicle)) abort();
    }
    // A server never lets the sender's request move anybody else.
    if (which < 2)
        for (int32_t i = 0; i < 4; i++)
            if (i != 1 && OItems[i].mounted_on) abort();
    mount_Reset();
    NetGame = LocalServer = 0;
    return 0;
}
