// Deaths and kills on the server: a player's death with its kill text,
// respawn wait and revive window, the death of other objects, kill credit,
// drowning, the artillery fire missions and the weapons' aim spread.
#pragma once
#include <cstdint>

struct Dcb;
struct PlayerSlot;

enum
{
    DEATH_QUICK_RESPAWN = 620, // frames after a spawn within which the wait is 3 s
    REVIVE_WINDOW = 120, // seconds
    DROWN_FRAMES = 2880,
    EVENT_MESSAGE_BYTES = 7,
};

// Kill credit and score when damage takes an object's hit points below 1.
void server_CreditKill(Dcb* attacker, Dcb* victim, float weight);
// A kill-zone hit on a player's body.
void server_OnPlayerHitPlayer(int32_t unused, Dcb* victim, Dcb* attacker, int32_t weaponStat);

// An object died: a player's body goes to server_PlayerDied, anything else
// is announced with SC_OBJECT_DEATH.
void server_SendObjectDeath(Dcb* object);
// A player's body died (once a death: a second report of the same death
// changes nothing).
void server_PlayerDied(Dcb* body);
// Every server frame: a player body whose hit points fell below 1 dies.
void server_WatchPlayerDeaths();
// Once a second: seconds dead of every dead player.
void server_CountSecondsDead();

// SC_EVENT_MESSAGE {u8 kind, i8 first person, i8 second person, i16 x, i16 y}
// (positions in whole units) with the filter bits, reliable.
void server_SendEventMessage(
    int32_t kind, const Dcb* first, const Dcb* second, int32_t x, int32_t y, uint16_t bits);
// The payload of it: 7 bytes.
int32_t deaths_WriteEventMessage(
    int32_t kind, int32_t first, int32_t second, int32_t x, int32_t y, uint8_t* out, int32_t cap);
struct EventMessage
{
    uint8_t kind;
    int8_t first, second; // person indices, negative for none
    int16_t x, y;
};
// -1 for a short payload.
int32_t deaths_ReadEventMessage(const uint8_t* p, int32_t n, EventMessage* out);

// Every server frame.
void server_DrowningCheck();
void server_FireMissions();

// The aim spread of a weapon: 0 for weapon 0 or aim 0, else entry min(aim, 39)
// of the weapon type's spread table.
int32_t server_WeaponSpread(int32_t weaponId, int32_t aim);
