// Packets from strangers: every input is a run of packets, each handed to the
// client or the server through the network or the loopback buffers, with the
// per-frame receive and send steps between them.
//
// Input: records of {u8 control, u16 length, bytes}. Control bit 0: to the
// server (from the remote player), else to the client; bit 1: through the
// loopback buffer of the hosting machine; bit 2: the send steps run after it;
// bit 3: ten seconds pass first.
#include "fuzz_target.h"
#include "mp_fuzz.h"
#include "platform/platform.h"

static const uint8_t* s_packet;
static int32_t s_length;

static int32_t NetSend(const void*, int32_t) { return 0; }
static int32_t NetSendToPlayer(const void*, int32_t, uint32_t) { return 0; }
static const uint8_t* NetReceive(int32_t* length, uint32_t* sender)
{
    if (!s_packet)
        return nullptr;
    const uint8_t* p = s_packet;
    *length = s_length;
    *sender = FUZZ_NET_PLAYER;
    s_packet = nullptr;
    return p;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool once = [] {
        plat_UseTestClock(1);
        static const LoopNetHooks hooks = { NetSend, NetSendToPlayer, NetReceive };
        loop_SetNetHooks(&hooks);
        return true;
    }();
    (void)once;
    plat_SetTestClock(1000);
    fuzz_ResetGame();
    ByteReader r = br_Make(data, size);
    for (int packets = 0; packets < 64 && br_Left(&r) >= 3; packets++) {
        uint8_t control = br_U8(&r);
        uint16_t length = br_U16(&r);
        if (length > br_Left(&r))
            length = (uint16_t)br_Left(&r);
        const uint8_t* bytes = r.cur;
        br_Skip(&r, length);
        if (control & 8)
            plat_AdvanceTestClock(10001);
        bool toServer = control & 1;
        if (control & 2) {
            LocalServer = 1;
            msgbuf_Add(toServer ? &LoopClientToServer : &LoopServerToClient, bytes, length);
        } else {
            // A copy of exactly the packet's size, so that ASan sees any read past it.
            s_packet = new uint8_t[length ? length : 1];
            memcpy((void*)s_packet, bytes, length);
            s_length = length;
        }
        const uint8_t* owned = s_packet;
        if (toServer)
            server_ReceivePackets();
        else
            client_ReceivePackets();
        delete[] owned;
        s_packet = nullptr;
        if (control & 4) {
            client_SendStep();
            server_SendStep();
        }
        LocalServer = 0;
    }
    msgbuf_Clear(&LoopClientToServer);
    msgbuf_Clear(&LoopServerToClient);
    client_StopLink();
    server_StopLink();
    return 0;
}
