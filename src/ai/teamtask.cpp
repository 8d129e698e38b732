// AI team tasks: see teamtask.h.
#include "ai/teamtask.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "ai/ainode.h"
#include "ai/aiteam.h"
#include "ai/brain.h"
#include "ai/task.h"
#include "core/bytes.h"
#include "core/str.h"
#include "hud/worldline.h"
#include "soldiers/player.h"
#include "world/dcb.h"
#include "world/objutil.h"
#include "world/tick.h"

namespace {

// One value for the whole program, not one per team. -1 means no room is on offer;
// aiteam_CheckAutoRoom sets it from the node under a player leader, and starting the attack or
// aiteam_ClearAutoRoom takes it back.
int32_t s_autoRoom = -1; // the pending automatic room's group

enum : uint32_t
{
    AI_HOLD_FIRE = 0x1, // the AI record's option bit: the person holds fire
    FLAG_BLOCKED_FACING = AI_FLAG_BLOCKED_FACING,
    FLAG_NO_SELF_ENGAGE = AI_FLAG_NO_SELF_ENGAGE,
};

enum : int32_t
{
    UNIT = 0x10000,
    SETTLE_REACH = 2 * UNIT, // a member this near its position looks for the next free one
    GOTO_ARRIVE = 0x4000, // 0.25
    RUN = 36,
    // Counted from the tick the throw task is seen to be gone, not from the throw order.
    THROWER_GUARD_TICKS = 310,
    ORDER_FILE_TICKS = 45,
};

bool IsPlayerBody(const Dcb* o)
{
    return o && (o->flags & DCB_PLAYER_BODY);
}

// members[0] is the leader. A null team, an empty one and a leader without a body all give null,
// so callers make one test.
Dcb* Leader(const AITeam* t)
{
    return t && t->memberCount > 0 && t->members[0] ? t->members[0]->owner : nullptr;
}

uint16_t CurrentNode(const Dcb* o)
{
    return o && o->ai_data ? (uint16_t)o->ai_data->nav_node[0] : AINODE_NONE;
}

uint16_t PreviousNode(const Dcb* o)
{
    return o && o->ai_data ? (uint16_t)o->ai_data->nav_node[1] : AINODE_NONE;
}

// -1 for an unknown node. Room numbers are kept in a byte, so -1 can't equal one and a person off
// the nodes counts as outside any room.
int32_t GroupOf(uint16_t node)
{
    const AINode* n = ainode_Node(node);
    return n ? n->group : -1;
}

// An unknown node gives the world origin, which a caller can't tell from a real place, so check
// the node first where that matters.
FixedVec NodePos(uint16_t node)
{
    const AINode* n = ainode_Node(node);
    return n ? FixedVec { n->x, n->y, n->z } : FixedVec { 0, 0, 0 };
}

AIBrain* LocalBrain()
{
    const Dcb* body = LocalPlayer.body;
    return body && body->ai_data ? (AIBrain*)body->ai_data->brain : nullptr;
}

uint32_t Now()
{
    return WorldTick.tickCount;
}

// A copy of a group list (room positions, grenade targets), at most cap.
int32_t CopyList(const AINodeList& list, uint16_t* out, int32_t cap)
{
    // A count of zero or less copies nothing and returns 0, so callers can loop on the result
    // without a test.
    const int32_t n = list.count < cap ? list.count : cap;
    if (n > 0) memcpy(out, list.items, sizeof out[0] * (size_t)n);
    return n > 0 ? n : 0;
}

// The mark sits on the shared node, not in the task, so it outlasts the attack that set it.
// RoomAttack::Begin wipes the marks of its room before new places are given out.
void SetReserved(uint16_t node, bool on)
{
    AINode* n = const_cast<AINode*>(ainode_Node(node));
    if (!n) return;
    if (on)
        n->flags |= AINODEF_ROOM_TAKEN;
    else
        n->flags &= (uint8_t)~AINODEF_ROOM_TAKEN;
}

bool Reserved(uint16_t node)
{
    const AINode* n = ainode_Node(node);
    return n && (n->flags & AINODEF_ROOM_TAKEN);
}

void SetGroupBit(int32_t group, uint32_t bit)
{
    // Sets the flags as a whole, so the old ones are read and merged first; otherwise the other
    // bits of the group would be lost.
    ainode_SetGroupFlags(group, ainode_GroupFlags(group) | bit);
}

// Sends a member to a node: its go-to is retargeted, or a new one given.
void SendTo(AIBrain* b, uint16_t node)
{
    const FixedVec goal = NodePos(node);
    // This runs every tick while a man is under way. A go-to he already has is only retargeted, so
    // an unchanged goal keeps its route; any other task, or none, is replaced.
    if (!aitask_SetGoToGoal(b->task, &goal)) {
        ai_SetTask(b, aitask_NewGoTo(b, &goal, RUN, GOTO_ARRIVE));
        // A route found for the earlier task must not be taken for one to this goal.
        if (AIPathRecord* r = ainode_PathRecord(b->owner)) r->found = 0;
    }
    // Stays on while he is under way; Move clears it once he has settled, and Finish clears it for
    // the whole team.
    b->owner->flags |= FLAG_NO_SELF_ENGAGE;
}

void ClearNoSelfEngage(AITeam* t)
{
    for (int32_t i = 0; i < t->memberCount; i++)
        if (Dcb* o = t->members[i]->owner) o->flags &= ~FLAG_NO_SELF_ENGAGE;
}

// Little-endian arrays of 16- or 32-bit words.
template <class T> void PutWords(uint8_t* p, const T* v, int n)
{
    // The element size picks the stride, so T must be a 16- or 32-bit type: slot 3 lands at +6 in
    // a 16-bit array and at +12 in a 32-bit one.
    for (int i = 0; i < n; i++)
        if constexpr (sizeof(T) == 2)
            le_PutU16(p + 2 * i, (uint16_t)v[i]);
        else
            le_PutU32(p + 4 * i, (uint32_t)v[i]);
}

template <class T> void GetWords(const uint8_t* p, T* v, int n)
{
    for (int i = 0; i < n; i++)
        if constexpr (sizeof(T) == 2)
            v[i] = (T)le_U16(p + 2 * i);
        else
            v[i] = (T)le_U32(p + 4 * i);
}

// Keeps each member but the leader on a follow task. Execute returns 0 throughout, so the task
// doesn't end by itself; it lasts until another replaces it, as a room attack scoring 0.75 does
// against its 0.2.
struct FollowLeader : AITeamTask
{
    int32_t formation = 0;
    int32_t spacing = 0;
    const char* GetName() const override { return "_AITeamTaskFollowLeader"; }
    uint8_t Type() const override { return AITEAMTASK_FOLLOW_LEADER; }
    float Score() const override { return 0.2f; }
    int Execute() override
    {
        AITeam* t = team;
        if (!t) return 0;
        // Either hold flag keeps the order as it is. The leader is read after this call, so a
        // change of members[0] would count in the same tick.
        if (!t->hold && !t->team2Hold) aiteam_UpdateOrder(t);
        Dcb* leader = Leader(t);
        for (int32_t i = 1; i < t->memberCount; i++) {
            AIBrain* b = t->members[i];
            if (b->task) {
                Dcb* ahead = i == 1 ? nullptr : t->members[i - 1]->owner;
                // Refreshes a follow task in place. Both calls refuse other task types, so a man
                // who is guarding or going somewhere is left alone. Slot 1 has nobody ahead but
                // the leader, hence the null.
                aitask_SetFollow(b->task, leader, spacing, ahead);
                aitask_SetFollowFormation(b->task, formation);
                continue;
            }
            // The nearest of those before it in file; the leader unless a
            // member is strictly nearer.
            Dcb* ahead = nullptr;
            if (i > 1 && leader && b->owner) {
                const FixedVec me = ai_Where(b->owner);
                const FixedVec lp = ai_Where(leader);
                // Distances are compared strictly, so a tie keeps the earlier choice. With the
                // leader 10 away, slot 1 also 10 and slot 2 only 4, slot 1 changes nothing and
                // slot 2 becomes the one ahead.
                int32_t best = ai_Distance(&me, &lp);
                ahead = leader;
                for (int32_t k = 1; k < i; k++) {
                    const Dcb* o = t->members[k]->owner;
                    if (!o) continue;
                    const FixedVec p = ai_Where(o);
                    const int32_t d = ai_Distance(&me, &p);
                    if (d < best) {
                        best = d;
                        ahead = t->members[k]->owner;
                    }
                }
            }
            AITask* follow = aitask_NewFollow(b, leader, t->spacing, ahead);
            aitask_SetFollowFormation(follow, formation);
            ai_SetTask(b, follow);
        }
        return 0;
    }
    void Save(uint8_t out[AITEAMTASK_RECORD]) const override
    {
        // The base clears the whole record, so it must run before any field is written.
        AITeamTask::Save(out);
        out[0] = AITEAMTASK_FOLLOW_LEADER;
        le_PutU32(out + 4, (uint32_t)formation);
        le_PutU32(out + 8, (uint32_t)spacing);
    }
    void Restore(const uint8_t in[AITEAMTASK_RECORD], AITeam* t) override
    {
        AITeamTask::Restore(in, t);
        formation = le_I32(in + 4);
        spacing = le_I32(in + 8);
    }
};

// What the two room attacks share: the members' positions in the room, the
// moving passes and the holding of the room.
struct RoomAttack : AITeamTask
{
    // The node that the room's positions are sorted from; the two nearest to it are the first
    // places given out.
    uint16_t entryNode = AINODE_NONE;
    uint8_t room = 0;
    // Until Assign sets this, the target arrays hold zeros, which would read as node 0. Whoever
    // shows targets has to test it first.
    uint8_t assigned = 0;
    uint8_t ordered = 0; // given by an order, not by the leader's step into the room
    // Where each slot is heading now. It changes as he moves on through the room, while
    // firstTarget keeps the place from Assign, where he is put on guard at the end.
    uint16_t target[AITEAMTASK_SLOTS] {};
    uint16_t firstTarget[AITEAMTASK_SLOTS] {};
    int32_t state = AIROOM_START;
    // One bit per slot, bit 0 for the leader. Only computer men get theirs set, when they stand at
    // their target and no free place is near.
    uint32_t settled = 0;
    uint32_t startTick[AITEAMTASK_SLOTS] {};
    int32_t delay[AITEAMTASK_SLOTS] {};
    // End of the quiet time per slot during the hold. AutoAttackRoom uses entry 0 earlier as the
    // thrower's guard timer, with 0 meaning that the throw is not yet over.
    uint32_t deadline[AITEAMTASK_SLOTS] {};

