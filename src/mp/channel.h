// Message channels: per peer, a pool of 1,024 preallocated message nodes, the
// outgoing sequence counter and the receive state; and the list of packets
// that arrived ahead of their turn. The packets themselves are built and
// taken in mp/packet.h.
#pragma once
#include <cstdint>

#include "mp/msgpack.h"

struct MessageChannel;

// A node is a small header in a dense array; its message waits in the
// channel's arena already packed as it goes on the wire (flags, id, length,
// payload), so that a send copies runs of queued messages in one move and the
// walks over the pending list stay in a few cache lines.
struct QueuedMessage
{
    MessageChannel* owner;
    QueuedMessage* prev;
    QueuedMessage* next;
    uint8_t* payload; // in the owner's arena, after the message's head; kept while the node is pending
    uint32_t sequence; // of the packet that last carried it; 0 = not sent yet
    uint32_t delivery;
    int16_t budget; // retries left; -1 = until acknowledged
    uint16_t length;
    uint8_t id;
    uint8_t inUse;
    uint8_t head; // bytes of its packed head before the payload: 2, 3 or 4
};

struct TrafficCounters
{
    uint32_t bytesSent, bytesReceived;
    uint32_t bytesSentSnapshot, bytesReceivedSnapshot;
    uint32_t packetsSent, packetsReceived;
    uint32_t packetsSentSnapshot, packetsReceivedSnapshot;
};

enum { CHANNEL_NODES = 1024, CHANNEL_SILENCE_MS = 10000 };
enum {
    // Room for every node's largest packed message and one more: the pending
    // messages, moved together, always leave room for the largest message,
    // so the arena never refuses a message the node pool would take.
    CHANNEL_ARENA = (CHANNEL_NODES + 1) * (MSG_HEAD_MAX + MSG_PAYLOAD_MAX),
    // The last place a message is packed at: the largest one still fits.
    CHANNEL_ARENA_LAST = CHANNEL_ARENA - (MSG_HEAD_MAX + MSG_PAYLOAD_MAX),
    // Past this end (or twice what the pending messages held when they were
    // last moved, if more) they are moved together again: a channel that
    // always has a few messages in flight keeps working in the same
    // kilobyte, and one with many moves them only after as many bytes more.
    // A server queues to 50 channels a frame: each wandering through more
    // would take the messages' bytes out of the cache before they are sent.
    CHANNEL_ARENA_TIDY = 1024,
};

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
    uint32_t arenaUsed; // bytes of the arena from its start to the end of the last queued message
    uint32_t arenaTidyAt; // past this the pending messages are moved together; at most CHANNEL_ARENA_LAST
    QueuedMessage nodes[CHANNEL_NODES];
    TrafficCounters traffic;
    uint32_t classValue;
    // The pending messages, packed, in the pending list's order; the bytes of
    // freed nodes stay as gaps until the list empties or they are moved out.
    // CHANNEL_ARENA bytes of pages of their own, mapped by the channel's
    // first channel_Init and kept through later ones: a channel holds it
    // while it lives, and the player table's 51 channels and the client's
    // cost no memory until they carry messages. It holds only packed bytes.
    uint8_t* arena;
    // A message that takes the slow way waits here, packed, until it has its place.
    uint8_t staging[MSG_HEAD_MAX + MSG_PAYLOAD_MAX];
};

// Zeroes the channel (the arena's bytes excepted: only pending messages' are
// read), links every node into the free list in order, sets the deadline to
// now + 10 s and keeps the class value. The free list is linked forward
// only: a free node's prev means nothing. The first call maps the arena; a
// channel whose arena cannot be mapped is left blocked (it queues and sends
// nothing), and the failure is logged.
void channel_Init(MessageChannel* c, uint32_t classValue);

// Gives the arena's pages back; channel_Init maps them again. For a channel
// that ends before the program does.
void channel_Release(MessageChannel* c);

// ---- queuing (inline: every message of every peer is queued here) -------------
// The head of the free list, taken off it; null when the list is empty.
inline QueuedMessage* channel_TakeFree(MessageChannel* c)
{
    QueuedMessage* node = c->free.first;
    if (node) {
        // The next message's node, on its way into the cache while this
        // one is filled: the free list is a chain the queue would otherwise
        // wait on, node by node.
        if (node->next)
            __builtin_prefetch(node->next, 1);
        c->free.first = node->next;
        if (!node->next)
            c->free.last = nullptr;
        c->free.count--;
    }
    return node;
}

// channel_Append with what it reads of the channel read beforehand: the
// pending list's last node, and the arena's fill `at` with the place
// `packed` there, where the message lies.
inline void channel_AppendAfter(MessageChannel* c, QueuedMessage* last, QueuedMessage* node, uint8_t* packed,
    uint32_t at, uint8_t id, uint32_t flags, int32_t budget, int32_t head, int32_t length)
{
    c->arenaUsed = at + (uint32_t)(head + length);
    node->id = id;
    node->length = (uint16_t)length;
    node->budget = (int16_t)budget;
    node->delivery = flags;
    node->sequence = 0;
    node->payload = packed + head;
    node->inUse = 1;
    node->head = (uint8_t)head;
    node->next = nullptr;
    node->prev = last;
    if (last)
        last->next = node;
    else
        c->pending.first = node;
    c->pending.last = node;
    c->pending.count++;
    c->queued = 1;
}

