// AI person tasks: the base class, the six task classes and their records.
#include "ai/task.h"

#include <cmath>
#include <cstring>
#include <new>

#include "ai/ainode.h"
#include "ai/aiteam.h"
#include "core/bytes.h"
#include "hud/worldline.h"
#include "soldiers/orgpath.h"
#include "soldiers/pose.h"
#include "world/dcb.h"
#include "world/objutil.h"
#include "world/sight.h"
#include "world/tick.h"

namespace {

enum : uint32_t
{
    FLAG_BLOCKED_FACING = AI_FLAG_BLOCKED_FACING,
    FLAG_NO_SELF_ENGAGE = AI_FLAG_NO_SELF_ENGAGE,
};

int32_t Distance(const FixedVec& a, const FixedVec& b)
{
    return ai_Distance(&a, &b);
}

FixedVec Where(const Dcb* o)
{
    return ai_Where(o);
}

// A full turn is 2^32, so angles wrap by themselves when subtracted. Due +y gives atan2 = pi/2,
// which becomes 2^30 = 1073741824. The coordinates are subtracted as doubles, so far apart points
// cannot overflow.
BinAngle Direction(const FixedVec& from, const FixedVec& to)
{
    const double a = std::atan2((double)to.y - from.y, (double)to.x - from.x);
    return (BinAngle)(int64_t)std::llround(a * 4294967296.0 / (2.0 * M_PI));
}

Dcb* Owner(const AITask* t)
{
    return t->brain ? t->brain->owner : nullptr;
}

// Each call shifts the action into prevAction, even when the new one is the same. A second call in
// one step would therefore lose the action of the step before.
void SetAction(AIBrain* b, int32_t action)
{
    b->prevAction = b->action;
    b->action = action;
}

// A position takes 12 bytes of a record, in the byte order GetVec reads back; the fixed offsets in
// Save and Restore count on that size.
void PutVec(uint8_t* p, const FixedVec& v)
{
    le_PutU32(p, (uint32_t)v.x);
    le_PutU32(p + 4, (uint32_t)v.y);
    le_PutU32(p + 8, (uint32_t)v.z);
}

FixedVec GetVec(const uint8_t* p)
{
    return FixedVec { le_I32(p), le_I32(p + 4), le_I32(p + 8) };
}

// Plans a route to the point when none is found yet and takes one step along
// it; false when there is no way.
bool Advance(Dcb* o, const FixedVec& goal, int32_t* action)
{
    // On failure the action is untouched. The callers pass a local copy and store it with
    // SetAction only after success, so a failed step leaves the brain's action as it was.
    if (!org_SteerToPoint(o, &goal, 1, 0, AINODE_NONE)) return false;
    org_FollowNodePath(o, action);
    return true;
}

// The team's hold stops every slot, the second fire team's hold only slots 2 and up. Needs a
// brain, since the slot is read from it.
int HoldsFor(const AITask* t)
{
    return aiteam_IsHolding(t->team) || (t->brain->slot >= 2 && aiteam_IsTeam2Holding(t->team));
}

// The debug marker of the standing tasks: a red ring of 3.0 units round the
// person's feet.
void DrawStandMarker(const AITask* t)
{
    if (const Dcb* o = Owner(t)) {
        const FixedVec at = Where(o);
        hud_DrawWorldRing(&at, 3 * 0x10000, 0xFF0000, 0);
    }
}

void DrawArrowTo(const AITask* t, const FixedVec& to, uint32_t colour)
{
    if (const Dcb* o = Owner(t)) {
        const FixedVec from = Where(o);
        hud_DrawWorldArrow(&from, &to, colour, 0);
    }
}

// A standing task without an end: Execute keeps returning AITASK_CONTINUE, so something outside
// must replace it.
struct Guard : AITask
{
    FixedVec position {};
    int32_t fromRoom = 0;
    const char* GetName() const override { return "_AITaskGuard"; }
    void DebugDraw() override { DrawStandMarker(this); }
    // Watches the nearest look point of the room it holds a node of.
    int Execute() override
    {
        SetAction(brain, 1);
        Dcb* o = Owner(this);
        if (!o) return AITASK_CONTINUE;
        const uint16_t at = o->ai_data ? (uint16_t)o->ai_data->nav_node[0] : AINODE_NONE;
        const AINode* node = ainode_Node(at);
        const AINodeGroup* g = node ? ainode_GroupLists(node->group) : nullptr;
        if (g && g->look.count > 0) {
            // The look points are copied because the sort reorders its array and the group's own
            // list must keep its order. Only the first 64 are considered: in a group of 80 the
            // last 16 are never faced.
            uint16_t looks[64];
            const int32_t n = g->look.count < 64 ? g->look.count : 64;
            memcpy(looks, g->look.items, sizeof looks[0] * (size_t)n);
            const FixedVec here = Where(o);
            ainode_SortByDistance(&here, looks, n);
            if (const AINode* look = ainode_Node(looks[0])) {
                const FixedVec p = { look->x, look->y, look->z };
                org_FaceTowards(o, &p);
                o->flags |= FLAG_BLOCKED_FACING;
                return AITASK_CONTINUE;
            }
        }
        o->flags &= ~FLAG_BLOCKED_FACING;
        return AITASK_CONTINUE;
    }
    void Save(uint8_t out[AI_TASK_RECORD]) const override
    {
        // The base clears the whole record, so it must run before the type byte and the fields are
        // written.
        AITask::Save(out);
        out[0] = AITASK_GUARD;
        PutVec(out + 12, position);
        le_PutU32(out + 72, (uint32_t)fromRoom);
    }
    void Restore(const uint8_t in[AI_TASK_RECORD], AIBrain* b, AITeam* t) override
    {
        AITask::Restore(in, b, t);
        position = GetVec(in + 12);
        fromRoom = le_I32(in + 72);
    }
};

// Works in two phases: walk to the point, then stand there for a fixed time and finish. Once
// arrived is set it is not cleared by Execute, so a person pushed off the point does not walk
// back.
struct GuardTeammate : AITask
{
    FixedVec point {};
    int32_t moveAction = 0;
    int32_t arriveRadius = 0;
    int32_t arrived = 0;
    uint32_t endTick = 0;
    const char* GetName() const override { return "_AITaskGuardTeammate"; }
    void DebugDraw() override { DrawStandMarker(this); }
    int Execute() override
    {
        Dcb* o = Owner(this);
        if (!o) return AITASK_NO_ROUTE;
        const uint32_t now = WorldTick.tickCount;
        if (!arrived) {
            if (Distance(Where(o), point) > arriveRadius) {
                int32_t a = moveAction;
                if (!Advance(o, point, &a)) return AITASK_NO_ROUTE;
                SetAction(brain, a);
                return AITASK_CONTINUE;
            }
            arrived = 1;
            // The wait is kept as an absolute tick: arriving at tick 1000 gives 1930, so tick 1929
            // still continues and tick 1930 finishes. The saved value makes sense only against the
            // same running tick count.
            endTick = now + 930;
        }
        SetAction(brain, 1);
        return now >= endTick ? AITASK_FINISHED : AITASK_CONTINUE;
    }
    void Save(uint8_t out[AI_TASK_RECORD]) const override
    {
        AITask::Save(out);
        out[0] = AITASK_GUARD_TEAMMATE;
        PutVec(out + 12, point);
        le_PutU32(out + 24, (uint32_t)moveAction);
        le_PutU32(out + 28, (uint32_t)arriveRadius);
        le_PutU32(out + 32, (uint32_t)arrived);
        le_PutU32(out + 36, endTick);
    }
    void Restore(const uint8_t in[AI_TASK_RECORD], AIBrain* b, AITeam* t) override
    {
        AITask::Restore(in, b, t);
        point = GetVec(in + 12);
        moveAction = le_I32(in + 24);
        arriveRadius = le_I32(in + 28);
        arrived = le_I32(in + 32);
        endTick = le_U32(in + 36);
    }
};

struct GoTo : AITask
{
    FixedVec goal {};
    int32_t moveAction = 0;
    int32_t arriveRadius = 0;
    const char* GetName() const override { return "_AITaskGoTo"; }
    void DebugDraw() override { DrawArrowTo(this, goal, 0xFFFFFF); }
    int Execute() override
    {
        // The hold is tested before arrival and routing, so a held person stands even at the goal.
        // The goal stays in the task, and the walk goes on from there when the hold is lifted.
        if (HoldsFor(this)) {
            SetAction(brain, 1);
            return AITASK_HELD;
        }
        Dcb* o = Owner(this);
        if (!o) return AITASK_NO_ROUTE;
        if (Distance(Where(o), goal) <= arriveRadius) return AITASK_FINISHED;
        // A copy, because following the path may change the action; the next step must start again
        // from the one that was ordered.
        int32_t a = moveAction;
        if (!Advance(o, goal, &a)) return AITASK_NO_ROUTE;
        SetAction(brain, a);
        return AITASK_CONTINUE;
    }
    void Save(uint8_t out[AI_TASK_RECORD]) const override
    {
        AITask::Save(out);
        out[0] = AITASK_GOTO;
        PutVec(out + 12, goal);
        le_PutU32(out + 24, (uint32_t)moveAction);
        le_PutU32(out + 28, (uint32_t)arriveRadius);
    }
    void Restore(const uint8_t in[AI_TASK_RECORD], AIBrain* b, AITeam* t) override
    {
        AITask::Restore(in, b, t);
        goal = GetVec(in + 12);
        moveAction = le_I32(in + 24);
        arriveRadius = le_I32(in + 28);
    }
};

// Each step first tries the member's formation place. Without one he trails the leader in file,
// judging his distance both to the leader and to the man ahead, who may be null.
struct Follow : AITask
{
    Dcb* leader = nullptr;
    int32_t spacing = 0;
    Dcb* ahead = nullptr;
    // The team's formation while it follows its leader; set again by the
    // team's step every tick, so it is not saved.
    int32_t formation = AIFORM_NONE;
    const char* GetName() const override { return "_AITaskFollow"; }
    void DebugDraw() override
    {
        if (leader) DrawArrowTo(this, Where(leader), 0xFF00);
        if (ahead) DrawArrowTo(this, Where(ahead), 0xFFFF);
    }
    // The flag lives on the person, not in the task, so it would outlast the task if it were not
    // cleared here. The brain must still exist when the task is deleted.
    ~Follow() override
    {
        if (Dcb* o = Owner(this)) o->flags &= ~FLAG_NO_SELF_ENGAGE;
    }
    // 1 when the person is within want of the point.
    int KeepDistance(Dcb* o, const FixedVec& p, int32_t want, int32_t* a)
    {
        // With want at 2.0 units (0x20000): under 2.0 he stands, from 2.0 up to 3.0 he moves with
        // action 44, and beyond 4.0 the no-engage flag is set. Between 3.0 and 4.0 the flag keeps
        // its last state, so it does not flicker at one limit. The sums are 64-bit because want
        // can be INT32_MAX.
        const int32_t d = Distance(Where(o), p);
        if ((int64_t)d < (int64_t)want + 0x10000) {
            o->flags &= ~FLAG_NO_SELF_ENGAGE;
            if (d < want) {
                *a = 1;
                return 1;
            }
            // If following the path already gave the standing action, it is kept rather than
            // turned into movement.
            if (*a != 1) *a = 44;
            return 0;
        }
        if ((int64_t)d > 2 * (int64_t)want) o->flags |= FLAG_NO_SELF_ENGAGE;
        return 0;
    }
    // Walks to the member's place of the formation, or stands on it facing
    // the way the leader faces; false when the formation has no places (a
    // file) or there is no way to the place.
    bool TakePlace(Dcb* o)
    {
        // A false return leaves the person's flags alone, and Execute then goes on to trail the
        // leader in the same step.
        FixedVec place;
        if (!leader || !aitask_FormationPlace(leader, formation, brain->slot, spacing, &place)) return false;
        const int32_t d = Distance(Where(o), place);
        int32_t a;
        if (d <= AIFORM_ARRIVE) {
            a = 1;
            int32_t sn, cs;
            math_SinCos(leader->place.yaw, &sn, &cs);
            // Faces a point 8.0 units from the place along the leader's yaw, not the leader
            // himself. At yaw 0 the cosine is 2^22, and 2^22 * 8 / 64 = 0x80000, which is 8.0 in
            // 16.16 units.
            const FixedVec ahead = { place.x + (int32_t)(((int64_t)cs * 8) >> 6), place.y + (int32_t)(((int64_t)sn * 8) >> 6),
                place.z };
            org_FaceTowards(o, &ahead);
            o->flags |= FLAG_BLOCKED_FACING;
            o->flags &= ~FLAG_NO_SELF_ENGAGE;
        } else {
            // Farther than a spacing off he runs, nearer he walks on.
            a = d > spacing ? AIFORM_RUN : AIFORM_WALK;
            // With a spacing of 5.0 units, a man 4.0 off walks, 7.0 off runs, and 12.0 off runs
            // with the no-engage flag set. The product is 64-bit so that a large spacing cannot
            // overflow.
            const bool far = (int64_t)d > 2 * (int64_t)spacing;
            const uint16_t node = ainode_FindNearest(&place, AINODE_NEAREST_SCORE, nullptr);
            if (!org_SteerToPoint(o, &place, 1, 0, node)) return false;
            org_FollowNodePath(o, &a);
            o->flags &= ~FLAG_BLOCKED_FACING;
            if (far)
                o->flags |= FLAG_NO_SELF_ENGAGE;
            else
                o->flags &= ~FLAG_NO_SELF_ENGAGE;
        }
        SetAction(brain, a);
        return true;
    }
    int Execute() override
    {
        if (HoldsFor(this)) {
            SetAction(brain, 1);
            return AITASK_HELD;
        }
        Dcb* o = Owner(this);
        if (!o) return AITASK_NO_ROUTE;
        if (TakePlace(o)) return AITASK_CONTINUE;
        // Starts from the present action, which the path step and the distance tests below may
        // change; with no leader it is simply kept.
        int32_t a = brain->action;
        int near = 0, behind = 0;
        if (leader) {
            const FixedVec lp = Where(leader);
            uint16_t leaderNode
                = leader->ai_data ? (uint16_t)leader->ai_data->nav_node[0] : (uint16_t)AINODE_NONE;
            // When no way is found the node is reset, and that is what makes the person turn
            // straight towards the leader or the man ahead below.
            if (!org_SteerToPoint(o, &lp, 1, 0, leaderNode)) leaderNode = AINODE_NONE;
            org_FollowNodePath(o, &a);
            const int32_t a0 = a;
            const int32_t slot = brain->slot;
            if (leaderNode == AINODE_NONE) org_FaceTowards(o, &lp);
            // The distance allowed from the leader grows with the slot: at a spacing of 2.0 units
            // slot 3 may stop 6.0 from him, while the man ahead is held to 2.0. The product is
            // capped, not wrapped.
            const int64_t want = (int64_t)spacing * slot;
            const int r = KeepDistance(o, lp, want > INT32_MAX ? INT32_MAX : (int32_t)want, &a);
            if (r == 1) {
                near = 1;
                if (!ahead) {
                    behind = 1;
                } else if (slot > 0) {
                    const FixedVec ap = Where(ahead);
                    if (leaderNode == AINODE_NONE) org_FaceTowards(o, &ap);
                    // Being near the leader has just set the standing action. The path's action is
                    // put back so that the man ahead decides: he stands only if that man is close
                    // too.
                    a = a0;
                    if (KeepDistance(o, ap, spacing, &a) == 1) behind = 1;
                }
            } else if (ahead && slot > 0) {
                // Still too far from the leader, but if the man ahead is within the spacing this
                // sets the standing action, so he waits behind him instead of walking into him.
                const FixedVec ap = Where(ahead);
                KeepDistance(o, ap, spacing, &a);
            }
        }
        SetAction(brain, a);
        // Standing in his proper place clears the flag. Standing only because the man ahead is in
        // the way sets it. While he moves it is left as it is.
        if (a == 1) {
            if (near && behind)
                o->flags &= ~FLAG_BLOCKED_FACING;
            else
                o->flags |= FLAG_BLOCKED_FACING;
        }
        return AITASK_CONTINUE;
    }
    void Save(uint8_t out[AI_TASK_RECORD]) const override
    {
        AITask::Save(out);
        out[0] = AITASK_FOLLOW;
        // Pointers do not survive a save, so the mission ids are stored, with 0 for nobody.
        le_PutU32(out + 12, (uint32_t)(leader ? leader->mission_id : 0));
        le_PutU32(out + 16, (uint32_t)spacing);
        le_PutU32(out + 20, (uint32_t)(ahead ? ahead->mission_id : 0));
    }
    void Restore(const uint8_t in[AI_TASK_RECORD], AIBrain* b, AITeam* t) override
    {
        AITask::Restore(in, b, t);
        // The lookup needs the persons to be findable by id already, so they must be in place
        // before the tasks are restored.
        leader = dcb_FindById(le_I32(in + 12));
        spacing = le_I32(in + 16);
        ahead = dcb_FindById(le_I32(in + 20));
    }
};

// Has no state beyond the base, so only the type byte is saved and the base's Restore is enough.
// It does not touch the person's facing.
struct Overwatch : AITask
{
    const char* GetName() const override { return "_AITaskOverwatch"; }
    void DebugDraw() override { DrawStandMarker(this); }
    int Execute() override
    {
        SetAction(brain, 1);
        return AITASK_CONTINUE;
    }
    void Save(uint8_t out[AI_TASK_RECORD]) const override
    {
        AITask::Save(out);
        out[0] = AITASK_OVERWATCH;
    }
};

// Walks to a spot from which it throws at one of its points: along the way
// the graph gives to each point, the first spot that sees the point (found
// to a quarter unit between the last blind node and the first seeing one);
// of those the nearest to the person.
struct ThrowGrenade : AITask
{
    int32_t kind = 0;
    FixedVec points[AITASK_GRENADE_POINTS] {};
    FixedVec throwPos {};
    FixedVec startPos {};
    int32_t pointCount = 0;
    // 1 while planning and walking. Cleared when the throw starts or is given up, after which
    // Execute only waits for a throwing animation to end.
    int32_t active = 0;
    int32_t replan = 0;
    int32_t mode = 0;
    int32_t chosen = 0;
    const char* GetName() const override { return "_AITaskThrowGrenade"; }
    void DebugDraw() override { DrawStandMarker(this); }
    // Whether a thrower standing at `from` sees the point (eye to point, a
    // unit over the ground at both ends).
    static bool Sees(Dcb* o, const FixedVec& from, const FixedVec& at)
    {
        const FixedVec a = { from.x, from.y, from.z + 0x10000 }, b = { at.x, at.y, at.z + 0x10000 };
        return coll_LineOfSight(o, nullptr, &a, &b, 0) != 0;
    }
    // The spot on the graph's way to point p from which it is seen; the
    // person's own position when no node on the way sees it.
    FixedVec SpotFor(Dcb* o, const FixedVec& p)
    {
        const FixedVec here = Where(o);
        uint16_t from = o->ai_data ? (uint16_t)o->ai_data->nav_node[0] : AINODE_NONE;
        // Falls back to the nearest node when the person holds none that is valid, since the path
        // search needs a node at both ends.
        if (!ainode_Node(from)) from = ainode_FindNearest(&here, AINODE_NEAREST_SCORE, o);
        const uint16_t to = ainode_FindNearest(&p, AINODE_NEAREST_SCORE, nullptr);
        if (!ainode_Node(from) || !ainode_Node(to) || !ainode_FindPath(o, from, to)) return here;
        const AIPathRecord* r = ainode_PathRecord(o);
        if (!r || r->count < 2) return here;
        // The record is walked from its last entry down to entry 1. In the first pass prev is the
        // same node, so if that node already sees the point the distance below is 0 and it is
        // returned without halving.
        uint16_t prev = r->nodes[r->count - 1];
        for (int32_t k = r->count - 1; k >= 1; k--) {
            const uint16_t n = r->nodes[k];
            const AINode* node = ainode_Node(n);
            const AINode* before = ainode_Node(prev);
            if (!node || !before) break;
            FixedVec clear = { node->x, node->y, node->z };
            if (Sees(o, clear, p)) {
                // Throughout the halving clear is a spot that was tested and sees the point, so
                // the result is never an untested one. From 8.0 units apart it takes five halvings
                // to reach 0.25, and the count of 32 bounds the loop in any case.
                FixedVec blocked = { before->x, before->y, before->z };
                // Halve between the blind node and the seeing one.
                for (int guard = 0; guard < 32 && Distance(clear, blocked) > 0x4000; guard++) {
                    const FixedVec mid = { (int32_t)(((int64_t)clear.x + blocked.x) / 2),
                        (int32_t)(((int64_t)clear.y + blocked.y) / 2),
                        (int32_t)(((int64_t)clear.z + blocked.z) / 2) };
                    if (Sees(o, mid, p))
                        clear = mid;
                    else
                        blocked = mid;
                }
                return clear;
            }
            prev = n;
        }
        return here;
    }
    int Execute() override
    {
        Dcb* o = Owner(this);
        // Actions 104 to 107 are the throws chosen at the end of this method. The task lives on
        // while one of them is playing, so that it is not replaced in mid throw by its own finish.
        if (!active) {
            if (!o) return AITASK_FINISHED;
            const int32_t cur = o->person.current_anim;
            if (cur >= 104 && cur <= 107) return AITASK_CONTINUE;
            SetAction(brain, 1);
            return AITASK_FINISHED;
        }
        if (!o) return AITASK_NO_ROUTE;
        // With nothing to throw at, the next call takes the inactive branch above and finishes the
        // task.
        if (pointCount <= 0) {
            active = 0;
            return AITASK_CONTINUE;
        }
        AIPathRecord* path = ainode_PathRecord(o);
        // Planning is costly, a path search and sight tests for each point, so it is repeated only
        // on request or when the person's route is no longer marked as found.
        if (replan || !path || !path->found) {
            const FixedVec here = Where(o);
            throwPos = here;
            int allNear = 1;
            int32_t best = INT32_MAX, bestIndex = 0;
            for (int32_t i = 0; i < pointCount; i++) {
                // Mode 0 searches for every point. In other modes a point within 5.0 units needs
                // no search and takes the person's own position, which gives distance 0 and so
                // wins over any spot farther off.
                const bool search = mode == 0 || Distance(here, points[i]) > 0x50000;
                if (search) allNear = 0;
                const FixedVec candidate = search ? SpotFor(o, points[i]) : here;
                const int32_t d = Distance(here, candidate);
                // The comparison is strict, so of equally near spots the earlier point in the list
                // is kept.
                if (d < best) {
                    throwPos = candidate;
                    bestIndex = i;
                    best = d;
                }
            }
            if (mode == 0 || !allNear)
                chosen = bestIndex;
            else
                active = 0; // every point at hand: the task ends without a throw
            // The searches wrote their ways into the person's path: the way to
            // the chosen point is planned afresh.
            if (path) path->found = 0;
            // A failure here is not reported at once: unless he is already at the spot, the walk
            // below tries again and returns AITASK_NO_ROUTE.
            if (replan && active) {
                int32_t a = 44;
                if (Advance(o, points[chosen], &a)) {
                    SetAction(brain, 44);
                    o->person.queued_anim = 44;
                }
            }
            replan = 0;
            if (!active) return AITASK_CONTINUE;
        }
        if (chosen < 0 || chosen >= pointCount) chosen = 0;
        // On the way to the throwing spot.
        if (Distance(Where(o), throwPos) > 0x20000) {
            int32_t a = brain->action;
            // The route leads to the point itself, not to throwPos. He leaves it early, as soon as
            // he is within 2.0 units of throwPos.
            if (!Advance(o, points[chosen], &a)) return AITASK_NO_ROUTE;
            SetAction(brain, a);
            return AITASK_CONTINUE;
        }
        const FixedVec target = points[chosen];
        // Must be taken before the person is moved below. The signed difference of the two
        // directions picks the variant of the throw: target due +x now (0) and at 45 degrees from
        // the start (0x20000000) is positive and gives 104 or 106; equal directions give 105 or
        // 107.
        const BinAngle a1 = Direction(Where(o), target);
        const BinAngle a2 = Direction(startPos, target);
        // Puts him exactly on the chosen spot. He may be up to 2.0 units away, where something
        // could still hide the point.
        o->place.x = throwPos.x;
        o->place.y = throwPos.y;
        o->place.z = throwPos.z;
        org_SetThrowTarget(o, &target);
        if (kind == 0)
            SetAction(brain, (int32_t)(a2 - a1) <= 0 ? 105 : 104);
        else if (kind == 1)
            SetAction(brain, (int32_t)(a2 - a1) <= 0 ? 107 : 106);
        active = 0;
        replan = 0;
        return AITASK_CONTINUE;
    }
    void Save(uint8_t out[AI_TASK_RECORD]) const override
    {
        AITask::Save(out);
        out[0] = AITASK_THROW_GRENADE;
        le_PutU32(out + 12, (uint32_t)kind);
        // Ten points of 12 bytes from offset 16 end at 136, where throwPos begins, so an eleventh
        // would overwrite it. The capped count is also the one saved.
        const int32_t n = pointCount < 0         ? 0
            : pointCount > AITASK_GRENADE_POINTS ? AITASK_GRENADE_POINTS
                                                 : pointCount;
        for (int32_t i = 0; i < n; i++)
            PutVec(out + 16 + 12 * i, points[i]);
        PutVec(out + 136, throwPos);
        PutVec(out + 148, startPos);
        le_PutU32(out + 160, (uint32_t)n);
        le_PutU32(out + 164, (uint32_t)active);
        le_PutU32(out + 168, (uint32_t)replan);
        le_PutU32(out + 172, (uint32_t)mode);
        le_PutU32(out + 176, (uint32_t)chosen);
    }
    void Restore(const uint8_t in[AI_TASK_RECORD], AIBrain* b, AITeam* t) override
    {
        AITask::Restore(in, b, t);
        kind = le_I32(in + 12);
        // The record holds ten points; a count beyond them is not believed.
        const int32_t n = le_I32(in + 160);
        pointCount = n < 0 ? 0 : n > AITASK_GRENADE_POINTS ? AITASK_GRENADE_POINTS : n;
        for (int32_t i = 0; i < pointCount; i++)
            points[i] = GetVec(in + 16 + 12 * i);
        throwPos = GetVec(in + 136);
        startPos = GetVec(in + 148);
        active = le_I32(in + 164);
        replan = le_I32(in + 168);
        mode = le_I32(in + 172);
        chosen = le_I32(in + 176);
        if (chosen < 0 || chosen >= pointCount) chosen = 0;
    }
};

// Returns null when memory runs out, which every caller tests. It does not put the task into the
// brain; a null brain is accepted here, but the tasks' Execute needs one.
template <class T> T* Make(AIBrain* b)
{
    T* t = new (std::nothrow) T();
    if (!t) return nullptr;
    t->brain = b;
    t->team = b ? b->team : nullptr;
    return t;
}

} // namespace

