// An AI vehicle's brain beyond the running mission: its block in the
// object's record of a saved game, and the state record the server sends
// the clients (message 18 with the class part below).
//
// Save block, inside the 1460-byte object record (offsets from the record's
// start; little-endian words; bytes not listed stay 0):
//   476 current, next and default state, think interval, tick gatherer,
//       flare timer, next flare node   504 0   508 ride height, wreck ride
//       height   516 order block: kind, route group, route index, waypoint
//       marker, point x, y, z, order radius, heading to the point, distance,
//       arrival radius, waypoint yaw   564 route block (12 words)
//   612 ordered target, target, attacker: 1-based object indices (0 none)
//   624 pursuit timer, reaction timer, re-evaluation counter, aim skill,
//       drive skill, turn side, requested alert, alert, weapons dry, combat
//       speed, patrol speed, height jitter, reload counters
//   676 primary, secondary ammunition   888 last weapon, muzzle counter,
//       use waypoint height   900 0 (read back as the two winch modes)
//   908 winch rates (2), winch positions (2)   924 aim placement (x, y, z,
//       yaw, pitch, roll)   948 aim target placement   972 steering x, y,
//       height, heading, pitch, roll, yaw rate, speed, climb, spare
//   1249 forced-combat byte   1252 weapon pitch   1260 side record (8
//       words); for a helicopter whose word 0 names a row, 1284 holds that
//       row's code as two 16-bit halves, low first.
//
// State record (the class part behind the 5-byte head; its kind is the
// head's value byte):
//   kind 1  (4 bytes)  the target's wire index, -1 none
//   kind 11 (19 bytes) x, y, z (compact, absolute less the send origin);
//           yaw, pitch, roll (angle bytes); velocity x, y, z (compact, no
//           origin); turret yaw, turret pitch (angle bytes); current and
//           next state (low 8 bits)
//   kind 12 (6 bytes)  x, y, z as in kind 11
#pragma once
#include <cstddef>
#include <cstdint>

struct Dcb;
struct NetStateCursor;

enum : int32_t
{
    AIVSTATE_BLOCK_AT = 476,
    AIVSTATE_BLOCK_END = 1292,
    AIVSTATE_TARGET_BYTES = 4,
    AIVSTATE_FULL_BYTES = 19,
    AIVSTATE_POSITION_BYTES = 6,
};

// What a state record carries, as on the wire (positions and velocity
// already through the compact form; angles as bytes).
struct AiVehicleStateRecord
{
    int32_t kind; // 1, 11 or 12
    int32_t target; // kind 1: wire index, -1 none
    int32_t pos[3]; // relative to the origin
    uint8_t yaw, pitch, roll;
    int32_t vel[3];
    uint8_t turretYaw, turretPitch;
    int8_t state, nextState;
};

// Writes the record's bytes for its kind where they fit in room (every
// field counts toward the length even when it does not fit). The length the
// kind takes, or -1 for a kind that is none of 1, 11, 12.
int32_t aivstate_WriteRecord(const AiVehicleStateRecord* record, uint8_t* out, int32_t room);
// Reads a record of that kind from the first bytes of data: the bytes it
// took, or -1 when data is shorter than the kind's record or the kind is
// unknown. A state byte outside 0..24 is no state: -1 too.
int32_t aivstate_ReadRecord(int32_t kind, const uint8_t* data, int32_t length, AiVehicleStateRecord* out);
// The record as text for the tools (always terminated); 0 or -1 as the reader.
int32_t aivstate_Describe(int32_t kind, const uint8_t* data, int32_t length, char* out, size_t room);

// The class state packer of "CHel", "cveh", "cbot", "cpln" and "ctrn":
// modes 1 (server packs; the object must have a brain and be alive) and 2
// (client applies). 0, or -1 for a mode or kind it does not handle or a
// record it cannot read.
int32_t objstate_AiVehicle(NetStateCursor* cursor);

// A client's copy: the network placement dead-reckons along the velocity,
// and the placement and the turret angles close 1/16 of the way to it each
// tick. Nothing for an object without a brain or not alive.
void aivstate_ClientSmooth(Dcb* object);

// The saved-game block of an object with a brain (nothing without one),
// into a zeroed record, and back. The restore takes each state and word
// as it was written, but a state outside 0..24 becomes the definition's
// default, skills and alerts are clamped to their ranges and the think
// interval to at least 1.
void aivstate_SaveBlock(uint8_t* record, const Dcb* object);
void aivstate_RestoreBlock(Dcb* object, const uint8_t* record);
