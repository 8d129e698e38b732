// The game server: its start for a game, the per-frame step and shutdown;
// the player table with its slots, the team choice for joining players and
// robots; the send filter every server-to-client message goes through; and
// each slot's packet link. What later parts of the server add (the join
// sequence, the checks, the game-type rules, units, bans) is not here yet.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frontend/profile.h"

#include "mp/channel.h"
#include "mp/deaths.h" // the world-event senders the world calls
#include "mp/msgids.h"
#include "mp/msgtable.h"
#include "mp/packet.h"

struct Dcb;

// Rewrites "punt.log" from the server's punt records (two lines a record,
// empty without records), by temporary file and rename. 0 written, -1 not.
int server_WritePuntLog();

// Starts the server for a new game (also run once at program start, when no
// game is hosted): the handler table, the player table when hosting, slot 0
// as the server's own, the join and listing keys and the session-key ring.
void server_Init();
// Leaving the game: the player table is freed and the handler table dropped.
void server_Shutdown();
// The per-frame server step, once per 16 ms update.
void server_Update();

// The names of the 70 teams, from the game text table, section "Team Names",
// keys "TEAM000" to "TEAM069" ("" for a missing key).
enum { SERVER_TEAMS = 70, SERVER_TEAM_NAME = 64 };
extern char ServerTeamNames[SERVER_TEAMS][SERVER_TEAM_NAME];
void server_LoadTeamNames();

// One player's place on the server; slot 0 is the server's own.
enum { PLAYER_SLOTS = 51, PLAYER_NAME = 16, PLAYER_JOIN_TEXT = 17, PLAYER_CODE_TEXT = 8, PLAYER_VERSION_TEXT = 32 };

// Slot states.
enum : int32_t {
    SLOT_DENIED = -1,
    SLOT_FREE = 0,
    SLOT_CONNECTED = 1,
    SLOT_ACCEPTED = 2,
    SLOT_ADMITTED = 3,
    SLOT_CONFIGURING = 4,
    SLOT_CONFIGURED = 5,
    SLOT_WORLD = 6,
    SLOT_WORLD_SENT = 7,
    SLOT_IN_GAME = 8,
    SLOT_GAME_OVER = 9,
};

// Activities of a slot's timer (the online service's status report sends them).
enum : int32_t { ACT_NONE, ACT_LOADING, ACT_WAITING, ACT_PLAYING, ACT_STATS, ACT_COUNT };
struct ActivityTimer
{
    int32_t activity;
    uint32_t began; // ms
    uint32_t total[ACT_COUNT]; // ms per activity
    int32_t counts[2]; // entries into the statistics; statistics back to loading
};

