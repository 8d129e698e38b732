// The game client's link to its server: one channel, its held packets and
// the server-to-client handler index. The session around it (joining, the
// world transfer, the catalogue of handlers) is built on top of this.
#pragma once
#include <cstdint>

#include "mp/channel.h"
#include "mp/msgtable.h"
#include "mp/packet.h"

// Program start: resets the client state and its packet queue.
void client_Init();

struct ClientSession
{
    MessageChannel channel;
    HoldList hold;
    PacketLink link;
    const MessageHandlerEntry** index; // the server-to-client handlers by id
    int32_t indexCount;
    int32_t linkStep; // msg_ConnectionClass of the session's connection type
    // Upstream redundancy: each frame one older packet is sent again, `depth`
    // packets back (0 = off, at most 5), before the new one or after it.
    int32_t redundancyDepth;
    int32_t redundancyPost;
    int32_t noRedundancy; // the join screen marked the session as one without it
    uint8_t serverLost; // the network reported the server gone
    uint32_t troubleIntensity; // 155 when a link-trouble bit was set
    char teamPassword[17]; // the running game's team password
    char gamePassword[32]; // the session's password
    ConnectData connect; // handed to the network library with the new player
};
extern ClientSession Client;

// Client start: a fresh channel (class value 0), no held packets, an empty
// incoming loopback buffer, the handler table registered. 0, or -1 when the
// index cannot be built.
int32_t client_StartLink(const MessageHandlerEntry* table, int32_t linkStep);
// Client shutdown: the handler index and held packets are freed.
void client_StopLink();

// Join flags of client_SetConnectData.
enum : uint32_t { JOIN_TEAM_PASSWORD = 1, JOIN_PASSWORD = 0x400, JOIN_NO_PASSWORD = 0x800 };
// Fills Client.connect: the record, and with JOIN_PASSWORD (and not
// JOIN_NO_PASSWORD) the team password (JOIN_TEAM_PASSWORD) or the game
// password. Returns the total length, 34 + the password's.
int32_t client_SetConnectData(const uint8_t record[CONNECT_RECORD], uint32_t joinFlags);

// Queues a message for the server (see channel_Queue).
int32_t client_SendToServer(uint8_t id, uint32_t delivery, int32_t budget, const void* payload, int32_t length);

void client_SendPacket();
void client_ResendPacket(uint32_t sequence);
void client_RequestResends(int32_t mode); // mode 2: the peer has been silent
int32_t client_HandlePacket(const uint8_t* packet, int32_t length, uint32_t flags);
// Takes every waiting packet, replays held ones, asks for what is missing.
// Returns the number of packets taken in order.
int32_t client_ReceivePackets();
// End of a client frame: redundancy, the new packet, retry budgets.
void client_SendStep();
