#include "weapons/round.h"

DeviceInFlight Rounds[ROUND_TABLE];

DeviceInFlight* round_FindById(int32_t roundId)
{
    if (roundId == 0)
        return nullptr;
    for (DeviceInFlight& r : Rounds)
        if (r.roundId == roundId)
            return &r;
    return nullptr;
}
