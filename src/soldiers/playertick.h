// The player-driven person's tick: the move function of class "org2" for
// the local player's soldier and, on the server and other machines, the
// bodies of the other players. Stances, rolls, leans, jumps and fall damage,
// swimming, ladders and the mission's zones come from the body's input bits.
#pragma once
#include <cstdint>

struct Dcb;
struct MissionBox;

// Input bits of a person (the record's control word, flags2).
enum : uint32_t
{
    ORG_IN_DIRECTION = 0x7, // 0 forward, then counter-clockwise by 45 degrees
    ORG_IN_PRONE = 0x20,
    ORG_IN_CROUCH = 0x40,
    ORG_IN_JUMP = 0x10000,
    ORG_IN_ROLL_LEFT = 0x20000, // lean left when not prone
    ORG_IN_ROLL_RIGHT = 0x40000,
    ORG_IN_MOVE = 0x180000, // non-zero: moving
    ORG_IN_SPEED_SHIFT = 19,
};

enum
{
    ORG_JUMP_TIMER = 32,
    ORG_JUMP_SPEED = 0x1600,
    ORG_FALL_HARMLESS = -0x3800, // landing at this vertical speed or faster costs nothing
    ORG_IDLE_COUNT = 61, // counted updates of "anim_idle" before "anim_idle_2"
    ORG_ZONE_BYTES = 36,
    ORG_EXIT_ZONE_END = 8, // MissionEndCode of a mission exit zone
    // Zone types.
    ORG_ZONE_HEALTH = 1,
    ORG_ZONE_MANA = 2,
    ORG_ZONE_EXIT = 3,
    ORG_ZONE_MIX = 4,
    ORG_ZONE_MUSIC_A = 5,
    ORG_ZONE_MUSIC_B = 6,
};

// Move function of "org2", once per world update for every live player's
// body.
void org_PlayerTick(Dcb* person);

// The hit points a landing at vertical speed vz (16.16 per update) costs a
// body that has hp: (-0x3800 - vz) / 16 below -0x37FF, never more than hp.
int32_t org_FallDamage(int32_t vz, int32_t hp);
// The server's own view of a remote body's vertical speed, so that a client
// cannot skip fall damage by reporting none: given the speed the client
// reported and the height it reported after `updates` updates since the
// last report, the speed the server keeps is the lower of the reported one
// and the one the height change shows (never below -0x4000). A body on the
// ground (a rise or no change) keeps what it reported.
int32_t org_ServerVerticalSpeed(const Dcb* body, int32_t reportedVz, int32_t newZ, int32_t updates);

// The mission file name a mission exit zone names: its value field (up to 8
// characters, cut at the first zero byte) followed by ".bms". 0, or -1 (out
// untouched) for an empty name or one with other than plain name characters
// (letters, digits, '_' and '-').
int org_ExitZoneName(const MissionBox* zone, char* out, int32_t cap);
// The zones step of one body (every 16th tick): health and mana changes,
// mix and music values and, for the local player's body, the mission exit.
void org_ApplyZones(Dcb* person);
