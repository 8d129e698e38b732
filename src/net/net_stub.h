// The network library's mission services. Least form until they are built:
// every call is written to the service log.
#pragma once
#include <cstdint>

void net_SetMissionReady(int32_t ready);
void net_TakeByteCount();
