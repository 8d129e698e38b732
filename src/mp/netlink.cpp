/*
 * Wraps the network library's calls in the hook signatures the message loop takes, and installs or
 * removes them as one set.
 */
#include "mp/netlink.h"

#include "mp/loop.h"
#include "net/net.h"

static int32_t Send(const void* data, int32_t length)
{
    net_Send(data, length);
    return 0;
}

static int32_t SendToPlayer(const void* data, int32_t length, uint32_t player)
{
    net_SendToPlayer(data, length, player);
    return 0;
}

static const uint8_t* Receive(int32_t* length, uint32_t* sender)
{
    void* data = net_Receive();
    // With no packet, length and sender stay unwritten.
    if (!data) return nullptr;
    *length = Net.lastReceived.length;
    *sender = Net.lastReceived.sender;
    return (const uint8_t*)data;
}

void mp_UseNetwork(int32_t on)
{
    // Static, so the pointer handed over outlives this call.
    static const LoopNetHooks hooks = { Send, SendToPlayer, Receive };
    loop_SetNetHooks(on ? &hooks : nullptr);
}