    // At 1.0 aiteam_ChooseTeamTask keeps the current task without weighing others, so walking into
    // another room can't break off a running attack.
    float Score() const override { return 1.0f; }

    int32_t Slots() const
    {
        // Members beyond the arrays take no part in the attack; loops over the per-slot arrays
        // must use this bound, not memberCount.
        return team->memberCount < AITEAMTASK_SLOTS ? team->memberCount : AITEAMTASK_SLOTS;
    }
    // The room's positions (kind 6 nodes), at most cap.
    int32_t Positions(uint16_t* out, int32_t cap) const
    {
        const AINodeGroup* g = ainode_GroupLists(room);
        return g ? CopyList(g->room, out, cap) : 0;
    }
    // First pass: members alternate between the two positions nearest the
    // entry, first = the position odd slots take.
    // An ordered attack goes in file: each slot sets off no sooner than
    // ORDER_FILE_TICKS after the one before it (and, in Move, not before
    // that one stands in the room).
    void Assign(const uint16_t* r, int32_t odd)
    {
        // Needs at least two entries in r, which Begin has checked. With odd = 1, slots 0, 2 and 4
        // share r[0] while 1 and 3 share r[1]. In an ordered attack slot 2 gets a delay of 2 * 45
        // = 90 ticks; otherwise all delays are 0.
        for (int32_t i = 0; i < Slots(); i++) {
            const uint16_t node = (i & 1) ? r[odd] : r[1 - odd];
            target[i] = firstTarget[i] = node;
            SetReserved(node, true);
            startTick[i] = Now();
            delay[i] = ordered ? i * ORDER_FILE_TICKS : 0;
        }
        assigned = 1;
    }
    // The moving passes (states 3 and 4).
    int Move()
    {
        uint16_t r[64];
        const int32_t count = Positions(r, 64);
        uint32_t all = 0, done = 0;
        const uint32_t now = Now();
        for (int32_t i = 0; i < Slots(); i++) {
            AIBrain* b = team->members[i];
            Dcb* o = b->owner;
            // The sum is taken in 64 bits so that a late start tick plus the delay can't wrap
            // round.
            if (!o || (int64_t)now < (int64_t)startTick[i] + delay[i]) continue;
            const uint32_t bit = 1u << i;
            const bool ai = !IsPlayerBody(o);
            // A human player's body is left out of this mask: he gets no orders here and the pass
            // doesn't wait for him to reach a place.
            if (ai) all |= bit;
            // An ordered team goes in file: a man sets off once the one
            // before him stands in the room.
            if (ordered && i > 0 && !(settled & (bit >> 1))) {
                // A settled man ahead, or one without a body, holds nobody up. A computer man who
                // waits here is already in the all mask but not in done, so the pass stays open
                // for him.
                const Dcb* ahead = team->members[i - 1]->owner;
                if (ahead && GroupOf(CurrentNode(ahead)) != room) continue;
            }
            if (settled & bit) {
                done |= bit;
                // The type test gives the guard task once instead of building a new one each tick.
                if (ai && aitask_Type(b->task) != AITASK_GUARD) {
                    const FixedVec at = NodePos(firstTarget[i]);
                    ai_SetTask(b, aitask_NewGuard(b, &at, 1));
                }
                o->flags &= ~FLAG_NO_SELF_ENGAGE;
                continue;
            }
            const FixedVec me = ai_Where(o);
            const FixedVec goal = NodePos(target[i]);
            // Still more than 2 units away: the order is repeated, which also brings back a man
            // whose go-to was dropped or replaced.
            if (ai_Distance(&me, &goal) > SETTLE_REACH) {
                if (ai) SendTo(b, target[i]);
                continue;
            }
            uint16_t near[64];
            // The sort works in place, so it gets a copy and r stays as it was for the next
            // member.
            memcpy(near, r, sizeof r[0] * (size_t)count);
            ainode_SortByDistance(&goal, near, count);
            bool moved = false;
            // The target itself is the nearest and already taken, so this looks at two neighbours
            // at most. If the first is taken and the second free, he goes on to the second. Places
            // left behind stay reserved, so each move uses up a free one and the passes can't go
            // round for ever.
            for (int32_t k = 0; k < count && k < 3; k++) {
                if (Reserved(near[k])) continue;
                target[i] = near[k];
                SetReserved(near[k], true);
                if (ai) SendTo(b, target[i]);
                moved = true;
                break;
            }
            // Nothing free nearby: the bit is set now, and the guard task follows on the next tick
            // through the settled branch above.
            if (!moved && ai) settled |= bit;
        }
        if (done != all) return 0;
        state = AIROOM_HOLD;
        for (uint32_t& d : deadline)
            d = now + AIROOM_QUIET_TICKS;
        return 0;
    }
    // State 5: the room is held until every member's quiet time has passed
    // with no target in sight.
    int Hold()
    {
        const uint32_t now = Now();
        for (int32_t i = 0; i < Slots(); i++) {
            // Targets are looked at only once the time has run out. A member who then has one
            // restarts the wait for all slots, so a single man in contact keeps the whole team in
            // place.
            if (now < deadline[i]) return 0;
            const Dcb* o = team->members[i]->owner;
            if (o && o->ai_data && o->ai_data->target) {
                for (uint32_t& d : deadline)
                    d = now + AIROOM_QUIET_TICKS;
                return 0;
            }
        }
        state = AIROOM_DONE;
        return 0;
    }
    // State 6: a random member calls the end (when say); everyone may fight
    // again. 1: the attack is over.
    int Finish(bool say, int32_t code)
    {
        if (say) aiteam_Message(team, nullptr, code, 0);
        ClearNoSelfEngage(team);
        return 1;
    }
    // Starting: 1 when the room has too few positions (the attack ends).
    bool Begin()
    {
        uint16_t r[64];
        const int32_t n = Positions(r, 64);
        // Assign reads r[0] and r[1], so two positions are the least that will do. With fewer, the
        // false result makes both attacks return 1 from Execute, which ends the task.
        if (n < 2) {
            state = AIROOM_DONE;
            return false;
        }
        // Marks left by an earlier attack on this room would make its places look taken to Move.
        for (int32_t i = 0; i < n; i++)
            SetReserved(r[i], false);
        return true;
    }
    // An arrow from each member to the node he was sent to.
    void DebugDraw() override
    {
        if (!assigned || !team) return;
        for (int32_t i = 0; i < team->memberCount && i < AITEAMTASK_SLOTS; i++) {
            const Dcb* o = team->members[i]->owner;
            if (!o || target[i] == AINODE_NONE) continue;
            const FixedVec from = ai_Where(o);
            const FixedVec to = NodePos(target[i]);
            hud_DrawWorldArrow(&from, &to, 0xFF00, 0);
        }
    }
    // Fields at their offsets; auto entry puts its thrower first, which
    // moves the rest by 16.
    void SaveRoom(uint8_t* out, int32_t shift) const
    {
        // Entry node, room and assigned keep their offsets in both records; the rest moves by
        // shift. The targets start at +8 with shift 0 and at +24 with shift 16, which frees +8 to
        // +23 for the thrower. Change this together with RestoreRoom and
        // aiteamtask_DescribeRecord.
        le_PutU16(out + 4, entryNode);
        out[6] = room;
        out[7] = assigned;
        PutWords(out + 8 + shift, target, AITEAMTASK_SLOTS);
        PutWords(out + 28 + shift, firstTarget, AITEAMTASK_SLOTS);
        out[48 + shift] = ordered;
        le_PutU32(out + 68 + shift, (uint32_t)state);
        le_PutU32(out + 72 + shift, settled);
        PutWords(out + 76 + shift, startTick, AITEAMTASK_SLOTS);
        PutWords(out + 116 + shift, delay, AITEAMTASK_SLOTS);
        PutWords(out + 156 + shift, deadline, AITEAMTASK_SLOTS);
    }
    void RestoreRoom(const uint8_t* in, int32_t shift)
    {
        entryNode = le_U16(in + 4);
        room = in[6];
        assigned = in[7];
        GetWords(in + 8 + shift, target, AITEAMTASK_SLOTS);
        GetWords(in + 28 + shift, firstTarget, AITEAMTASK_SLOTS);
        // Brought to 0 or 1 whatever byte the record holds.
        ordered = in[48 + shift] ? 1 : 0;
        state = le_I32(in + 68 + shift);
        settled = le_U32(in + 72 + shift);
        GetWords(in + 76 + shift, startTick, AITEAMTASK_SLOTS);
        GetWords(in + 116 + shift, delay, AITEAMTASK_SLOTS);
        GetWords(in + 156 + shift, deadline, AITEAMTASK_SLOTS);
    }
};

// A room attack without a grenade. Execute returns 0 to go on; both 1 and 2 end the task in
// aiteam_Step. Places are given out on the first moving tick, not at the start, so the leader's
// heading at that moment decides who goes where.
struct AttackRoom : RoomAttack
{
    const char* GetName() const override { return "_AITeamTaskAttackRoom"; }
    uint8_t Type() const override { return AITEAMTASK_ATTACK_ROOM; }
    int Execute() override
    {
        Dcb* leader = Leader(team);
        if (!leader) return 2;
        // A leader outside the room (or on no node) has left it; an ordered
        // attack starts outside and is bound to the room only once held.
        if (GroupOf(CurrentNode(leader)) != room && (!ordered || state >= AIROOM_HOLD))
            return state < AIROOM_HOLD ? 2 : 1;
        switch (state) {
        case AIROOM_START: {
            // Set before Begin, because Begin writes the done state when it fails and that must
            // stand.
            state = AIROOM_MOVE;
            if (!Begin()) return 1;
            // The bit belongs to the group, so the call is made once per room, not once per
            // attack.
            if (IsPlayerBody(leader) && !(ainode_GroupFlags(room) & AIGROUP_ANNOUNCED)) {
                aiteam_Message(team, LocalBrain(), AIMSG_ROOM_ATTACK, 0);
                SetGroupBit(room, AIGROUP_ANNOUNCED);
            }
            return 0;
        }
        case AIROOM_MOVE:
        case AIROOM_MOVE + 1: {
            if (!assigned) {
                uint16_t r[64];
                const int32_t n = Positions(r, 64);
                const FixedVec entry = NodePos(entryNode);
                ainode_SortByDistance(&entry, r, n);
                // The position whose bearing from the leader is nearer the
                // leader's heading goes to the odd slots.
                const FixedVec lp = ai_Where(leader);
                // Angles are fractions of a full turn in 32 bits, so a quarter turn is 0x40000000
                // and a negative angle wraps to the upper half. Only the top bytes are compared,
                // and the signed 8-bit difference takes the short way round: 0xFE against 0x02
                // gives 4, not 252.
                auto Off = [&](uint16_t node) {
                    const FixedVec p = NodePos(node);
                    const double a = std::atan2((double)lp.y - p.y, (double)lp.x - p.x);
                    const uint32_t bearing = (uint32_t)(int64_t)std::llround(a * 4294967296.0 / (2.0 * M_PI));
                    const int8_t h = (int8_t)((bearing >> 24) - ((uint32_t)dcb_Heading(leader) >> 24));
                    return h < 0 ? -h : h;
                };
                Assign(r, Off(r[1]) <= Off(r[0]) ? 1 : 0);
            }
            return Move();
        }
        case AIROOM_HOLD:
            return Hold();
        default:
            return Finish(IsPlayerBody(leader) && !(ainode_GroupFlags(room) & AIGROUP_ANNOUNCED),
                AIMSG_ROOM_ATTACK_ENDS);
        }
    }
    void Save(uint8_t out[AITEAMTASK_RECORD]) const override
    {
        AITeamTask::Save(out);
        out[0] = AITEAMTASK_ATTACK_ROOM;
        SaveRoom(out, 0);
    }
    void Restore(const uint8_t in[AITEAMTASK_RECORD], AITeam* t) override
    {
        AITeamTask::Restore(in, t);
        RestoreRoom(in, 0);
    }
};

// A room attack opened by a grenade. Slot 1 throws while the other computer men follow him, then
// guards his spot for a while; after that the moving and holding of RoomAttack run as usual.
// ordered stays 0 here, so all slots set off together.
struct AutoAttackRoom : RoomAttack
{
    AIBrain* thrower = nullptr;
    // Where he stood when picked; he is put on guard there once the throw is over.
    FixedVec throwerPos {};
    const char* GetName() const override { return "_AITeamTaskAutoAttackRoom"; }
    uint8_t Type() const override { return AITEAMTASK_AUTO_ATTACK_ROOM; }
    // The thrower may have left the team (or died) meanwhile.
    bool ThrowerHere() const
    {
        // The pointer is compared with the team's list before it is followed, since the brain may
        // be gone by now. Call this before any use of thrower in a later tick.
        for (int32_t i = 0; i < team->memberCount; i++)
            if (team->members[i] == thrower && thrower->owner) return true;
        return false;
    }
    int Execute() override
    {
        Dcb* leader = Leader(team);
        if (!leader) return 2;
        const uint32_t now = Now();
        switch (state) {
        case AIROOM_START:
            // The offer is used up as soon as the attack starts.
            s_autoRoom = -1;
            state = AIROOM_CHOOSE_THROWER;
            if (!Begin()) return 1;
            if (IsPlayerBody(leader)) aiteam_Message(team, nullptr, AIMSG_ROOM_BEGINS, 0);
            // A team told to hold could not carry out the moves that follow, so the hold is lifted
            // along with the fire order.
            aiteam_SetFireAtWill(team, 1);
            aiteam_SetHold(team, 0);
            [[fallthrough]];
        case AIROOM_CHOOSE_THROWER: {
            thrower = team->memberCount >= 2 ? team->members[1] : nullptr;
            const AINodeGroup* g = ainode_GroupLists(room);
            // No second man, or no grenade nodes in the room, ends the attack before any member
            // has been given a task.
            if (!thrower || !thrower->owner || !g || g->grenade.count <= 0) {
                state = AIROOM_DONE;
                return 1;
            }
            FixedVec points[AITASK_GRENADE_POINTS];
            int32_t n = 0;
            for (int32_t k = 0; k < g->grenade.count && n < AITASK_GRENADE_POINTS; k++)
                points[n++] = NodePos(g->grenade.items[k]);
            deadline[0] = 0;
            Dcb* o = thrower->owner;
            // Hold fire and blocked facing last through the throw and the guard time; the end of
            // the wait takes both back.
            if (o->ai_data) o->ai_data->options |= AI_HOLD_FIRE;
            throwerPos = ai_Where(o);
            o->flags &= ~FLAG_NO_SELF_ENGAGE;
            ai_GiveThrowGrenade(thrower, points, n, 0, 0);
            o->flags |= FLAG_BLOCKED_FACING;
            for (int32_t i = 0; i < team->memberCount; i++) {
                AIBrain* b = team->members[i];
                if (i == 1 || IsPlayerBody(b->owner)) continue;
                // They follow the thrower instead of the leader, an AI leader included. Slot 1 is
                // skipped as he is the thrower, and a human player is not ordered about.
                ai_SetTask(b, aitask_NewFollow(b, o, team->spacing, nullptr));
            }
            state = AIROOM_WAIT_THROW;
            return 0;
        }
        case AIROOM_WAIT_THROW: {
            // A thrower lost before its throw ends the wait at once.
            if (!ThrowerHere()) {
                state = AIROOM_MOVE;
                return 0;
            }
            if (aitask_Type(thrower->task) == AITASK_THROW_GRENADE) return 0;
            Dcb* o = thrower->owner;
            // First tick after the throw task has gone: he guards and the timer starts. If that is
            // tick 1000, the deadline is 1310 and the test below lets him go at 1311.
            if (deadline[0] == 0) {
                ai_SetTask(thrower, aitask_NewGuard(thrower, &throwerPos, 1));
                deadline[0] = now + THROWER_GUARD_TICKS;
                if (IsPlayerBody(leader)) aiteam_Message(team, thrower, AIMSG_ROOM_GRENADE_OUT, 0);
                return 0;
            }
            if (deadline[0] < now) {
                if (o->ai_data) o->ai_data->options &= ~AI_HOLD_FIRE;
                o->flags &= ~FLAG_BLOCKED_FACING;
                o->flags |= FLAG_NO_SELF_ENGAGE;
                state = AIROOM_MOVE;
                // His guard task goes, and Move gives him a go-to like the others.
                ai_DropTask(thrower);
            }
            return 0;
        }
        case AIROOM_MOVE:
        case AIROOM_MOVE + 1:
            if (!assigned) {
                if (IsPlayerBody(leader)) aiteam_Message(team, LocalBrain(), AIMSG_ROOM_MOVE_IN, 0);
                uint16_t r[64];
                const int32_t n = Positions(r, 64);
                const FixedVec entry = NodePos(entryNode);
                ainode_SortByDistance(&entry, r, n);
                // With odd = 0 the position nearest the entry goes to slots 1, 3 and so on, the
                // second nearest to the leader and the other even slots.
                Assign(r, 0);
            }
            return Move();
        case AIROOM_HOLD:
            return Hold();
        default:
            return Finish(IsPlayerBody(leader), AIMSG_ROOM_ENDS);
        }
    }
    void Save(uint8_t out[AITEAMTASK_RECORD]) const override
    {
        AITeamTask::Save(out);
        out[0] = AITEAMTASK_AUTO_ATTACK_ROOM;
        SaveRoom(out, 16);
        // A pointer can't be saved, so the thrower is stored by mission id, with 0 for none. If
        // the id finds nobody on restore, thrower is null and the wait for the throw goes straight
        // on to the move.
        le_PutU32(out + 8, (uint32_t)(thrower && thrower->owner ? thrower->owner->mission_id : 0));
        le_PutU32(out + 12, (uint32_t)throwerPos.x);
        le_PutU32(out + 16, (uint32_t)throwerPos.y);
        le_PutU32(out + 20, (uint32_t)throwerPos.z);
    }
    void Restore(const uint8_t in[AITEAMTASK_RECORD], AITeam* t) override
    {
        AITeamTask::Restore(in, t);
        RestoreRoom(in, 16);
        const int32_t id = le_I32(in + 8);
        Dcb* o = id ? dcb_FindById(id) : nullptr;
        thrower = o && o->ai_data ? (AIBrain*)o->ai_data->brain : nullptr;
        throwerPos = FixedVec { le_I32(in + 12), le_I32(in + 16), le_I32(in + 20) };
    }
};

template <class T> T* Make(AITeam* team)
{
    // Null when memory runs out, so callers test before they set fields. The task is bound to the
    // team but not yet the team's current one.
    T* t = new (std::nothrow) T();
    if (t) t->team = team;
    return t;
}

} // namespace

