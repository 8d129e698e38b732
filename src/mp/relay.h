// What each player hears about the others: the players that matter most to
// him, the people and moving objects near him, the rounds fired since his
// last relay (from the round log), and his map markers a few at a time.
#pragma once
#include <cstdint>

#include "mp/actionwire.h"

struct Dcb;
struct PlayerSlot;

enum
{
    ROUND_LOG = 256,
    RELAY_PLAYERS = 10,
    RELAY_OBJECTS = 8,
    RELAY_ROUNDS = 12,
    RELAY_FORCED = 0x7FFFFFF,
    RELAY_STATE_MAX = 1024,
    // Object states: the rest beyond the position that a player is known to
    // have (bytes at most, objects remembered per player), and how often he
    // gets the full state anyway (server frames).
    RELAY_REST_MAX = 23,
    RELAY_REST_CACHE = 64,
    RELAY_FULL_FRAMES = 31,
};

// One logged round: the message the players get and what ranks it.
struct RoundLogEntry
{
    uint32_t frame; // server frame when logged
    uint32_t owner; // 1 + the shooter's people-pool index, 0 none
    int32_t x, y, z;
    uint32_t yaw, pitch;
    uint32_t seq; // log sequence number, from 1
    RoundFiredMsg msg;
};
struct RoundLog_t
{
    RoundLogEntry entries[ROUND_LOG];
    int32_t next; // 0..255
    int32_t count; // up to 256
    uint32_t seq; // the last sequence number given
};
extern RoundLog_t RoundLog;
// Mission start: the log is emptied, and what each player was sent of the
// objects' states is forgotten.
void relay_Reset();
// A player entering the game: what he was sent of the objects' states is
// forgotten (he gets every state in full first).
void relay_ForgetSent(int32_t playerNumber);

// Logs a round the server made (its message and launch angles in full).
// Always 1.
int32_t server_LogRound(const RoundFiredMsg* m, const Dcb* shooter, uint32_t yaw, uint32_t pitch);
// -1 for the slot's own round, else 1024 - distance (whole units) from the
// slot's body to the round's line, at least 0.
int32_t server_RoundCloseness(const RoundLogEntry* e, const PlayerSlot* slot);
// Relay priorities of every slot as seen from this one (RulesSlot.relayPriority).
void server_RatePlayers(PlayerSlot* slot);
void server_RelayPlayers(PlayerSlot* slot);
void server_RelayNearObjects(PlayerSlot* slot);
void server_RelayRounds(PlayerSlot* slot);
// The join step's relays of a slot in the game.
void server_RelayAll(PlayerSlot* slot);

// kind (255 none), colour and flags of an object's map marker.
struct MarkerClass
{
    uint8_t kind, colour, flags;
};
MarkerClass server_ClassifyMarker(const Dcb* object);
// One marker pass for the slot (phase 0..3 picks a quarter of the moving objects).
void server_UpdateMapMarkers(int32_t playerNumber, int32_t phase);