const char* AITask::GetName() const
{
    return "_AITask";
}

// Clears the brain's pointer only if it still names this task, so deleting an old task after a new
// one was installed leaves the new one in place.
AITask::~AITask()
{
    if (brain && brain->task == this) brain->task = nullptr;
}

void AITask::DebugDraw() { }

void AITask::Save(uint8_t out[AI_TASK_RECORD]) const
{
    memset(out, 0, AI_TASK_RECORD);
}

void AITask::Restore(const uint8_t*, AIBrain* b, AITeam* t)
{
    brain = b;
    team = t;
}

// Chooses the class by the type byte each Save writes first. Null input, an unknown type or a
// failed allocation gives null. The result is not attached to the brain, so the caller must store
// it or delete it.
AITask* ai_CreateTask(const uint8_t in[AI_TASK_RECORD], AIBrain* b, AITeam* t)
{
    if (!in) return nullptr;
    AITask* task = nullptr;
    switch (in[0]) {
    case AITASK_GUARD:
        task = Make<Guard>(b);
        break;
    case AITASK_GUARD_TEAMMATE:
        task = Make<GuardTeammate>(b);
        break;
    case AITASK_GOTO:
        task = Make<GoTo>(b);
        break;
    case AITASK_FOLLOW:
        task = Make<Follow>(b);
        break;
    case AITASK_OVERWATCH:
        task = Make<Overwatch>(b);
        break;
    case AITASK_THROW_GRENADE:
        task = Make<ThrowGrenade>(b);
        break;
    default:
        return nullptr;
    }
    // Runs on the finished object, so the call reaches the class's own Restore. It also replaces
    // the team Make took from the brain with the one passed in.
    if (task) task->Restore(in, b, t);
    return task;
}

