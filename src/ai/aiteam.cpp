// Least form of the AI teams: see aiteam.h.
#include "ai/aiteam.h"

#include <cstring>

#include "ai/brain.h"
#include "ai/task.h"
#include "core/svclog.h"
#include "soldiers/player.h"
#include "world/dcb.h"

namespace {

AITeam s_teams[AITEAM_MAX];
int32_t s_used[AITEAM_MAX]; // by team number
int32_t s_autoRoom = -1; // the pending automatic room's group, -1 none

void Renumber(AITeam* t)
{
    for (int32_t i = 0; i < t->memberCount; i++)
        t->members[i]->slot = i;
}

int HasPlayerBody(const AITeam* t)
{
    for (int32_t i = 0; i < t->memberCount; i++) {
        const Dcb* o = t->members[i]->owner;
        if (o && (o->flags & DCB_PLAYER_BODY)) return 1;
    }
    return 0;
}

int IsGuardAi(const AIBrain* b)
{
    const Dcb* o = b->owner;
    return o && !(o->flags & DCB_PLAYER_BODY) && o->ai_data && o->ai_data->path_group == 126;
}

} // namespace

AITeam* aiteam_Find(int32_t number)
{
    if (number < 0 || number >= AITEAM_MAX || !s_used[number]) return nullptr;
    return &s_teams[number];
}

AITeam* aiteam_GetOrCreate(int32_t number)
{
    if (number < 0 || number >= AITEAM_MAX) return nullptr;
    AITeam* t = &s_teams[number];
    if (!s_used[number]) {
        memset(t, 0, sizeof *t);
        t->number = number;
        t->firstUnplaced = -1;
        t->fireAtWill = 1;
        t->team2FireAtWill = 1;
        t->spacing = 0x34000; // 3.25 units
        s_used[number] = 1;
    }
    return t;
}

AITeam* aiteam_ByRow(int32_t number)
{
    return aiteam_GetOrCreate(number);
}

void aiteam_DeleteAll()
{
    // The members' people may be gone with their pools already: only the
    // brains' own team links are touched.
    for (int32_t n = 0; n < AITEAM_MAX; n++) {
        if (!s_used[n]) continue;
        AITeam* t = &s_teams[n];
        for (int32_t i = 0; i < t->memberCount; i++)
            t->members[i]->team = nullptr;
        t->memberCount = 0;
        s_used[n] = 0;
    }
}

void aiteam_ResetAll()
{
    aiteam_ClearAutoRoom();
    aiteam_DeleteAll();
}

void aiteam_AddMember(AITeam* team, AIBrain* brain)
{
    if (!team || !brain || brain->team == team) return;
    if (brain->team) aiteam_RemoveMember(brain->team, brain);
    if (team->memberCount >= AITEAM_MEMBERS) return;
    if (ai_CanLead(brain) && !HasPlayerBody(team)) {
        memmove(&team->members[1], &team->members[0], sizeof team->members[0] * (size_t)team->memberCount);
        team->members[0] = brain;
    } else {
        team->members[team->memberCount] = brain;
    }
    team->memberCount++;
    Renumber(team);
    brain->team = team;
    ai_DropTask(brain);
    brain->formation = team->formation;
    brain->placed = 0;
}

int aiteam_RemoveMember(AITeam* team, AIBrain* brain)
{
    if (!team || !brain) return 0;
    int32_t at = -1;
    for (int32_t i = 0; i < team->memberCount; i++)
        if (team->members[i] == brain) at = i;
    if (at < 0) return 0;
    memmove(&team->members[at], &team->members[at + 1],
        sizeof team->members[0] * (size_t)(team->memberCount - at - 1));
    team->memberCount--;
    Renumber(team);
    int otherGuard = 0;
    for (int32_t i = 0; i < team->memberCount; i++)
        if (IsGuardAi(team->members[i])) otherGuard = 1;
    if (!otherGuard)
        for (int32_t i = 0; i < team->memberCount; i++)
            ai_DropTask(team->members[i]);
    ai_DropTask(brain);
    brain->team = nullptr;
    return 1;
}

