#include "mp/packet.h"

#include <cstring>

#include "core/bytes.h"
#include "core/errlog.h"
#include "platform/win32/win32.h"

static void PutHeader(uint8_t* p, uint32_t sequence, uint32_t ack)
{
    le_PutU32(p, sequence);
    le_PutU32(p + 4, ack);
}

static void CountSent(PacketLink* link, int32_t length)
{
    link->channel->traffic.bytesSent += (uint32_t)length;
    link->channel->traffic.packetsSent++;
}

static int32_t Transmit(PacketLink* link, const uint8_t* packet, int32_t length)
{
    if (!link->transmit || link->transmit(link, packet, length) != 0)
        return -1;
    CountSent(link, length);
    return 0;
}

// packet_Send; with `counting`, the channel is counted down (step, release)
// in the same walk that fills the packet.
static int32_t Send(PacketLink* link, bool counting, int32_t step, int32_t release)
{
    MessageChannel* c = link ? link->channel : nullptr;
    if (!c || c->blocked || link->closed || (!c->queued && !c->ackWanted))
        return 0;
    uint8_t packet[PACKET_MAX];
    c->counter++;
    PutHeader(packet, c->counter, c->lastInOrder);
    int32_t used = PACKET_HEADER;
    const bool leaving = link->leaving[0] && link->leaving[1];
    if (leaving) {
        uint8_t value[4];
        le_PutU32(value, link->leavingValue);
        used += msg_PackMessage(packet + used, PACKET_MAX - used, MSGD_RELIABLE, MSG_LEAVING, value, 4);
    } else if (counting) {
        used += channel_WriteUnsentCountingDown(c, c->counter, packet + used, PACKET_MAX - used, step, release);
    } else {
        used += channel_WriteUnsent(c, c->counter, packet + used, PACKET_MAX - used);
    }
    if (Transmit(link, packet, used) == 0 && link->keepSendTime) link->sendTime = timeGetTime();
    c->queued = 0;
    c->ackWanted = 0;
    if (counting && leaving)
        channel_CountDownAll(c, step, release);
    return 1;
}

int32_t packet_Send(PacketLink* link)
{
    return Send(link, false, 0, 0);
}

int32_t packet_SendCountingDown(PacketLink* link, int32_t step, int32_t release)
{
    return Send(link, true, step, release);
}

void packet_Resend(PacketLink* link, uint32_t sequence)
{
    MessageChannel* c = link->channel;
    if (!c || sequence == 0 || c->blocked || link->closed)
        return;
    uint8_t packet[PACKET_MAX];
    PutHeader(packet, sequence, c->lastInOrder);
    // The messages of one packet fitted it once; the room is checked all the same.
    const int32_t room = (int32_t)PACKET_MAX - PACKET_HEADER;
    const int32_t used = PACKET_HEADER + channel_WriteSent(c, sequence, packet + PACKET_HEADER, room);
    Transmit(link, packet, used);
    if (sequence == c->counter + 1 && !c->queued)
        c->counter = sequence;
}

void packet_RequestResends(PacketLink* link, int32_t timeOut)
{
    MessageChannel* c = link->channel;
    if (!c || c->blocked || link->closed)
        return;
    uint32_t entries[RESEND_LIST_MAX];
    int32_t n = msg_BuildResendList(entries, RESEND_LIST_MAX, c, link->hold, timeOut);
    uint8_t packet[PACKET_HEADER + 4 * RESEND_LIST_MAX];
    PutHeader(packet, 0, c->lastInOrder);
    for (int32_t i = 0; i < n; i++)
        le_PutU32(packet + PACKET_HEADER + 4 * i, entries[i]);
    Transmit(link, packet, PACKET_HEADER + 4 * n);
}

// The messages of one received packet body, as its measure noted them.
// A packet of more messages than a note holds is walked again instead.
enum { NOTED_MAX = 256 };
struct NotedBody
{
    MessageSpan spans[NOTED_MAX];
    int32_t count;
};

static void Dispatch(PacketLink* link, const uint8_t* body, int32_t length, const NotedBody* noted, uint32_t pass)
{
    const MessageHandlerEntry* const* index = link->index ? *link->index : nullptr;
    int32_t count = link->count ? *link->count : 0;
    if (noted->count <= NOTED_MAX)
        msg_DispatchSpans(link->channel, index, count, msg_EmptyHandler, link->user, body, noted->spans, noted->count, pass);
    else
        msg_DispatchMessages(link->channel, index, count, msg_EmptyHandler, link->user, body, length, pass);
}

// Powers of two only, so a peer that sends nothing but garbage cannot fill
// the error log.
static void NoteMalformed(PacketLink* link, uint32_t sequence, int32_t length, int32_t whole)
{
    uint32_t n = ++link->malformed;
    if ((n & (n - 1)) == 0)
        sys_ErrLogF("Packet %u: messages run past its end at byte %i of %i; the rest is dropped (%u so far)",
            sequence, (int)whole, (int)length, n);
}

static int32_t AnswerResendRequest(PacketLink* link, const uint8_t* packet, int32_t length)
{
    MessageChannel* c = link->channel;
    link->trouble |= LINK_TROUBLE_RESENDS;
    int32_t entries = (length - PACKET_HEADER) / 4;
    // Our own requests never name more than 32; a longer list is cut there so
    // that one small packet cannot make us send hundreds.
    if (entries > RESEND_LIST_MAX)
        entries = RESEND_LIST_MAX;
    bool next = false;
    for (int32_t i = 0; i < entries; i++) {
        uint32_t v = le_U32(packet + PACKET_HEADER + 4 * i);
        if (v == 0)
            v = c->counter + 1;
        if (v == c->counter + 1)
            next = true;
        packet_Resend(link, v);
    }
    if (next)
        c->counter++;
    return 0;
}

