// Sound triggers as the weapons code uses them: a trigger found by name (in
// the names registered here, else in the mission's trigger sets, which then
// registers it with its range), positional one-shot plays and preloads. The
// names outlive the mission's sets, so every play finds its trigger in the
// sets again. Each play and preload is also kept in a short record, so
// callers can be checked.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

enum
{
    WSND_NAME = 32, // trigger names keep 31 characters
    WSND_MAX_TRIGGERS = 256,
    WSND_RECORD = 64, // plays kept in the record (oldest dropped first)
};

struct WsndTrigger
{
    char name[WSND_NAME];
    int32_t range; // whole units
};

enum
{
    WSND_AT_OBJECT = 1, // snd_PlayAtObject
    WSND_DELAYED = 2, // one-shot delayed by the distance to the listener
    WSND_PRELOAD = 3,
};

struct WsndPlay
{
    const WsndTrigger* trigger;
    FixedVec position;
    const Dcb* object;
    int32_t how; // WSND_*
};

// Adds a trigger name (range in whole units); the existing one when the
// name is known (its range updated); NULL when the list is full or the name
// empty.
const WsndTrigger* wsnd_AddTrigger(const char* name, int32_t range);
// The trigger of that name, letter case ignored: a registered one, else one
// of the mission's sets (registered now); NULL when absent.
const WsndTrigger* wsnd_FindTrigger(const char* name);
// Empties the set and the record.
void wsnd_Reset();

void wsnd_PlayAtObject(const WsndTrigger* trigger, const FixedVec* position, const Dcb* object);
void wsnd_PlayAtObjectDelayed(const WsndTrigger* trigger, const FixedVec* position, const Dcb* object);
void wsnd_Preload(const WsndTrigger* trigger);

// The record of plays and preloads, oldest first.
int32_t wsnd_PlayCount();
const WsndPlay* wsnd_PlayAt(int32_t i);
void wsnd_ClearPlays();
