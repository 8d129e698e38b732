// Path following and steering: see orgpath.h.
#include "soldiers/orgpath.h"

#include <algorithm>
#include <cstdlib>

#include "ai/ainode.h"
#include "core/netgame.h"
#include "mp/deaths.h"
#include "soldiers/animmap.h"
#include "soldiers/pose.h"
#include "terrain/particles/particle.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/gun.h"
#include "world/itemdef.h"
#include "world/sight.h"

namespace {

// One entry for an object slot, matched by position in OItems, so the state belongs to the slot
// and not to the person in it. org_ClearNavState puts an entry back to its start values.
OrgNavState NavStates[DCB_OITEMS];

// 1.0 in the 16.16 fixed point used for positions and distances here.
const int32_t Unit = 0x10000;
// The person flag of a next node behind the body (the person tick turns it on
// the spot).
const uint32_t BlockedFacing = 0x100000;
// Binary angles split the full turn into 2^32 parts, so 0x20000000 is an eighth of it. Sums and
// differences wrap by themselves in 32 bits.
const uint32_t Angle78 = 0x38000000; // 78.75 degrees
const uint32_t Angle67 = 0x30000000; // 67.5
const uint32_t Angle45 = 0x20000000;
const uint32_t Angle22 = 0x10000000; // 22.5
const int32_t LookAheadReach = 0xA0000; // 10.0
const int32_t JumpUpSpeed = 0x1E00;
const int32_t JumpPush = 0x4000; // 0.25
const int32_t TurnPenalty = 0x1900000; // 400.0
// Line tests run a unit above the ground so that the ground they stand on
// does not block them.
const int32_t SightRaise = Unit;

// |a - b|, held at INT32_MAX: graph positions come from a file.
int32_t AbsDiff(int32_t a, int32_t b)
{
    // Two int32 values can lie up to 2^32 - 1 apart, so the difference is taken in 64 bits. For
    // 0x7FFFFFFF and -1 it is 2^31, which comes back as INT32_MAX instead of turning negative.
    const int64_t d = (int64_t)a - b;
    const int64_t m = d < 0 ? -d : d;
    return m > INT32_MAX ? INT32_MAX : (int32_t)m;
}

// The horizontal direction from the person to (x, y) as a 16.16 unit vector.
void UnitToward(const Dcb* p, int32_t x, int32_t y, int32_t* ux, int32_t* uy)
{
    // Both parts are halved together until they fit in 30 bits, which keeps the direction and
    // loses only length that the normalizing drops anyway. A dx of 0x80000000 takes two halvings
    // and ends at 0x20000000.
    int64_t dx = (int64_t)x - p->place.x, dy = (int64_t)y - p->place.y;
    while (dx > 0x3FFFFFFF || dx < -0x3FFFFFFF || dy > 0x3FFFFFFF || dy < -0x3FFFFFFF) {
        dx /= 2;
        dy /= 2;
    }
    int32_t vx = (int32_t)dx, vy = (int32_t)dy, vz = 0;
    math_NormalizeVec16(&vx, &vy, &vz);
    *ux = vx;
    *uy = vy;
}

// The size of the turn from b to a, 0 .. half a turn.
uint32_t AngleOff(uint32_t a, uint32_t b)
{
    // The unsigned difference wraps, so angles on both sides of zero compare correctly: a =
    // 0x10000000 and b = 0xF0000000 give 0x20000000, 45 degrees. Swapped, d is 0xE0000000 and its
    // negation gives the same 45 degrees.
    const uint32_t d = a - b;
    return d > 0x80000000u ? 0u - d : d;
}

// The angle runs from +x toward +y, which JumpStep relies on when it takes the cosine for x and
// the sine for y. Subtracting as doubles keeps far apart positions from overflowing.
BinAngle Bearing(const Dcb* from, int32_t x, int32_t y)
{
    return dev_Angle((double)y - from->place.y, (double)x - from->place.x);
}

// The way the body points now, as opposed to the wanted heading that org_FaceTowards writes. The
// facing tests compare against this one, so they measure the turn still to be made. Without pose
// words the object's own yaw stands in.
int32_t BodyHeading(Dcb* person)
{
    const PersonPoseWords* w = person_PoseWords(person);
    return w ? w->bodyHeading : (int32_t)person->place.yaw;
}

int32_t Horizontal(const Dcb* p, int32_t x, int32_t y)
{
    return math_FastDistance(AbsDiff(x, p->place.x), AbsDiff(y, p->place.y), 0);
}

int32_t Distance3(const Dcb* p, int32_t x, int32_t y, int32_t z)
{
    return math_FastDistance(AbsDiff(x, p->place.x), AbsDiff(y, p->place.y), AbsDiff(z, p->place.z));
}

FixedVec Position(const Dcb* p)
{
    return FixedVec { p->place.x, p->place.y, p->place.z };
}

// The result may still be far from the point. Callers that need the point to be at the node must
// check it with StandsAt or NodeNear, as org_FollowNodePath does.
uint16_t Nearest(const FixedVec& at)
{
    return ainode_FindNearest(&at, AINODE_NEAREST_SCORE, nullptr);
}

// Within radius + 0.5 horizontally and 1.0 vertically.
bool StandsAt(const Dcb* p, uint16_t node)
{
    const AINode* n = ainode_Node(node);
    if (!n) return false;
    return Horizontal(p, n->x, n->y) <= ainode_Radius(node) + Unit / 2 && AbsDiff(n->z, p->place.z) <= Unit;
}

// Within twice the radius horizontally and 1.25 vertically.
bool NodeNear(uint16_t node, const FixedVec& at)
{
    // The node's raw radius times 0x2000 is the horizontal limit: a raw radius of 8 allows
    // 0x10000, which is 1.0.
    const AINode* n = ainode_Node(node);
    if (!n) return false;
    const int32_t h = math_FastDistance(AbsDiff(n->x, at.x), AbsDiff(n->y, at.y), 0);
    return h <= n->radius * 0x2000 && AbsDiff(n->z, at.z) <= Unit + Unit / 4;
}

// The caller picks the clearance through widen: 0.5 for cutting past a path node, 0.25 for walking
// straight to a goal.
bool ClearLine(Dcb* person, const FixedVec& to, int32_t widen)
{
    FixedVec a = Position(person), b = to;
    a.z += SightRaise;
    b.z += SightRaise;
    return coll_LineOfSightNear(person, nullptr, &a, &b, widen, 1, nullptr) != 0;
}

// Shared by persons that have no path record, so that Path never returns null. The code here
// writes nothing but found = 0 through Path; any other value stored that way would show up for all
// of those persons.
AIPathRecord EmptyPath = {};

AIPathRecord* Path(Dcb* person)
{
    AIPathRecord* p = ainode_PathRecord(person);
    return p ? p : &EmptyPath;
}

// An index outside the path, including the -1 that org_SetPathIndex allows, yields AINODE_NONE, so
// callers need no range check of their own.
uint16_t PathNode(const AIPathRecord* p, int32_t index)
{
    if (!p->nodes || index < 0 || index >= p->count) return AINODE_NONE;
    return p->nodes[index];
}

uint8_t LinkFlags(uint16_t from, uint16_t to)
{
    return ainode_LinkByte(from, ainode_LinkIndex(from, to));
}

// AINODE_NONE leaves the last known node in place, which org_FollowNodePath uses as its fallback.
// The occupancy is released while nav_node[0] still names the old node and taken once it names the
// new one; nav_node[1] keeps the previous node.
void SetCurrentNode(Dcb* person, uint16_t node)
{
    ItemAiData* ai = person->ai_data;
    if (!ai || node == AINODE_NONE || (uint16_t)ai->nav_node[0] == node) return;
    ainode_ReleaseOccupancy(person);
    ai->nav_node[1] = ai->nav_node[0];
    ai->nav_node[0] = (int16_t)node;
    ainode_TakeOccupancy(person);
}

// Clears the jump bit alone, so the other link flags survive the end of a jump.
void EndJump(OrgNavState* s)
{
    s->linkFlags &= (uint16_t)~AINODEL_JUMP;
    s->jumpPhase = 0;
    s->jumpFrom = s->jumpTo = AINODE_NONE;
}

// The way straight to the goal: the heading turns to it while there is a
// speed or more than a unit to go; within a unit an arrived person stops.
int32_t StraightToGoal(Dcb* person, OrgNavState* s, const AIPathRecord* p, int32_t w)
{
    int32_t k = org_PathMoveKind(person, w);
    const FixedVec goal = { p->goal[0], p->goal[1], p->goal[2] };
    const int32_t d = Distance3(person, goal.x, goal.y, goal.z);
    // A kind of 0 can mean that the body faces away from the goal. The distance test lets such a
    // person keep turning toward it; with k alone it would stand there for good.
    if (k > 0 || d > ORG_GOAL_STOP) org_FaceTowards(person, &goal);
    if (s->arrived && d <= ORG_GOAL_STOP) k = 0;
    return k;
}

// Runs one tick of a jump from node A to node B. Phase 1 walks to A, phase 2 runs up toward B,
// phase 3 takes off, and phases 4 to 7 wait for the landing. A phase that completes falls into the
// next one in the same tick, and jumpPhase carries the progress between calls.
int32_t JumpStep(Dcb* person, OrgNavState* s, int32_t* R, int32_t w)
{
    AIPathRecord* p = Path(person);
    const uint16_t A = s->jumpFrom, B = s->jumpTo;
    const AINode* a = ainode_Node(A);
    const AINode* b = ainode_Node(B);
    if (!a || !b) {
        EndJump(s);
        *R = org_SpeedKindAnim(w, *R);
        return 1;
    }
    // Measured from the start node A in all phases, so it shrinks during phase 1 and grows again
    // during the run-up of phase 2.
    const int32_t d = Distance3(person, a->x, a->y, a->z);
    const uint16_t m = Nearest(Position(person));
    const int32_t radius = ainode_Radius(A);
    switch (s->jumpPhase) {
    case 1: {
        s->pathIndex = 0;
        p->found = 0;
        // The search runs anew in each tick of phase 1, from the node nearest the person. When A
        // can't be reached the jump is given up.
        if (!ainode_FindPath(person, m, A)) {
            EndJump(s);
            break;
        }
        const FixedVec at = { a->x, a->y, a->z };
        org_FaceTowards(person, &at);
        // Phase 1 lasts until the body points within 67.5 degrees of A and stands closer than half
        // the radius.
        if (AngleOff((uint32_t)BodyHeading(person), Bearing(person, a->x, a->y)) >= Angle67
            || d >= radius / 2)
            break;
        s->jumpPhase = 2;
    }
        [[fallthrough]];
    case 2: {
        const FixedVec to = { b->x, b->y, b->z };
        org_FaceTowards(person, &to);
        // The take-off needs the body within 45 degrees of B and more than two thirds of the
        // radius away from A. With a radius of 3.0, phase 1 ends inside 1.5 and the person leaves
        // the ground beyond 2.0, so the stretch between is the run-up.
        if (AngleOff((uint32_t)BodyHeading(person), Bearing(person, b->x, b->y)) >= Angle45
            || d <= (int32_t)((int64_t)radius * 2 / 3))
            break;
        s->jumpPhase = 3;
    }
        [[fallthrough]];
    case 3: {
        person->flags |= DCB_AIRBORNE;
        int32_t sn = 0, cs = 0;
        math_SinCos(Bearing(person, b->x, b->y), &sn, &cs);
        // 2^22 sines times 0.25 units, back to 16.16.
        person->velocity.x += (int32_t)(((int64_t)cs * JumpPush) >> 22);
        person->velocity.y += (int32_t)(((int64_t)sn * JumpPush) >> 22);
        // The upward speed is set, while the horizontal push is added to the speed the run-up
        // already gave.
        person->velocity.z = JumpUpSpeed;
        s->jumpPhase = 4;
        *R = 115; // anim_jump_loop
        // Returns here because the common exit below would replace the jump animation with a
        // walking one.
        return 1;
    }
    case 4:
        // Another nearest node than A means the person got away from the start. The jump ends and
        // the path is dropped, as it was laid from the old place.
        if (m != A) {
            EndJump(s);
            p->found = 0;
            break;
        }
        [[fallthrough]];
    case 5:
    case 6:
    case 7:
        // Only ticks on the ground count. Four of them take the phase from 4 to 8, and the call
        // after that lands in the default case.
        if (!(person->flags & DCB_AIRBORNE)) s->jumpPhase++;
        break;
    default:
        // Landed still at the start: try again.
        s->jumpPhase = 2;
        break;
    }
    *R = org_SpeedKindAnim(w, *R);
    return 1;
}

} // namespace

