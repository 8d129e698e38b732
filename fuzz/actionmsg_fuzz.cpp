// The players' action messages as the server takes them: records of
// {u8 id, u16 length, payload} from a remote player in the game, through the
// server's packet intake. Whatever arrives, every round made comes from the
// ammunition table.
#include "action_world_fuzz.h"
#include "fuzz_target.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t control;
    ByteReader r = fuzz_BeginCatalogue(data, size, &control);
    fuzz_StartActionWorld(control);
    if (fuzz_Player)
        fuzz_DeliverRecords(&r, [](const uint8_t* p, int32_t n) {
            server_HandlePacket(fuzz_Player, p, n, PKT_FROM_NET | PKT_ARRIVED);
        });
    fuzz_CheckRounds();
    fuzz_EndActionWorld();
    return 0;
}
