/*
 * Each step only writes its own name to the log.
 */
#include "weapons/roundsvc.h"

#include "core/svclog.h"

void round_UpdateAll()
{
    svclog_Add("round_UpdateAll");
}

void round_ApplyImpacts()
{
    svclog_Add("round_ApplyImpacts");
}