struct PlayerSlot
{
    PlayerSlot* prev; // in the list of in-use or free slots
    PlayerSlot* next;
    int32_t playerNumber; // the slot's index; kept when the slot is cleared
    uint8_t inUse;
    uint32_t netPlayerId;
    MessageChannel channel;
    HoldList hold;
    PacketLink link;
    int32_t linkStep; // frames between two packets, and the unit budgets count
    int32_t linkStepCopy;
    int32_t frameCountdown; // the pacing countdown
    uint8_t sentOnce; // at least one packet went out
    int32_t idle; // frames since the last in-order packet
    Dcb* object; // the player's own object: the one its state reports may change
    char name[PLAYER_NAME];
    char identity[17]; // the online identity (16 characters at most), "" for none
    char joinText[PLAYER_JOIN_TEXT]; // a team password the player gave at join
    // The code and version texts of the player's game from his connect
    // data, as his status report names them ("" when he sent none).
    char codeText[PLAYER_CODE_TEXT];
    char versionText[PLAYER_VERSION_TEXT];
    int32_t respawnWait, vehicleRespawnWait, reviveWindow, medicCall, emoteWait; // seconds
    int32_t freeFrames; // server frames the slot has been free
    int32_t idleSeconds, framesInGame;
    uint8_t team;
    int32_t identityStatus; // the online login: 0 known or not asked, 1 missing or invalid, 2 banned
    int32_t side; // the AI side of the body
    int32_t character, characterFlag;
    int32_t teamAssigned;
    int32_t classId; // 5..8
    uint8_t hostOwn; // the server's own slot
    int8_t level;
    int32_t secondsDead;
    uint32_t stateEntryTime, joinMs, gameMs, gameOverMs;
    int32_t state;
    uint8_t blockBytes[PLAYER_SLOTS]; // per player number: the blocks this player set on others
    uint8_t leaving[2]; // both set: the slot is being removed
    uint32_t leavingValue;
    uint8_t entryFlags; // bit 0 send the full marker list
    uint32_t respawnState; // bit 0 just joined, bit 1 respawning, bit 2 host player
    uint32_t state8Mark; // server frame before the slot entered the game
    uint32_t joinTime; // ms
    int32_t unit; // the unit the player belongs to, 0 for none
    int32_t unitInviteCountdown, unitInvite; // seconds; the unit that invited the player
    int32_t fourthCountdown; // moved toward 0 once a second
    uint8_t robot;
    int32_t ping; // ms
    // The fire-rate check's sync counter.
    uint32_t syncStartFrame, syncStopFrame;
    uint32_t syncValues[4];
    int32_t syncActive;
    WeaponListEntry weapons[PROFILE_WEAPONS]; // the player's weapon list
    char profileWeapons[PROFILE_LIST_BYTES]; // the names the list is expanded from
    ActivityTimer activity;
    // The join sequence.
    int16_t configStep, worldStep, worldCursor;
    int16_t worldValue; // kept between the world sub-step and its cursor
    uint32_t pingExempt; // non-zero: the ping limits do not apply
    uint32_t joinReserved[3];
    uint32_t profileValue;
    uint32_t clientVersion;
    char account[32];
    int32_t spawnProtect; // frames
    uint32_t lastPositionFrame;
    uint8_t nearPlayers[PLAYER_SLOTS];
    int32_t nearCount;
    uint32_t syncMax; // the highest sync mark reported
    uint8_t rateFlag;
    // A punt decided by an entry check: the reason and the client's and the
    // server's values.
    int32_t puntReason;
    uint32_t puntValues[2];
    // The client's last check reports, kept for the checks that compare them.
    uint32_t environment[21]; // report count, hide flag, 19 values
    uint8_t environmentSeen;
    uint32_t listStart;
    int32_t listCount;
    uint32_t listCrc[50];
    uint32_t gcrc[2], acrc[3]; // item, value (and the request value)
    uint8_t charAttrChallenge; // a challenge waits for its answer
    uint32_t charAttrAnswer;
    uint32_t timeProbeAnswer[2]; // value, client tick
    // The fire-rate gate: the sync counter a round report must be above
    // (0 refuses every report while the gate is active).
    uint32_t fireNextAllowed;
    // The point the player's last status message reported (16.16): object
    // states sent to it carry positions relative to it. Zero until then.
    int32_t stateOrigin[3];
    // Pings in a row below the host's minimum and above its maximum.
    int32_t lowPings, highPings;
};
extern PlayerSlot PlayerSlots[PLAYER_SLOTS];

// The player table: 1..51 slots (the first `count` of PlayerSlots) and the
// lists of slots in use and free, in index order.
struct SlotList
{
    PlayerSlot* first;
    PlayerSlot* last;
    int32_t count;
};
struct PlayerTable
{
    int32_t count;
    PlayerSlot* slots;
    SlotList inUse;
    SlotList free;
};
// Null while no game is hosted.
extern PlayerTable* ServerPlayerTable;

// The server-wide values of the running game.
struct ServerState_t
{
    int32_t connectionType; // 1 online service, 2 and 4 UDP, 3 IPX, 5 modem, 6 serial
    int32_t dedicated;
    uint32_t frame; // server frames run
    uint32_t probeEpoch;
    int32_t probeCountdown; // frames
    int32_t preGameCountdown; // seconds; the game has not begun while it runs
    int32_t checkGraceCountdown; // seconds
    int32_t gameOver;
    int32_t winner;
    int32_t missionEndCountdown; // frames
    int32_t missionEndCode; // 3 to the post-game state, 4 the next round in place; 0 none
    uint32_t sessionKeys[6];
    int32_t keyIndex;
    int32_t keyCount;
    int32_t joinKey; // 1000..9999
    int32_t listingKey; // 100000..999999
    uint32_t startTick;
    int32_t lastGame;
    int32_t locked;
    int32_t sessionLost;
    int32_t fireMissionCount;
    int32_t listingsSent;
    int32_t pingsSent;
    int32_t slotsPlaying; // in game with a body (for the world code)
    int32_t peakPlayers;
    uint16_t boundPort;
    // Frame countdowns of the per-frame step.
    int32_t firingMarkCountdown, robotCountdown, eventCalls, scoreListCountdown, alarmCountdown,
        listingCountdown, secondCountdown, pingCountdown, pingListCountdown, teamInfoCountdown;
};
extern ServerState_t ServerState;