AITask* aitask_NewGuard(AIBrain* b, const FixedVec* position, int32_t fromRoom)
{
    Guard* t = Make<Guard>(b);
    if (!t) return nullptr;
    if (position) t->position = *position;
    t->fromRoom = fromRoom;
    return t;
}

AITask* aitask_NewGuardTeammate(AIBrain* b, const FixedVec* point)
{
    GuardTeammate* t = Make<GuardTeammate>(b);
    if (!t) return nullptr;
    if (point) t->point = *point;
    t->moveAction = 36;
    // Arrives within the radius of the node nearest the point, or 1.5 units
    // where there is none.
    const uint16_t node = point ? ainode_FindNearest(point, AINODE_NEAREST_SCORE, nullptr) : AINODE_NONE;
    t->arriveRadius = node != AINODE_NONE ? ainode_Radius(node) : 0x18000;
    // Drops the route the person had for his earlier task; Advance would otherwise follow it
    // instead of planning one to this point.
    if (b && b->owner)
        if (AIPathRecord* r = ainode_PathRecord(b->owner)) r->found = 0;
    // The message is sent only when the team's first member is a player's body.
    if (b && b->team && b->team->memberCount > 0 && b->team->members[0]->owner
        && (b->team->members[0]->owner->flags & DCB_PLAYER_BODY))
        aiteam_Message(b->team, b, AIMSG_GUARD_FALLEN, 0);
    return t;
}

