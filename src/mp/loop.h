// Loopback buffers and simulated loss. The hosting machine's own client and
// its server exchange packets through two in-memory buffers; every other
// packet goes to the network library. The loss test drops a set share of
// network packets to try the game under loss.
#pragma once
#include <cstdint>

// A run of records, each a u32 length and that many bytes, back to back.
enum { NETMSGBUF_AREA = 8192 };
struct NetMsgBuffer
{
    uint8_t area[NETMSGBUF_AREA];
    uint32_t used;
    uint32_t count;
};

extern NetMsgBuffer LoopClientToServer; // the hosting machine's client to its server
extern NetMsgBuffer LoopServerToClient; // the server to the hosting machine's player

// Appends a record of n bytes: -1 when used + 4 + n >= 8192 (one byte of room
// always remains) or when n > 0 and the bytes are missing.
int32_t msgbuf_Add(NetMsgBuffer* b, const void* data, int32_t n);
// Takes the first record: -2 when the buffer is empty; else reports its length
// and copies it out when it fits `capacity` (0), or drops it whole (-1).
int32_t msgbuf_Take(NetMsgBuffer* b, void* destination, int32_t capacity, int32_t* outLength);
void msgbuf_Clear(NetMsgBuffer* b);

// Loss percentages 0..100 (values outside are taken as their nearest end).
struct LoopLoss
{
    int32_t clientIn, clientOut, serverIn, serverOut;
};
extern LoopLoss LoopLossPercent;
// 1 when a packet is to be dropped: 0 never draws, 100 always drops, else a
// draw r of the game's rand() drops when (r >> 2) mod 101 < p.
int32_t loop_LossTest(int32_t percent);

// The network library's packet services, as the game reaches them. Until the
// session layer connects them no network exists: sends fail and nothing is
// ever waiting.
struct LoopNetHooks
{
    int32_t (*send)(const void* data, int32_t length); // to the server
    int32_t (*sendToPlayer)(const void* data, int32_t length, uint32_t player);
    // The next game message: its bytes (valid until the next call), length
    // and sender; null when nothing is waiting.
    const uint8_t* (*receive)(int32_t* length, uint32_t* sender);
};
void loop_SetNetHooks(const LoopNetHooks* hooks); // null: no network
// The net player id of the hosting machine's own player.
extern uint32_t LoopOwnPlayerId;

// Packet source values.
enum { LOOP_SOURCE_NET = 1, LOOP_SOURCE_LOOP = 2 };

// 0, or -1 when the buffer refused the packet or the loss test dropped it.
int32_t loop_ClientSend(const void* packet, int32_t length);
int32_t loop_ServerSend(uint32_t player, const void* packet, int32_t length);

// The next packet for the client: 0, -2 when nothing is waiting, -1 when the
// loss test dropped it or it did not fit.
int32_t loop_ClientReceive(void* buffer, int32_t capacity, int32_t* outLength, uint32_t* outSender, int32_t* outSource);
// The next packet for the server with its sender's net player id; the caller
// finds the slot (loop_ServerReceive in mp/server.h wraps this).
int32_t loop_ServerReceiveRaw(void* buffer, int32_t capacity, int32_t* outLength, uint32_t* outSender, int32_t* outSource);
