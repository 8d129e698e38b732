// AI teams: see aiteam.h.
#include "ai/aiteam.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ai/brain.h"
#include "ai/task.h"
#include "ai/teamtask.h"
#include "core/bytes.h"
#include "core/errlog.h"
#include "soldiers/player.h"
#include "soldiers/troop.h"
#include "world/dcb.h"
#include "world/sight.h"

namespace {

// A record here counts as a team only while its number stands in the first s_count entries of
// s_order; otherwise its contents are stale. Numbers in s_order are unique and below 64, so
// s_count cannot outgrow the array.
AITeam s_teams[AITEAM_MAX]; // by team number
int32_t s_order[AITEAM_MAX]; // table index -> team number, in creation order
int32_t s_count;

// The FLAG_ values are bits of the saved flags word, so changing one changes the meaning of
// existing saves. AI_HOLD_FIRE belongs to a different word, the options of a person's AI record.
enum : uint32_t
{
    AI_HOLD_FIRE = 0x1, // the AI record's option bit
    FLAG_HOLD = 0x1,
    FLAG_TEAM2_HOLD = 0x2,
    FLAG_FIRE_AT_WILL = 0x4,
    FLAG_TEAM2_FIRE_AT_WILL = 0x8,
};

enum : int32_t
{
    ORDER_SLOT_KEY = 0x40000, // 4.0 a slot in the following order's keys
    GRENADE_REACH = 0x640000, // 100 units ahead of the player's eyes
    GRENADE_BACK = 0x8000, // 0.5 back towards the player
};

bool Used(int32_t number)
{
    for (int32_t i = 0; i < s_count; i++)
        if (s_order[i] == number) return true;
    return false;
}

// Restores the rule that a member's slot equals its index in members. It has to follow each
// insertion or removal, since the ordering keys are computed from slot.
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

// A person on team orders (order value 126) other than a player body.
int IsOrderedAi(const AIBrain* b)
{
    const Dcb* o = b->owner;
    return o && !(o->flags & DCB_PLAYER_BODY) && o->ai_data && o->ai_data->path_group == 126;
}

// The team task goes first, then each member's own task. Callers that install a new team task do
// so after this call, or it would be dropped with the rest.
void DropAllTasks(AITeam* t)
{
    aiteam_SetTeamTask(t, nullptr);
    for (int32_t i = 0; i < t->memberCount; i++)
        ai_DropTask(t->members[i]);
}

// The option bit has the opposite sense of the argument: fireAtWill 0 sets it, any other value
// clears it. Brains without a person or an AI record are left alone.
void SetHoldFire(AIBrain* b, int32_t fireAtWill)
{
    ItemAiData* ai = b->owner ? b->owner->ai_data : nullptr;
    if (!ai) return;
    if (fireAtWill)
        ai->options &= ~AI_HOLD_FIRE;
    else
        ai->options |= AI_HOLD_FIRE;
}

void Swap(AITeam* t, int32_t a, int32_t b)
{
    AIBrain* x = t->members[a];
    t->members[a] = t->members[b];
    t->members[b] = x;
    t->members[a]->slot = a;
    t->members[b]->slot = b;
}

// Destroying a team: its task, then its members one by one, first first.
void Destroy(AITeam* t)
{
    aiteam_SetTeamTask(t, nullptr);
    // Ends because each aiteam_RemoveMember call finds members[0] and shortens the list by one.
    while (t->memberCount > 0)
        aiteam_RemoveMember(t, t->members[0]);
}

} // namespace

AITeam* aiteam_Find(int32_t number)
{
    if (number < 0 || number >= AITEAM_MAX || !Used(number)) return nullptr;
    return &s_teams[number];
}

AITeam* aiteam_GetOrCreate(int32_t number)
{
    if (number < 0 || number >= AITEAM_MAX) return nullptr;
    AITeam* t = &s_teams[number];
    // Only a number not yet in the table is set up from zero; an existing team is returned with
    // its members and orders intact. The clearing matters because the record may still hold data
    // of a deleted team.
    if (!Used(number)) {
        memset(t, 0, sizeof *t);
        t->number = number;
        t->firstUnplaced = -1;
        t->fireAtWill = 1;
        t->team2FireAtWill = 1;
        t->spacing = 0x34000; // 3.25 units
        s_order[s_count++] = number;
    }
    return t;
}

AITeam* aiteam_ByRow(int32_t number)
{
    return aiteam_GetOrCreate(number);
}

