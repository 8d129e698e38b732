// Message channels: per peer, a pool of 1,024 preallocated message nodes, the
// outgoing sequence counter and the receive state; and the list of packets
// that arrived ahead of their turn. The packets themselves are built and
// taken in mp/packet.h.
#pragma once
#include <cstdint>

#include "mp/msgpack.h"

struct MessageChannel;

// A node starts on a cache line and its payload follows the header on that
// line: a message of up to 24 bytes is queued, packed and freed in one line.
struct alignas(64) QueuedMessage
{
    MessageChannel* owner;
    QueuedMessage* prev;
    QueuedMessage* next;
    uint32_t sequence; // of the packet that last carried it; 0 = not sent yet
    uint16_t spare;
    int16_t budget; // retries left; -1 = until acknowledged
    uint16_t length;
    uint8_t id;
    uint8_t inUse;
    uint32_t delivery;
    uint8_t payload[MSG_PAYLOAD_MAX];
};

struct TrafficCounters
{
    uint32_t bytesSent, bytesReceived;
    uint32_t bytesSentSnapshot, bytesReceivedSnapshot;
    uint32_t packetsSent, packetsReceived;
    uint32_t packetsSentSnapshot, packetsReceivedSnapshot;
};

enum { CHANNEL_NODES = 1024, CHANNEL_SILENCE_MS = 10000 };

struct MessageList
{
    QueuedMessage* first;
    QueuedMessage* last;
    int32_t count;
};

struct MessageChannel
{
    MessageList free;
    MessageList pending;
    uint8_t blocked; // a message that had to arrive was refused: nothing more is queued or sent
    uint8_t ackWanted; // a reliable message arrived: send a packet even with nothing queued
    uint8_t queued; // something was queued since the last send
    uint32_t counter; // sequence of the last packet sent
    uint32_t lastInOrder; // highest sequence received in order
    uint32_t highestSeen; // held packets included
    uint32_t deadline; // system clock ms: ask for a fresh packet when it passes
    QueuedMessage nodes[CHANNEL_NODES];
    TrafficCounters traffic;
    uint32_t classValue;
};

// Zeroes the channel, links every node into the free list in order, sets the
// deadline to now + 10 s and keeps the class value.
void channel_Init(MessageChannel* c, uint32_t classValue);
// Queues a message. 0 when queued (and 0 without effect while the channel is
// blocked); -1 when refused: a payload over 640 bytes, or a full pool with no
// budgeted node to give way. A refused message that had to arrive (budget -1
// or delivery MSGD_RELIABLE) blocks the channel rather than vanish silently.
int32_t channel_Queue(MessageChannel* c, uint8_t id, uint32_t delivery, int32_t budget, const void* payload, int32_t length);
// Frees every sent node whose packet sequence is not above ack.
void channel_Acknowledge(MessageChannel* c, uint32_t ack);
void channel_ReleaseNode(QueuedMessage* node);
// For a sent node with a budget >= 0: 1 (budget now 0) when step >= budget,
// else lowers the budget by step and gives 0. Other nodes give 0.
int32_t channel_CountDown(QueuedMessage* node, int32_t step);
// channel_CountDown on every pending node; with `release`, the nodes whose
// budget ran out are freed as well.
void channel_CountDownAll(MessageChannel* c, int32_t step, int32_t release);

// ---- packets held until their turn -------------------------------------------
struct HeldPacket
{
    HeldPacket* prev;
    HeldPacket* next;
    uint32_t sequence;
    int32_t length;
    uint8_t* data; // a copy of the whole packet
};

struct HoldList
{
    HeldPacket* first;
    HeldPacket* last;
    int32_t count;
    uint8_t gapSeen; // a packet was held during this receive pass
};

// Only packets this far ahead of the last in-order one are held: further
// ahead they are dropped, so a peer cannot make us keep an unbounded number
// of copies, nor push the highest sequence seen out of reach.
enum { HOLD_WINDOW = 64 };

// 0, or -1 when the copy cannot be had or the length is outside 8..8192.
int32_t hold_Add(HoldList* list, uint32_t sequence, const uint8_t* packet, int32_t length);
HeldPacket* hold_Find(HoldList* list, uint32_t sequence);
void hold_Remove(HoldList* list, HeldPacket* node);
void hold_Clear(HoldList* list);

enum { RESEND_LIST_MAX = 32 };
// The sequences to ask the peer for: last in-order + 1, then (timeOut) a 0
// asking for a fresh packet, then the sequences missing below the highest
// held one. Returns the number of entries (at most `capacity`, 32 or less).
int32_t msg_BuildResendList(uint32_t* out, int32_t capacity, const MessageChannel* c, const HoldList* hold, int32_t timeOut);
