// Devices in flight: rounds and thrown devices. Least form until weapons are
// built: the 512-entry table holds what the message layer reads of a device,
// and rounds are found by their round id.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "world/itemdef.h"

struct Dcb;
struct AmmoDef;
struct ModelHeader;

enum { ROUND_TABLE = 512 };

struct DeviceInFlight
{
    Dcb* owner; // the object that launched it
    int32_t roundId; // 0: the entry is free
    ItemNetStateFn netstate_handler; // its class's pack/unpack handler, may be null
    int32_t netStamp; // above 0 while the device is live on this client
};
extern DeviceInFlight Rounds[ROUND_TABLE];

// The entry with that round id, or null (never a free entry).
DeviceInFlight* round_FindById(int32_t roundId);

// The round tables' reset at mission start, every live round's move by one
// tick and the impacts the rounds of this tick made. Least form until the
// round ring is built: each call is written to the service log.
void round_ResetTables();
void round_UpdateAll();
void round_ApplyImpacts();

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
// The blasts and kill zones of one tick, applied by round_ApplyImpacts.
// Least form until the damage code is built: applying them only logs
// "round_Impact <kind> <x> <y> <z> <override>" and empties the queue.
enum
{
    ROUND_IMPACTS = 30
};
struct RoundImpact
{
    FixedVec position;
    int32_t kind; // the ammunition's kill-zone type
    AmmoDef* ammo;
    Dcb* object;
    int16_t value;
    float override; // kill-zone radius in units; 0 = the ammunition's
};
extern RoundImpact RoundImpacts[ROUND_IMPACTS];
extern int32_t RoundImpactCount;
// Queues an impact; nothing for a null ammunition or a full queue.
void round_AddImpact(AmmoDef* ammo, const FixedVec* position, Dcb* object, int32_t value, float override);
// An impact (override 5.0) at every point of the model with that name
// (case ignored), through the object's transform.
void round_ImpactAtNamedPart(AmmoDef* ammo, Dcb* object, const ModelHeader* model, const char* name, int32_t value);