int32_t aiteam_Count()
{
    return s_count;
}

AITeam* aiteam_At(int32_t index)
{
    return index >= 0 && index < s_count ? &s_teams[s_order[index]] : nullptr;
}

void aiteam_DeleteAll()
{
    // The members' people may be gone with their pools already: only the
    // brains' own links are touched, and the team tasks freed without
    // reaching for the members.
    for (int32_t i = 0; i < s_count; i++) {
        AITeam* t = &s_teams[s_order[i]];
        if (t->task) {
            // Unlinked before the delete so that the task has no team left to follow back to the
            // members.
            t->task->team = nullptr;
            delete t->task;
            t->task = nullptr;
        }
        for (int32_t k = 0; k < t->memberCount; k++)
            t->members[k]->team = nullptr;
        t->memberCount = 0;
    }
    s_count = 0;
}

void aiteam_ResetAll()
{
    aiteam_ClearAutoRoom();
    aiteam_DeleteAll();
}

void aiteam_Compact()
{
    int32_t kept = 0;
    for (int32_t i = 0; i < s_count; i++) {
        AITeam* t = &s_teams[s_order[i]];
        if (t->memberCount == 0) {
            Destroy(t);
            continue;
        }
        // Kept entries slide down over the removed ones, which preserves creation order. kept
        // never passes i, so no entry is overwritten before it is read.
        s_order[kept++] = s_order[i];
    }
    s_count = kept;
}

// Moves the brain out of its former team first, so it belongs to one team at a time. Joining the
// same team again changes nothing, and tasks are kept in that case.
void aiteam_AddMember(AITeam* team, AIBrain* brain)
{
    if (!team || !brain || brain->team == team) return;
    if (brain->team) aiteam_RemoveMember(brain->team, brain);
    if (team->memberCount >= AITEAM_MEMBERS) return;
    // A brain that can lead goes to the front unless the team has a player body, which is not
    // pushed back. With members A, B and a leader C, the order becomes C, A, B; with a player
    // among them it becomes A, B, C.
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
    // The newcomer takes over the team's current formation and starts as not yet placed in it.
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
    // Closes the gap so that the members stay contiguous and in order. The ranges overlap, hence
    // memmove.
    memmove(&team->members[at], &team->members[at + 1],
        sizeof team->members[0] * (size_t)(team->memberCount - at - 1));
    team->memberCount--;
    Renumber(team);
    int otherOrdered = 0;
    // Counted after the brain has left the list, so its own orders do not count. When no
    // computer-controlled person on team orders remains, the tasks of the whole team are dropped.
    for (int32_t i = 0; i < team->memberCount; i++)
        if (IsOrderedAi(team->members[i])) otherOrdered = 1;
    if (!otherOrdered) DropAllTasks(team);
    // The leaving brain is no longer in members, so DropAllTasks did not reach it. Its task is
    // dropped while its team link is still set.
    ai_DropTask(brain);
    brain->team = nullptr;
    return 1;
}

void aiteam_AddPerson(int32_t number, Dcb* person)
{
    if (!person || !person->ai_data || !person->ai_data->brain) return;
    aiteam_AddMember(aiteam_GetOrCreate(number), (AIBrain*)person->ai_data->brain);
}

void aiteam_MoveMember(Dcb* person, int32_t fromNumber, int32_t toNumber)
{
    AIBrain* b = person && person->ai_data ? (AIBrain*)person->ai_data->brain : nullptr;
    if (!b) return;
    if (AITeam* from = aiteam_Find(fromNumber)) aiteam_RemoveMember(from, b);
    // Needed when the person was not in fromNumber, since then no removal has dropped the task. If
    // toNumber is outside 0..63, aiteam_AddMember gets null and the person joins no team.
    ai_DropTask(b);
    aiteam_AddMember(aiteam_GetOrCreate(toNumber), b);
}

