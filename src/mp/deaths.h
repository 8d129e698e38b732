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

// SC_EVENT_MESSAGE of two people with a place (its values are the x and y
// in whole units) to the slots the filter bits choose, reliable.
void server_SendEventAt(
    int32_t kind, const Dcb* first, const Dcb* second, int32_t x, int32_t y, uint16_t bits);

// Every server frame.
void server_DrowningCheck();
void server_FireMissions();

// The aim spread of a weapon: 0 for weapon 0 or aim 0, else entry min(aim, 39)
// of the weapon type's spread table.
int32_t server_WeaponSpread(int32_t weaponId, int32_t aim);
// Tells the clients that a person's motion was reset where it stands
// (respawn, teleport); 1 when announced.
int32_t server_AnnounceReset(Dcb* person);