static inline uint32_t PassNow(PassClock* clock)
{
    if (!clock->read) {
        clock->now = timeGetTime();
        clock->read = 1;
    }
    return clock->now;
}

int32_t packet_Intake(PacketLink* link, const uint8_t* packet, int32_t length, uint32_t flags, PassClock* clock)
{
    if (!packet || length < PACKET_HEADER)
        return 0;
    if (length > PACKET_MAX) {
        link->dropped++;
        return 0;
    }
    MessageChannel* c = link->channel;
    bool loop = (flags & PKT_FROM_LOOP) != 0;
    bool arrived = (flags & PKT_ARRIVED) != 0;
    if (arrived)
        link->receivedTotal += (uint32_t)length;
    uint32_t sequence = le_U32(packet);
    uint32_t ack = le_U32(packet + 4);
    if (sequence == 0 && !loop)
        return AnswerResendRequest(link, packet, length);

    // Only the messages that lie whole inside the packet go further.
    int32_t body = length - PACKET_HEADER;
    NotedBody noted;
    int32_t whole = msg_MeasureSpans(packet + PACKET_HEADER, body, noted.spans, NOTED_MAX, &noted.count);
    if (whole < body) {
        NoteMalformed(link, sequence, body, whole);
        length = PACKET_HEADER + whole;
        body = whole;
    }

    if (arrived && !loop) {
        if (sequence <= c->lastInOrder)
            return 0;
        if (sequence > c->lastInOrder + 1) {
            if (sequence - c->lastInOrder > HOLD_WINDOW) {
                link->dropped++;
                link->farAhead = 1;
                return 0;
            }
            link->trouble |= LINK_TROUBLE_EARLY;
            if (!hold_Find(link->hold, sequence))
                hold_Add(link->hold, sequence, packet, length);
            link->hold->gapSeen = 1;
            if (sequence > c->highestSeen) {
                Dispatch(link, packet + PACKET_HEADER, body, &noted, MSG_PASS_EARLY);
                c->highestSeen = sequence;
            }
            return 0;
        }
    }

    const uint32_t now = PassNow(clock);
    c->deadline = now + CHANNEL_SILENCE_MS;
    channel_Acknowledge(c, ack);
    if (!loop) {
        c->traffic.bytesReceived += (uint32_t)length;
        c->traffic.packetsReceived++;
    }
    link->receiveTime = now;
    c->lastInOrder = sequence;
    if (c->highestSeen >= sequence) {
        Dispatch(link, packet + PACKET_HEADER, body, &noted, MSG_PASS_SKIP_EARLY);
    } else {
        c->highestSeen = sequence;
        Dispatch(link, packet + PACKET_HEADER, body, &noted, 0);
    }
    return 1;
}

int32_t packet_ReplayHeld(PacketLink* link, PassClock* clock)
{
    int32_t n = 0;
    HoldList* hold = link->hold;
    for (;;) {
        // A held packet whose turn has already gone by can never be taken.
        HeldPacket* h = hold->first;
        while (h) {
            HeldPacket* next = h->next;
            if (h->sequence <= link->channel->lastInOrder)
                hold_Remove(hold, h);
            h = next;
        }
        h = hold_Find(hold, link->channel->lastInOrder + 1);
        if (!h)
            return n;
        // Out of the list before its handlers run: one of them may end the
        // session and clear the list.
        static uint8_t packet[PACKET_MAX];
        int32_t length = h->length;
        memcpy(packet, h->data, (size_t)length);
        hold_Remove(hold, h);
        n += packet_Intake(link, packet, length, PKT_REPLAY, clock);
    }
}

// Asks for the packets that follow the last in-order one and are not held:
// what a receiver too far behind to hold the peer's new packets needs first.
static void RequestCatchUp(PacketLink* link)
{
    MessageChannel* c = link->channel;
    if (!c || c->blocked || link->closed)
        return;
    uint8_t packet[PACKET_HEADER + 4 * RESEND_LIST_MAX];
    PutHeader(packet, 0, c->lastInOrder);
    int32_t n = 0;
    for (uint32_t v = c->lastInOrder + 1; n < RESEND_LIST_MAX && v - c->lastInOrder <= HOLD_WINDOW; v++)
        if (!hold_Find(link->hold, v))
            le_PutU32(packet + PACKET_HEADER + 4 * n++, v);
    Transmit(link, packet, PACKET_HEADER + 4 * n);
}

void packet_CheckSilence(PacketLink* link, int32_t hosting, PassClock* clock)
{
    if (link->farAhead) {
        // Without this the gap closed by one packet a silence (10 s) while
        // the peer ran on: the link never came back.
        link->farAhead = 0;
        const uint32_t now = PassNow(clock);
        if (link->farAsked == 0 || now - link->farAsked >= PACKET_CATCH_UP_MS) {
            link->farAsked = now ? now : 1;
            RequestCatchUp(link);
            return;
        }
    }
    if (link->hold->gapSeen && link->hold->count > 0) {
        packet_RequestResends(link, 0);
        return;
    }
    if (hosting)
        return;
    const uint32_t now = PassNow(clock);
    if ((int32_t)(now - link->channel->deadline) > 0) {
        packet_RequestResends(link, 1);
        link->channel->deadline = now + CHANNEL_SILENCE_MS;
    }
}
