/*
 * Sorts deaths and scored events of a mission into the shared SpTally, where from index 6 up an
 * even counter is a count and the odd one after it its points. A pass over the placed objects and
 * the mission header fills the lower counters, the totals that later kills are measured against.
 * Of the two kill functions only the local player's one scales the points, plays warnings and can
 * end the mission. sptally_Clear has to come before the start count, which resets just the first
 * six counters. The score and the result lines are worked out from the counters when asked for.
 */
#include "mp/sptally.h"

#include <algorithm>
#include <cstring>

#include "audio/sound.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/textlookup.h"
#include "frontend/gamestart.h"
#include "hud/overlay.h"
#include "mission/event.h"
#include "mp/server.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/saverq.h"
#include "world/world.h"

SpTally_t SpTally;

namespace {

enum : uint32_t
{
    DEATH_SPECIAL_A = 0x8000, // doubles the player's points
    DEATH_SPECIAL_B = 0x10000, // triples them
};

// Indices into SpTally.counters. A kill by others of an enemy in group 2 lands at 8 + 2 x 2 = 12,
// with its points at 13.
enum
{
    T_MARKED_AT_START = 0,
    T_OBJECTIVES = 1,
    T_ENEMIES = 2,
    T_MARKED_KILLS = 6,
    T_OTHERS_KILLS = 8, // + 2 x group
    T_OTHERS_TEAM = 14,
    T_OTHERS_NEUTRAL = 16,
    T_EVENTS = 18,
    T_PLAYER_KILLS = 20, // + 2 x group
    T_PLAYER_TEAM = 26,
    T_PLAYER_NEUTRAL = 28,
};

bool Marked(const Dcb* o)
{
    return o->def && (o->def->attrib & ITEMA_GOAL) != 0;
}

bool IsPerson(const Dcb* o)
{
    return o->def && o->def->kind == ITEM_PERSON;
}

// The enemy group: 0 other unit types (also one outside 1..10), 1 unit_type
// 3 or 4, 2 unit_type 9.
int32_t Group(const Dcb* o)
{
    const int32_t u = o->def ? o->def->unit_type : 0;
    return u == 3 || u == 4 ? 1 : u == 9 ? 2 : 0;
}

// The counter of a group among the people at the start: 3, 4 or 5.
int32_t GroupCounter(int32_t group)
{
    // Unlike the kill pairs, the start counters are not in group order, so the index can't be had
    // as 3 + group.
    return group == 1 ? 3 : group == 2 ? 5 : 4;
}

void CountPerson(const Dcb* o)
{
    int32_t* c = SpTally.counters;
    // The goal mark is tested before the team: a marked person is left out of the enemy total
    // whatever side he is on.
    if (Marked(o)) {
        c[T_MARKED_AT_START]++;
        return;
    }
    if (o->team == 0 || o->team == 1) return;
    c[T_ENEMIES]++;
    c[GroupCounter(Group(o))]++;
}

int32_t Score(const Dcb* o)
{
    return o && o->def ? o->def->score : 0;
}

void Voice(const Dcb* at, const char* name)
{
    if (SpTally.berserk || !at) return;
    SoundTrigger* t = snd_FindTrigger(name);
    const FixedVec where { at->place.x, at->place.y, at->place.z };
    if (t) snd_PlayVoiceAt(t, &where);
}

} // namespace

void sptally_Clear()
{
    memset(&SpTally, 0, sizeof SpTally);
}

int32_t sptally_Score(const int32_t* counters)
{
    int32_t sum = 0;
    // Losses are stored as negative points, so a plain sum subtracts them.
    for (int32_t n = 7; n <= 29; n += 2)
        sum += counters[n];
    return sum;
}

int32_t sptally_Scale(int32_t points, int32_t difficulty)
{
    // Integer shifts, as the scores have always been scaled.
    if (difficulty == -1) return points * 3 >> 2;
    // The shift drops the fraction: 10 points become 15 here and 7 on easy.
    if (difficulty == 1) return points * 3 >> 1;
    return points;
}

void sptally_Lines(SpTallyLines* out)
{
    *out = SpTallyLines {};
    const int32_t* c = SpTally.counters;
    // Bit k of the reached mask is win objective k.
    uint32_t reached = 0;
    event_GetObjectiveMasks(&reached, nullptr);
    out->objectivesTotal = std::clamp(c[T_OBJECTIVES], 0, (int32_t)SPTALLY_OBJECTIVES_MAX);
    // Objectives number from 1, so bit 0 is passed over. With a total of 3 and bits 1 and 3 set,
    // two are done.
    for (int32_t k = 1; k <= out->objectivesTotal; k++)
        out->objectivesDone += (int32_t)(reached >> k & 1);
    out->enemyTotal = std::max(0, c[T_ENEMIES]);
    // Kills by others don't raise the enemy total, so this sum can pass it and is held to it
    // below. 64 bits keep the six counters from overflowing before that.
    int64_t down = 0;
    for (int32_t g = 0; g < 3; g++)
        down += (int64_t)c[T_OTHERS_KILLS + 2 * g] + c[T_PLAYER_KILLS + 2 * g];
    out->enemyDown = (int32_t)std::clamp<int64_t>(down, 0, out->enemyTotal);
    out->teamLost = c[T_OTHERS_TEAM] + c[T_PLAYER_TEAM];
    out->friendlyLost = c[T_OTHERS_NEUTRAL] + c[T_PLAYER_NEUTRAL];
    out->saveBonus = SavesLeft;
}

