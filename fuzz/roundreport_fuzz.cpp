// A fired-round report into round creation: the input after its control
// byte is one CS_ROUND_FIRED payload from a remote player, taken through the
// server's packet intake. At most one round is made, from the ammunition
// table, and only for a report of the sender's own body; a round the server
// makes is relayed to the other player only.
#include "action_world_fuzz.h"
#include "fuzz_target.h"
#include "mp/actionwire.h"
#include "mp/msgids.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t control;
    ByteReader r = fuzz_BeginCatalogue(data, size, &control);
    fuzz_StartActionWorld(control);
    if (fuzz_Player && fuzz_Other) {
        static uint8_t packet[PACKET_MAX];
        const uint8_t* p = r.cur;
        int32_t len = (int32_t)br_Left(&r);
        int32_t n = fuzz_OnePacket(CS_ROUND_FIRED, &r, packet);
        if (n > 0) {
            server_HandlePacket(fuzz_Player, packet, n, PKT_FROM_NET | PKT_ARRIVED);
            RoundReportMsg m;
            bool readable = wire_ReadRoundReport(p, len, &m) == 0;
            int32_t made = fuzz_LiveRounds();
            if (made > 1) abort();
            if (made == 1 && (!readable || m.shooter != 3)) abort();
            if (fuzz_QueuedCount(fuzz_Player, SC_ROUND_FIRED) != 0) abort();
            if (fuzz_Player->inUse && made == 0 && fuzz_QueuedCount(fuzz_Other, SC_ROUND_FIRED) != 0) abort();
        }
    }
    fuzz_CheckRounds();
    fuzz_EndActionWorld();
    return 0;
}
