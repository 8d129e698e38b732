// The scripted transport helicopters as mission events see them. Least form
// until the AI is built: a start is logged and counted (at most 8 flights),
// and nothing flies.
#pragma once
#include <cstdint>

enum
{
    AIHELO_FLIGHTS = 8
};
void aihelo_StartTransport(int32_t personId, int32_t markerKey);
void aihelo_StartTransportB(int32_t personId, int32_t markerKey);
// True while at least one flight is counted.
int aihelo_TransportActive();
void aihelo_ResetTransports();