const char* AITeamTask::GetName() const
{
    return "_AITeamTask";
}

AITeamTask::~AITeamTask()
{
    // A task that was never installed, or is already unlinked, goes without touching the team.
    // Otherwise the link is cleared first and then each member loses his task, since those were
    // given for this one.
    if (!team || team->task != this) return;
    team->task = nullptr;
    for (int32_t i = 0; i < team->memberCount; i++)
        ai_DropTask(team->members[i]);
}

void AITeamTask::DebugDraw() { }

void AITeamTask::Save(uint8_t out[AITEAMTASK_RECORD]) const
{
    memset(out, 0, AITEAMTASK_RECORD);
}

void AITeamTask::Restore(const uint8_t*, AITeam* t)
{
    team = t;
}

AITeamTask* ai_CreateTeamTask(const uint8_t in[AITEAMTASK_RECORD], AITeam* team)
{
    if (!in) return nullptr;
    AITeamTask* task = nullptr;
    switch (in[0]) {
    case AITEAMTASK_FOLLOW_LEADER:
        task = Make<FollowLeader>(team);
        break;
    case AITEAMTASK_ATTACK_ROOM:
        task = Make<AttackRoom>(team);
        break;
    case AITEAMTASK_AUTO_ATTACK_ROOM:
        task = Make<AutoAttackRoom>(team);
        break;
    default:
        return nullptr;
    }
    // Only builds and fills the task; the caller still has to install it in the team.
    if (task) task->Restore(in, team);
    return task;
}

