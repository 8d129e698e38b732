// The fired-round report of the multiplayer game. Least form until the
// client and server steps carry it: the report makes the round here through
// round_Create, as the server's fired-round check does (also in single
// player), and is recorded so the weapons code can be checked; nothing is
// sent.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

enum
{
    ROUNDREP_AMMO = 1, // the value is an AmmoDef index
    ROUNDREP_WEAPON = 2, // the value is a weapon id
    ROUNDREP_RECORD = 32,
};

struct RoundReport
{
    Orient launch;
    const Dcb* shooter;
    const Dcb* second;
    uint32_t flags;
    int32_t value;
    int32_t extra;
    const Dcb* target;
    int32_t slot; // the ring index of the round it made, ROUND_NONE for none
};

// The server's check numbers the round: a weapon round keeps round_ForcedId,
// an ammunition round with a forced id takes (the shooter's player slot, 51
// without one, << 9) | (the id & 0x1FF). The launch offsets are the shooter's
// (and its carrier's) previous position minus its current one.
void client_ReportRoundFired(const Orient* launch, Dcb* shooter, Dcb* second, uint32_t flags, int32_t value,
    int32_t extra, Dcb* target);
int32_t roundrep_Count();
const RoundReport* roundrep_At(int32_t i);
void roundrep_Clear();
