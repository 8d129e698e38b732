// The server's object messages as a remote client takes them: the first byte
// picks the message (spawn local, spawn person, object full, death, destroy,
// dead objects, removed people, object team, removal, door part state, flag
// state, person mark, a created object (pick 14), a person pair (15); bit 7
// plays the host's client), the rest is its payload, read by its reader and
// handed to the client's handler over a small world with a two-door object
// and a flag. Picks 12 and 13 run the server's dead-object and free-people
// lists from the payload's start index.
#include <cstdlib>

#include "catalogue_fuzz.h"
#include "core/netgame.h"
#include "fuzz_target.h"
#include "mp/scobject.h"
#include "mp/worldxfer.h"
#include "world/door.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t pick;
    ByteReader r = fuzz_BeginCatalogue(data, size, &pick);
    xfer_Clear();
    WirePerson p = {};
    p.kind = 3;
    p.itemId = 1;
    xfer_PutPerson(4, &p);
    WireMoving m = {};
    m.itemId = 6006;
    xfer_PutMoving(3, &m, 1);
    // A flag (item 4091) and a static of two doors.
    static const bool defs = [] {
        const int32_t flag = 4091;
        return xfer_AddItemDefs(&flag, 1, ITEM_VEHICLE, 0) == 0;
    }();
    (void)defs;
    m.itemId = 4091;
    xfer_PutMoving(5, &m, 0);
    WireStatic st = {};
    st.itemId = 5;
    xfer_PutStatic(1, &st);
    door_ClearParts();
    if (DItems[1].def) {
        ((uint8_t*)&DItems[1].def->class_params[0])[0] = 2;
        door_CreateParts(&DItems[1]);
    }
    NetGame = 1;
    LocalServer = (pick & 0x80) ? 1 : 0;
    const uint8_t* body = r.cur;
    const int32_t n = (int32_t)br_Left(&r);
    static SpawnLocalMsg local;
    SpawnPersonMsg person;
    ObjectFullMsg full;
    uint8_t list[2 + 2 * 256];
    switch ((pick & 0x7F) % 16) {
    case 0:
        scobj_ReadSpawnLocal(body, n, &local);
        scobj_OnSpawnLocal(nullptr, body, n);
        break;
    case 1:
        scobj_ReadSpawnPerson(body, n, &person);
        break;
    case 2:
        scobj_ReadObjectFull(body, n, &full);
        scobj_OnObjectFull(nullptr, body, n);
        break;
    case 3:
        scobj_OnObjectDeath(nullptr, body, n);
        break;
    case 4:
        scobj_OnObjectDestroy(nullptr, body, n);
        break;
    case 5:
        scobj_OnDeadObjects(nullptr, body, n);
        break;
    case 6:
        scobj_OnRemovePeople(nullptr, body, n);
        break;
    case 7:
        scobj_OnObjectTeam(nullptr, body, n);
        break;
    case 8:
        scobj_OnRemoveObject(nullptr, body, n);
        break;
    case 9:
        scobj_OnObjectPartState(nullptr, body, n);
        break;
    case 10: {
        FlagStateMsg f;
        scobj_ReadFlagState(body, n, &f);
        scobj_OnFlagState(nullptr, body, n);
        break;
    }
    case 11:
        scobj_OnPersonMark(nullptr, body, n);
        break;
    case 12:
        if (n >= 2 && server_BuildDeadObjects((int16_t)le_U16(body), list, 66) > 66) abort();
        break;
    case 14: {
        CreateObjectMsg c;
        scobj_ReadCreateObject(body, n, &c);
        scobj_OnCreateObject(nullptr, body, n);
        if (MItemCount > DCB_MITEMS) abort();
        break;
    }
    case 15:
        scobj_OnPersonPair(nullptr, body, n);
        break;
    default:
        if (server_BuildFreePeople(list, (int32_t)sizeof list) > (int32_t)sizeof list) abort();
        break;
    }
    // A door keeps one of its four states.
    for (int32_t i = 0; i < DoorPartCount; i++)
        if (DoorParts[i].state < DOOR_CLOSED || DoorParts[i].state > DOOR_CLOSING) abort();
    if (DItems[1].def) ((uint8_t*)&DItems[1].def->class_params[0])[0] = 0;
    door_ClearParts();
    xfer_Clear();
    NetGame = 0;
    LocalServer = 0;
    return 0;
}