AITask* aitask_NewGoTo(AIBrain* b, const FixedVec* goal, int32_t moveAction, int32_t arriveRadius)
{
    GoTo* t = Make<GoTo>(b);
    if (!t) return nullptr;
    if (goal) t->goal = *goal;
    t->moveAction = moveAction;
    t->arriveRadius = arriveRadius;
    return t;
}

// The formation starts as AIFORM_NONE, so the person trails in file until
// aitask_SetFollowFormation gives another.
AITask* aitask_NewFollow(AIBrain* b, Dcb* leader, int32_t spacing, Dcb* ahead)
{
    Follow* t = Make<Follow>(b);
    if (!t) return nullptr;
    t->leader = leader;
    t->spacing = spacing;
    t->ahead = ahead;
    return t;
}

// Copies at most AITASK_GRENADE_POINTS points, so the caller's array need not outlive the call. A
// null array counts as no points, and the task then ends without a throw.
AITask* aitask_NewThrowGrenade(AIBrain* b, const FixedVec* points, int32_t count, int32_t kind, int32_t mode)
{
    ThrowGrenade* t = Make<ThrowGrenade>(b);
    if (!t) return nullptr;
    t->kind = kind;
    t->mode = mode;
    t->pointCount = !points || count < 0 ? 0 : count > AITASK_GRENADE_POINTS ? AITASK_GRENADE_POINTS : count;
    for (int32_t i = 0; i < t->pointCount; i++)
        t->points[i] = points[i];
    if (b && b->owner) t->startPos = t->throwPos = Where(b->owner);
    // Both are needed for the first Execute: active lets it plan at all, and replan forces the
    // search even if the person still has a found route.
    t->active = 1;
    t->replan = 1;
    return t;
}