void server_CountMissionPeople()
{
    int32_t* c = SpTally.counters;
    for (int32_t n = 0; n <= 5; n++)
        c[n] = 0;
    for (int32_t i = 0; OItems && i < OItemCount && i < DCB_OITEMS; i++) {
        const Dcb* o = &OItems[i];
        if (o->type_index && o->def) CountPerson(o);
    }
    // The win objectives: the list up to its first empty entry.
    for (int32_t k = 1; k <= SPTALLY_OBJECTIVES_MAX; k++) {
        const int32_t number = world_HeaderByte(MHDR_WIN_MESSAGE + k);
        if (number == 0 || number == 255) break;
        c[T_OBJECTIVES]++;
    }
}

void server_AddMissionPerson(const Dcb* body)
{
    // Raises the same totals as the start count, so a later kill of this person is already allowed
    // for.
    if (body && body->def) CountPerson(body);
}

void server_AddMissionPoints(int32_t points)
{
    if (!LocalServer || NetGame) return;
    SpTally.counters[T_EVENTS]++;
    SpTally.counters[T_EVENTS + 1] += sptally_Scale(points, RunSettings.difficulty);
}

// The killer only gives the place where the voice sounds; null leaves the voice out and still
// counts the kill.
void server_PlayerKillTally(const Dcb* killer, Dcb* victim, float factor)
{
    if (!victim) return;
    int32_t* c = SpTally.counters;
    // Only a plain 1.0 gives way to the flags. With both flags set the second test wins and the
    // factor is 3.
    if (factor == 1.0f) {
        if (victim->flags & DEATH_SPECIAL_A) factor = 2.0f;
        if (victim->flags & DEATH_SPECIAL_B) factor = 3.0f;
    }
    // The factor comes first, then the difficulty: a score of 25 doubled is 50, and 75 on hard.
    const int32_t points = sptally_Scale((int32_t)((float)Score(victim) * factor), RunSettings.difficulty);
    if (Marked(victim)) {
        c[T_MARKED_KILLS]++;
        c[T_MARKED_KILLS + 1] += points;
    } else if (victim->team != 0 && victim->team != 1) {
        const int32_t g = Group(victim);
        const int32_t kills = ++c[T_PLAYER_KILLS + 2 * g];
        c[T_PLAYER_KILLS + 2 * g + 1] += points;
        // A kill beyond the people counted at the start: someone came later.
        const int32_t field = GroupCounter(g);
        // With 2 counted in the group and 5 enemies in all, the third kill makes them 3 and 6.
        if (kills > c[field]) {
            c[T_ENEMIES] += kills - c[field];
            c[field] = kills;
        }
    } else if (victim->team == 1 && IsPerson(victim)) {
        const int32_t n = ++c[T_PLAYER_TEAM];
        c[T_PLAYER_TEAM + 1] -= points;
        Voice(killer, n == 1 ? "VX_WARN_TEAM" : "VX_BERZERKER");
        // Set after the voice call, because Voice is silent once the mark is up.
        if (n >= 2) SpTally.berserk = 1;
    } else if (victim->team == 0 && IsPerson(victim)) {
        const int32_t n = ++c[T_PLAYER_NEUTRAL];
        c[T_PLAYER_NEUTRAL + 1] -= points;
        if (n == 1) Voice(killer, "VX_WARN_NEUT");
        if (n >= SPTALLY_FIRST_BERSERK_NEUTRAL) {
            Voice(killer, "VX_BERZERKER_NEUT");
            SpTally.berserk = 1;
        }
    }
    // Tests the mark and not this kill, so MissionOver is what holds the texts and the result back
    // once the mission has ended.
    if (SpTally.berserk && !MissionOver) {
        const char* text = text_GameString("Misc", "STRMISC_BERZERK");
        ovr_ShowMissionMessage(text);
        ovr_SetEpilogueText(text);
        ovr_SetEndGameText(text, 0);
        server_EndMissionWithResult(2);
    }
}

// Points go in unscaled here, and victims of teams 0 and 1 count whether or not they are persons.
void server_OtherKillTally(const Dcb*, const Dcb* victim)
{
    if (!victim) return;
    int32_t* c = SpTally.counters;
    const int32_t score = Score(victim);
    if (Marked(victim)) {
        c[T_MARKED_KILLS]++;
        c[T_MARKED_KILLS + 1] += score;
    } else if (victim->team == 0) {
        c[T_OTHERS_NEUTRAL]++;
        c[T_OTHERS_NEUTRAL + 1] -= score;
    } else if (victim->team == 1) {
        c[T_OTHERS_TEAM]++;
        c[T_OTHERS_TEAM + 1] -= score;
    } else {
        const int32_t g = Group(victim);
        c[T_OTHERS_KILLS + 2 * g]++;
        c[T_OTHERS_KILLS + 2 * g + 1] += score;
    }
}
