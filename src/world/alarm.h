// The AI alarm lists that loud events fill for the AI: two lists emptied
// every server tick and a zone table whose rows live for a number of ticks.
// Only the game server raises alarms.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

enum
{
    ALARM_ROWS = 255,
    ALARM_ZONE_FLAG = 0x4, // world_RaiseAlarm: a zone row rather than a list row
    ALARM_ZONE_LIFETIME = 31, // ticks a raised zone lives
};

struct AlarmRow
{
    int32_t flags;
    int32_t value;
    int32_t xMin, xMax, yMin, yMax, zMin, zMax; // 16.16
    Dcb* owner;
    int32_t lifetime; // zone rows: ticks left, 0 = free
};

extern AlarmRow AlarmList1[ALARM_ROWS];
extern AlarmRow AlarmList2[ALARM_ROWS];
extern int32_t AlarmList1Count;
extern int32_t AlarmList2Count;
extern AlarmRow AlarmZones[ALARM_ROWS];

// Mission start: every zone row free.
void alarm_ClearAll();
// Empties list 2 (every server tick and at mission start).
void alarm_ResetCount();
// Empties list 1 (every server tick and at mission start).
void world_ClearAlarms();
// Where the game server runs: a box of half size d around (x, y, z). Flags
// with ALARM_ZONE_FLAG add a zone row of ALARM_ZONE_LIFETIME ticks; otherwise a
// row goes to list 2 (selector not 0) or list 1. A full list drops the row.
void world_RaiseAlarm(
    int32_t x, int32_t y, int32_t z, int32_t d, int32_t value, int32_t flags, int32_t selector, Dcb* owner);
// Where the game server runs: the first free zone row gets the box of half
// size d around the centre with the lifetime; nothing when all are in use.
void world_AddAlarmZone(
    const FixedVec* centre, int32_t halfSize, int32_t value, int32_t flags, Dcb* owner, int32_t lifetime);
// Every zone row in use loses a tick of its lifetime.
void world_AgeAlarmZones();
// Zone rows in use.
int32_t alarm_ZonesInUse();