// Two 32-bit coordinates can lie almost 2^32 apart, so the differences are taken in 64 bits and
// capped: 2000000000 and -2000000000 differ by 4000000000, which becomes 2147483647.
int32_t ai_Distance(const FixedVec* a, const FixedVec* b)
{
    auto Abs = [](int64_t v) -> int32_t {
        v = v < 0 ? -v : v;
        return v > INT32_MAX ? INT32_MAX : (int32_t)v;
    };
    return math_FastDistance(Abs((int64_t)a->x - b->x), Abs((int64_t)a->y - b->y), Abs((int64_t)a->z - b->z));
}

FixedVec ai_Where(const Dcb* o)
{
    return FixedVec { o->place.x, o->place.y, o->place.z };
}

// The task classes are local to this file, so other code learns the kind of a task here. Null and
// any class besides the six give 0. A new class needs its line here as well as in ai_CreateTask.
uint8_t aitask_Type(const AITask* task)
{
    if (!task) return 0;
    if (dynamic_cast<const Guard*>(task)) return AITASK_GUARD;
    if (dynamic_cast<const GuardTeammate*>(task)) return AITASK_GUARD_TEAMMATE;
    if (dynamic_cast<const GoTo*>(task)) return AITASK_GOTO;
    if (dynamic_cast<const Follow*>(task)) return AITASK_FOLLOW;
    if (dynamic_cast<const Overwatch*>(task)) return AITASK_OVERWATCH;
    if (dynamic_cast<const ThrowGrenade*>(task)) return AITASK_THROW_GRENADE;
    return 0;
}

