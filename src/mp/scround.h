// The server's messages that let every client see and hear what the other
// players do (rounds, effects, debris, sounds, emotes, reloads) and that
// answer the local player's own requests (fire mission, weapon drop,
// load-out, saved game): the server's senders and the client's handlers.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frontend/profile.h"
#include "mp/actionwire.h"

struct Dcb;
struct PlayerSlot;

// ---- the server's senders ----
// SC_ROUND_FIRED (once) to the in-game players other than the sender and the
// host's own slot (the host made the round itself).
void server_RelayRoundFired(const RoundFiredMsg* m, const PlayerSlot* sender);
// SC_EFFECT (once) to in-game players but the host's own.
void server_SendEffect(int32_t x, int32_t y, int32_t z, uint16_t handle, const char* sound);
// SC_DEBRIS (reliable) to in-game players but the host's own.
void server_SendDebrisMsg(const DebrisMsg* m);
// SC_SOUND (reliable) to in-game players, or to one slot (slot >= 0).
void server_SendSound(const SoundMsg* m, int32_t slot);
// SC_EMOTE (once) to in-game players.
void server_SendEmote(uint8_t number, uint8_t person);
// SC_RELOAD (reliable) to in-game players.
void server_SendReload(const ReloadMsg* m);
void server_SendFireMissionAnswer(const PlayerSlot* slot, int32_t granted);
void server_SendDropAnswer(const PlayerSlot* slot, uint32_t selection, uint32_t token);
void server_SendLoadout(const PlayerSlot* slot, const LoadoutMsg* m);
void server_SendLoadGame(const PlayerSlot* slot);

// ---- the load-out list ----
// Fills list (60 entries) for a class and the six ids (weapon A, B, C, items
// 1-3; 0 or unknown skipped): "WPN_KNIFE", each weapon followed by its
// variants (ids id + 1 .. id + its variant count that exist), then
// "WPN_MEDPACK" for class 6. Returns the entries used.
int32_t loadlist_Build(int32_t classId, const uint8_t ids[6], WeaponListEntry list[PROFILE_WEAPONS]);
// The used entries' names as NUL-terminated texts one after another, at most
// cap bytes (a name that would not fit whole is left out). The bytes used.
int32_t loadlist_Pack(const WeaponListEntry list[PROFILE_WEAPONS], char* out, size_t cap);

// ---- the client's side ----
// What the handlers keep: the launch byte of the last relayed round, the
// local player's pending drop (token and selection), the load-out list and
// its packed text, and the class the server gave.
struct ClientActionState_t
{
    uint8_t lastLaunchByte;
    uint32_t dropToken; // 0: no drop waits for its answer
    uint32_t dropSelection;
    WeaponListEntry weapons[PROFILE_WEAPONS];
    char defaultWeapons[PROFILE_LIST_BYTES];
    int32_t loadoutClass;
    int32_t roundsReplayed; // relayed rounds created here
    int32_t lastEmote; // the number of the last emote heard
    int32_t fireMissionAnswer; // -1 none yet, else the last answer
};
extern ClientActionState_t ClientActions;
void client_ResetActions();

void client_OnRoundFired(void* user, const uint8_t* p, int32_t n);
void client_OnEffect(void* user, const uint8_t* p, int32_t n);
void client_OnDebris(void* user, const uint8_t* p, int32_t n);
void client_OnSound(void* user, const uint8_t* p, int32_t n);
void client_OnEmote(void* user, const uint8_t* p, int32_t n);
void client_OnReload(void* user, const uint8_t* p, int32_t n);
void client_OnFireMissionAnswer(void* user, const uint8_t* p, int32_t n);
void client_OnDropAnswer(void* user, const uint8_t* p, int32_t n);
void client_OnLoadout(void* user, const uint8_t* p, int32_t n);
void client_OnLoadGame(void* user, const uint8_t* p, int32_t n);
// SC_LOAD_GAME's work, also run by a mission started alone: the pending
// saved game loads, or the mission restarts in place without it (end code 4).
void client_LoadPendingGame();
