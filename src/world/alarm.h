// The AI alarm lists that loud events fill, as mission start clears them.
// Least form until they are built: each call is written to the service log.
#pragma once
#include <cstdint>

struct Dcb;
struct FixedVec;

void alarm_ClearAll();
void alarm_ResetCount();
// Where the game server runs: an alarm zone of a half size around a centre,
// with a value, kind flags, owner and lifetime in ticks.
void world_AddAlarmZone(
    const FixedVec* centre, int32_t halfSize, int32_t value, int32_t flags, Dcb* owner, int32_t lifetime);
