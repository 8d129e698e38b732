// Missiles and artillery: rockets, heat seekers, lofted laser-guided
// missiles and the artillery barrage marker. They fly as rounds
// (weapons/round.h); a mover only steers: it picks an aim point, turns the
// round within its AmmoDef's turn rates and sets the velocity along the new
// heading. The server decides locks, losses and hits and tells the clients
// through the linked-state message, whose class part msl_NetState packs.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "world/objclass.h"

struct Dcb;
struct NetStateCursor;

enum : uint16_t
{
    MSL_SPENT = 0x1, // no more guidance
    MSL_LOCKED = 0x2,
    MSL_INIT = 0x4,
    MSL_CHANGED = 0x8, // lofted: the phase changed this tick
};

// Linked-state values.
enum : int32_t
{
    MSL_STATE_SPENT = 4,
    MSL_STATE_LOST = 5,
    MSL_STATE_LOCKED = 6,
    MSL_STATE_PHASE = 7,
    MSL_STATE_DECOYED = 8,
    MSL_STATE_LAUNCH = 9,
};

enum : int32_t
{
    MSL_RESCAN_TICKS = 15,
    MSL_RANGE_MIN = 300 << 16,
    MSL_RANGE_MAX = 1000 << 16,
    MSL_DEFAULT_TURN = 0x66C43E, // 35 degrees a second
    ARTY_SHELLS = 10,
    ARTY_DROP_HEIGHT = 700 << 16,
};

// A round's missile words as one record (they live in its class words).
struct MissileState
{
    uint16_t seeker_flags;
    uint16_t phase;
    Orient aim;
    Dcb* target;
    int32_t rescan; // ticks to the next search; -1 never
    int32_t range; // lofted: launch distance to the aim point, clamped
    int32_t base_aim[3];
    int32_t last_distance;
};
void msl_GetState(const Dcb* round, MissileState* out);
void msl_SetState(Dcb* round, const MissileState* in);

// Artillery marker words.
struct ArtyState
{
    int32_t start; // world tick of creation
    int32_t max_age;
    int32_t shells;
    int32_t delay;
    int32_t shellAmmo; // "ARTYRND"
};
void msl_GetArty(const Dcb* marker, ArtyState* out);

// Class handlers.
void msl_Event(Dcb* o, int32_t event, int32_t argument);
void msl_ClearInit(Dcb* o); // rokt, hlfr
void msl_SeekerInit(Dcb* o); // stng
void msl_ArtyInit(Dcb* o); // arty
void msl_MoveRocket(Dcb* o);
void msl_MoveSeeker(Dcb* o);
void msl_MoveHellfire(Dcb* o);
void msl_MoveArty(Dcb* o);
int32_t msl_NetState(NetStateCursor* c);

// Turns the round towards the angles within its turn limits and flies it on
// at speed (16.16 per tick).
void msl_Steer(Dcb* round, const TargetAngles* a, int32_t speed);
// The seeker's search: the best visible heat target, or null.
Dcb* msl_SeekTarget(Dcb* round);
// The search msl_SeekTarget runs: msl_HeatScan unless a test swaps it.
extern Dcb* (*MslScan)(Dcb* round);
// The heat seeker's target scan: from the round's place, people, moving
// things and flares in its heat cone and range, not its launcher.
Dcb* msl_HeatScan(Dcb* round);
