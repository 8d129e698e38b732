// Input of the catalogue fuzz targets: a first control byte, then records of
// {u8 message id, u16 length, payload}. Each record travels as one reliable
// message in the next packet in sequence, so it reaches its handler through
// the same packet intake a received packet takes.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/bytes.h"
#include "core/mem.h"
#include "mp/msgpack.h"
#include "mp/packet.h"
#include "mp/worldxfer.h"
#include "platform/platform.h"
#include "world/dcb.h"
#include "world/itemdef.h"

// Starts a catalogue run: the test clock, the world's pools, the main heap
// and a few bare item definitions (objects 5, 6000, 6006; person 1) set up
// once, the clock put back to the same time, and a reader over the input with
// its control byte taken into *control.
inline ByteReader fuzz_BeginCatalogue(const uint8_t* data, size_t size, uint8_t* control)
{
    static bool once = [] {
        plat_UseTestClock(1);
        dcb_AllocPools();
        mem_CreateMain();
        const int32_t ids[] = { 5, 6000, 6006 }, person = 1;
        xfer_AddItemDefs(ids, 3, ITEM_OBJECT, 0);
        xfer_AddItemDefs(&person, 1, ITEM_PERSON, ITEMA_AIDATA);
        return true;
    }();
    (void)once;
    plat_SetTestClock(1000);
    ByteReader r = br_Make(data, size);
    *control = br_U8(&r);
    return r;
}

template <typename Deliver>
inline void fuzz_DeliverRecords(ByteReader* r, Deliver deliver)
{
    static uint8_t packet[PACKET_MAX];
    uint32_t sequence = 1;
    for (int records = 0; records < 64 && br_Left(r) >= 3; records++) {
        uint8_t id = br_U8(r);
        uint16_t length = br_U16(r);
        if (length > br_Left(r)) length = (uint16_t)br_Left(r);
        if (length > MSG_PAYLOAD_MAX) length = MSG_PAYLOAD_MAX;
        const uint8_t* bytes = r->cur;
        br_Skip(r, length);
        le_PutU32(packet, sequence++);
        le_PutU32(packet + 4, 0);
        int32_t n = msg_PackMessage(packet + PACKET_HEADER, (int32_t)PACKET_MAX - (int32_t)PACKET_HEADER, MSGD_RELIABLE | MSGD_RESEND,
            id, bytes, length);
        if (n < 0) continue;
        // A copy of exactly the packet's size, so that ASan sees any read past it.
        uint8_t* exact = new uint8_t[(size_t)(PACKET_HEADER + n)];
        memcpy(exact, packet, (size_t)(PACKET_HEADER + n));
        deliver(exact, PACKET_HEADER + n);
        delete[] exact;
    }
}