// Null for a person outside the OItems array, since the slot number comes from the pointer
// difference. Callers must check for it.
OrgNavState* org_NavState(Dcb* person)
{
    if (!person || !OItems || person < OItems || person >= OItems + DCB_OITEMS) return nullptr;
    return &NavStates[person - OItems];
}

// The index is stored in 16 bits, hence the upper limit.
void org_SetPathIndex(Dcb* person, int32_t index)
{
    OrgNavState* s = org_NavState(person);
    if (s) s->pathIndex = (int16_t)std::clamp(index, -1, 0x7FFF);
}

uint16_t org_CoverNode(Dcb* person)
{
    const OrgNavState* s = org_NavState(person);
    return s ? s->coverNode : AINODE_NONE;
}

// Sorts animation ids into the speed kinds 0 to 3, from standing to running. org_SpeedKindAnim
// goes the other way with one animation per kind, and the two must agree: kind 2 gives 82, and 82
// gives 2 again. Ids not listed count as standing.
int32_t org_SpeedClass(int32_t id)
{
    switch (id) {
    case 31:
    case 32:
    case 33:
    case 44:
    case 48:
    case 71:
    case 73:
    case 83:
    case 102:
    case 109:
        return 1;
    case 82:
        return 2;
    case 36:
    case 74:
    case 78:
    case 87:
    case 88:
    case 103:
        return 3;
    default:
        return 0;
    }
}

