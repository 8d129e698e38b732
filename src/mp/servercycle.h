// The hosted game's mission cycle (the missions a server plays in turn, the
// host screen's list or the operator's list) and the operator's run of a
// dedicated server: how many games it plays before it ends.
#pragma once
#include <cstdint>

enum
{
    CYCLE_NAME = 32,
    CYCLE_MAX = 64
};

struct CycleEntry
{
    char name[CYCLE_NAME]; // a mission file name, at most 31 characters
    int32_t value; // its disk flag
};
struct MissionCycle
{
    int32_t capacity; // 0 while no list was made
    int32_t count;
    int32_t current; // -1 before the first
    CycleEntry entries[CYCLE_MAX];
};
extern MissionCycle ServerCycle;

// A new, empty list of room for capacity entries (at least 1, at most
// CYCLE_MAX); the current entry is none.
void cycle_Create(int32_t capacity);
// Appends an entry when there is room (the name cut at 31 characters).
// 1 added, 0 full.
int32_t cycle_Add(const char* name, int32_t value);
// The current entry becomes the first with exactly that name, or none.
void cycle_Select(const char* name);
// Advances to the next entry (after the last, the first) and gives its name
// and value. 0 when the list is empty (nothing is written).
int32_t cycle_Next(char* name, int32_t nameCap, int32_t* value);

// The operator's run: games played to the end before the server ends (0:
// no limit), games started, and whether the program ends with the last game
// (a server started without the menus) instead of bringing the menus back.
struct ServerRun_t
{
    int32_t gamesLimit;
    int32_t gamesStarted;
    int32_t endProgram;
};
extern ServerRun_t ServerRun;
// A game's mission starts on the server: counts it, logs it ("game N
// MISSION"), and sets the last-game flag when it is the last of the limit.
void server_CountGameStart(const char* mission);