// Opens the network session of a hosted game by connection type: 1, 2 and 4
// over the internet provider (record: the connection record handed to it),
// 3 IPX, 5 modem (connection: the phone-number text), 6 serial (serial: the
// port settings). 1 when the connection is ready, 0 on failure or for any
// other type.
int32_t server_OpenSession(int32_t type, const char* connection, const void* serial, const char* record);
// Mission start: the pre-game and check-grace countdowns of a hosted network
// game and the probe epoch countdown.
void server_MissionReset();
// Mission start: the per-frame step's countdowns run out on the next frame.
void server_ResetFrameCounters();
// The mission loader stores the game state: SERVER_GAME_RUNNING while a
// mission runs, SERVER_GAME_NONE once it is cleared. Players' fired rounds
// are taken only while it runs.
enum { SERVER_GAME_NONE = 0, SERVER_GAME_RUNNING = 3 };
void server_SetGameState(int32_t value);
int32_t server_GameState();
// Mission teardown: the shared ranked list is freed.
void server_ReleaseMission();
// The ranked list the server's users clear and refill (grown as needed).
struct RankedList;
extern RankedList* ServerRankList;
// Non-zero while hosting when a slot in use has the object as its player
// object.
int32_t server_IsPlayerBody(const Dcb* object);
// Host console toggles: the new value.
int32_t server_ToggleLastGame();
int32_t server_ToggleLocked();
void server_SetFireMissionCount(int32_t count);
// The artillery calls the game has left (0..255).
int32_t server_FireMissionCount();
// The pre-game countdown in seconds (the client's start-delay display).
int32_t server_PreGameCountdown();
// Fills slot 0 for the host's player: when networked the team and class the
// slot has are kept.
void server_SetHostPlayer(const char* name, int32_t character, int32_t characterFlag, int32_t classId);
// The network library's notices, stored by server_Init. Player added: a
// hosting server reads the new player's connect record (team password text,
// character byte, wished team, class) and gives the player a slot. Player
// removed: the slot in use with the library's current player id is removed;
// an unknown id changes nothing. Session lost: a flag the client reads.
void server_OnPlayerJoined();
void PlayerRemovedCB();
void server_OnSessionNotice();
void server_OnSessionLost();
// Removes the slot in use (not the server's own) with that network id.
void server_RemoveByNetId(uint32_t netPlayerId);
// The JoinRecord of a connect record (32 bytes); name as given.
struct JoinRecord;
void server_ReadConnectRecord(const uint8_t* record, JoinRecord* out);

// The installation's region code, read at start-up; the last four bytes of
// the session name.
extern uint32_t ServerRegionCode;
// The session description: "LRO", "P"/"Q", the capacity, "P"/"S", the game
// type code, the four region bytes and a NUL (16 bytes in all).
enum { SESSION_NAME_BYTES = 16 };
extern uint8_t ServerSessionName[32];
void server_BuildSessionName();
// The ring of session keys emptied and one fresh key (never 0) put first:
// at server start and whenever a session opens.
void sessionkeys_Reset();

// Game types.
enum : int32_t {
    GT_DM, GT_TDM, GT_COOP, GT_TKOTH, GT_KOTH, GT_SD, GT_AD, GT_CTF, GT_FB, GT_FM,
};

// Starts (start non-zero) or stops the slot's sync counter and tells its
// client with SC_SYNC_START {u32 value} (0 when stopping).
void server_SendSyncStart(PlayerSlot* slot, int32_t start);

// ---- the player table (slots, join, teams) ---------------------------------

// The team a player without a join text gets (slot 0's team once the server
// started).
extern int32_t ServerDefaultTeam;
// The client-to-server handler table server_Init registers (null: none yet).
extern const MessageHandlerEntry* ServerMessageTable;
// Points the slot's packet link at its channel, held packets and the
// server's handlers (the slot's own module uses it when it clears a slot).
void server_LinkSlot(PlayerSlot* slot);

