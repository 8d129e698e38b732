// The single-player tally: what the server counts of a mission played
// alone, for the pilot's mission records and career (frontend/profile) and
// the score page. Cleared when a mission starts; the people are counted
// once the mission's objects are placed.
//
// Counters (index: meaning). Team byte 0 is neutral, 1 the player's side,
// anything else the enemy; "points" are the victim's item score.
//   0 marked people (mission goals) at start      1 win objectives (at most 8)
//   2 enemy people   3 enemies of unit_type 3/4   4 of other unit types
//   5 enemies of unit_type 9
//   6, 7   kills of marked people (count, points)
//   8..13  kills by others of enemies: other types, 3/4, 9 (count, points each)
//   14, 15 player's-side people killed by others (count, minus points)
//   16, 17 neutral people killed by others (count, minus points)
//   18, 19 scored mission events (count, points)
//   20..25 the local player's kills of enemies: other types, 3/4, 9
//   26, 27 the local player's kills of his own side (count, minus points)
//   28, 29 the local player's kills of neutral people (count, minus points)
// The player's own points are scaled by the difficulty: x 3/4 on easy, x 3/2
// on hard.
#pragma once
#include <cstdint>

struct Dcb;

enum
{
    SPTALLY_COUNTERS = 33, // the mission record's size; 30..32 are kept 0
    SPTALLY_OBJECTIVES_MAX = 8,
    SPTALLY_FIRST_BERSERK_NEUTRAL = 10, // the neutral kill that turns the player berserk
};

struct SpTally_t
{
    int32_t counters[SPTALLY_COUNTERS];
    int32_t berserk; // the player killed his own side or too many neutrals
};
extern SpTally_t SpTally;

// Mission start: every counter 0, the berserk mark cleared.
void sptally_Clear();
// The run's score: the sum of the point counters 7, 9, ..., 29.
int32_t sptally_Score(const int32_t* counters);
// Points after the difficulty (-1 easy, 1 hard, else unchanged).
int32_t sptally_Scale(int32_t points, int32_t difficulty);

// The five lines the score page (F9) and the winning ending's epilogue show,
// from the tally and the mission's save counters: win objectives reached of
// the mission's (at most 8); the six enemy kill counters summed and held to
// 0..the enemy total, and that total; team mates and friendlies lost (each
// the sum of the two counters: by others and by the player); saves left.
struct SpTallyLines
{
    int32_t objectivesDone, objectivesTotal;
    int32_t enemyTotal, enemyDown;
    int32_t teamLost, friendlyLost;
    int32_t saveBonus;
};
void sptally_Lines(SpTallyLines* out);

// Counters 0..5 from the people pool and the mission's objective list
// (at mission start, while hosting).
void server_CountMissionPeople();
// A person added during the mission counts as those at the start do.
void server_AddMissionPerson(const Dcb* body);
// A scored mission event, while hosting outside networked games.
void server_AddMissionPoints(int32_t points);
// The local player killed the victim (factor 1.0: doubled or tripled by the
// victim's special deaths). Killing his own side twice, or ten neutral
// people, marks him berserk and the mission is lost.
void server_PlayerKillTally(const Dcb* killer, Dcb* victim, float factor);
// Someone else killed the victim.
void server_OtherKillTally(const Dcb* killer, const Dcb* victim);
