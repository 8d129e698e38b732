// Stand-ins: see net_stub.h.
#include "net/net_stub.h"

#include "core/svclog.h"

// The value goes no further than this log line; nothing stores it.
void net_SetMissionReady(int32_t ready)
{
    svclog_Add("net_SetMissionReady %d", ready);
}

void net_TakeByteCount()
{
    svclog_Add("net_TakeByteCount");
}