// Puts `node`, on no list, at the end of the pending list for the message
// just packed at the end of the arena: a head of `head` bytes, then `length`
// payload bytes.
inline void channel_Append(MessageChannel* c, QueuedMessage* node, uint8_t id, uint32_t flags, int32_t budget,
    int32_t head, int32_t length)
{
    channel_AppendAfter(c, c->pending.last, node, c->arena + c->arenaUsed, c->arenaUsed, id, flags, budget, head, length);
}

// channel_Queue past its common case: no free node, or the arena's tidy end
// reached. The message waits packed in the channel's staging bytes; flags and
// budget as the class left them.
int32_t channel_QueueSlow(MessageChannel* c, uint8_t id, uint32_t flags, int32_t budget, int32_t length);

// Queues a message. 0 when queued (and 0 without effect while the channel is
// blocked); -1 when refused: a payload over 640 bytes, or a full pool with no
// budgeted node to give way. A refused message that had to arrive (budget -1
// or delivery MSGD_RELIABLE) blocks the channel rather than vanish silently.
inline int32_t channel_Queue(
    MessageChannel* c, uint8_t id, uint32_t delivery, int32_t budget, const void* payload, int32_t length)
{
    if (c->blocked)
        return 0;
    if (!payload || length < 0)
        length = 0;
    // The class decides first: a reliable message must arrive whatever budget
    // its caller passed, so its refusal blocks the channel like a budget of -1.
    uint32_t flags = delivery;
    if (delivery & MSGD_UNRELIABLE) {
        budget = 0;
        flags &= ~(MSGD_RESEND | MSGD_RELIABLE);
    } else if ((delivery & MSGD_RELIABLE) || budget == -1) {
        budget = -1;
        flags |= MSGD_RESEND | MSGD_RELIABLE;
    }
    if (budget < -1)
        budget = 0;
    if (budget > INT16_MAX)
        budget = INT16_MAX;
    if (length > MSG_PAYLOAD_MAX) {
        if (budget == -1)
            c->blocked = 1;
        return -1;
    }
    // The payload is read here and nowhere else: a caller's payload built on
    // its stack then never leaves it, and the compiler hands its bytes over
    // in registers instead of reading back what was just written.
    if (!c->free.first || (c->pending.count > 0 && c->arenaUsed > c->arenaTidyAt)) {
        msg_PackMessage(c->staging, sizeof c->staging, flags, id, payload, length);
        return channel_QueueSlow(c, id, flags, budget, length);
    }
    if (c->pending.count == 0) {
        c->arenaUsed = 0;
        c->arenaTidyAt = CHANNEL_ARENA_TIDY;
    }
    // The node and the place are taken before the bytes are stored: to the
    // compiler a byte store may change any field of the channel, so each
    // field read after one would be read from memory again.
    QueuedMessage* const node = channel_TakeFree(c);
    QueuedMessage* const last = c->pending.last;
    const uint32_t at = c->arenaUsed;
    uint8_t* const packed = c->arena + at;
    const int32_t written = msg_PackMessage(packed, MSG_HEAD_MAX + MSG_PAYLOAD_MAX, flags, id, payload, length);
    channel_AppendAfter(c, last, node, packed, at, id, flags, budget, written - length, length);
    return 0;
}
// Frees every sent node whose packet sequence is not above ack.
void channel_Acknowledge(MessageChannel* c, uint32_t ack);
void channel_ReleaseNode(QueuedMessage* node);
// For a sent node with a budget >= 0: 1 (budget now 0) when step >= budget,
// else lowers the budget by step and gives 0. Other nodes give 0.
int32_t channel_CountDown(QueuedMessage* node, int32_t step);
// channel_CountDown on every pending node; with `release`, the nodes whose
// budget ran out are freed as well.
void channel_CountDownAll(MessageChannel* c, int32_t step, int32_t release);

// ---- packet bodies ------------------------------------------------------------
// Writes the unsent pending messages, in order, into body (room bytes) until
// one does not fit with 10 bytes to spare, and marks them sent under
// `sequence`. Returns the bytes written.
int32_t channel_WriteUnsent(MessageChannel* c, uint32_t sequence, uint8_t* body, int32_t room);
// channel_WriteUnsent, then channel_CountDownAll(c, step, release), in one
// walk of the pending list.
int32_t channel_WriteUnsentCountingDown(
    MessageChannel* c, uint32_t sequence, uint8_t* body, int32_t room, int32_t step, int32_t release);
// Writes the pending messages sent under `sequence`, in order, as far as
// they fit the room. Returns the bytes written.
int32_t channel_WriteSent(MessageChannel* c, uint32_t sequence, uint8_t* body, int32_t room);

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
