// The game client's link to its server: one channel, its held packets and
// the server-to-client handler index. The session around it (joining, the
// world transfer, the catalogue of handlers) is built on top of this.
#pragma once
#include <cstdint>

#include "mp/channel.h"
#include "mp/msgtable.h"
#include "mp/packet.h"

struct Dcb;

// A game is hosted, joined or started locally: the session is cleared, the
// catalogue registered, the channel started (class value 6 where the
// server runs here, else 2) and the packet queue emptied.
void client_Init();
void client_Shutdown();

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
    // The player's online identity ("" for none) and the session key of the
    // server it is shown to (from the server's listing).
    char identity[17];
    uint32_t identityKey;

    // ---- the session (cleared by client_Init) ----
    uint8_t configured; // SC_CONFIG_DONE came
    uint32_t serverValue; // SC_SERVER_VALUE: the server's tick as the world transfer began
    uint32_t worldDone; // SC_WORLD_DONE: the server's tick at its end; non-zero ends the world wait
    int32_t loadingStage; // 0..6, never lowered while a world loads
    int32_t framesSinceLastPacket;
    uint32_t frameCount;
    int32_t lastX, lastY, lastZ; // the last reported position, 16.16
    uint32_t lastReportFrame;
    int32_t joinResult; // 0 waiting, 1 accepted, negative a denial code
    uint32_t syncCounter, lastSyncMark;
    uint32_t pollCount; // polls while waiting for the join answer
    uint16_t reportInterval; // frames between the periodic reports
    int32_t reportCountdown;
    uint8_t timeCheckSet;
    uint32_t timeCheckTick, timeCheckWall; // ms; wall-clock seconds
    int32_t pingCountdown;
    uint32_t pingRtt; // ms
    uint32_t lastActivity[3]; // ms
    uint8_t commandWords[16][10]; // code, length (0 free), eight keyword bytes
    uint8_t blockBytes[64];
    uint8_t serverOptions; // the server option byte of the join answer
    int32_t playerNumber; // this client's slot on the server
    int32_t slotCount;
    char serverName[32];
    uint32_t settings[10]; // SC_GAME_SETTINGS values (the fourth is the game type)
    uint8_t settingOptions[7];
    uint8_t slotFlags[60]; // the load-out list's availability flags
    uint8_t join[128]; // the last join record sent, for SC_REJOIN
    int32_t joinLength;
    uint32_t spawnTick;
    int32_t spawnX, spawnY, spawnZ;
    uint32_t missionCount;
};
extern ClientSession Client;

// Set by the network session's notices: the server is gone, the session
// was left. While connection-lost is set the client sends nothing.
extern int32_t ClientConnectionLost;
extern int32_t ClientSessionLeft;
// Set while the world transfer runs; the periodic reports wait for it to
// clear (the spawn message clears it).
extern int32_t ClientWorldLoading;
// The game is over (SC_GAME_OVER, or the mission's end on a remote client).
extern int32_t ClientGameOver;

// The server-to-client handler table the client
// registers: one row per id 1..103 but 4 and 9.
extern const MessageHandlerEntry ClientCatalogue[];
enum
{
    CLIENT_CATALOGUE_ROWS = 101
};

// Client start: a fresh channel (class value 0), no held packets, an empty
// incoming loopback buffer, the handler table registered. 0, or -1 when the
// index cannot be built.
int32_t client_StartLink(const MessageHandlerEntry* table, int32_t linkStep);
// Client shutdown: the handler index and held packets are freed.
void client_StopLink();

// Join flags of client_SetConnectData.
enum : uint32_t
{
    JOIN_TEAM_PASSWORD = 1,
    JOIN_PASSWORD = 0x400,
    JOIN_NO_PASSWORD = 0x800
};
// Fills Client.connect: the record, and with JOIN_PASSWORD (and not
// JOIN_NO_PASSWORD) the team password (JOIN_TEAM_PASSWORD) or the game
// password. Returns the total length, 34 + the password's.
int32_t client_SetConnectData(const uint8_t record[CONNECT_RECORD], uint32_t joinFlags);
// Client.connect as the new player carries it into out (cap bytes), with the
// game's code and version texts (pairs "PCC" and "PV", for the server's
// status reports) and the "PUBPCID" pair when Client.identity is set: the
// length, or -1 when it does not fit.
int32_t client_WriteConnect(uint8_t* out, int32_t cap);

