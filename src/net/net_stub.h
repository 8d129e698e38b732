// The network library's mission services. Least form until they are built:
// the ready mark is kept and every call is written to the service log.
#pragma once
#include <cstdint>

extern int32_t NetMissionReady;
void net_SetMissionReady(int32_t ready);
void net_TakeByteCount();
