// Deaths and kills on the server: a player's death with its kill text,
// respawn wait and revive window, the death of other objects, kill credit,
// drowning, the artillery fire missions and the weapons' aim spread.
#pragma once
#include <cstdint>

struct Dcb;
struct FixedVec;
struct PlayerSlot;

enum
{
    DEATH_QUICK_RESPAWN = 620, // frames after a spawn within which the wait is 3 s
    REVIVE_WINDOW = 120, // seconds
    DROWN_FRAMES = 2880,
};

// Kill credit and score when damage takes an object's hit points below 1.
void server_CreditKill(Dcb* attacker, Dcb* victim, float weight);

// An object died: a player's body goes to server_PlayerDied, anything else
// is announced with SC_OBJECT_DEATH.
void server_SendObjectDeath(Dcb* object);
// A player's body died (once a death: a second report of the same death
// changes nothing).
void server_PlayerDied(Dcb* body);
// Every server frame: a player body whose hit points fell below 1 dies.
void server_WatchPlayerDeaths();
// Once a second: the revive windows run down (the seconds dead are
// server_PerSecondChecks').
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

// ---- world events the host tells the clients ----
// Each sends only on the machine that runs the server, to the in-game slots
// other than the host's own unless it says otherwise; the host's world has
// already changed.

// A non-player object killed: SC_OBJECT_DESTROY {index, 0} in network games;
// its death tick is now (unless the world stamped it already), and a killer of a definition with flag 0x8000
// scores event 3.
void server_ObjectKilled(Dcb* killer, Dcb* victim);
// SC_OBJECT_DESTROY {index, value}; the death tick is now unless the world
// stamped it already.
void server_SendObjectDestroy(Dcb* object, int32_t value);
// SC_REMOVE_OBJECT {index}; a player's body takes its planted charges with
// it; the object leaves the world (dcb_Remove). Nothing for null, nor on a
// machine without the server: it waits for the host's removal.
void server_RemoveObject(Dcb* object);
// The object's class state (its class packer with that value byte) to every
// in-game player but the host's own, reliably. 0, or -1 when this machine
// is no server or the class packs nothing.
int32_t server_SendObjectState(Dcb* object, int32_t value);
// A flag item's state (flags, position, carrier) to the players in the game;
// nothing for another object.
void server_SendFlagState(Dcb* flag);
// SC_DEBRIS kind 0 (a blast burst of count pieces, at most 255) at the
// object and the point, with the burst made here too.
void server_SendDebris(Dcb* object, const FixedVec* at, int32_t count);
// SC_DEBRIS kind 2, 200 pieces, spread 0.2: the debris cloud.
void server_SendDebrisCloud(Dcb* object, const FixedVec* at);
// SC_SOUND kind 1 at the point to every in-game slot.
void server_SendSoundAt(const char* sound, const FixedVec* at);
// SC_OBJECT_PART_STATE {index, the door's state, part}: state 0 for a part
// beyond the definition's doors.
void server_SendObjectPartState(Dcb* object, int32_t part);
// A player's body picked up a weapon item: SC_PERSON_PAIR {person, item}
// and the weapon joins the player's slots.
void server_WeaponPickedUp(Dcb* person, Dcb* item);
// SC_DIALOG {name, value} (null: the empty name): the host's dialog manager
// sends each line it starts, the value being the line's index.
void server_SendDialog(const char* text, int32_t value);
// The zone events of announced zones (definition flag 0x40000) to every
// in-game slot: type 1 or 2 gives event 41 or 42, a zone of team 1 or 2
// event 43 or 44; the person (null: 255) is the event's first.
void server_ZoneTypeEvent(Dcb* zone, int32_t type, Dcb* person);
void server_ZoneTeamEvent(Dcb* zone, Dcb* person);
// Hit points 0 for everything in the box (bounds included): people without
// spawn protection, moving objects, and static objects that are not
// buildings.
void server_ClearHitPointsInBox(const FixedVec* low, const FixedVec* high);