// Kinds outside 0 to 3 keep the current animation, such as the -1 org_PathMoveKind returns for a
// person that is not alive.
int32_t org_SpeedKindAnim(int32_t kind, int32_t current)
{
    switch (kind) {
    case 0:
        return 1; // anim_idle
    case 1:
        return 44; // anim_walk_forward
    case 2:
        return 82; // anim_jog_forward
    case 3:
        return 36; // anim_run_forward
    default:
        return current;
    }
}

// Sets only the wanted heading; the body is not turned here. The point's height plays no part.
void org_FaceTowards(Dcb* person, const FixedVec* point)
{
    if (!person || !point) return;
    dcb_Heading(person) = (int32_t)Bearing(person, point->x, point->y);
}

void org_ClearNavState(Dcb* person)
{
    if (!person) return;
    // Must come before nav_node is wiped, while the person's current node is still on record.
    ainode_ReleaseOccupancy(person);
    if (person->ai_data) {
        person->ai_data->nav_node[0] = person->ai_data->nav_node[1] = -1;
        person->ai_data->options &= ~ORG_AI_LADDER;
    }
    OrgNavState* s = org_NavState(person);
    if (s) *s = OrgNavState { 0, 0, 0, AINODE_NONE, AINODE_NONE, AINODE_NONE, 0 };
    person->flags &= ~DCB_ON_LADDER;
}

