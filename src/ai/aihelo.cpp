/*
 * Both start calls log and then raise one shared counter that stops at AIHELO_FLIGHTS; only the
 * reset lowers it, so transport stays active until then.
 */
#include "ai/aihelo.h"

#include "core/svclog.h"

static int32_t s_flights;

void aihelo_StartTransport(int32_t personId, int32_t markerKey)
{
    svclog_Add("aihelo_StartTransport %d %d", personId, markerKey);
    if (s_flights < AIHELO_FLIGHTS) s_flights++;
}

void aihelo_StartTransportB(int32_t personId, int32_t markerKey)
{
    svclog_Add("aihelo_StartTransportB %d %d", personId, markerKey);
    if (s_flights < AIHELO_FLIGHTS) s_flights++;
}

int aihelo_TransportActive()
{
    return s_flights > 0;
}

void aihelo_ResetTransports()
{
    s_flights = 0;
}
