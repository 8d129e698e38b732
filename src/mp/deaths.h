// Deaths and kills on the server. Least form until they are built: each
// call is written to the service log; a medic's heal restores full health.
#pragma once
#include <cstdint>

struct Dcb;

// Kill credit and score when damage takes an object's hit points below 1.
void server_CreditKill(Dcb* attacker, Dcb* victim, float weight);
void server_MedicHeal(Dcb* victim, Dcb* healer);
void server_MedicRevive(Dcb* victim, Dcb* healer);
// Tells the clients that a person's motion was reset where it stands
// (respawn, teleport); 1 when announced.
int32_t server_AnnounceReset(Dcb* person);
// The server tells every machine that a person died (its death animation
// and the death itself travel with it).
void server_SendObjectDeath(Dcb* person);
// A kill-zone hit on a player's body.
void server_OnPlayerHitPlayer(int32_t unused, Dcb* victim, Dcb* attacker, int32_t weaponStat);
