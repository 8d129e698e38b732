#include "weapons/roundrep.h"

static RoundReport Reports[ROUNDREP_RECORD];
static int32_t ReportCount;

void client_ReportRoundFired(const Orient* launch, const Dcb* shooter, const Dcb* second, uint32_t flags,
    int32_t value, int32_t extra, const Dcb* target)
{
    if (ReportCount == ROUNDREP_RECORD) return;
    RoundReport& r = Reports[ReportCount++];
    r = RoundReport {};
    if (launch) r.launch = *launch;
    r.shooter = shooter;
    r.second = second;
    r.flags = flags;
    r.value = value;
    r.extra = extra;
    r.target = target;
}

int32_t roundrep_Count()
{
    return ReportCount;
}
const RoundReport* roundrep_At(int32_t i)
{
    return i >= 0 && i < ReportCount ? &Reports[i] : nullptr;
}
void roundrep_Clear()
{
    ReportCount = 0;
}