// Picks the speed kind for this tick, at most the wanted w; 0 means turn on the spot first. It
// also keeps the BlockedFacing flag up to date, and with a path node ahead it sets the wanted
// heading too.
int32_t org_PathMoveKind(Dcb* person, int32_t w)
{
    if (!person || (person->flags & DCB_NOT_ALIVE)) return -1;
    const OrgNavState* s = org_NavState(person);
    const AIPathRecord* p = Path(person);
    const int32_t index = s ? s->pathIndex : 0;
    const uint32_t body = (uint32_t)BodyHeading(person);
    const uint16_t n = PathNode(p, index);
    // Index 0 already counts as the last leg: the person is judged against the goal point itself
    // and not against node 0.
    if (index < 1 || n == AINODE_NONE) {
        int32_t k = w;
        const int32_t d = Distance3(person, p->goal[0], p->goal[1], p->goal[2]);
        // Joggers and runners slow to a walk within 1.5 of the goal.
        if ((w == 2 || w == 3) && d <= Unit + Unit / 2) k = 1;
        if (AngleOff(body, Bearing(person, p->goal[0], p->goal[1])) > Angle78) {
            person->flags |= BlockedFacing;
            return 0;
        }
        person->flags &= ~BlockedFacing;
        return k;
    }
    const AINode* next = ainode_Node(n);
    const uint16_t m = Nearest(Position(person));
    // At most one step above the speed now shown by the animation, so a person gathers speed
    // gradually: standing with w = 3, this gives 1 first, then 2, then 3.
    int32_t k = std::min(w, org_SpeedClass(person->person.current_anim) + 1);
    const FixedVec at = { next->x, next->y, next->z };
    org_FaceTowards(person, &at);
    const BinAngle toNext = Bearing(person, next->x, next->y);
    const uint32_t off = AngleOff(body, toNext);
    if (off > Angle78) {
        person->flags |= BlockedFacing;
        return 0;
    }
    person->flags &= ~BlockedFacing;
    const AINode* near = ainode_Node(m);
    if (near) {
        // Unit vectors (16.16) toward the next node and the nearest one: when
        // they part by more than about 41 degrees the person has left the
        // nearest node behind and may speed up.
        int32_t ux, uy, vx, vy;
        UnitToward(person, next->x, next->y, &ux, &uy);
        UnitToward(person, near->x, near->y, &vx, &vy);
        const int64_t dot = ((int64_t)ux * vx + (int64_t)uy * vy) >> 16;
        // The extra step is granted only when the body is also within 22.5 degrees of the way, and
        // it never exceeds w.
        if (dot < 0xC000 && off < Angle22) k = std::min(k + 1, w);
        // Downhill of the nearest node, a person walks.
        if (person->place.z > near->z && k > 1) k = 1;
    }
    return k;
}