AITeamTask* aiteamtask_NewFollowLeader(AITeam* team)
{
    FollowLeader* t = Make<FollowLeader>(team);
    if (!t || !team) return t;
    // -1 stands for a formation not yet chosen. It becomes file, and is written back so that the
    // team shows the same value.
    if (team->formation == -1) team->formation = 1;
    t->formation = team->formation;
    t->spacing = team->spacing;
    return t;
}

AITeamTask* aiteamtask_NewAttackRoom(AITeam* team)
{
    const uint16_t node = CurrentNode(Leader(team));
    // A leader who is on no node or in no group gives no room to attack.
    if (node == AINODE_NONE || GroupOf(node) < 0) return nullptr;
    AttackRoom* t = Make<AttackRoom>(team);
    if (!t) return nullptr;
    t->entryNode = node;
    t->room = (uint8_t)GroupOf(node);
    return t;
}

AITeamTask* aiteamtask_NewOrderedRoomAttack(AITeam* team, int32_t room)
{
    const AINodeGroup* g = ainode_GroupLists(room);
    const Dcb* leader = Leader(team);
    if (!g || !leader || g->room.count < 2) return nullptr;
    // The entry into the room nearest the leader.
    uint16_t entry = AINODE_NONE;
    // Strict comparison from the largest value: the first entry found is taken, and of two equally
    // near ones the lower node number stays.
    int32_t best = INT32_MAX;
    const FixedVec lp = ai_Where(leader);
    for (int32_t i = 0; i < ainode_Count(); i++) {
        const AINode* n = ainode_Node((uint16_t)i);
        if (!n || n->kind != AINODEK_ENTRY || n->linkedGroup != room) continue;
        const FixedVec p = { n->x, n->y, n->z };
        const int32_t d = ai_Distance(&lp, &p);
        if (d < best) {
            best = d;
            entry = (uint16_t)i;
        }
    }
    // A room without an entry linked to it is still attacked, measured from its first position.
    if (entry == AINODE_NONE) entry = g->room.items[0];
    AttackRoom* t = Make<AttackRoom>(team);
    if (!t) return nullptr;
    t->entryNode = entry;
    t->room = (uint8_t)room;
    t->ordered = 1;
    return t;
}

