// The match information: what a player needs to know about the hosted game
// (server and mission names, game type, running time, the scoring variables
// in force and the end conditions). The host builds and packs it; clients
// unpack it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mission/score.h"

enum
{
    MATCH_SERVER_NAME = 32,
    MATCH_MISSION_NAME = 64,
    MATCH_CONDITIONS = 8,
    MATCH_KIND_MAX = 8,
    // Largest packed form: both names full, every variable, 8 conditions.
    MATCH_PACKED_MAX = MATCH_SERVER_NAME + MATCH_MISSION_NAME + 1 + 1 + 4 + SCORE_VARS * 4 + 1 + MATCH_CONDITIONS * 5,
};

// End condition kinds.
enum
{
    ENDCOND_XP,
    ENDCOND_ENEMYKILLS,
    ENDCOND_ZONETIME,
    ENDCOND_BLUETGTS,
    ENDCOND_REDTGTS,
    ENDCOND_FLAGS,
    ENDCOND_BLUEFLAGS,
    ENDCOND_REDFLAGS,
    ENDCOND_TIMELIMIT,
};

struct MatchEndCondition
{
    uint8_t kind;
    int32_t value;
};

struct MatchInfo
{
    int32_t valid;
    char serverName[MATCH_SERVER_NAME];
    char missionName[MATCH_MISSION_NAME];
    int32_t gameType;
    int32_t maxPlayers;
    uint32_t elapsed; // ms at building or receiving
    uint32_t timeStamp; // system clock ms of that moment
    int32_t vars[SCORE_VARS];
    int32_t conditionCount;
    MatchEndCondition conditions[MATCH_CONDITIONS];
};

// The overlay text id of an end condition kind; null above 8.
const char* match_ConditionText(int32_t kind);
// The millisecond clock the record uses (timeGetTime unless a test sets it).
extern uint32_t (*MatchClock)();

// Host only; elsewhere the record is only cleared.
void score_BuildMatchInfo(MatchInfo* info);
void match_Clear(MatchInfo* info);
// 0, or -1 for an invalid record (nothing written). Fields are written one
// after the other while each fits; *outLength takes the bytes written.
int match_Pack(const MatchInfo* info, uint8_t* buffer, size_t size, size_t* outLength);
// Clears the record and reads a packed form of size bytes: 0, or -1 when
// the message ends early (the record stays cleared and invalid).
int match_Unpack(MatchInfo* info, const uint8_t* buffer, size_t size);
// One line of what a record says, its running time left out (it differs by
// the moment it is read): "server \"NAME\" mission \"NAME\" type N players N
// vars V0 .. V28 conditions N K=V ..". "invalid" for an invalid record.
void match_Format(const MatchInfo* info, char* out, size_t cap);
int32_t match_GetVariable(const MatchInfo* info, int32_t index);
uint32_t match_GetElapsed(const MatchInfo* info);
// The n-th end condition into *out: 0, or -1 when n is not below the count.
int match_GetCondition(const MatchInfo* info, int32_t n, MatchEndCondition* out);
