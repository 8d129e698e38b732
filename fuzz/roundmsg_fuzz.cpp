// The server's round, effect, debris, sound, emote, reload and load-out
// messages as a remote client takes them: records of {u8 id, u16 length,
// payload} through the client's packet intake. Control byte bit 0: the
// machine also runs the server; bit 1: the local player's body is person 3.
#include <cstdlib>

#include "action_world_fuzz.h"
#include "core/netgame.h"
#include "fuzz_target.h"
#include "mp/client.h"
#include "soldiers/player.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t control;
    ByteReader r = fuzz_BeginCatalogue(data, size, &control);
    memset(OItems, 0, sizeof(Dcb) * DCB_TOTAL);
    for (int32_t i = 2; i < 6; i++) {
        OItems[i].type_index = 1;
        OItems[i].hit_points = 100;
    }
    fuzz_UseAmmo();
    round_ClearAll();
    NetGame = 1;
    LocalServer = control & 1;
    LocalPlayer.body = (control & 2) ? &OItems[3] : nullptr;
    client_Init();
    fuzz_DeliverRecords(
        &r, [](const uint8_t* p, int32_t n) { client_HandlePacket(p, n, PKT_FROM_NET | PKT_ARRIVED); });
    fuzz_CheckRounds();
    client_Shutdown();
    LocalPlayer.body = nullptr;
    AmmoDefs = nullptr;
    AmmoDefCount = 0;
    LocalServer = 0;
    NetGame = 0;
    return 0;
}