void aiteam_SetTeamTask(AITeam* team, AITeamTask* task)
{
    // The function takes ownership, so with no team to hold the task it has to be deleted here.
    if (!team) {
        delete task;
        return;
    }
    if (team->task == task) return;
    // The old task must go before the new one is linked: its destructor drops the members' tasks,
    // and leaves the team alone if it is no longer the current one.
    if (team->task) delete team->task; // unlinks itself and drops the members' tasks
    team->task = task;
    if (task) task->team = team;
}

float aiteam_RoomAttackScore(AITeam* team, bool force)
{
    if (force) return 1.0f;
    const Dcb* leader = Leader(team);
    const uint16_t prev = PreviousNode(leader), cur = CurrentNode(leader);
    // Both node lookups accept a null leader, so testing him after them is fine.
    if (!leader || prev == AINODE_NONE || cur == AINODE_NONE) return 0.0f;
    const int32_t g = GroupOf(cur);
    // Counts only the step over the border: his last node lies in another group and the present
    // one in a room. Moving between nodes inside the room scores 0.
    if (g >= 0 && GroupOf(prev) != g && (ainode_GroupFlags(g) & AIGROUP_ROOM)) return 0.75f;
    return 0.0f;
}

void aiteam_CheckAutoRoom(AITeam* team)
{
    Dcb* leader = Leader(team);
    if (ainode_Count() <= 0 || !leader || !leader->ai_data || !IsPlayerBody(leader)) return;
    // Leaves before the reset below, so a running automatic attack doesn't have the pending value
    // touched.
    if (team->task && team->task->Type() == AITEAMTASK_AUTO_ATTACK_ROOM) return;
    // Each check starts afresh, so the offer lapses once the leader steps off the entry node.
    s_autoRoom = -1;
    const AINode* n = ainode_Node(CurrentNode(leader));
    if (!n || n->kind != AINODEK_ENTRY || n->linkedGroup == n->group) return;
    const int32_t room = n->linkedGroup;
    const uint32_t flags = ainode_GroupFlags(room);
    if (!(flags & AIGROUP_AUTO_ATTACK)) return;
    if (!(flags & AIGROUP_AUTO_ANNOUNCED)) {
        aiteam_Message(team, LocalBrain(), AIMSG_ROOM_OFFERED, 0);
        SetGroupBit(room, AIGROUP_AUTO_ANNOUNCED);
    }
    // The announcement is made once per room, but the room becomes pending again on each visit
    // until its attack has been started.
    if (!(flags & AIGROUP_AUTO_STARTED)) s_autoRoom = room;
}

