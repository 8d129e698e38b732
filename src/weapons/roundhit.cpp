// Stand-ins of the round hits: see roundhit.h.
#include "weapons/roundhit.h"

#include <cstring>

static RoundHit LastHit;

RoundHit* round_GetLastHit()
{
    return &LastHit;
}

void round_FillHitRecord(const Dcb*, RoundHit* record)
{
    if (record) memset(record, 0, sizeof *record);
}