void aiteam_AddPerson(int32_t number, Dcb* person)
{
    if (!person || !person->ai_data || !person->ai_data->brain) return;
    aiteam_AddMember(aiteam_GetOrCreate(number), (AIBrain*)person->ai_data->brain);
}

int32_t aiteam_MemberCount(int32_t number)
{
    const AITeam* t = aiteam_Find(number);
    return t ? t->memberCount : 0;
}

int aiteam_IsHolding(const AITeam* team)
{
    return team && team->hold;
}

int aiteam_IsTeam2Holding(const AITeam* team)
{
    return team && team->team2Hold;
}

void aiteam_Step(AITeam*) { }

// ---- the local player's team -------------------------------------------------------

namespace {

AITeam* PlayerTeam()
{
    const Dcb* body = LocalPlayer.body;
    const AIBrain* b = body && body->ai_data ? (const AIBrain*)body->ai_data->brain : nullptr;
    return b ? b->team : nullptr;
}

int32_t PlayerField(int32_t AITeam::*field)
{
    const AITeam* t = PlayerTeam();
    return t ? t->*field : 0;
}

} // namespace

int32_t aiteam_PlayerTeamNumber()
{
    const AITeam* t = PlayerTeam();
    return t ? t->number : 0;
}

int32_t aiteam_PlayerHold()
{
    return PlayerField(&AITeam::hold);
}

int32_t aiteam_PlayerTeam2Hold()
{
    return PlayerField(&AITeam::team2Hold);
}

int32_t aiteam_PlayerFireAtWill()
{
    return PlayerField(&AITeam::fireAtWill);
}

int32_t aiteam_PlayerTeam2FireAtWill()
{
    return PlayerField(&AITeam::team2FireAtWill);
}

int32_t aiteam_PlayerSpacing()
{
    return PlayerField(&AITeam::spacing);
}

int32_t aiteam_PlayerFormation()
{
    return PlayerField(&AITeam::formation);
}

int32_t aiteam_PlayerMemberCount()
{
    return PlayerField(&AITeam::memberCount);
}

bool aiteam_AutoRoomPending()
{
    return s_autoRoom >= 0;
}

void aiteam_ClearAutoRoom()
{
    s_autoRoom = -1;
}

void aiteam_SetPlayerHold(int32_t a)
{
    svclog_Add("aiteam_SetPlayerHold %d", (int)a);
    if (AITeam* t = PlayerTeam()) t->hold = t->team2Hold = a;
}

void aiteam_SetPlayerTeam2Hold(int32_t a)
{
    svclog_Add("aiteam_SetPlayerTeam2Hold %d", (int)a);
    AITeam* t = PlayerTeam();
    if (t && !t->hold) t->team2Hold = a;
}

void aiteam_SetPlayerFormation(int32_t value)
{
    svclog_Add("aiteam_SetPlayerFormation %d", (int)value);
    if (AITeam* t = PlayerTeam()) t->formation = value;
}

void aiteam_SetPlayerSpacing(int32_t metres)
{
    svclog_Add("aiteam_SetPlayerSpacing %d", (int)metres);
    if (AITeam* t = PlayerTeam()) t->spacing = (int32_t)((uint32_t)metres << 16) + 0x14000;
}

void aiteam_SetPlayerFireAtWill(int32_t a)
{
    svclog_Add("aiteam_SetPlayerFireAtWill %d", (int)a);
    if (AITeam* t = PlayerTeam()) t->fireAtWill = t->team2FireAtWill = a;
}

void aiteam_SetPlayerTeam2FireAtWill(int32_t a)
{
    svclog_Add("aiteam_SetPlayerTeam2FireAtWill %d", (int)a);
    if (AITeam* t = PlayerTeam()) t->team2FireAtWill = a;
}

void aiteam_ThrowGrenadeOrder(int32_t kind)
{
    svclog_Add("aiteam_ThrowGrenadeOrder %d", (int)kind);
}

void aiteam_PlayerTakeRoom()
{
    svclog_Add("aiteam_PlayerTakeRoom");
}

bool aiteam_PlayerRoomAttackRunning()
{
    const AITeam* t = PlayerTeam();
    return t && t->task;
}

void aiteam_PlayerRegroup()
{
    svclog_Add("aiteam_PlayerRegroup");
}