// Queues a message for the server (see channel_Queue).
int32_t client_SendToServer(
    uint8_t id, uint32_t delivery, int32_t budget, const void* payload, int32_t length);

void client_SendPacket();
void client_ResendPacket(uint32_t sequence);
void client_RequestResends(int32_t mode); // mode 2: the peer has been silent
int32_t client_HandlePacket(const uint8_t* packet, int32_t length, uint32_t flags);
// Takes every waiting packet, replays held ones, asks for what is missing.
// Returns the number of packets taken in order.
int32_t client_ReceivePackets();
// End of a client frame: redundancy, the new packet, retry budgets. A
// remote client's steps that send run 62 a second at most (a burst of 4
// after a pause): a step that comes sooner does nothing, and what is queued
// waits for the next.
void client_SendStep();
// The next send step may send at once (a new session's first packets wait for nothing).
void client_ResetPacing();

// The join steps of mission start on a remote client, after the front end's
// accepted join: the configuration (client_WaitConfigured; the first also
// clears the game-over flag the last mission left) and the world
// (client_WaitWorld). 1 go on; 0 start over (the server's mission ended
// while we waited: the next one is joined from the start); 3 left (Escape
// or the session closed); 4 the server was lost; 2 any other failure.
enum : int32_t
{
    JOIN_START_OVER = 0,
    JOIN_GO_ON = 1,
    JOIN_FAILED = 2,
    JOIN_LEFT = 3,
    JOIN_LOST = 4
};
int32_t client_JoinMission();
int32_t client_JoinObjects();

// ---- stand-ins ----
// The client's mission services, drawing and values that are not built yet:
// per-mission tables, the network icon, readiness, statistics, the
// message log and counters, the local player's waits and the player list.
// Least form: each call is written to the service log, and the values are plain ones the client (or a test)
// sets. The connection icon's three are built (mp/neticon.h).

// The mission-file check flag the client reports; a new mission clears it,
// and so does a failed check on a network server.
extern int32_t ClientMissionFileOk;
// Mission start: the roster, score rows and record list of the last mission go.
void client_FreeMissionTables();
void client_LoadNetIcon();
void client_FreeNetIcon();
// Mission start: the last game's statistics record goes.
void client_ClearStats();
void client_NetPoll();
// Counts the update in the network statistics (NetStatsUpdateCount).
void client_CountUpdate();
// 1 while the full position report is due (its two counters are equal),
// else the step form (client_SendPositionStep) goes.
int32_t client_PositionReportDue();

// With "/BADPACKETS" in a network game: "S: %ld    C:%ld", the unknown
// messages of the server and client sides, at (128, 384).
void client_DrawPacketCounters();
void client_DrawNetIcon();

// The local player's remaining penalty, respawn and medic waits; 0 outside a
// network game. The respawn wait (seconds) of the hosting machine's own
// player is its slot's, read from the server.
struct ClientWaits_t
{
    int32_t penalty, respawn, medic;
};
extern ClientWaits_t ClientWaits;
int32_t client_GetPenaltyDelay();
int32_t client_GetRespawnDelay();
int32_t client_GetMedicDelay();

enum
{
    CLIENT_PLAYER_LIST = 32
};
struct PlayerListEntry;
struct ClientPlayerList_t
{
    int32_t count; // entries in use, 0..CLIENT_PLAYER_LIST
    struct
    {
        Dcb* person;
        PlayerListEntry* record; // in the client's player list
    } entries[CLIENT_PLAYER_LIST];
};
extern ClientPlayerList_t ClientPlayerList;

// The game's result code (first word of the end-of-game record; 0 while the
// game runs) and the network statistics' update count (client_CountUpdate
// counts it).
extern int32_t GameResultCode;
extern int32_t NetStatsUpdateCount;