// The route is dropped only when the goal really changes, so calling this every tick with the same
// goal does not force a new search. Null or another kind of task gives false.
bool aitask_SetGoToGoal(AITask* task, const FixedVec* goal)
{
    GoTo* g = dynamic_cast<GoTo*>(task);
    if (!g || !goal) return false;
    if (g->goal.x != goal->x || g->goal.y != goal->y || g->goal.z != goal->z) {
        g->goal = *goal;
        if (Dcb* o = Owner(g))
            if (AIPathRecord* r = ainode_PathRecord(o)) r->found = 0;
    }
    return true;
}

// Slot 0 has no place, as the formation is built round the leader. When this returns false, out is
// not written.
bool aitask_FormationPlace(const Dcb* leader, int32_t formation, int32_t slot, int32_t spacing, FixedVec* out)
{
    if (!leader || slot < 1 || !out) return false;
    // Places in spacings: forward of the leader and to his left.
    const int64_t k = (slot + 1) / 2, side = slot & 1 ? k : -k;
    // Slots alternate sides and move out by pairs: slots 1, 2, 3, 4 give sides 1, -1, 2, -2. In a
    // wedge slot 3 is therefore 2 spacings back and 2 left, while in the left echelon it is 3 back
    // and 3 left.
    int64_t forward, left;
    switch (formation) {
    case AIFORM_ABREAST:
        forward = 0, left = side;
        break;
    case AIFORM_WEDGE:
        forward = -k, left = side;
        break;
    case AIFORM_ECHELON_LEFT:
        forward = -slot, left = slot;
        break;
    case AIFORM_ECHELON_RIGHT:
        forward = -slot, left = -slot;
        break;
    default:
        return false; // a file: each man behind the one before him
    }
    int32_t sn, cs;
    math_SinCos(leader->place.yaw, &sn, &cs);
    // The sine and cosine are 2^22 fractions.
    const int64_t f = forward * spacing, l = left * spacing;
    // Turns the offset by the leader's yaw. For wedge slot 3 at a spacing of 2.0 units, f is -4.0
    // and l is 4.0: at yaw 0 the place is x - 4.0, y + 4.0, at a quarter turn x - 4.0, y - 4.0.
    // The height is simply the leader's.
    const FixedVec at = ai_Where(leader);
    const int64_t x = at.x + ((f * cs - l * sn) >> 22), y = at.y + ((f * sn + l * cs) >> 22);
    // A place outside the 32-bit range is refused; narrowing it would put the place at the far
    // side of the world.
    if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) return false;
    *out = FixedVec { (int32_t)x, (int32_t)y, at.z };
    return true;
}

// Any task may be passed, even null: the cast fails for all but a Follow, and the answer is false.
bool aitask_SetFollowFormation(AITask* task, int32_t formation)
{
    Follow* f = dynamic_cast<Follow*>(task);
    if (!f) return false;
    f->formation = formation;
    return true;
}

// Changes the running task in place, so its formation is kept. The route needs no reset here,
// since Execute steers anew each step.
bool aitask_SetFollow(AITask* task, Dcb* leader, int32_t spacing, Dcb* ahead)
{
    Follow* f = dynamic_cast<Follow*>(task);
    if (!f) return false;
    f->leader = leader;
    f->spacing = spacing;
    f->ahead = ahead;
    return true;
}