void aiteam_ClearTasksUnlessBusy(AITeam* team, AIBrain* brain)
{
    if (!team) return;
    int busy = 0;
    for (int32_t i = 0; i < team->memberCount; i++)
        if (team->members[i] != brain && IsOrderedAi(team->members[i])) busy = 1;
    if (!busy) DropAllTasks(team);
    team->hold = team->team2Hold = 0;
    team->formation = 0;
    team->firstUnplaced = 0;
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

void aiteam_UpdateOrder(AITeam* t)
{
    if (!t || t->memberCount < 2) return;
    // Runs on each update, even if slot 0 can lead already. With none suitable from slot 1 on, the
    // present leader stays.
    for (int32_t i = 1; i < t->memberCount; i++)
        if (ai_CanLead(t->members[i])) {
            Swap(t, 0, i);
            break;
        }
    const Dcb* leader = t->members[0]->owner;
    if (!leader) return;
    const FixedVec lp = ai_Where(leader);
    bool sorted = true;
    for (int32_t i = 0; i < t->memberCount; i++) {
        AIBrain* b = t->members[i];
        // The key is the distance from the leader plus the height difference plus 4 units a slot,
        // so a member passes the one ahead only when more than 4 units nearer. On level ground,
        // slot 1 at 10 units has 14 and slot 2 at 5 units has 13: they change places. At 7 units
        // slot 2 would have 15 and stay behind.
        int64_t key = (int64_t)b->slot * ORDER_SLOT_KEY;
        if (b->owner) {
            const FixedVec p = ai_Where(b->owner);
            key += ai_Distance(&lp, &p) + llabs((int64_t)p.z - lp.z);
        }
        // The sum is made in 64 bits and capped, so a very distant member sorts last; a wrapped
        // negative key would put it first.
        b->placeKey = key > INT32_MAX ? INT32_MAX : (int32_t)key;
        if (i > 0 && b->placeKey < t->members[i - 1]->placeKey) sorted = false;
    }
    if (sorted) return;
    // A selection sort on keys computed beforehand, because Swap changes the slots they were
    // derived from. The strict comparison picks the earlier of two equal keys.
    for (int32_t i = 0; i + 1 < t->memberCount; i++) {
        int32_t pick = i;
        for (int32_t k = i + 1; k < t->memberCount; k++)
            if (t->members[k]->placeKey < t->members[pick]->placeKey) pick = k;
        if (pick != i) Swap(t, i, pick);
        if (i == 0) t->members[0]->placeKey = 0;
    }
}

void aiteam_SetFireAtWill(AITeam* t, int32_t a)
{
    if (!t) return;
    for (int32_t i = 0; i < t->memberCount; i++)
        SetHoldFire(t->members[i], a);
    t->fireAtWill = t->team2FireAtWill = a;
}

void aiteam_SetHold(AITeam* t, int32_t a)
{
    if (t) t->hold = t->team2Hold = a;
}

bool aiteam_OrderTakeRoom(int32_t number, int32_t room)
{
    AITeam* t = aiteam_Find(number);
    if (!t) return false;
    // Made before anything is dropped, so an order that cannot be carried out leaves the running
    // tasks and the hold as they were.
    AITeamTask* task = aiteamtask_NewOrderedRoomAttack(t, room);
    if (!task) return false;
    DropAllTasks(t);
    t->hold = t->team2Hold = 0;
    aiteam_SetTeamTask(t, task);
    return true;
}

bool aiteam_OrderFollowLeader(int32_t number)
{
    AITeam* t = aiteam_Find(number);
    AITeamTask* task = t ? aiteamtask_NewFollowLeader(t) : nullptr;
    if (!task) return false;
    // Only the team task is set here; unlike the room order, this drops no member tasks and leaves
    // the hold flags alone.
    aiteam_SetTeamTask(t, task);
    return true;
}

void aiteam_OrderRegroup(int32_t number)
{
    if (AITeam* t = aiteam_Find(number)) DropAllTasks(t);
}

// ---- the local player's team -------------------------------------------------------

namespace {

AIBrain* PlayerBrain()
{
    const Dcb* body = LocalPlayer.body;
    return body && body->ai_data ? (AIBrain*)body->ai_data->brain : nullptr;
}

AITeam* PlayerTeam()
{
    const AIBrain* b = PlayerBrain();
    return b ? b->team : nullptr;
}

// One null test serves all the plain queries below: without a body, a brain or a team the answer
// is 0.
int32_t PlayerField(int32_t AITeam::*field)
{
    const AITeam* t = PlayerTeam();
    return t ? t->*field : 0;
}

} // namespace

int32_t aiteam_PlayerTeamNumber()
{
    const AITeam* t = PlayerTeam();
    // Team 0 is a valid number too, so a 0 alone does not tell whether the player has a team.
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

void aiteam_SetPlayerHold(int32_t a)
{
    AITeam* t = PlayerTeam();
    if (!t) return;
    t->hold = t->team2Hold = a;
    aiteam_Message(t, PlayerBrain(), a ? AIMSG_HOLD : AIMSG_REGROUP, 0);
}

void aiteam_SetPlayerTeam2Hold(int32_t a)
{
    AITeam* t = PlayerTeam();
    if (!t) return;
    // A hold of the whole team takes precedence, so the second fire team's flag changes only
    // without one. The radio message is sent in both cases.
    if (!t->hold) t->team2Hold = a;
    aiteam_Message(t, PlayerBrain(), a ? AIMSG_TEAM2_HOLD : AIMSG_TEAM2_REGROUP, 0);
}

// The follow-the-leader task keeps its own copies of the formation (+4 of
// its record) and the spacing (+8): an order changes them in the running task.
static void SetFollowLeaderWord(AITeam* t, int offset, int32_t value)
{
    // The offsets are valid only for this task type's record, so other tasks are left untouched.
    // The running task is saved, one word is replaced, and it is restored from the result.
    if (!t->task || t->task->Type() != AITEAMTASK_FOLLOW_LEADER) return;
    uint8_t rec[AITEAMTASK_RECORD];
    t->task->Save(rec);
    le_PutU32(rec + offset, (uint32_t)value);
    t->task->Restore(rec, t);
}

void aiteam_SetPlayerFormation(int32_t value)
{
    AITeam* t = PlayerTeam();
    if (!t) return;
    t->formation = value;
    // The members walk to their places at once, without crowding each
    // other off them.
    for (int32_t i = 0; i < t->memberCount; i++)
        t->members[i]->formation = value;
    SetFollowLeaderWord(t, 4, value);
}

void aiteam_SetPlayerSpacing(int32_t metres)
{
    AITeam* t = PlayerTeam();
    if (!t) return;
    // 2 metres give 0x34000 or 3.25 units, the spacing a new team starts with; 5 give 6.25. The
    // shift is done unsigned so that a large value wraps instead of overflowing a signed one.
    t->spacing = (int32_t)((uint32_t)metres << 16) + 0x14000;
    SetFollowLeaderWord(t, 8, t->spacing);
    const int32_t code = metres == 2 ? AIMSG_SPACING_2
        : metres == 5                ? AIMSG_SPACING_5
        : metres == 10               ? AIMSG_SPACING_10
                                     : 0;
    // Distances other than 2, 5 and 10 take effect without a radio message.
    if (code) aiteam_Message(t, nullptr, code, 0);
}

void aiteam_SetPlayerFireAtWill(int32_t a)
{
    AITeam* t = PlayerTeam();
    if (!t) return;
    aiteam_SetFireAtWill(t, a);
    aiteam_Message(t, PlayerBrain(), a ? AIMSG_FIRE_AT_WILL : AIMSG_HOLD_FIRE, 0);
}

void aiteam_SetPlayerTeam2FireAtWill(int32_t a)
{
    AITeam* t = PlayerTeam();
    if (!t) return;
    // Slots 0 and 1 keep their setting: in a team of five, slots 2, 3 and 4 change.
    for (int32_t i = 2; i < t->memberCount; i++)
        SetHoldFire(t->members[i], a);
    t->team2FireAtWill = a;
    aiteam_Message(t, PlayerBrain(), a ? AIMSG_TEAM2_FIRE_AT_WILL : AIMSG_TEAM2_HOLD_FIRE, 0);
}

void aiteam_ThrowGrenadeOrder(int32_t kind)
{
    AITeam* t = PlayerTeam();
    Dcb* body = LocalPlayer.body;
    if (!t || !body || t->memberCount < 2) return;
    if (kind == 0 || kind == 1) aiteam_Message(t, PlayerBrain(), kind == 0 ? AIMSG_FLASHBANG : AIMSG_FRAG, 0);
    // The point the player looks at, 100 units out or at the first thing
    // in the way, half a unit back towards him.
    Orient eye;
    person_EyeOrient(&eye, body, nullptr);
    FixedVec target;
    math_PointAhead(&target, &eye, GRENADE_REACH);
    const FixedVec from = ai_Where(body);
    coll_SegmentHitPoint(body, &from, &target);
    const double dx = (double)from.x - target.x, dy = (double)from.y - target.y,
                 dz = (double)from.z - target.z;
    const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // With no distance there is no direction to step back along, and the division would fail. With
    // a hit 10 units along x, dx / len is -1 and the target ends at 9.5 units.
    if (len > 0) {
        target.x += (int32_t)std::lround(dx / len * (double)GRENADE_BACK);
        target.y += (int32_t)std::lround(dy / len * (double)GRENADE_BACK);
        target.z += (int32_t)std::lround(dz / len * (double)GRENADE_BACK);
    }
    // Slot 1 throws, which is why a team of fewer than two was turned away above.
    ai_GiveThrowGrenade(t->members[1], &target, 1, kind, 1);
}

void aiteam_PlayerTakeRoom()
{
    AITeam* t = PlayerTeam();
    if (!t || !aiteam_AutoRoomPending()) return;
    // Has to come before the room task starts, since it would drop that one too.
    DropAllTasks(t);
    aiteam_StartAutoRoom(t);
}

bool aiteam_PlayerRoomAttackRunning()
{
    const AITeam* t = PlayerTeam();
    // Any team task other than following the leader counts as a room attack here.
    return t && t->task && t->task->Type() != AITEAMTASK_FOLLOW_LEADER;
}

void aiteam_PlayerRegroup()
{
    if (AITeam* t = PlayerTeam()) DropAllTasks(t);
}

// ---- saves ---------------------------------------------------------------------------

size_t aiteam_SaveAll(uint8_t* out, size_t cap)
{
    // Done for size queries as well, so the size reported first and the records written later
    // cover the same teams.
    aiteam_Compact();
    const size_t size = (size_t)s_count * AITEAM_RECORD;
    if (!out) return size;
    if (cap < size) return 0;
    // Leaves the task area zero for a team without a task, and the tail of each record zero.
    memset(out, 0, size);
    for (int32_t i = 0; i < s_count; i++) {
        const AITeam* t = &s_teams[s_order[i]];
        uint8_t* r = out + (size_t)i * AITEAM_RECORD;
        le_PutU32(r + 0, (uint32_t)t->number);
        le_PutU32(r + 4, (uint32_t)t->formation);
        le_PutU32(r + 8, (uint32_t)t->spacing);
        // A new team, firing at will and not holding, gives 4 + 8 = 12.
        const uint32_t flags = (t->hold ? FLAG_HOLD : 0) | (t->team2Hold ? FLAG_TEAM2_HOLD : 0)
            | (t->fireAtWill ? FLAG_FIRE_AT_WILL : 0) | (t->team2FireAtWill ? FLAG_TEAM2_FIRE_AT_WILL : 0);
        le_PutU32(r + 12, flags);
        if (t->task) t->task->Save(r + AITEAM_TASK_AT);
    }
    return size;
}

int aiteam_RestoreAll(const uint8_t* in, size_t size)
{
    if ((!in && size) || size % AITEAM_RECORD != 0) return -1;
    // Brains leave through aiteam_RemoveMember, which keeps both sides of the link in step.
    // Without a people pool there are none to detach.
    for (int32_t i = 0; OItems && i < DCB_OITEMS; i++) {
        AIBrain* b = OItems[i].ai_data ? (AIBrain*)OItems[i].ai_data->brain : nullptr;
        if (b && b->team) aiteam_RemoveMember(b->team, b);
    }
    for (size_t k = 0; k < size / AITEAM_RECORD; k++) {
        const uint8_t* r = in + k * AITEAM_RECORD;
        const int32_t number = le_I32(r);
        // A team still in the table is reused with its place in the order, and its orders are
        // overwritten below.
        AITeam* t = aiteam_GetOrCreate(number);
        if (!t) {
            sys_ErrLogF("AI team record %d names team %d, outside 0..%d: skipped", (int)k, (int)number,
                AITEAM_MAX - 1);
            continue;
        }
        t->formation = le_I32(r + 4);
        t->spacing = le_I32(r + 8);
        const uint32_t flags = le_U32(r + 12);
        t->hold = (flags & FLAG_HOLD) ? 1 : 0;
        t->team2Hold = (flags & FLAG_TEAM2_HOLD) ? 1 : 0;
        t->fireAtWill = (flags & FLAG_FIRE_AT_WILL) ? 1 : 0;
        t->team2FireAtWill = (flags & FLAG_TEAM2_FIRE_AT_WILL) ? 1 : 0;
        // The task is made while the team has no members yet, so creating it cannot depend on
        // them.
        aiteam_SetTeamTask(t, ai_CreateTeamTask(r + AITEAM_TASK_AT, t));
    }
    return 0;
}
