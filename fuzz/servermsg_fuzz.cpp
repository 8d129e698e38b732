// The client-to-server catalogue: every handler the server registers, fed
// through a remote player's packet intake, with the join step run after each
// packet. Control byte: the slot's state (value mod 11, minus 1) and, in
// bit 7, an internet game (the join key is asked for).
#include "catalogue_fuzz.h"
#include "core/mem.h"
#include "frontend/cfgfile.h"
#include "fuzz_target.h"
#include "core/netgame.h"
#include "mp/server.h"
#include "mp/serverjoin.h"
#include "mp/worldxfer.h"
#include "platform/platform.h"
#include "world/dcb.h"
#include "world/itemdef.h"

static PlayerSlot* s_slot;

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t control;
    ByteReader r = fuzz_BeginCatalogue(data, size, &control);
    cfgfile_SetDefaults();
    GameSettings.maxplayers = 4;
    NetGame = 1;
    LocalServer = 1;
    ServerHasPlayer = 1;
    ServerState.connectionType = (control & 0x80) ? 1 : 2;
    xfer_Clear();
    // A little world for the transfer to walk.
    WireMoving m = {};
    m.itemId = 6006;
    xfer_PutMoving(3, &m, 1);
    WirePerson p = {};
    p.kind = 3;
    p.itemId = 1;
    xfer_PutPerson(3, &p);
    WireMarker mk = {};
    mk.itemId = 6000;
    xfer_PutMarker(2, &mk);
    WireStatic st = {};
    st.itemId = 5;
    xfer_PutStatic(1, &st);
    server_Init();
    JoinRecord j = {};
    j.netId = 5;
    j.name = "fuzz";
    s_slot = server_PlayerAdd(&j);
    if (s_slot) {
        server_SetSlotState(s_slot, (int32_t)(control & 0x7F) % 11 - 1);
        s_slot->object = &OItems[3];
        fuzz_DeliverRecords(&r, [](const uint8_t* pk, int32_t n) {
            server_HandlePacket(s_slot, pk, n, PKT_FROM_NET | PKT_ARRIVED);
            server_JoinStep(s_slot);
        });
    }
    server_Shutdown();
    NetGame = LocalServer = ServerHasPlayer = 0;
    return 0;
}
