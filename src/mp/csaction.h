// The messages a client sends when its player acts: fired rounds, chat,
// respawn, weapon drops and pick-ups, load-outs, doors, emotes, marks, medic
// calls, blocks and reloads. Where this machine runs the server a fired round
// goes straight to the server's round validation instead of the wire.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "mp/actionwire.h"
#include "weapons/round.h"

struct Dcb;

// Flags of client_ReportRoundFired.
enum
{
    ROUNDREP_AMMO = 1, // the value is an AmmoDef index (a direct round)
    ROUNDREP_WEAPON = 2, // the value is a weapon id whose round type is fired
    ROUNDREP_RECORD = 32,
};

// Reports a round the local machine fires: launch point and direction, the
// shooter, a second object (unused), the flags, the weapon id or ammunition
// index, the launch byte B and the target (null none). On a network client
// the round is created here and CS_ROUND_FIRED queued; where the server runs
// the report goes to the server's round validation, which creates it.
void client_ReportRoundFired(const Orient* launch, Dcb* shooter, Dcb* second, uint32_t flags, int32_t value,
    int32_t extra, Dcb* target);

// Where the shooter (and what carries it) was one frame earlier, relative to
// now, per axis (16.16): a round's instant kill zone lies there. 0 for null.
void client_LaunchOffset(const Dcb* shooter, int32_t* x, int32_t* y, int32_t* z);

// The last reports made (at most ROUNDREP_RECORD since the last clear), as
// they were asked for, with the round each made on this machine: the
// weapons code's tests read them.
struct RoundReport
{
    Orient launch;
    const Dcb* shooter;
    const Dcb* second;
    uint32_t flags;
    int32_t value;
    int32_t extra;
    const Dcb* target;
    int32_t slot; // the ring index of the round made here, ROUND_NONE for none
};
int32_t roundrep_Count();
const RoundReport* roundrep_At(int32_t i);
void roundrep_Clear();

// The reload notice (message 37): the person's pool index and the slot
// (category x 18 + rank, 255 for an item that reloads as a whole). Anything
// else is not sent. In a single-player game the slot is reloaded at once.
void client_SendReloadNotice(int32_t poolIndex, int32_t slotIndex);

// CS_CHAT {kind, text}, 80 tries.
void client_SendChat(uint8_t kind, const char* text);
// CS_RESPAWN_REQUEST {u16 spawn point, 0 = the server chooses}.
void client_SendRespawnRequest(uint16_t spawnPoint);
// CS_DROP_WEAPON: the token and selection are kept for SC_DROP_ANSWER.
void client_SendDropWeapon(const DropWeaponMsg* m);
// CS_PICK_UP {u32 object index}.
void client_SendPickUp(uint32_t objectIndex);
// CS_LOADOUT.
void client_SendLoadout(const LoadoutMsg* m);
// CS_WEAPON_CHOICE with four zero bytes: the restore-weapons command (only
// in a multiplayer game).
void client_SendRestoreWeapons();
// CS_PART_STATE_REQUEST {u16 object, i16 wanted state, u8 part}.
void client_SendPartStateRequest(uint16_t object, int16_t wanted, uint8_t part);
// CS_EMOTE (the number packed as 16 bits), once.
void client_SendEmote(int32_t number);
// CS_PERSON_MARK {i16 code}.
void client_SendPersonMark(int16_t code);
// CS_MEDIC_REQUEST, 80 tries.
void client_SendMedicRequest();
// Toggles one of the two block bits (1 chat, 2 waypoints) kept for another
// player (1..63) and tells the server (CS_PLAYER_BLOCK).
void client_TogglePlayerBlock(int32_t player, int32_t bit);