int32_t aiteam_PendingAutoRoom()
{
    return s_autoRoom;
}

AITeamTask* aiteam_ChooseTeamTask(AITeam* team, AITeamTask* current)
{
    if (!team) return current;
    aiteam_CheckAutoRoom(team);
    // With no current task, or one scoring under 0.1, an attack has to beat 0.1 and following the
    // leader is allowed. A current follow raises the bar to 0.2 and rules out a second one, so it
    // isn't rebuilt each tick.
    float threshold = 0.1f;
    bool fallBack = true;
    if (current) {
        const float s = current->Score();
        if (s >= 1.0f) return current;
        if (s >= 0.1f) {
            threshold = s;
            fallBack = false;
        }
    }
    AITeamTask* next = nullptr;
    if (aiteam_RoomAttackScore(team, false) > threshold) next = aiteamtask_NewAttackRoom(team);
    // Falling in behind the leader is every team's own way, the player's and
    // a computer's: its men on team orders follow him unasked. (Those who
    // walk their own marker paths run no tasks.) Team 0 holds the people
    // placed without a team: they are no squad and follow nobody.
    else if (fallBack && (team->number != 0 || IsPlayerBody(Leader(team))))
        next = aiteamtask_NewFollowLeader(team);
    // Also reached when building the new task failed; the team then keeps what it has.
    if (!next) return current;
    aiteam_SetTeamTask(team, next);
    return next;
}

