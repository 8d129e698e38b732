// What an AI vehicle shows or throws off besides its movement: decoy flare
// salvos, the muzzle flash of the weapon node that last fired, the crash of
// a destroyed aircraft and its wreck, which falls, scorches the ground where
// it lands (or sinks in water) and settles to the slope.
//
// Units: positions 16.16 world units, angles BinAngle, rates per update.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct ModelNode;

enum : int32_t
{
    // Short ids of the muzzle-flash items: the first flash of a frame and
    // the second.
    AIVEH_FLASH_ITEM = 4402,
    AIVEH_FLASH_ITEM2 = 4403,
    AIVEH_WRECK_GRAVITY = 334, // 16.16 units an update, each update
    AIVEH_SINK_MOST = 0x800, // fastest sinking speed
    AIVEH_WRECK_DEPTH = 0x8000, // a landed wreck digs in half a unit
    AIVEH_SETTLE_SNAP = 0x2D82D80, // 4 degrees: the rest pitch is taken at once
    AIVEH_SETTLE_STEP = 0x16C16C0, // 2 degrees an update
    AIVEH_SCORCH_WRECK = 7, // the scorch kind of a crashed aircraft
    AIVEH_FLARE_TIME = 93, // updates of flare salvos after a warning
};

// Object flags of the flash and the wreck.
enum : uint32_t
{
    AIVEH_FLASH_FIRST = 0x800, // a first muzzle flash this frame
    AIVEH_FLASH_SECOND = 0x1000,
};

// One flare salvo: from each flare node from the next index on (n, then
// n - 1, ... 1 flares on successive salvos), or one from the vehicle's
// position without flare nodes. "GROUND_FLARE" for ground vehicles, else
// "FLARE".
void aiveh_ReleaseFlares(Dcb* object);
// A seeker homes on the object, or a helicopter's weapons lock on it: an
// AI vehicle that counters (evade flag COUNTER, without NO_ACTION) keeps
// releasing flare salvos for the next AIVEH_FLARE_TIME updates.
void aiveh_MissileWarning(const Dcb* target);
// Resets the flare ammunition looked up for the mission.
void aiveh_ResetEffects();

// The model node number of the weapon node chosen by the last shot, or -1
// (dead, no brain, no node chosen, index past its list); out gets the node.
int32_t aiveh_FireNode(const Dcb* object, const ModelNode** out);
// The flash model at the fire node's muzzle (nothing without a fire node
// or a flash item with a model).
void aiveh_DrawMuzzleFlash(Dcb* object, int32_t levelIndex);

// The crash of a destroyed aircraft: blasts on the authoritative side, the
// destruction and its part effects; on the ground (falling 0, unless flags
// bit 0) the ground hit or the splash; falling, the wreck's fall begins.
// The wreck tumbles either way (roll and pitch rates).
void aiveh_CrashEffect(Dcb* object, int32_t falling, int32_t flags);
// The falling wreck's move: gravity and tumble in the air, a splash and a
// slow sinking in water, and on dry ground the landing (scorch, blasts,
// sound) that hands over to the settling move.
void aiveh_FallingWreckMove(Dcb* object);
// The landed wreck turns its pitch to the slope's, 2 degrees an update;
// once there its move ends.
void aiveh_WreckSettleMove(Dcb* object);

// The winch channels (pay-out and haul-in) once an update, and the rope's
// working heights under the "attach" point.
void aiveh_WinchUpdate(Dcb* object);
enum : int32_t
{
    AIVEH_ROPE_POINTS = 30,
};
// The rope's points under the "attach" point (16.16 world), top first: paid
// out by winch channel 0, swaying and bobbing with the world tick. 0 without
// a brain.
int32_t aiveh_RopePoints(Dcb* object, FixedVec out[AIVEH_ROPE_POINTS]);
// The rope drawn as a camera-facing strip (the "chel" draw, for items with
// the FastRope attribute).
void aiveh_DrawRope(Dcb* object);
