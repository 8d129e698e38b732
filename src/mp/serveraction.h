// The server's handlers of the players' action messages: fired rounds with
// the fire-rate gate and speed check, chat, weapon drops and pick-ups,
// load-outs and weapon choices, doors, emotes, marks, medic calls, blocks,
// reloads, and the host-only requests (objects dropped, fire missions, map
// marks, names, waypoints, classes) that remote players cannot make.
#pragma once
#include <cstdint>

struct PlayerSlot;

// The host's frame setting the fire-rate gate's grace after the sync counter
// stopped is counted in (3 x this many server frames).
extern int32_t ServerFrameSetting;

// The speed check's allowed client/server counter ratio in percent for a
// server span: 150 up to 620 frames, then falling linearly (truncated) to 103
// at 4,340, 103 beyond.
int32_t server_FireRateAllowed(uint32_t serverSpan);
// 1 when a round report with that sync counter may be handled.
int32_t server_FireRateGate(const PlayerSlot* slot, uint32_t counter);
// After an accepted round while the gate is active: the speed check of the
// slot's counter against the server's frames, then the next-allowed counter
// = counter + refire. Over the allowed ratio a dedicated server logs the
// player, punts him (reason 29) and removes him; a listen server does not.
// 1 when the player was punted.
int32_t server_FireRateCheck(PlayerSlot* slot, uint32_t counter, int32_t refire);

void server_OnRoundFired(void* user, const uint8_t* p, int32_t n);
void server_OnChat(void* user, const uint8_t* p, int32_t n);
void server_OnRespawnRequest(void* user, const uint8_t* p, int32_t n);
void server_OnDropWeapon(void* user, const uint8_t* p, int32_t n);
void server_OnDropObject(void* user, const uint8_t* p, int32_t n);
void server_OnPickUp(void* user, const uint8_t* p, int32_t n);
void server_OnLoadout(void* user, const uint8_t* p, int32_t n);
void server_OnWeaponChoice(void* user, const uint8_t* p, int32_t n);
void server_OnClassChoice(void* user, const uint8_t* p, int32_t n);
void server_OnPartStateRequest(void* user, const uint8_t* p, int32_t n);
void server_OnEmote(void* user, const uint8_t* p, int32_t n);
void server_OnPersonMark(void* user, const uint8_t* p, int32_t n);
void server_OnMedicRequest(void* user, const uint8_t* p, int32_t n);
void server_OnPlayerBlock(void* user, const uint8_t* p, int32_t n);
void server_OnWaypoint(void* user, const uint8_t* p, int32_t n);
void server_OnPersonName(void* user, const uint8_t* p, int32_t n);
void server_OnReload(void* user, const uint8_t* p, int32_t n);
void server_OnFireMissionRequest(void* user, const uint8_t* p, int32_t n);
void server_OnMapMark(void* user, const uint8_t* p, int32_t n);

// The chat text a remote player sent, made safe to forward: sound codes (a
// byte 7 and up to two hexadecimal digits after it) are removed.
void server_StripSoundCodes(char* text);

// The host's fire-mission rows and map mark.
enum
{
    FIRE_MISSION_ROWS = 16,
    FIRE_MISSION_FRAMES = 1280,
    MAP_MARK_FRAMES = 64
};
struct FireMissionRow
{
    int32_t countdown;
    int32_t body; // NetObjectIndex of the caller
    int32_t x, y;
};
extern FireMissionRow ServerFireMissions[FIRE_MISSION_ROWS];
struct MapMark_t
{
    int32_t x, y; // 16.16
    int32_t countdown;
};
extern MapMark_t ServerMapMark;
