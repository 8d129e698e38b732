#include "mp/loop.h"

#include <cstring>

#include "core/bytes.h"
#include "core/rand.h"
#include "core/netgame.h"

NetMsgBuffer LoopClientToServer;
NetMsgBuffer LoopServerToClient;
LoopLoss LoopLossPercent;
uint32_t LoopOwnPlayerId;

static LoopNetHooks s_net;

// memcpy with a length the compiler cannot bound. Bounded by the buffers'
// checks, a length lets GCC inline the copy as a string move, which costs
// more to start than most packets (an 8-byte acknowledgement, a few hundred
// bytes of messages) take to copy by the library's routine.
static inline void CopyBytes(void* dst, const void* src, size_t n)
{
    __asm__("" : "+r"(n));
    memcpy(dst, src, n);
}

void loop_SetNetHooks(const LoopNetHooks* hooks)
{
    if (hooks)
        s_net = *hooks;
    else
        s_net = LoopNetHooks{};
}

int32_t msgbuf_Add(NetMsgBuffer* b, const void* data, int32_t n)
{
    if (n < 0 || (n > 0 && !data))
        return -1;
    if (b->used > NETMSGBUF_AREA || (uint64_t)b->used + 4 + (uint32_t)n >= NETMSGBUF_AREA)
        return -1;
    le_PutU32(b->area + b->used, (uint32_t)n);
    if (n)
        CopyBytes(b->area + b->used + 4, data, (size_t)n);
    b->used += 4 + (uint32_t)n;
    b->count++;
    return 0;
}

int32_t msgbuf_Take(NetMsgBuffer* b, void* destination, int32_t capacity, int32_t* outLength)
{
    if (b->count == 0)
        return -2;
    // The area is ours, but its counts are checked all the same: a record
    // that does not lie inside `used` empties the buffer instead of being read.
    if (b->used < 4 || b->used > NETMSGBUF_AREA || le_U32(b->area) > b->used - 4) {
        msgbuf_Clear(b);
        if (outLength)
            *outLength = 0;
        return -1;
    }
    uint32_t n = le_U32(b->area);
    if (outLength)
        *outLength = (int32_t)n;
    int32_t result = 0;
    if (n >= 1) {
        if (destination && capacity >= 0 && (uint32_t)capacity >= n)
            CopyBytes(destination, b->area + 4, n);
        else
            result = -1;
    }
    // The records after it move up; the last one taken leaves none to move.
    const uint32_t rest = b->used - n - 4;
    if (rest)
        memmove(b->area, b->area + 4 + n, rest);
    b->used -= n + 4;
    b->count--;
    return result;
}

void msgbuf_Clear(NetMsgBuffer* b)
{
    b->used = 0;
    b->count = 0;
}

int32_t loop_LossTest(int32_t percent)
{
    if (percent <= 0)
        return 0;
    if (percent >= 100)
        return 1;
    return ((math_LibRand() >> 2) % 101) < percent ? 1 : 0;
}

int32_t loop_ClientSend(const void* packet, int32_t length)
{
    if (LocalServer)
        return msgbuf_Add(&LoopClientToServer, packet, length);
    if (loop_LossTest(LoopLossPercent.clientOut) || !s_net.send)
        return -1;
    return s_net.send(packet, length) == 0 ? 0 : -1;
}

int32_t loop_ServerSend(uint32_t player, const void* packet, int32_t length)
{
    if (player == LoopOwnPlayerId)
        return msgbuf_Add(&LoopServerToClient, packet, length);
    if (loop_LossTest(LoopLossPercent.serverOut) || !s_net.sendToPlayer)
        return -1;
    return s_net.sendToPlayer(packet, length, player) == 0 ? 0 : -1;
}

// A network message into the caller's buffer, or -1 when it does not fit.
static int32_t TakeNet(void* buffer, int32_t capacity, int32_t* outLength, uint32_t* outSender, int32_t loss)
{
    int32_t length = 0;
    uint32_t sender = 0;
    const uint8_t* data = s_net.receive ? s_net.receive(&length, &sender) : nullptr;
    if (!data)
        return -2;
    if (outSender)
        *outSender = sender;
    if (outLength)
        *outLength = length;
    if (loop_LossTest(loss))
        return -1;
    if (length < 0 || length > capacity || !buffer)
        return -1;
    CopyBytes(buffer, data, (size_t)length);
    return 0;
}

int32_t loop_ClientReceive(void* buffer, int32_t capacity, int32_t* outLength, uint32_t* outSender, int32_t* outSource)
{
    if (LocalServer || !NetGame) {
        if (outSender)
            *outSender = 0;
        if (outSource)
            *outSource = LOOP_SOURCE_LOOP;
        return msgbuf_Take(&LoopServerToClient, buffer, capacity, outLength);
    }
    if (outSource)
        *outSource = LOOP_SOURCE_NET;
    return TakeNet(buffer, capacity, outLength, outSender, LoopLossPercent.clientIn);
}

int32_t loop_ServerReceiveRaw(void* buffer, int32_t capacity, int32_t* outLength, uint32_t* outSender, int32_t* outSource)
{
    if (LoopClientToServer.count > 0 || !NetGame) {
        if (outSender)
            *outSender = LoopOwnPlayerId;
        if (outSource)
            *outSource = LOOP_SOURCE_LOOP;
        return msgbuf_Take(&LoopClientToServer, buffer, capacity, outLength);
    }
    if (outSource)
        *outSource = LOOP_SOURCE_NET;
    return TakeNet(buffer, capacity, outLength, outSender, LoopLossPercent.serverIn);
}