// One tick of path following. *R comes in as the wanted animation, whose speed kind is the upper
// wish, and goes out as the animation to play. org_SteerToPoint must have set the goal first; this
// function then moves pathIndex down the node list, sets the heading and starts jumps and ladders.
int32_t org_FollowNodePath(Dcb* person, int32_t* R)
{
    if (!person || !R) return 1;
    OrgNavState* s = org_NavState(person);
    if (!s) return 1;
    AIPathRecord* p = Path(person);
    const int32_t w = org_SpeedClass(*R);

    // A turn request charges the stretch now being walked with the penalty and drops the path. *R
    // stays as it was for this tick.
    if (person->person.turn_request) {
        ainode_AddEdgePenalty(Nearest(Position(person)), PathNode(p, s->pathIndex), TurnPenalty);
        person->person.turn_request = 0;
        p->found = 0;
        return 1;
    }
    // A running jump owns the movement until EndJump sets the phase back to 0.
    if (s->jumpPhase != 0) return JumpStep(person, s, R, w);

    const FixedVec here = Position(person);
    const FixedVec goal = { p->goal[0], p->goal[1], p->goal[2] };
    uint16_t m = Nearest(here);
    // When the person is not properly at the nearest node, its recorded node still counts under
    // the looser limits of NodeNear. This keeps the current node from flickering at the edge of
    // its radius.
    if (!StandsAt(person, m)) {
        const uint16_t cur = person->ai_data ? (uint16_t)person->ai_data->nav_node[0] : AINODE_NONE;
        m = NodeNear(cur, here) ? cur : AINODE_NONE;
    }
    SetCurrentNode(person, m);
    uint16_t g = Nearest(goal);
    if (!NodeNear(g, goal)) g = AINODE_NONE;

    int32_t k;
    // m and g are also equal when both are AINODE_NONE, so a person and a goal that are both off
    // the graph take the straight way too.
    if (m == g || s->arrived || !p->found || p->count <= 0) {
        k = StraightToGoal(person, s, p, w);
    } else {
        // Paths are walked from the highest index down to 0. The stored index may be -1 or belong
        // to a longer path, so it is brought into range before nodes is read.
        int32_t index = std::clamp((int32_t)s->pathIndex, 0, p->count - 1);
        const bool firstLeg = index == p->count - 1;
        const AINode* n = ainode_Node(PathNode(p, index));
        if (n) {
            // The first node counts as reached a little early, later ones only well inside: with a
            // radius of 1.0 the limits are 1.125 and 0.875.
            const int32_t reach = ainode_Radius(p->nodes[index]) + (firstLeg ? Unit / 8 : -Unit / 8);
            if (Horizontal(person, n->x, n->y) <= reach && AbsDiff(n->z, person->place.z) <= Unit + Unit / 4)
                index--;
        }
        s->linkFlags = index >= 0 ? LinkFlags(m, p->nodes[index]) : 0;
        // The last node has been passed. With arrived set, the following ticks go straight to the
        // goal point.
        if (index < 0) {
            s->pathIndex = 0;
            s->arrived = 1;
            p->found = 0;
        } else {
            int32_t j = index;
            // A jump or ladder has to be entered at its own node, so no shortcut is taken past
            // one.
            if (!(s->linkFlags & (AINODEL_JUMP | AINODEL_LADDER))) {
                // Look ahead while the way past the next node is open.
                while (j > 0) {
                    const uint16_t from = p->nodes[j], to = p->nodes[j - 1];
                    const AINode* a = ainode_Node(from);
                    const AINode* b = ainode_Node(to);
                    if (!a || !b || (a->flags & AINODEF_JUMP_FREE)) break;
                    const uint8_t link = LinkFlags(from, to);
                    if (link & (AINODEL_JUMP | AINODEL_LADDER)) break;
                    // A node is skipped only when the one after it lies within 10.0 and can be
                    // seen along a widened line. With j = 2, an open way to nodes[1] makes that
                    // the target, and the loop then tries nodes[0].
                    if (Distance3(person, b->x, b->y, b->z) > LookAheadReach) break;
                    if (!ClearLine(person, FixedVec { b->x, b->y, b->z }, Unit / 2)) break;
                    s->linkFlags = link;
                    j--;
                }
            }
            s->pathIndex = (int16_t)j;
        }
        const uint16_t next = PathNode(p, s->pathIndex);
        if (const AINode* a = ainode_Node(next)) {
            const FixedVec at = { a->x, a->y, a->z };
            org_FaceTowards(person, &at);
        }
        // Worked out again for the node finally chosen, as the look-ahead may have moved past the
        // one tested above.
        s->linkFlags = LinkFlags(m, next);
        // The jump needs a real start node. JumpStep takes over from the next tick; this one still
        // walks on.
        if ((s->linkFlags & AINODEL_JUMP) && m != AINODE_NONE) {
            s->jumpPhase = 1;
            s->jumpFrom = m;
            s->jumpTo = next;
        }
        if (person->ai_data) {
            if (s->linkFlags & AINODEL_LADDER) {
                person->ai_data->options |= ORG_AI_LADDER;
            } else {
                person->ai_data->options &= ~ORG_AI_LADDER;
                person->flags &= ~DCB_ON_LADDER;
            }
        }
        // Reads pathIndex from the state, so it must run after the index has been stored.
        k = org_PathMoveKind(person, w);
        if (m != AINODE_NONE && m == PathNode(p, 0) && next != AINODE_NONE) {
            // The pace follows the distance to the next node in radii: with a radius of 1.0, a
            // distance of 12.0 gives 3, 7.0 gives 2 and 4.0 gives 1. The products are 64 bits wide
            // so that a large radius can't overflow.
            const int32_t d = ainode_Distance(m, next), r = ainode_Radius(m);
            k = d > 10 * (int64_t)r ? 3 : d > 5 * (int64_t)r ? 2 : 1;
        }
    }
    *R = org_SpeedKindAnim(k, *R);
    return 1;
}

