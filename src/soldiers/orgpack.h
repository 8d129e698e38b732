// The state packers of the person classes: the class part of messages 18
// (the server's object states) and 10 (a client's report on its own player).
// Each packer packs and unpacks by the cursor's mode; the kind (the head's
// value byte) picks the record:
//   1  the AI target (generic packer)
//   10 a client's own player: full 32-bit position and 16-bit angles
//   11 the full state: compact position, angle bytes, flags, animation
//   12 the position alone
// Positions travel as compact values relative to an origin, or in the frame
// of the platform the person stands on.
#pragma once
#include <cstdint>

#include "core/math.h"

struct NetStateCursor;
struct Dcb;

enum : int32_t
{
    OBJSTATE_TARGET = 1,
    OBJSTATE_OWN = 10,
    OBJSTATE_FULL = 11,
    OBJSTATE_POSITION = 12,
    OBJSTATE_GENERIC_FULL_BYTES = 13,
    OBJSTATE_PLAYER_FULL_BYTES = 18,
    OBJSTATE_OWN_BYTES = 27,
    OBJSTATE_POSITION_BYTES = 8,
    OBJSTATE_WEAPON_ROWS = 60, // weapon indices at or above are refused
    OBJSTATE_CHARACTERS = 10, // character types at or above are refused
    OBJSTATE_MOUNT_FREE = 0x8000, // mount word: not mounted, health class and character follow
};

// The server subtracts its send origin from absolute positions; a client
// adds its receive origin. Both stay zero until a message sets them.
extern FixedVec ObjStateSendOrigin;
extern FixedVec ObjStateReceiveOrigin;
// The client's frame counter its own reports carry.
extern int32_t ObjStateClientFrame;

// "org0", "org1", "ewep", "ele0", "flag": kinds 1, 11 and 12, modes 1 and 2.
int32_t objstate_Generic(NetStateCursor* c);
// "plyr": kinds 11 and 12 in modes 1 and 2, kind 10 in modes 3 and 4.
int32_t objstate_Player(NetStateCursor* c);

// The small packers, kinds 11 and 12 (not "slgt") in modes 1 and 2. Kind 11:
// x, y, z (compact, absolute less the origin), the yaw's top byte and the
// flags byte (applied on a client that does not host the server), then:
//   "sgul" (20 bytes) speed >> 8, wanted speed >> 8 (i16 each), cruise height
//          (i32), climb (class word 4) >> 4 (i16), wanted yaw byte, class
//          word 5 (byte); the receiver also sets the horizontal velocity from
//          the speed and the yaw
//   "prnh" (13 bytes) class words 0 and 1 (i16 each), class word 2 (byte)
//   "slgt" (12 bytes) wanted yaw and wanted pitch bytes, turn rate >> 8 (i16)
//   "peng" (10 bytes) wanted yaw byte, state (byte, read back without sign)
// Kind 12: x, y, z alone (6 bytes). Bytes are read back with their sign
// unless said otherwise; shifted values are shifted back.
int32_t objstate_Gull(NetStateCursor* c);
int32_t objstate_Fish(NetStateCursor* c);
int32_t objstate_Searchlight(NetStateCursor* c);
int32_t objstate_Animal(NetStateCursor* c);
enum : int32_t
{
    OBJSTATE_GULL_FULL_BYTES = 20,
    OBJSTATE_FISH_FULL_BYTES = 13,
    OBJSTATE_LIGHT_FULL_BYTES = 12,
    OBJSTATE_ANIMAL_FULL_BYTES = 10,
    OBJSTATE_SMALL_POSITION_BYTES = 6,
};

// The health class a player's state carries: 2 at three quarters of the
// maximum or more (and for a missing object or definition), 1 above 0x6FFF
// of 1.0, else 0; a maximum of 0 counts as 1.
int32_t objstate_HealthClass(const Dcb* object);
// The hit points a health class stands for with that maximum.
int32_t objstate_HitPointsOfClass(int32_t healthClass, int32_t maximum);

// The platform frame: a world offset d (position - platform position) turned
// into the platform's yaw, pitch and roll, and back.
void objstate_ToPlatform(const Dcb* platform, const int32_t d[3], int32_t out[3]);
void objstate_FromPlatform(const Dcb* platform, const int32_t local[3], int32_t out[3]);

// What a reader of the class part of messages 10 and 18 sees, without a
// world: the record is told apart by its kind and length (13 bytes the
// generic full state, 18 the player's, 8 a position, 4 a target, 27 a
// client's report; 20 a gull's, 12 a searchlight's, 10 an animal's and 6
// their position; a fish's 13 bytes read as a person's). The text is always terminated; 0, or -1 when the
// bytes are no record of that kind.
int32_t objstate_Describe(int32_t kind, const uint8_t* data, int32_t length, char* out, int32_t room);

// The last two heights a player's reports gave (server; by slot number), and
// the vertical speed they make: last - previous.
void objstate_ClearHeights();
int32_t objstate_ReportedFall(int32_t slotNumber);
