// The server's object messages as a remote client takes them: the first byte
// picks the message (spawn local, spawn person, object full, death, destroy,
// dead objects, removed people, object team, removal), the rest is its
// payload, read by its reader and handed to the client's handler over a
// small world.
#include "catalogue_fuzz.h"
#include "core/netgame.h"
#include "fuzz_target.h"
#include "mp/scobject.h"
#include "mp/worldxfer.h"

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
    NetGame = 1;
    LocalServer = 0;
    const uint8_t* body = r.cur;
    const int32_t n = (int32_t)br_Left(&r);
    static SpawnLocalMsg local;
    SpawnPersonMsg person;
    ObjectFullMsg full;
    switch (pick % 9) {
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
    default:
        scobj_OnRemoveObject(nullptr, body, n);
        break;
    }
    xfer_Clear();
    NetGame = 0;
    return 0;
}
