// The fired-round report of the multiplayer game. Least form until the
// client and server steps are built: each report is recorded, so the weapons
// code can be checked, and nothing is created or sent.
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
};

void client_ReportRoundFired(const Orient* launch, const Dcb* shooter, const Dcb* second, uint32_t flags,
    int32_t value, int32_t extra, const Dcb* target);
int32_t roundrep_Count();
const RoundReport* roundrep_At(int32_t i);
void roundrep_Clear();
