// The server-to-client catalogue: every handler a remote client registers,
// fed through the client's packet intake. Control byte bit 0: the machine
// also runs the server (the handlers that leave the world alone there).
#include "catalogue_fuzz.h"
#include "core/mem.h"
#include "fuzz_target.h"
#include "mp/client.h"
#include "mp/clientsession.h"
#include "core/netgame.h"
#include "mp/worldxfer.h"
#include "platform/platform.h"
#include "world/dcb.h"
#include "world/itemdef.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t control;
    ByteReader r = fuzz_BeginCatalogue(data, size, &control);
    NetGame = 1;
    LocalServer = control & 1;
    xfer_Clear();
    client_Init();
    fuzz_DeliverRecords(&r, [](const uint8_t* p, int32_t n) {
        client_HandlePacket(p, n, PKT_FROM_NET | PKT_ARRIVED);
    });
    client_Shutdown();
    LocalServer = 0;
    NetGame = 0;
    return 0;
}
