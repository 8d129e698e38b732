// The reload notice: the input after its control byte is one CS_RELOAD
// payload from a remote player, taken through the server's packet intake,
// then the same bytes as SC_RELOAD through a client's. The server relays
// only a notice for the sender's own body and a slot below 180 or 255.
#include "action_world_fuzz.h"
#include "fuzz_target.h"
#include "mp/client.h"
#include "mp/msgids.h"
#include "soldiers/player.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t control;
    ByteReader r = fuzz_BeginCatalogue(data, size, &control);
    fuzz_StartActionWorld(control);
    static uint8_t packet[PACKET_MAX];
    const uint8_t* p = r.cur;
    size_t len = br_Left(&r);
    int32_t n = fuzz_OnePacket(CS_RELOAD, &r, packet);
    if (fuzz_Player && fuzz_Other && n > 0) {
        server_HandlePacket(fuzz_Player, packet, n, PKT_FROM_NET | PKT_ARRIVED);
        bool valid = len >= 3 && (p[0] | (p[1] << 8)) == 3 && (p[2] < 180 || p[2] == 255);
        if (fuzz_QueuedCount(fuzz_Other, SC_RELOAD) != (valid ? 1 : 0)) abort();
    }
    fuzz_EndActionWorld();
    // The client's side: its own body is person 3.
    LocalServer = 0;
    NetGame = 1;
    client_Init();
    LocalPlayer.body = &OItems[3];
    n = fuzz_OnePacket(SC_RELOAD, &r, packet);
    if (n > 0) client_HandlePacket(packet, n, PKT_FROM_NET | PKT_ARRIVED);
    LocalPlayer.body = nullptr;
    client_Shutdown();
    NetGame = 0;
    return 0;
}