void aiteam_Step(AITeam* team)
{
    if (!team) return;
    AITeamTask* task = aiteam_ChooseTeamTask(team, team->task);
    if (task != team->task) aiteam_SetTeamTask(team, task);
    // Execute may have led to another task being installed, so the pointer is compared again
    // before the team's task is cleared; it is not followed after Execute.
    if (task && task->Execute() != 0 && team->task == task) aiteam_SetTeamTask(team, nullptr);
}

void aiteam_ClearAutoRoom()
{
    s_autoRoom = -1;
}

bool aiteam_AutoRoomPending()
{
    return s_autoRoom >= 0;
}

AITeamTask* aiteam_StartAutoRoom(AITeam* team)
{
    Dcb* leader = Leader(team);
    const AINode* n = ainode_Node(CurrentNode(leader));
    if (!n || n->kind != AINODEK_ENTRY || n->linkedGroup == n->group) return nullptr;
    const int32_t room = n->linkedGroup;
    const uint32_t flags = ainode_GroupFlags(room);
    if (!(flags & AIGROUP_AUTO_ATTACK) || (flags & AIGROUP_AUTO_STARTED)) return nullptr;
    // From here on aiteam_CheckAutoRoom no longer makes this room pending, and a second call for
    // it returns null.
    SetGroupBit(room, AIGROUP_AUTO_STARTED);
    AutoAttackRoom* t = Make<AutoAttackRoom>(team);
    if (!t) return nullptr;
    t->entryNode = CurrentNode(leader);
    t->room = (uint8_t)room;
    aiteam_SetTeamTask(team, t);
    // The first step runs at once, so a room that can't be attacked is reported as null to the
    // caller rather than found out on the next tick.
    if (t->Execute() != 0 && team->task == t) {
        aiteam_SetTeamTask(team, nullptr);
        return nullptr;
    }
    return t;
}

