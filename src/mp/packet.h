// Sequenced packets: the link between this machine and one peer, as the
// client (to its server) and the server (to each player) both run it.
//
// Packet: sequence (u32; 0 marks a resend request), acknowledgement (u32: the
// highest sequence received in order from the peer), then packed messages, or
// for a resend request 1..32 u32 sequences wanted again (0: the next packet).
//
// Every received packet, from the network or a loopback buffer, enters through
// packet_Intake, which bounds it before any handler sees a byte of it.
#pragma once
#include <cstdint>

#include "mp/channel.h"
#include "mp/msgtable.h"

enum { PACKET_HEADER = 8 };

// Packet source flags handed to the intake.
enum : uint32_t {
    PKT_FROM_NET = 1,
    PKT_FROM_LOOP = 2,
    PKT_ARRIVED = 0x10, // ORed in for a packet as it arrives
    PKT_REPLAY = 0x24, // a held packet taken in its turn
};

// Link-trouble bits of the client's indicator.
enum : uint32_t {
    LINK_TROUBLE_RESENDS = 1, // the peer asked for resends
    LINK_TROUBLE_EARLY = 2, // a packet arrived ahead of its turn
};

struct PacketLink;
// Hands a finished packet to the loopback buffer or the network: 0 or -1.
typedef int32_t (*PacketTransmitFn)(PacketLink* link, const uint8_t* packet, int32_t length);

struct PacketLink
{
    MessageChannel* channel;
    HoldList* hold;
    // The registering side's handler index and its length.
    const MessageHandlerEntry* const* const* index;
    const int32_t* count;
    void* user; // handed to the handlers: the PlayerSlot on the server, null on the client
    PacketTransmitFn transmit;
    int32_t closed; // client: the server is gone; server: the slot is not in use
    // The server's last word to a leaving player: while both flags are set the
    // packet carries only message 58 with the 4-byte value.
    uint8_t leaving[2];
    uint32_t leavingValue;
    // What the intake records for its side.
    uint32_t trouble; // LINK_TROUBLE_* bits
    uint32_t receivedTotal; // bytes of every arrived packet
    uint32_t receiveTime, sendTime; // system clock of the last in-order packet and of the last send
    uint8_t keepSendTime; // the client keeps its send time; the server's slots do not read the clock for it
    uint32_t dropped; // packets refused whole: too long, too far ahead
    uint32_t malformed; // packets whose messages ran past their end
    // A packet came too far ahead of the last in order to be held (the
    // pass's catch-up request is due), and when the last such request went.
    uint8_t farAhead;
    uint32_t farAsked;
};

// A receiver that lost more packets than it can hold asks for the run that
// follows its last in-order packet, RESEND_LIST_MAX at a time, at most this
// often (ms): the peer's answers then outrun its 62 packets a second.
enum { PACKET_CATCH_UP_MS = 250 };

enum { MSG_LEAVING = 58 };

// Builds and sends the next packet: the unsent pending messages that fit.
// Nothing while the channel is blocked or closed, or when nothing is queued
// and no acknowledgement is wanted; nothing either (here and in the resends
// below) on a link that was never started. Returns 1 when a packet went out, else 0.
int32_t packet_Send(PacketLink* link);
// packet_Send, and when a packet went out, channel_CountDownAll(channel,
// step, release) as well, in the walk that fills it (a sender that counts
// down after every packet walks its messages once).
int32_t packet_SendCountingDown(PacketLink* link, int32_t step, int32_t release);
// Sends the messages the packet `sequence` carried again, under that sequence.
void packet_Resend(PacketLink* link, uint32_t sequence);
// Asks the peer for the missing sequences (timeOut: also for a fresh packet).
void packet_RequestResends(PacketLink* link, int32_t timeOut);

// The time of a receive pass: the system clock read when the pass first
// needs it, then kept for the rest of the pass, so that a server taking a
// packet from each of its players reads the clock once instead of twice a
// player. Start each pass with PassClock{}.
struct PassClock
{
    uint32_t now;
    uint8_t read;
};

// The one door for received packets. Shorter than 8 bytes: ignored. Longer
// than 8192: dropped. A resend request is answered (at most 32 entries); a
// duplicate changes nothing; a packet ahead of its turn is held (within the
// hold window) and its unreliable messages run at once; a packet in its turn
// is acknowledged and dispatched, its receive deadline and time taken from
// the pass's clock. Messages are dispatched only as far as they lie whole
// inside the packet. Returns 1 when the packet was taken in order.
int32_t packet_Intake(PacketLink* link, const uint8_t* packet, int32_t length, uint32_t flags, PassClock* clock);

// Takes the held packets whose turn has come, in order. Returns how many.
int32_t packet_ReplayHeld(PacketLink* link, PassClock* clock);

// End of a receive pass: asks for resends when a packet was held in this pass
// and packets are still held; else, unless `hosting`, asks for a fresh packet
// when the peer has been silent past the deadline.
void packet_CheckSilence(PacketLink* link, int32_t hosting, PassClock* clock);
