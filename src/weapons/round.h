// Devices in flight: rounds and thrown devices. Least form until the weapons'
// rounds code is built: the 512-entry ring holds each round's own record, the
// rounds are created from their AmmoDef, moved once a tick by their class move
// function (or flown straight along their velocity) and end when their think
// timer runs out; hits, damage and the impact queue are not done here yet.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "render/models/gpmhooks.h"
#include "weapons/killzone.h"
#include "world/dcb.h"
#include "world/itemdef.h"

enum
{
    ROUND_TABLE = 512,
    DECOY_ENTRIES = 128,
};
struct AmmoDef;
struct ModelHeader;

// Round flag word bits beside the AmmoDef's own flag bits.
enum : uint32_t
{
    ROUND_STOPPED = 0x4000, // the rounds code no longer moves the round
    ROUND_USEOWNMOVE = 0x8000,
    ROUND_NOAGE = 0x10000,
    ROUND_NOCOLLIDE = 0x200,
    ROUND_DETONATESATCHELS = 0x80,
};

// The id the next created round takes: 0xFFFF numbers it here; any other
// value is used as it stands (a shot replayed for another machine). The
// weapon state machine sets 0xFFFF whenever a slot changes state.
extern uint16_t round_ForcedId;

struct DeviceInFlight
{
    Dcb* owner; // the object that launched it
    int32_t roundId; // 0: the entry is free
    ItemNetStateFn netstate_handler; // its class's pack/unpack handler, may be null
    int32_t netStamp; // above 0 while the device is live on this client
    Dcb body; // the round's own record
};
extern DeviceInFlight Rounds[ROUND_TABLE];

// The words the rounds code keeps in a round's record (and a planted charge
// keeps when it is copied into the world).
inline int32_t& round_AmmoIndex(Dcb* r)
{
    return r->work5[0];
}
inline int32_t& round_StartTimer(Dcb* r)
{
    return r->work5[1];
}
inline uint32_t& round_Flags(Dcb* r)
{
    return *reinterpret_cast<uint32_t*>(&r->work5[3]);
}
inline int32_t& round_PlantWord(Dcb* r)
{
    return r->work5[2];
}
// Ticks since launch.
inline int32_t round_Age(Dcb* r)
{
    return r->work5[1] - r->think_timer;
}

struct RoundLaunch
{
    Orient place; // position and direction of flight
    Dcb* shooter;
    int32_t ammoIndex;
    int32_t aimByte; // 1..254 scales the speed by aimByte / 256; else full speed
    int16_t lastHitKind;
};

// The entry with that round id, or null (never a free entry).
DeviceInFlight* round_FindById(int32_t roundId);
// The entry whose record that is, or null.
DeviceInFlight* round_EntryOf(const Dcb* round);

// Creates a round: velocity, timers, AmmoDef index, plant word, flag word,
// owner and item type from the AmmoDef, then the item's class is bound (its
// init handler runs). A round of an AmmoDef with "Detonatesatchels" first
// sets off the shooter's satchels. The round's record, or null when the
// launch is null; the ring takes the oldest entry when all are live.
Dcb* round_Create(const RoundLaunch* launch);

// Mission start: every entry and the decoy ring are emptied.
void round_ResetTables();
// One tick of every live round: an AmmoDef with "useownmove" is moved only by
// its class move function; any other round runs its class move function and
// then advances by its velocity unless stopped. The think timer counts down
// unless "noage"; at 0 or below the round is finished and its entry freed.
void round_UpdateAll();

// ---- hit tests of a segment, as the world's queries ask for them ----
// Least form until the rounds are built: objects are hit on their model's
// bounding sphere and people on one sphere around the middle of the body.

// The round test record: the segment and what it hit. 16.16 throughout.
struct RoundTestRecord
{
    int32_t start[3];
    int32_t end[3];
    int32_t direction[3]; // unit, 65536 = 1.0
    int32_t length;
    int32_t boxMin[3];
    int32_t boxMax[3];
    Dcb* shooter;
    Dcb* ignored[3];
    void* hitWhat; // object or material hit
    int32_t hitKind;
    int32_t hit;
    int32_t distance; // from the start along the direction
    int32_t index; // in the array tested
    int32_t node;
};

// The segment against an array of objects; the nearest hit stays in the
// record. 0 when something was hit, 1 when nothing was. Mode 1 is the
// world queries'.
int round_HitTestObjects(Dcb* objects, int32_t count, RoundTestRecord* record, int32_t mode);
// The segment against every person of OITEMS within radius + 3276 of it.
void round_ProximityTest(RoundTestRecord* record, int32_t radius);
// 1 when the object moves as an air flare (a decoy); 0 for null. The flare
// class sets the move function it flies with.
int round_IsAirFlare(const Dcb* object);
extern void (*RoundAirFlareMove)(Dcb* object);
// The objects of the temporary round records (seekers can lock on to them).
int32_t round_TempRecordCount();
Dcb* round_TempRecordObject(int32_t index);
// The decoy ring: 128 entries {object, strength, x, y, z, value}.
struct DecoyEntry
{
    Dcb* object;
    int32_t strength; // 16.16
    int32_t x, y, z;
    int32_t value;
};
extern DecoyEntry DecoyList[DECOY_ENTRIES];
// Refreshes the object's decoy entry; *serial is the entry's serial number
// (-1 before the first call, which makes a new entry with strength
// newStrength). A refresh sets position, strength 2.0 and value. -1 when the
// ring has since given the entry to a newer decoy, else 0.
int32_t round_RefreshDecoy(Dcb* object, int32_t* serial, int32_t newStrength, int32_t value);

// The control hook of the tracer kind "trcr" (its streak and distance
// registers). Least form until tracers are drawn: no register is set.
void round_TracerRenderHook(Dcb* round);