bool aiteamtask_RoomView(const AITeamTask* task, AIRoomView* out)
{
    // The cast gives null for a null task as well as for a follow task, and both return false with
    // out untouched.
    const RoomAttack* r = dynamic_cast<const RoomAttack*>(task);
    if (!r || !out) return false;
    out->state = r->state;
    out->room = r->room;
    out->entryNode = r->entryNode;
    out->settled = r->settled;
    for (int i = 0; i < AITEAMTASK_SLOTS; i++)
        out->target[i] = r->assigned ? r->target[i] : AINODE_NONE;
    return true;
}

int aiteamtask_DescribeRecord(const uint8_t* in, size_t size, char* text, size_t cap)
{
    if (!in || size < AITEAMTASK_RECORD) return -1;
    switch (in[0]) {
    case 0:
        str_Format(text, cap, "none");
        return 0;
    case AITEAMTASK_FOLLOW_LEADER:
        str_Format(text, cap, "follow leader: formation %d, spacing %.4f", (int)le_I32(in + 4),
            le_I32(in + 8) / 65536.0);
        return 0;
    case AITEAMTASK_ATTACK_ROOM:
    case AITEAMTASK_AUTO_ATTACK_ROOM: {
        // Must match the shift that Save passes to SaveRoom. State lies at +68 in a plain attack
        // and at 68 + 16 = 84 in an automatic one.
        const int32_t shift = in[0] == AITEAMTASK_AUTO_ATTACK_ROOM ? 16 : 0;
        char targets[80] = "";
        size_t used = 0;
        for (int i = 0; i < AITEAMTASK_SLOTS && used < sizeof targets; i++) {
            // The longest piece is a space and five digits, 7 bytes with the end mark.
            char one[8];
            str_Format(one, sizeof one, "%s%u", i ? " " : "", (unsigned)le_U16(in + 8 + shift + 2 * i));
            str_Copy(targets + used, sizeof targets - used, one);
            used = strlen(targets);
        }
        if (shift)
            str_Format(text, cap,
                "auto room entry: room %u, entry %u, thrower %d, state %d, settled 0x%X, targets %s",
                (unsigned)in[6], (unsigned)le_U16(in + 4), (int)le_I32(in + 8), (int)le_I32(in + 84),
                (unsigned)le_U32(in + 88), targets);
        else
            str_Format(text, cap, "room attack: room %u, entry %u, state %d, settled 0x%X, targets %s",
                (unsigned)in[6], (unsigned)le_U16(in + 4), (int)le_I32(in + 68), (unsigned)le_U32(in + 72),
                targets);
        return 0;
    }
    default:
        return -1;
    }
}
