// The game server's services. Least form until the multiplayer game is built:
// the player table holds only what the packet link needs (each slot's
// channel, held packets and pacing); no punt records exist yet; start-up
// reads the team names.
#pragma once
#include <cstdint>

#include "mp/channel.h"
#include "mp/msgtable.h"
#include "mp/packet.h"

struct Dcb;

// Rewrites "punt.log" from the server's punt records (two lines a record).
// 0 when the file cannot be created, else the close result.
int server_WritePuntLog();

// Program start: the server's state is made ready (no game is hosted yet).
void server_Init();

// The names of the 70 teams, from the game text table, section "Team Names",
// keys "TEAM000" to "TEAM069" ("" for a missing key).
enum { SERVER_TEAMS = 70, SERVER_TEAM_NAME = 64 };
extern char ServerTeamNames[SERVER_TEAMS][SERVER_TEAM_NAME];
void server_LoadTeamNames();

// One player's place on the server; slot 0 is the server's own.
enum { PLAYER_SLOTS = 51 };
struct PlayerSlot
{
    uint8_t inUse;
    uint32_t netPlayerId;
    MessageChannel channel;
    HoldList hold;
    PacketLink link;
    int32_t linkStep; // frames between two packets, and the unit budgets count
    int32_t frameCountdown;
    uint8_t sentOnce; // at least one packet went out
    int32_t idle; // frames since the last in-order packet
    Dcb* object; // the player's own object: the one its state reports may change
};
extern PlayerSlot PlayerSlots[PLAYER_SLOTS];

// The client-to-server handlers by id.
extern const MessageHandlerEntry** ServerHandlerIndex;
extern int32_t ServerHandlerCount;

// Server start: registers the handler table, clears the incoming loopback
// buffer and empties every slot. 0, or -1 when the index cannot be built.
int32_t server_StartLink(const MessageHandlerEntry* table);
// Server shutdown: the handler index and every slot's held packets are freed.
void server_StopLink();
// Fills a slot for a player (a fresh channel, no held packets). Null when the
// index is out of range.
PlayerSlot* server_OpenSlot(int32_t index, uint32_t netPlayerId, int32_t linkStep);
void server_CloseSlot(PlayerSlot* slot);
// The slot in use with that net player id, or null.
PlayerSlot* server_FindSlotByNetId(uint32_t netPlayerId);

// The next packet for the server and its sender's slot: 0; -2 when nothing
// is waiting; -1 when it was dropped, did not fit, or no slot has its sender.
int32_t loop_ServerReceive(PlayerSlot** outSlot, void* buffer, int32_t capacity, int32_t* outLength, int32_t* outSource);

int32_t server_SendToSlot(PlayerSlot* slot, uint8_t id, uint32_t delivery, int32_t budget, const void* payload, int32_t length);
void server_SendPacket(PlayerSlot* slot);
void server_ResendPacket(PlayerSlot* slot, uint32_t sequence);
void server_RequestResends(PlayerSlot* slot, int32_t mode);
int32_t server_HandlePacket(PlayerSlot* slot, const uint8_t* packet, int32_t length, uint32_t flags);
int32_t server_ReceivePackets();
// The send part of the server's frame: each slot whose countdown runs out
// sends a packet, then its sent messages' budgets count down by its step.
void server_SendStep();
// One packet for every slot, without pacing (while a mission loads).
void server_ServiceChannels();
// ---- mission end and dialog lines ----
// Least form until the server runs games: the calls are logged and the
// mission-over flag (core/gamestate.h MissionOver) is kept.
// Ignored when the mission has already ended; otherwise records the result
// (1 won, 2 lost, 0 other) in MissionOutcome and sets MissionOver.
void server_EndMissionWithResult(int32_t result);
extern int32_t MissionOutcome;
// On the host, sends a started dialog line to the clients.
void server_SendDialogLine(const char* dialogName, int32_t lineIndex);
// The host's game option flags; bit 5 (32) is read by mission triggers.
extern int32_t GameOptionFlags;