// Sets the goal and the path that org_FollowNodePath then walks. Kind 0 goes to P, other kinds
// look for cover from the threat. It returns nonzero when a path stands or none is needed, and 0
// when no path was found.
int32_t org_SteerToPoint(Dcb* person, const FixedVec* P, int32_t, int32_t kind, uint16_t N)
{
    OrgNavState* s = org_NavState(person);
    AIPathRecord* p = ainode_PathRecord(person);
    if (!s || !p || !P) return 0;
    const PersonPoseWords* words = person_PoseWords(person);
    Dcb* threat = words ? person_WordObject(words->threat) : nullptr;

    if (p->found) {
        const uint16_t b = Nearest(FixedVec { p->goal[0], p->goal[1], p->goal[2] });
        // A cover path is kept as long as its goal node still offers cover from the threat, which
        // saves a new search.
        if ((kind == 1 || kind == 2) && ainode_CoverQuality(b, threat) != 0.0f
            && b == ainode_PathGoal(person))
            return 1;
        // P has moved but still belongs to the same node N, so the path stays valid and only the
        // goal point is updated.
        if (b != AINODE_NONE && NodeNear(b, *P) && b == N) {
            p->goal[0] = P->x, p->goal[1] = P->y, p->goal[2] = P->z;
            return 1;
        }
    }
    uint16_t b = Nearest(Position(person));
    uint16_t c = Nearest(*P);
    if (!NodeNear(c, *P)) c = AINODE_NONE;
    // The old path is dropped before any search, so the early return without a start node leaves
    // neither a found path nor an arrival behind.
    s->pathIndex = 0;
    p->found = 0;
    s->arrived = 0;
    p->goal[0] = P->x, p->goal[1] = P->y, p->goal[2] = P->z;
    // A person already standing at the goal's node starts from it, even if another node is nearer.
    // For kind 0 that makes b == c and skips the search.
    if (c != AINODE_NONE && StandsAt(person, c)) b = c;

    int32_t found;
    if (kind == 0) {
        const bool seek = person->ai_data && (person->ai_data->options & ORG_AI_VERTICAL_SEEK);
        const bool onVehicle
            = person->support && person->support->def && person->support->def->kind == ITEM_VEHICLE;
        // In these cases the node graph is not used. arrived sends org_FollowNodePath straight to
        // the goal, and the node held until now is given up.
        if (b == AINODE_NONE || c == AINODE_NONE || seek || onVehicle || b == c) {
            s->arrived = 1;
            ainode_ReleaseOccupancy(person);
            return 1;
        }
        found = ainode_FindPath(person, b, c);
    } else {
        if (b == AINODE_NONE) return 0;
        found = ainode_FindCoverPath(person, b, threat);
        // The best cover is the node the person is already at, so it turns toward its aim point
        // instead of moving.
        if (found && ainode_PathGoal(person) == b && ainode_CoverQuality(b, threat) > 0.0f) {
            s->coverNode = b;
            if (words) {
                const FixedVec aim = { words->aimPoint[0], words->aimPoint[1], words->aimPoint[2] };
                org_FaceTowards(person, &aim);
            }
        }
    }
    // Without a path, an open line to P still lets the person walk there directly. The return
    // value stays 0 all the same.
    if (!found && !s->arrived) s->arrived = ClearLine(person, *P, Unit / 4) ? 1 : 0;
    return found;
}