// Clears and sets up the first count slots (1..51) as the table. Null for a
// count outside 1..51.
PlayerTable* server_AllocPlayerTable(int32_t count);
// Clears the leaving values of every slot in use and drops the table.
void server_FreePlayerTable();
void server_RebuildSlotLists();
PlayerSlot* server_SlotByIndex(int32_t index);
PlayerSlot* server_FindSlotByObject(const Dcb* object);
void server_SetSlotState(PlayerSlot* slot, int32_t state);
void server_SetActivity(PlayerSlot* slot, int32_t activity);

// What a joining player (or a robot) brings.
struct JoinRecord
{
    int32_t robot;
    uint32_t netId;
    char joinText[PLAYER_JOIN_TEXT];
    uint8_t character; // low 7 bits the character, bit 7 its flag
    int32_t wishedTeam;
    int32_t classId;
    const char* name; // the network library's name of the player; null: none
};
PlayerSlot* server_PlayerAdd(const JoinRecord* record);
void server_RemovePlayer(PlayerSlot* slot);
// CS_PLAYER_INFO_REQUEST {u8 player number, u8 field mask}: SC_PLAYER_INFO
// of that slot to the asker with the mask's fields, or absent (bit 7) when
// the slot is free or has no body. A number past the table is dropped.
void server_OnPlayerInfoRequest(void* user, const uint8_t* p, int32_t n);
// 1 assigned, 0 refused.
int32_t server_AssignTeam(PlayerSlot* slot, const char* text, int32_t wished, int32_t robot);
// The team count of the running game: 4 with four teams set in a game type
// that has them, else 2.
int32_t server_TeamCount();


// ---- the send filter -------------------------------------------------------

enum : uint16_t {
    SEND_TARGET = 0x001,
    SEND_OTHERS = 0x002,
    SEND_IN_GAME = 0x004,
    SEND_NOT_HOST = 0x008,
    SEND_TEAM = 0x010,
    SEND_NOT_BLOCKING = 0x020,
    SEND_HOST_ONLY = 0x040,
    SEND_HEALERS = 0x080,
    SEND_UNIT = 0x100,
};
// Set by each sender before server_Broadcast; it stays set until changed.
struct SendFilter
{
    uint16_t bits;
    int32_t target; // slot index
    int32_t team;
    int32_t player; // player number for the block test
    uint8_t mask; // block bits
    int32_t unit;
};
extern SendFilter ServerSendFilter;
// Queues the message on the channel of every slot the filter chooses. 0, or
// -1 when any queueing failed (the others still got theirs).
int32_t server_Broadcast(uint8_t id, uint32_t delivery, int32_t retries, const void* buffer, int32_t length);
// Sets the filter and broadcasts.
int32_t server_SendFiltered(uint16_t bits, int32_t target, uint8_t id, uint32_t delivery, int32_t retries,
    const void* buffer, int32_t length);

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

// Queues a message on the slot's channel (channel_Queue); -1 for a null slot
// or one not in use. Inline: the server's senders queue every message here.
inline int32_t server_SendToSlot(
    PlayerSlot* slot, uint8_t id, uint32_t delivery, int32_t budget, const void* payload, int32_t length)
{
    if (!slot || !slot->inUse)
        return -1;
    return channel_Queue(&slot->channel, id, delivery, budget, payload, length);
}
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
// The host's game option flags; bit 5 (32) is read by mission triggers.
extern int32_t GameOptionFlags;
// The host's difficulty setting (below 2, 2 or 3); seekers are fooled by
// flares more often the higher it is.
extern int32_t ServerDifficulty;

// ---- stand-ins ----
// The server's mission services that are not built yet: time accounting,
// counters, the mission start, scores, readiness and the removal of
// objects. Least form: each call is written to the service log;
// the hold flag is a plain value the server (or a test) sets.

// While set the server holds the game (time limit, accounting category 2).
extern int32_t ServerHold;
// 1 while the host's status display is toggled on.
extern int32_t ServerStatusShown;
// A new mission: every slot's ping and its low and high ping strikes go.
void server_ClearSlotCounters();
// Clears the mission record's game-over result (MissionOutcome).
void server_ClearMissionRecord();
void server_StartMission();
// A touched team-change volume takes the toucher's side; the clients are
// told at once (mp/scobject.cpp).
void server_TeamChangeTouch(Dcb* object, int32_t side, Dcb* toucher);
// The round-state word: team-change volumes act only while it is 0.
extern int32_t ServerRoundState;
