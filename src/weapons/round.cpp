#include "weapons/round.h"

#include "core/svclog.h"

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

void round_ResetTables()
{
    svclog_Add("round_ResetTables");
}

void round_UpdateAll()
{
    svclog_Add("round_UpdateAll");
}

void round_ApplyImpacts()
{
    svclog_Add("round_ApplyImpacts");
}