// Brings a person to rest at its present place: off any gun, with all headings equal and no path,
// and with that place stored as its spawn point.
int32_t org_ResetMotion(Dcb* person, int32_t announce)
{
    if (!person) return 0;
    DcbPerson& pp = person->person;
    pp.vertical_ease = 0;
    if (person->mounted_on) {
        // The gun must be released while mounted_on still names it; the seat and weapon words are
        // cleared after that.
        objclass_DismountGun(person, person->mounted_on);
        person->seat = nullptr;
        person->weapon_word = 0;
        person->class_word_c = 0;
        person->class_word_b5 = 0;
        pp.weapon_index = 0;
    }
    PersonPoseWords* w = person_PoseWords(person);
    if (w) w->dragPartner = 0;
    pp.spawn_point[0] = person->place.x;
    pp.spawn_point[1] = person->place.y;
    pp.spawn_point[2] = person->place.z;
    pp.spawn_point[3] = (int32_t)person->place.yaw;
    const int32_t yaw = (int32_t)person->place.yaw;
    // Body, torso, hips, aim and wanted heading all get the same yaw, so no leftover difference
    // makes the person turn after the reset.
    if (w) w->bodyHeading = w->torsoYaw = w->hipYaw = yaw;
    dcb_Heading(person) = yaw;
    pp.aim_yaw_target = pp.torso_yaw_target = pp.hip_yaw_target = yaw;
    pp.fast_aim = 0;
    pp.station_phase = 0;
    pp.station_index = 0;
    if (person->ai_data)
        person->ai_data->path_start = ainode_NearestMarkerInGroup(person, person->ai_data->path_group);
    // Animation 68 is used only if the person's set has it; otherwise the person starts in an
    // idle.
    const bool outOfGround = person->anim && person->anim->entries && person->anim->entries[68];
    pp.current_anim = outOfGround ? 68 : 2; // anim_out_of_ground, anim_idle_2
    if (person->def && person->def->particlespawn[0])
        part_SpawnEffectByName(
            person->def->particlespawn, person->place.x, person->place.y, person->place.z, person, nullptr);
    ainode_ReleaseOccupancy(person);
    OrgNavState* s = org_NavState(person);
    if (s) s->pathIndex = 0;
    // Only found is cleared; the goal point stays in the record.
    if (AIPathRecord* p = ainode_PathRecord(person)) p->found = 0;
    // The reset is announced only by the server and only when announce is exactly 1. In the other
    // cases the result just tells whether this machine is the server.
    if (LocalServer && announce == 1) return server_AnnounceReset(person);
    return LocalServer;
}
