#include "hud/hitind.h"

#include "core/svclog.h"

void hud_AddHitIndicator(Dcb*, const FixedVec* position, int32_t kind)
{
    if (position)
        svclog_Add("hud_AddHitIndicator %d %d %d %d", (int)position->x, (int)position->y, (int)position->z,
            (int)kind);
}
