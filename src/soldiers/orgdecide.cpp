// Person decisions: see orgdecide.h.
#include "soldiers/orgdecide.h"

#include <cmath>
#include <initializer_list>

#include "ai/ainode.h"
#include "ai/brain.h"
#include "core/netgame.h"
#include "core/str.h"
#include "mission/event.h"
#include "soldiers/animmap.h"
#include "soldiers/org.h"
#include "soldiers/orgpath.h"
#include "soldiers/persontick.h"
#include "soldiers/player.h"
#include "soldiers/pose.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/gun.h"
#include "world/itemdef.h"
#include "world/sight.h"
#include "world/tick.h"

namespace {

// Places and distances are 16.16 fixed point, so this is 1.0 and 0x19000 is 1.5625.
constexpr int32_t UNIT = 0x10000;
// A full circle is 2^32 units, and 2^32 / 360 rounds to this number. It is 64 bits wide because
// 180 times it is already above INT32_MAX.
constexpr int64_t DEGREE = 11930465; // BinAngle units per degree

// Three separate words share this list: the AI_ bits are tested in the AI data's options, the
// FLAG_ bits in the item's flags and the DEF_ bits in the definition's attrib. A bit used on the
// wrong word would compile without complaint.
enum : uint32_t
{
    AI_PASSIVE = 0x1,
    AI_AT_STATION = 0x2,
    AI_STAY_PUT = 0x10000,
    FLAG_LAUNCHED = 0x4000,
    FLAG_IN_WATER = 0x20000,
    FLAG_BLOCKED_FACING = 0x100000,
    FLAG_NO_SELF_ENGAGE = 0x200000,
    DEF_NEVER_FIRES = 0x4,
    DEF_MOUNTABLE_GUN = 0x20,
};

// The working state of one org_Decide call, built anew each time. Each step may overwrite what an
// earlier one chose, so the order of the calls in org_Decide decides which wish wins.
struct Decision
{
    // The animation id handed to org_RequestAnimation at the end. Id 1 stands for no special wish:
    // Move and FinalAdjust exchange it for a turn or for 2 or 3 where the situation asks for that.
    int32_t R = 1;
    uint8_t mode = DECIDE_STAND;
    FixedVec goal {};
    // Move returns at once when this is 0 or less, so setting it to 0 is how a step cancels
    // walking.
    int32_t goalDist = 0;
    int32_t arrive = 10 * UNIT;
    bool approach = false;
    // Stays at 1000.0 without a target, which keeps the nearness tests in Aim false.
    int32_t targetDist = 1000 * UNIT;
    // Set by Engage when it picked an attack animation. SpecialRequests reads it last, so an
    // attack overrides a walk that was chosen before it.
    bool attack = false;
    bool noLook = false;
};

// The person's animation map has the id. A person whose controller is not
// made yet decides by its definition's map.
bool MapHas(const Dcb* o, int32_t id)
{
    if (o->anim) return org_MapHas(o, id) != 0;
    // The range test on the id protects the index into entries below. Without a definition, a map
    // name or a registry the person has no animation to choose from.
    if (!o->def || !o->def->anim_def[0] || !AnimRegistry || id <= 0 || id >= ANIM_IDS) return false;
    // The first map of that name settles the answer. An entry equal to entry 0 counts as missing,
    // so a map filled up with its default does not claim every id.
    for (const AnimMap* m = AnimRegistry->maps; m; m = m->next)
        if (str_ICmp(m->name, o->def->anim_def) == 0)
            return m->entries[id] && m->entries[id] != m->entries[0];
    return false;
}

// 119 (stop) when the map has it, else 3: the turn on the spot.
int32_t TurnId(const Dcb* o)
{
    return MapHas(o, 119) ? 119 : 3;
}

FixedVec Where(const Dcb* o)
{
    return FixedVec { o->place.x, o->place.y, o->place.z };
}

// Saturates instead of wrapping: an input of -2^31 gives 2^31 - 1, where a 32-bit negation would
// overflow.
int32_t Abs32(int64_t v)
{
    v = v < 0 ? -v : v;
    return v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

// Fast distance with the height difference scaled by zNum / zDen and then
// reduced by zLess (not below 0). Differences in 64 bits.
int32_t Dist(const FixedVec& a, const FixedVec& b, int32_t zNum = 1, int32_t zDen = 1, int32_t zLess = 0)
{
    // A height difference of 3.0 counts as 1.5 with 1/2, as 2.0 with a zLess of 1.0, and as
    // nothing with 0/1. The product is taken in 64 bits before the division.
    int64_t dz = Abs32((int64_t)a.z - b.z) * (int64_t)zNum / zDen - zLess;
    if (dz < 0) dz = 0;
    return math_FastDistance(Abs32((int64_t)a.x - b.x), Abs32((int64_t)a.y - b.y), Abs32(dz));
}

// The angle goes through a 64-bit integer so that negative results wrap onto the circle: -90
// degrees ends up as 0xC0000000.
BinAngle Direction(const FixedVec& from, const FixedVec& to)
{
    const double a = std::atan2((double)to.y - from.y, (double)to.x - from.x);
    return (BinAngle)(int64_t)std::llround(a * 4294967296.0 / (2.0 * M_PI));
}

// The horizontal distance is not negative, so the result lies between -90 and 90 degrees (-2^30 to
// 2^30) and fits a signed word without wrapping.
int32_t Elevation(const FixedVec& from, const FixedVec& to)
{
    const double h = std::hypot((double)to.x - from.x, (double)to.y - from.y);
    const double a = std::atan2((double)to.z - from.z, h);
    return (int32_t)std::llround(a * 4294967296.0 / (2.0 * M_PI));
}

// The 32-bit subtraction wraps, which yields the shorter way round: 350 against 10 degrees gives
// 20, not 340. The result is 64 bits wide because half a circle is 2^31.
int64_t AngleOff(uint32_t a, uint32_t b)
{
    const int64_t d = (int32_t)(a - b);
    return d < 0 ? -d : d;
}

// The threat is kept as an object word in the pose words, not as a pointer, with 0 for none. It is
// separate from the AI target and can remain when there is no target, which is what Engage's
// search for a lost threat relies on.
Dcb* Threat(Dcb* o)
{
    return person_WordObject(person_PoseWords(o)->threat);
}

void SetThreat(Dcb* o, Dcb* t)
{
    person_PoseWords(o)->threat = t ? person_ObjectWord(t) : 0;
}

// The point stays in the pose words between decisions, so a person without a target can still walk
// to where the threat was last aimed at.
void SetAimPoint(Dcb* o, const FixedVec& p)
{
    int32_t* a = person_PoseWords(o)->aimPoint;
    a[0] = p.x;
    a[1] = p.y;
    a[2] = p.z;
}

FixedVec AimPoint(Dcb* o)
{
    const int32_t* a = person_PoseWords(o)->aimPoint;
    return FixedVec { a[0], a[1], a[2] };
}

bool IsDead(const Dcb* o)
{
    return (o->flags & DCB_NOT_ALIVE) || o->hit_points <= 0;
}

// The goal is the person's own place, yet the distance is set to 20.0: it must be above 0 or Move
// would return before steering and before handling the mode. Compare Stand, which wants exactly
// that return.
void StandAt(Dcb* o, Decision& d, uint8_t mode)
{
    d.mode = mode;
    d.goal = Where(o);
    d.goalDist = 20 * UNIT;
    d.arrive = 10 * UNIT;
}

void Stand(Decision& d)
{
    d.mode = DECIDE_STAND;
    d.goalDist = 0;
}

// Engage and Aim divide this by 16 to get the number of decisions between attacks or shots.
int32_t ReactionTime(const ItemAiData* ai)
{
    return ai->time[0];
}

// ---- orders ----

void FollowPlayer(Dcb* o, ItemAiData* ai, Decision& d)
{
    o->flags &= ~(FLAG_BLOCKED_FACING | FLAG_NO_SELF_ENGAGE);
    Dcb* body = LocalPlayer.body;
    // Without a local player's body the decision keeps its starting values, so the person stands.
    if (!body) return;
    d.goal = Where(body);
    d.goalDist = Dist(Where(o), d.goal, 1, 1, UNIT);
    d.mode = DECIDE_GOAL;
    d.arrive = 4 * UNIT;
    // The person halts 4.0 from the player, or at its own approach distance if that is larger and
    // the player is its target.
    if (ai->target == body && ai->distance[1] > d.arrive) d.arrive = ai->distance[1];
    if (d.goalDist <= d.arrive) Stand(d);
}

// The distance at which a path marker counts as reached: its radius, but
// never less than the unit within which the path following stops short of
// its goal. A marker placed without a radius (0) would otherwise never be
// reached, and its walker would stand before it for good.
int32_t MarkerReach(const Dcb* marker)
{
    return marker->radius > ORG_GOAL_STOP ? marker->radius : ORG_GOAL_STOP;
}

// path_start is the index of the marker being walked to. On reaching it the facts are reported,
// the index moves on and the same decision already heads for the next marker, so the walker does
// not pause for one decision at each marker.
void WalkPath(Dcb* o, ItemAiData* ai, Decision& d)
{
    // Without a pending order, or while a wait runs, no goal is set. org_Decide takes one off
    // path_wait per decision before this is called.
    if (!ai->order_pending || o->person.path_wait) {
        o->flags &= ~(FLAG_BLOCKED_FACING | FLAG_NO_SELF_ENGAGE);
        o->person.station_phase = 0;
        return;
    }
    const MissionPath* path = mission_Path(ai->path_group);
    // The count comes from mission data and is held to 0..BMS_PATH_MARKERS, because it bounds the
    // index into markers.
    const int32_t count = path ? (path->count < 0                  ? 0
                                  : path->count > BMS_PATH_MARKERS ? BMS_PATH_MARKERS
                                                                   : path->count)
                               : 0;
    if (count == 0 || !MarkerItems) {
        ai->order_pending = 0;
        return;
    }
    // An index from a save or a script that lies past the group starts it over.
    if (ai->path_start < 0 || ai->path_start >= count) ai->path_start = 0;
    const int32_t m = path->markers[ai->path_start];
    if (m < 0 || m >= DCB_MARKERS) {
        ai->order_pending = 0;
        return;
    }
    const Dcb* marker = &MarkerItems[m];
    d.goal = FixedVec { marker->place.x, marker->place.y, marker->place.z + UNIT / 4 };
    d.goalDist = Dist(Where(o), d.goal, 1, 1, UNIT);
    d.mode = DECIDE_GOAL;
    d.approach = ai->path_start == count - 1;
    if (d.goalDist > MarkerReach(marker)) return;
    // Both facts must be set before path_start changes, as they name the marker just reached.
    event_SetGroupClassFact(o->team, ai->path_group, ai->path_start);
    event_SetUnitClassFact(o->unit, ai->path_group, ai->path_start);
    // The timer is turned into decisions, 16 to one and rounded to the nearest: a timer of 60
    // gives (60 + 8) / 16 = 4.
    if (marker->timer > 0) o->person.path_wait = (marker->timer + 8) / 16;
    int32_t next = ai->path_start + 1;
    if (next >= count) {
        // With bit 0 set the path ends here: path_start stays on the last marker and a wait of 20
        // replaces any wait from the marker's timer. Without the bit the walk starts over at
        // marker 0, so with three markers index 2 is followed by 0.
        if (path->flags & 1) {
            o->person.path_wait = 20;
            Stand(d);
            return;
        }
        next = 0;
    }
    ai->path_start = next;
    const int32_t n = path->markers[next];
    if (n < 0 || n >= DCB_MARKERS) return;
    d.goal = FixedVec { MarkerItems[n].place.x, MarkerItems[n].place.y, MarkerItems[n].place.z + UNIT / 4 };
    d.goalDist = Dist(Where(o), d.goal, 1, 1, UNIT);
    // A mode of its own for the step to the next marker: if steering fails, Move then turns
    // straight to the marker and ignores a pending turn request.
    d.mode = DECIDE_NEXT_MARKER;
}

// Searches the three pools in a fixed order and returns the first match, so an id present in two
// pools resolves to the earlier one. Slots with a type index of 0 are passed over.
Dcb* FindByMissionId(int32_t id)
{
    struct Pool
    {
        Dcb* base;
        int32_t count;
    };
    const Pool pools[] = { { OItems, OItemCount }, { MItems, MItemCount }, { DItems, DItemCount } };
    const int32_t caps[] = { DCB_OITEMS, DCB_MITEMS, DCB_DITEMS };
    for (int i = 0; i < 3; i++) {
        if (!pools[i].base) continue;
        // The count in use is held to the pool's capacity so that a wrong count cannot run past
        // the array.
        const int32_t n = pools[i].count < caps[i] ? pools[i].count : caps[i];
        for (int32_t k = 0; k < n; k++)
            if (pools[i].base[k].type_index && pools[i].base[k].mission_id == id) return &pools[i].base[k];
    }
    return nullptr;
}

// Builds names such as "E1" or "G3". There is room for one digit, so i must be 0 to 9. Both
// outputs may be null when it matters only whether the point exists.
bool GunPoint(Dcb* gun, char letter, int32_t i, FixedVec* pos, BinAngle* dir)
{
    char name[4] = { letter, (char)('0' + i), 0, 0 };
    return org_FindUserPoint(gun, name, pos, dir) != 0;
}

// Gives the person the lowest station of the gun that no other living person holds. If stations 1
// and 2 of 3 are taken it gets 3; if all are taken it shares station 1.
void PickStation(Dcb* o, ItemAiData* ai, Dcb* gun)
{
    const int32_t n = org_GunPositions(gun);
    o->person.station_index = 1;
    if (n <= 1 || !OItems) return;
    bool taken[9] = {};
    for (int32_t k = 0; k < OItemCount && k < DCB_OITEMS; k++) {
        const Dcb* p = &OItems[k];
        if (p == o || !p->type_index || IsDead(p)) continue;
        const bool sameOrder = p->ai_data && p->ai_data->path_group == ORDER_MAN_GUN
            && p->ai_data->path_start == ai->path_start;
        // A station is held by whoever has the same gun order, even while still on the way, and by
        // whoever already stands on the gun. The first test keeps two walkers from picking the
        // same place.
        if (sameOrder || p->support == gun) {
            const int32_t s = p->person.station_index;
            if (s >= 1 && s <= 8) taken[s] = true;
        }
    }
    for (int32_t s = 1; s <= n; s++)
        if (!taken[s]) {
            o->person.station_index = (uint8_t)s;
            return;
        }
}

// Walks the person through the gun's named points, with station_phase as the memory between
// decisions: the E point in phase 1, then G or S up to phase 4, and after G the H point up to
// phase 6. Arriving adds one to the phase. For this order path_start holds the gun's mission id,
// not a marker index.
void ManGun(Dcb* o, ItemAiData* ai, Decision& d)
{
    Dcb* gun = o->person.order_object;
    // The gun is looked up again when the order names another id. The station is picked just then,
    // so it stays the same while the order stands.
    if (!gun || gun->mission_id != ai->path_start) {
        gun = FindByMissionId(ai->path_start);
        o->person.order_object = gun;
        if (gun) PickStation(o, ai, gun);
    }
    if (!gun || !gun->def) return;
    d.goal = Where(gun);
    d.arrive = gun->radius + UNIT;
    const int32_t kind = gun->def->kind;
    FixedVec p {};
    BinAngle facing = 0;
    const int32_t i
        = o->person.station_index >= 1 && o->person.station_index <= 8 ? o->person.station_index : 1;
    // A reference, so the steps below change the person's stored phase directly.
    uint8_t& phase = o->person.station_phase;
    // A gun with this point skips the phases. A phase of 0 then stays 0, and Move steers by path
    // nodes instead of walking straight.
    if (org_FindUserPoint(gun, "UseGun", &p, nullptr)) {
        d.goal = p;
        d.arrive = UNIT;
    } else if (kind == ITEM_VEHICLE || kind == ITEM_OBJECT) {
        if (phase <= 1) {
            if (GunPoint(gun, 'E', i, &p, nullptr)) {
                d.goal = p;
                d.R = TurnId(o);
                phase = 1;
            }
        } else if (phase <= 4) {
            // The G point is tried before S. Setting phase 4 here makes the arrival below give 5,
            // which leads on to the H point.
            if (GunPoint(gun, 'G', i, &p, nullptr)) {
                if (phase == 2) d.R = TurnId(o);
                d.goal = p;
                d.arrive = UNIT;
                phase = 4;
            } else if (GunPoint(gun, 'S', i, &p, &facing)) {
                d.R = TurnId(o);
                // On the way to the S point phase 2 becomes 3, and coming within 1.5625 makes it
                // 4. From then on the other branch holds the person there.
                if (phase < 4) {
                    d.goal = p;
                    d.arrive = 0x19000; // 1.5625
                    if (phase == 2) phase = 3;
                } else {
                    dcb_Heading(o) = (int32_t)facing;
                    d.goal = Where(o);
                    d.arrive = 0x16000; // 1.375
                    const BinAngle body = (BinAngle)person_PoseWords(o)->bodyHeading;
                    // The person counts as at its station once its body is within 90 degrees of
                    // the point's facing. Within 4 degrees it is also put exactly on the point in
                    // x and y, while its height is raised but not lowered, so it does not sink
                    // into its support.
                    if (AngleOff(body, facing) < 90 * DEGREE) {
                        ai->options |= AI_AT_STATION;
                        if (MapHas(o, 85)) d.R = 85;
                        o->person.station_point[0] = p.x;
                        o->person.station_point[1] = p.y;
                        o->person.station_point[2] = p.z;
                        if (AngleOff(body, facing) < 4 * DEGREE) {
                            o->place.x = p.x;
                            o->place.y = p.y;
                            if (p.z > o->place.z) o->place.z = p.z;
                        }
                    }
                    phase--; // the arrival below brings it back to 4
                }
            }
        } else if (phase <= 6) {
            if (GunPoint(gun, 'H', i, &p, nullptr)) {
                d.goal = p;
                d.arrive = UNIT;
                phase = 6;
            }
        } else {
            // Last state: the goal is the person's own place, so it arrives in every decision.
            // Taking one off the phase here and adding one below keeps it at 7.
            d.goal = Where(o);
            d.arrive = UNIT;
            phase--;
        }
    }
    d.goalDist = Dist(Where(o), d.goal, 1, 1, UNIT);
    d.mode = DECIDE_GOAL;
    d.approach = true;
    if (d.goalDist < d.arrive) {
        Stand(d);
        // Phase 0 must stay 0, because Move takes any other value as the sign to walk straight at
        // a gun point without steering.
        if (phase) phase++;
        if ((gun->def->attrib & DEF_MOUNTABLE_GUN) && !o->mounted_on) objclass_MountNearestGun(o);
    }
}

// ---- targets ----

void ScanTargets(Dcb* o, ItemAiData* ai, uint32_t phase)
{
    // The same number picks the range in org_ScanRange: cycle 0 is the scan over the full sight
    // distance.
    const uint32_t cycle = (phase / 32) % 4;
    const int8_t side = o->side;
    // A person of side 0 that stays put searches as side 2. The true side has to be restored right
    // after the search, since the tests below compare sides.
    if ((ai->options & AI_STAY_PUT) && side == 0) o->side = 2;
    Dcb* t = org_FindTarget(o, org_ScanRange(ai->distance[2], phase));
    o->side = side;
    Dcb* src = o->person.reaction_source;
    // When a scan finds nobody, cycles 1 to 3 carry on with the present target, which refreshes
    // its aim point and threat. Otherwise the source of the last reaction is taken if it is of
    // another side and in line of sight. If that fails too, ai->target is left as it was.
    if (!t) {
        if (cycle != 0 && ai->target) {
            t = ai->target;
        } else if (!(ai->options & AI_PASSIVE) && src && src->side != o->side) {
            const FixedVec a = Where(o), b = Where(src);
            if (coll_LineOfSightNear(o, src, &a, &b, 0, 0, nullptr)) t = src;
        }
    }
    // The source is used up by each scan, so in this same decision Engage finds none.
    o->person.reaction_source = nullptr;
    if (t) {
        SetAimPoint(o, Where(t));
        SetThreat(o, t);
        // Adds 12 to a value below 15, so this step brings the alert to 26 at most, however often
        // a target is seen.
        if (o->person.alert_time < 15) o->person.alert_time += 12;
        if (t != ai->target) {
            ai->target = t;
            // The clients learn the new target with the person's state.
            if (NetGame && LocalServer) dcb_MarkDirty(o);
        }
    }
    o->flags &= ~FLAG_LAUNCHED;
}

bool Burning(Dcb* o, Decision& d)
{
    // States 1 to 4 select animations 89 to 92. While this returns true org_Decide skips Engage.
    // The call in which lifetime is found at 0 ends the state but still plays its animation once
    // more.
    uint8_t& b = o->person.burning;
    if (b < 1 || b > 4) return false;
    if (!MapHas(o, 88 + b)) {
        b = 0;
        return false;
    }
    d.R = 88 + b;
    if (o->lifetime == 0)
        b = 0;
    else
        o->lifetime--;
    return true;
}

void Engage(Dcb* o, ItemAiData* ai, Decision& d)
{
    const int32_t sight = ai->distance[2], approach = ai->distance[1], engage = ai->distance[0];
    Dcb* target = ai->target;
    // The distance to the target counts height at half. It is set before the early return below
    // because Aim reads it as well.
    if (target) d.targetDist = Dist(Where(o), Where(target), 1, 2);
    if (o->flags & FLAG_NO_SELF_ENGAGE) return;
    Dcb* threat = Threat(o);
    Dcb* src = o->person.reaction_source;
    const bool hostileSource = src && src->side != o->side;
    if (!target) {
        if (!o->person.alert_time || !threat) {
            SetThreat(o, nullptr);
            return;
        }
        // A person whose approach distance is not below its sight distance does not go looking for
        // a lost threat.
        if (approach >= sight) return;
        // A dead threat is worth walking to just when the map has animation 69, which is played on
        // coming within 2.0 of the aim point. The threat is then forgotten, so it plays once.
        if (threat != o && IsDead(threat)) {
            if (MapHas(o, 69))
                SetAimPoint(o, Where(threat));
            else {
                SetThreat(o, nullptr);
                return;
            }
        }
        const FixedVec aim = AimPoint(o);
        if (Dist(Where(o), aim, 1, 2) <= 2 * UNIT) {
            d.R = 2;
            if (threat != o && IsDead(threat) && MapHas(o, 69)) {
                d.R = 69;
                SetThreat(o, nullptr);
            }
            d.mode = DECIDE_AT_AIM_POINT;
            d.goalDist = 0;
        } else {
            d.goal = aim;
            d.goalDist = Dist(Where(o), aim, 1, 2);
            d.mode = DECIDE_LOST_THREAT;
            d.arrive = 2 * UNIT;
        }
        if ((o->person.cover || (ai->options & AI_STAY_PUT)) && hostileSource)
            StandAt(o, d, DECIDE_TAKE_COVER);
        return;
    }
    const int32_t dist = d.targetDist;
    // lifetime is the gap since the last attack, counted down in Aim. An attack is weighed at 0
    // only.
    if (dist < engage && o->lifetime == 0) {
        int32_t r = 0;
        // A later Pick replaces an earlier one if the map has its id. A healthy person without
        // cover, 2.0 from the target and with 17, 18 and 19 in the map, goes from 17 to 19 to 18.
        auto Pick = [&](int32_t id) {
            if (MapHas(o, id)) r = id;
        };
        Pick(17);
        if (o->person.cover) Pick(79);
        if (o->def && o->hit_points <= o->def->hp / 2) Pick(20);
        if (dist < 9 * UNIT) Pick(19);
        if (dist < 3 * UNIT) {
            Pick(18);
            if (o->person.cover) Pick(80);
        }
        const uint8_t last = o->person.engagement_mode;
        if (last == 0 || last == 3 || last == 4) Pick(86);
        if (IsDead(target) && dist < 3 * UNIT && MapHas(o, 69)) {
            r = 69;
            SetThreat(o, nullptr);
        }
        // The gap starts anew even if nothing was picked: a reaction time of 160 gives 10.
        o->lifetime = ReactionTime(ai) / 16;
        if (r) {
            d.R = r;
            d.attack = true;
            return;
        }
    }
    // A person ordered to hold does not close in on its target. For the others the mode set here
    // can still be replaced by standing in cover below.
    if (approach < sight && ai->path_group != ORDER_HOLD) {
        if (dist > approach) {
            d.mode = DECIDE_CLOSE_IN;
            d.goal = Where(target);
            d.goalDist = dist;
            d.arrive = 10 * UNIT;
        } else if (MapHas(o, 3)) {
            d.R = 3;
            d.mode = DECIDE_ATTACK;
            d.goalDist = 0;
        } else {
            StandAt(o, d, DECIDE_TAKE_COVER);
        }
        if ((o->person.cover && hostileSource) || (ai->options & AI_STAY_PUT))
            StandAt(o, d, DECIDE_TAKE_COVER);
    }
}

bool IsOneOf(int32_t id, std::initializer_list<int32_t> ids)
{
    for (int32_t v : ids)
        if (v == id) return true;
    return false;
}

// A living person of the shooter's side, other than the shooter and his
// threat, standing in the line from the muzzle to the aim point: within 0.75
// of it across and within 1.25 of its height there (people stand with their
// place about a unit over the ground). A shooter holds his fire for him.
bool FriendInLine(const Dcb* o, const FixedVec& from, const FixedVec& to, const Dcb* threat)
{
    // Side 0 is not treated as a team, so nobody is spared for its sake.
    if (!OItems || o->side == 0) return false;
    const double fx = from.x / 65536.0, fy = from.y / 65536.0, fz = from.z / 65536.0;
    const double dx = to.x / 65536.0 - fx, dy = to.y / 65536.0 - fy, dz = to.z / 65536.0 - fz;
    const double len2 = dx * dx + dy * dy;
    if (len2 < 1e-6) return false;
    const int32_t used = OItemCount < DCB_OITEMS ? OItemCount : DCB_OITEMS;
    for (int32_t i = 0; i < used; i++) {
        const Dcb* p = &OItems[i];
        if (p == o || p == threat || !p->type_index || p->side != o->side || IsDead(p)) continue;
        const double px = p->place.x / 65536.0 - fx, py = p->place.y / 65536.0 - fy;
        // The fraction of the way from muzzle to aim point where the person stands. For a line
        // from (0, 0) to (10, 0) and a person at (4, 0.5) it is 0.4 and the distance across is
        // 0.5, so he blocks if the height fits. People behind the muzzle or past the aim point do
        // not count.
        const double t = (px * dx + py * dy) / len2;
        if (t <= 0.0 || t >= 1.0) continue;
        const double across = std::fabs(px * dy - py * dx) / std::sqrt(len2);
        if (across > 0.75) continue;
        if (std::fabs(fz + t * dz - p->place.z / 65536.0) <= 1.25) return true;
    }
    return false;
}

FixedVec MuzzlePoint(Dcb* o)
{
    Orient at {};
    person_UserPointPlacement(&at, o, o->person.muzzle_point);
    return FixedVec { at.x, at.y, at.z };
}

void Aim(Dcb* o, ItemAiData* ai, Decision& d, uint32_t phase)
{
    // The same field serves as Engage's attack gap and as the burning time, so a change here
    // shifts those too.
    int32_t& countdown = o->lifetime;
    const int32_t cur = o->person.current_anim;
    if (countdown > 0) {
        // The delay runs faster the closer the target is: at 2.0 with animation 3 playing it drops
        // by 4 per decision, at 8.0 in another animation by 2. A person that stays put gets no
        // such bonus.
        int32_t less = 1;
        if (!(ai->options & AI_STAY_PUT))
            less += (cur == 3) + (d.targetDist < 3 * UNIT) + (d.targetDist < 10 * UNIT);
        countdown = countdown > less ? countdown - less : 0;
    }
    o->person.aim_yaw_target = dcb_Heading(o);
    Dcb* threat = Threat(o);
    const int64_t k = org_AimWobble(ai->skill[0]);
    // The factor steps from 32 down to -31, one step per 32 phases, so the aim sweeps slowly
    // across the target. The pitch has an extra phase / 512 term, so the two do not stay in step
    // and the shots do not fall on one line.
    const int64_t yawWobble = (32 - (int64_t)((phase / 32) % 64)) * k;
    const int64_t pitchWobble = (32 - (int64_t)((phase / 512 + phase / 32) % 64)) * k;
    const int32_t reaction = ReactionTime(ai);
    // Persons whose current animation is in neither list do not aim; their yaw target stays at the
    // heading.
    const bool moving = IsOneOf(cur, { 36, 44, 48, 73, 74, 78, 82, 87, 88, 99, 102, 103 });
    const bool standing
        = IsOneOf(cur, { 4, 5, 6, 17, 18, 19, 20, 69, 76, 79, 80, 86, 97, 98, 104, 105, 106, 107 });
    if (threat != o && ai->target && moving) {
        if (threat) {
            FixedVec lead;
            org_LeadPoint(threat, &lead);
            SetAimPoint(o, lead);
        }
        const FixedVec aim = AimPoint(o);
        FixedVec from = MuzzlePoint(o);
        // Close to the aim point, with height ignored, the muzzle's offset from the body would
        // swing the direction widely. A quarter of the offset is used instead: 0.8 becomes 0.2.
        if (Dist(Where(o), aim, 0, 1) < 3 * UNIT) {
            from.x = o->place.x + (from.x - o->place.x) / 4;
            from.y = o->place.y + (from.y - o->place.y) / 4;
            from.z = o->place.z + (from.z - o->place.z) / 4;
        }
        const BinAngle a = Direction(from, aim);
        if (AngleOff(a + (BinAngle)yawWobble, (BinAngle)dcb_Heading(o)) <= 65 * DEGREE) {
            o->person.aim_yaw_target = (int32_t)(a + (BinAngle)(2 * yawWobble));
            o->person.fast_aim = 1;
            o->person.aim_pitch_target = (int32_t)((BinAngle)Elevation(from, aim) + (BinAngle)pitchWobble);
            // A moving shooter fires before its delay has fully run out: with a reaction time of
            // 160 the countdown must be below 5 and is then set to 10. The test uses the body's
            // real yaw, not the wanted one, so it waits until the body has turned.
            if (AngleOff((BinAngle)o->person.aim_yaw_target, o->place.yaw) <= 5 * DEGREE
                && countdown < reaction / 32 && Dist(from, aim) < ai->distance[0]
                && !(o->def && (o->def->attrib & DEF_NEVER_FIRES)) && !FriendInLine(o, from, aim, threat)) {
                countdown = reaction / 16;
                o->person.fire_request = 1;
            }
        }
    } else if (threat != o && !(o->flags & FLAG_NO_SELF_ENGAGE) && standing) {
        if (ai->options & AI_STAY_PUT) countdown = reaction / 16;
        // A gunner without a threat looks at a point 100.0 ahead, moved on by 32 times his
        // velocity. It is renewed once in 64 phases.
        if (!threat && o->mounted_on && phase % 64 == 32) {
            FixedVec ahead;
            math_PointAhead(&ahead, &o->place, 100 * UNIT);
            ahead.x += o->velocity.x * 32;
            ahead.y += o->velocity.y * 32;
            ahead.z += o->velocity.z * 32;
            SetAimPoint(o, ahead);
        }
        if (threat) {
            FixedVec lead;
            org_LeadPoint(threat, &lead);
            SetAimPoint(o, lead);
        }
        const FixedVec aim = AimPoint(o);
        const FixedVec from = MuzzlePoint(o);
        const BinAngle a = Direction(from, aim);
        o->person.aim_yaw_target = (int32_t)(a + (BinAngle)yawWobble);
        o->person.aim_pitch_target = (int32_t)((BinAngle)Elevation(from, aim) + (BinAngle)pitchWobble);
        o->person.fast_aim = 1;
        // The heading follows the aim after it is off by more than 22 degrees, so the wobble alone
        // does not keep the feet turning.
        if (AngleOff((BinAngle)o->person.aim_yaw_target, (BinAngle)dcb_Heading(o)) > 22 * DEGREE)
            dcb_Heading(o) = o->person.aim_yaw_target;
        // A standing shooter fires once it faces the aim point and its delay ran out.
        if (threat && ai->target && countdown == 0
            && AngleOff((BinAngle)o->person.aim_yaw_target, o->place.yaw) <= 5 * DEGREE
            && Dist(from, aim) < ai->distance[0] && !(o->def && (o->def->attrib & DEF_NEVER_FIRES))
            && !FriendInLine(o, from, aim, threat)) {
            countdown = reaction / 16;
            o->person.fire_request = 1;
        }
        o->person.turn_request = 0;
        // Closing in and taking cover keep their goal and go on to Move. Any other mode becomes an
        // attack on the spot.
        if (d.mode != DECIDE_CLOSE_IN && d.mode != DECIDE_TAKE_COVER) {
            d.mode = DECIDE_ATTACK;
            d.goalDist = 0;
        }
        // With the distance set to 0 Move returns before it reaches the brain, so a person on hold
        // gets its brain's tick here. The heading is put back afterwards, so that the tick cannot
        // turn the person away from its aim.
        if (ai->path_group == ORDER_HOLD) {
            const int32_t keep = dcb_Heading(o);
            int32_t r = 36;
            AIBrain* b = ai_GetBrain(o);
            if (b && ai_BrainTick(b, &r)) d.R = r;
            dcb_Heading(o) = keep;
        }
    }
}

void SpecialRequests(Dcb* o, ItemAiData* ai, Decision& d, bool cover)
{
    const int32_t cur = o->person.current_anim;
    if ((cur == 93 || (cur >= 7 && cur <= 12)) && LocalPlayer.body) {
        const FixedVec at = Where(LocalPlayer.body);
        const BinAngle a = Direction(Where(o), at);
        o->person.aim_yaw_target = (int32_t)a;
        o->person.aim_pitch_target = Elevation(Where(o), at);
        o->person.fast_aim = 0;
        // Keeps TurnHead from replacing the aim at the local player that was just set.
        d.noLook = true;
        if (AngleOff(a, (BinAngle)dcb_Heading(o)) > 45 * DEGREE) dcb_Heading(o) = (int32_t)a;
        Stand(d);
        o->person.turn_request = 0;
    }
    // Taking cover carries over from the last decision. It ends when Move or FinalAdjust stores
    // another mode.
    if (o->person.engagement_mode == DECIDE_TAKE_COVER) StandAt(o, d, DECIDE_TAKE_COVER);
    if (o->flags & DCB_ON_LADDER) Stand(d);
    // Leaving a station goes through animation 117, and walking is held back meanwhile. At the
    // station the later choice wins: 99 for an attack over 118 for cover over 85.
    if (!(ai->options & AI_AT_STATION)) {
        if (MapHas(o, 117) && IsOneOf(cur, { 85, 99, 116, 118 })) {
            d.R = 117;
            Stand(d);
        }
    } else {
        Stand(d);
        if (MapHas(o, 85))
            d.R = 85;
        else
            ai->options &= ~AI_AT_STATION;
        if (cover && MapHas(o, 118)) d.R = 118;
        if (d.attack && MapHas(o, 99)) d.R = 99;
    }
    if (d.attack) {
        d.mode = DECIDE_ATTACK;
        d.goalDist = 0;
    }
}

// Straight toward the point, or, with a turn request pending, 20 degrees to
// the left or right by bit 8 of the tick (the request is used up).
void TurnToward(Dcb* o, const FixedVec& point)
{
    if (o->person.turn_request) {
        dcb_Heading(o) = org_AngleAdd(
            dcb_Heading(o), (WorldTick.tickCount & 0x100) ? -(int32_t)(20 * DEGREE) : (int32_t)(20 * DEGREE));
        o->person.turn_request = 0;
    } else {
        dcb_Heading(o) = (int32_t)Direction(Where(o), point);
    }
}

void Move(Dcb* o, ItemAiData* ai, Decision& d)
{
    if (d.goalDist <= 0) return;
    // The height of the goal is kept in the person's data. ManGun writes its station height to the
    // same place, but it stands in that case and Move has returned already.
    o->person.station_point[2] = d.goal.z;
    d.R = (o->person.alert_time || ai->alert_level || o->person.cover) ? 36 : 44;
    // Slower last steps: 82 is used within 4.125 of a final goal that must be met closely, with an
    // arrival distance below 2.125. The gun points with an arrival distance of 1.0 qualify.
    if ((d.mode == DECIDE_LOST_THREAT || d.mode == DECIDE_GOAL) && d.approach && d.goalDist <= 0x42000
        && d.arrive < 0x22000)
        d.R = 82;
    int32_t steered = 1;
    const bool guard = ai->path_group == ORDER_HOLD && d.mode != DECIDE_LOST_THREAT;
    // Phase 0 is ordinary walking with steering by path nodes. In the gun phases the person goes
    // straight to the point, since it lies on or at the gun itself.
    if (o->person.station_phase == 0) {
        if (!guard) {
            const uint16_t node = ainode_FindNearest(&d.goal, 8 * UNIT, o);
            const int32_t kind = d.mode == DECIDE_TAKE_COVER ? ((ai->options & AI_STAY_PUT) ? 2 : 1) : 0;
            // The third argument tells whether the mode is the same as in the last decision. It
            // can be compared here because engagement_mode is written at the end of org_Decide.
            steered = org_SteerToPoint(o, &d.goal, o->person.engagement_mode == d.mode, kind, node);
            if (steered) {
                org_FollowNodePath(o, &d.R);
                // If the new heading is more than 80 degrees off the body, the person turns on the
                // spot first instead of walking sideways. On the straight way to a gun point the
                // limit is 30 degrees.
                if (AngleOff((BinAngle)dcb_Heading(o), (BinAngle)person_PoseWords(o)->bodyHeading)
                    > 80 * DEGREE)
                    d.R = TurnId(o);
            }
        } else {
            int32_t r = 36;
            AIBrain* b = ai_GetBrain(o);
            // A guard without a task holds where it stands.
            d.R = b && ai_BrainTick(b, &r) ? r : 1;
            if (d.R == 1) {
                if (o->flags & FLAG_BLOCKED_FACING)
                    d.R = TurnId(o);
                else if (ai->target)
                    d.R = 3;
                else
                    d.R = 2;
            }
            d.mode = DECIDE_GOAL;
        }
    } else {
        TurnToward(o, d.goal);
        if (d.mode == DECIDE_TAKE_COVER) d.R = 1;
        if (AngleOff((BinAngle)dcb_Heading(o), (BinAngle)person_PoseWords(o)->bodyHeading) >= 30 * DEGREE)
            d.R = TurnId(o);
    }
    if (d.R == 1) d.R = TurnId(o);
    if (!steered) {
        const BinAngle a = Direction(Where(o), d.goal);
        switch (d.mode) {
        case DECIDE_CLOSE_IN:
            d.R = 3;
            break;
        case DECIDE_LOST_THREAT:
            d.R = 2;
            SetThreat(o, nullptr);
            break;
        case DECIDE_NEXT_MARKER:
            dcb_Heading(o) = (int32_t)a;
            o->person.turn_request = 0;
            break;
        default:
            TurnToward(o, d.goal);
            break;
        }
    }
    if (d.R == 82 && !MapHas(o, 82)) d.R = 36;
    // The walking ids fall back in a chain. With 44 alone in the map, 82 becomes 36 and then 44;
    // with 82 but not 36, a wanted 36 becomes 82.
    if (d.R == 36 && !MapHas(o, 36)) d.R = MapHas(o, 82) ? 82 : 44;
    // A failed steering stores another number for the mode. The next decision then does not count
    // as a continuation, and 55 ends the carrying over of cover in SpecialRequests.
    if (!steered) {
        if (d.mode == DECIDE_GOAL)
            d.mode = 33;
        else if (d.mode == DECIDE_NEXT_MARKER || d.mode == DECIDE_SEAT)
            d.mode = 66;
        else if (d.mode == DECIDE_TAKE_COVER)
            d.mode = 55;
    }
}

int32_t Replace(const Dcb* o, int32_t r, int32_t with)
{
    return MapHas(o, with) ? with : r;
}

void FinalAdjust(Dcb* o, ItemAiData* ai, Decision& d, bool cover)
{
    int32_t& R = d.R;
    // The swaps from here on run in order, each on the result of the one before. A badly hurt
    // person that closes in has 36 turned into 103 if the map has it, and the later test for 36
    // then no longer applies.
    if ((o->person.alert_time || ai->alert_level) && R == 1) R = Replace(o, R, ai->target ? 3 : 2);
    // Once cover needs no more walking the mode returns to standing, or the next decision would
    // take it up again.
    if (d.mode == DECIDE_TAKE_COVER && IsOneOf(R, { 1, 2, 3, 119 }) && !(o->flags & FLAG_BLOCKED_FACING)) {
        d.mode = DECIDE_STAND;
        o->person.turn_request = 0;
    }
    if (o->flags & FLAG_IN_WATER) {
        if (IsOneOf(R, { 36, 44, 82 }))
            R = Replace(o, R, 71);
        else if (IsOneOf(R, { 1, 2, 3 }))
            R = Replace(o, R, 70);
        else if (R == 17 || R == 18)
            R = Replace(o, R, 76);
    }
    if (cover) {
        if (R == 1 || R == 2)
            R = Replace(o, R, 77);
        else if (R == 36 || R == 82)
            R = Replace(o, R, 78);
        // Cover holds for one decision and has to be raised again from outside to last.
        o->person.cover = 0;
    }
    if (o->def && o->hit_points <= o->def->hp / 2) {
        if (R == 36 || R == 82)
            R = Replace(o, R, 103);
        else if (R == 44)
            R = Replace(o, R, 102);
    }
    if (d.mode == DECIDE_CLOSE_IN && R == 36) R = Replace(o, R, 87);
    if (d.mode == DECIDE_TAKE_COVER && R == 36) R = Replace(o, R, 88);
    // Comes last so that being in the air overrides every other animation, except at a station.
    if ((o->flags & DCB_AIRBORNE) && !(ai->options & AI_AT_STATION)) R = Replace(o, R, 115);
}

FixedVec LookPoint(Dcb* o)
{
    FixedVec p {};
    dcb_GetLookPoint(&p, o);
    return p;
}

// The look object: whom the person's head turns to. Near people score by
// nearness; the speaker's own side, the local player and people facing it
// close by score more; a newcomer in sight that is dead or an enemy alerts
// it (an enemy becomes its threat).
void ChooseLookObject(Dcb* o, ItemAiData* ai, uint32_t phase)
{
    const bool speaker = PersonSpeaker && PersonSpeaker() == o;
    if (phase % (speaker ? 32u : 256u) != 0 || !OItems) return;
    const int32_t range = ai->distance[2] < 20 * UNIT ? ai->distance[2] : 20 * UNIT;
    const FixedVec me = Where(o), eye = LookPoint(o);
    Dcb* prev = o->person.prev_look_object;
    Dcb* best = nullptr;
    int32_t bestScore = 0;
    for (int32_t i = 0; i < OItemCount && i < DCB_OITEMS; i++) {
        Dcb* p = &OItems[i];
        if (p == o || !p->type_index || (p->flags & DCB_INACTIVE)) continue;
        const FixedVec at = Where(p);
        // A cheap test on each axis sorts out distant people before the distance is computed.
        if (Abs32((int64_t)at.x - me.x) > range || Abs32((int64_t)at.y - me.y) > range
            || Abs32((int64_t)at.z - me.z) > range)
            continue;
        const int32_t dist = Dist(me, at);
        if (dist > range) continue;
        // Nearness in whole units: with a range of 20.0 a person at 7.5 scores 12.
        int32_t score = (range - dist) >> 16;
        if (speaker && p->side != 0 && p->side == o->side && o->person.alert_time == 0) {
            score += 4;
            // With no previous look object left, everyone from this person on has to pass the
            // sight test and can earn the newcomer's points.
            prev = nullptr;
        }
        if (p == LocalPlayer.body) score += 2;
        if (dist <= 2 * UNIT && AngleOff(Direction(at, me), p->place.yaw) <= 35 * DEGREE) {
            score += 4;
            prev = nullptr;
        }
        if (p != prev) {
            const FixedVec head = LookPoint(p);
            if (!coll_LineOfSight(o, p, &eye, &head, 0)) continue;
            if (IsDead(p)) {
                if (o->person.alert_time == 0) {
                    o->person.alert_time = 25;
                    score += 4;
                }
            } else if (p->side != 0 && p->side != o->side && o->person.alert_time == 0) {
                if (!(ai->options & AI_PASSIVE)) {
                    SetThreat(o, p);
                    SetAimPoint(o, at);
                    o->person.alert_time = 10;
                }
                score += 4;
            }
            // Adds 0 to 7 points, changing every 256 phases, so that the gaze moves between people
            // who are equally near. At phase 512 with ids 5 for the other and 9 for the looker it
            // is 2 - 5 + 9 = 6.
            score += (int32_t)(((int64_t)(phase / 256) - p->mission_id + o->mission_id) & 7);
        }
        if (score > bestScore && AngleOff(Direction(me, at), (BinAngle)dcb_Heading(o)) <= 70 * DEGREE) {
            bestScore = score;
            best = p;
        }
    }
    o->person.look_object = best;
    o->person.prev_look_object = best;
}

// The head follows the look object while it is near and ahead.
void TurnHead(Dcb* o, const Decision& d, uint32_t phase)
{
    Dcb* look = o->person.look_object;
    const int32_t cur = o->person.current_anim;
    // Animations 85, 1 and 2 need their counterparts 116, 15 and 16 in the map, which replace them
    // below. Without the counterpart the head stays still.
    if (!look || d.noLook || (cur == 85 && !MapHas(o, 116)) || (cur == 1 && !MapHas(o, 15))
        || (cur == 2 && !MapHas(o, 16)))
        return;
    FixedVec gaze = LookPoint(look);
    // Lets the gaze wander a little: x moves in four steps from -0x400 to 0x200, which is about
    // -0.016 to 0.008.
    gaze.x += (int32_t)((phase & 0xC0) * 8) - 0x400;
    gaze.y += (int32_t)((phase & 0xC0) * 8) - 0x200;
    gaze.z += (int32_t)((phase & 0x180) * 4) - 0x400;
    const FixedVec eye = LookPoint(o);
    const BinAngle a = Direction(eye, gaze);
    // These limits are wider than the 20.0 and 70 degrees used for choosing, so a person at the
    // edge is not dropped as soon as it is picked.
    if (Dist(eye, gaze) >= 25 * UNIT || AngleOff(a, (BinAngle)dcb_Heading(o)) > 75 * DEGREE) {
        o->person.look_object = nullptr;
        return;
    }
    o->person.aim_yaw_target = (int32_t)a;
    o->person.fast_aim = 0;
    int32_t pitch = Elevation(eye, gaze);
    const int32_t limit = (int32_t)(30 * DEGREE);
    o->person.aim_pitch_target = pitch > limit ? limit : pitch < -limit ? -limit : pitch;
    const int32_t from[3] = { 85, 1, 2 }, to[3] = { 116, 15, 16 };
    // The queued animation is exchanged as well, so this must run after org_RequestAnimation.
    for (int k = 0; k < 3; k++) {
        if (!MapHas(o, to[k])) continue;
        if (o->person.current_anim == from[k]) o->person.current_anim = to[k];
        if (o->person.queued_anim == from[k]) o->person.queued_anim = to[k];
    }
}

} // namespace

// Full sight is searched in one scan out of four, the others are shorter: a sight of 40.0 gives
// 40.0, 6.0, 20.0 and 6.0. With a sight of 6.0 or less all four are the same.
int32_t org_ScanRange(int32_t sight, uint32_t phase)
{
    const int32_t cap = sight < 6 * UNIT ? sight : 6 * UNIT;
    switch ((phase / 32) % 4) {
    case 0:
        return sight;
    case 2:
        return sight / 2 > cap ? sight / 2 : cap;
    default:
        return cap;
    }
}

// A larger number means a wider wobble. Skill 0 gives 23301, which times 32 is about 0.06 degrees;
// skill 10 gives 396128, about 1.06 degrees.
int32_t org_AimWobble(int32_t skill)
{
    const int64_t k = ((int64_t)skill * 0x123456 + 0xB60B6) / 32;
    return k > INT32_MAX ? INT32_MAX : k < INT32_MIN ? INT32_MIN : (int32_t)k;
}

// The place plus 16 times the last step in x and y and 4 times in z. With x at 10.0 after 9.5 the
// result is 17 x 10 - 16 x 9.5 = 18.0. The sums are made in 64 bits and clamped, as 17 times a
// place can exceed 32 bits.
void org_LeadPoint(const Dcb* t, FixedVec* out)
{
    auto Clamp = [](int64_t v) -> int32_t {
        return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
    };
    out->x = Clamp(17 * (int64_t)t->place.x - 16 * (int64_t)t->prev_place.x);
    out->y = Clamp(17 * (int64_t)t->place.y - 16 * (int64_t)t->prev_place.y);
    out->z = Clamp(5 * (int64_t)t->place.z - 4 * (int64_t)t->prev_place.z);
}

// Returns the highest numbered E point, not how many there are: E1 and E3 alone give 3.
int32_t org_GunPositions(Dcb* gun)
{
    for (int32_t i = 8; i >= 1; i--)
        if (GunPoint(gun, 'E', i, nullptr, nullptr)) return i;
    return 0;
}

// One decision of a person with AI data. The order sets a goal, the scan and Engage may replace
// it, Aim and SpecialRequests may cancel it, Move turns what is left into steps, and FinalAdjust
// fits the animation to the person's condition.
void org_Decide(Dcb* o)
{
    if (!o || !o->ai_data) return;
    ItemAiData* ai = o->ai_data;
    Decision d;
    const uint32_t phase = org_Phase(o);
    o->person.fire_request = 0;

    // Taken before the orders run, so that a person at its station gets back the heading it came
    // with.
    const int32_t heading = dcb_Heading(o);
    const bool cover = o->person.cover != 0;
    // The low five bits of the mission id, read as a signed number from -16 to 15, give each
    // person its own resting pitch in steps of about 0.7 degrees: id 3 gives 2.1 degrees, id 31
    // gives -0.7.
    o->person.aim_pitch_target = ((int32_t)((uint32_t)o->mission_id << 27) >> 27) * (1 << 23);
    if (o->person.path_wait > 0) o->person.path_wait--;

    switch (ai->path_group) {
    case 0:
        break;
    case ORDER_HOLD:
        d.mode = DECIDE_GOAL;
        d.goal = Where(o);
        // Must be above 0 although the goal is the person's own place, since Move runs the brain
        // of a person on hold past its distance test.
        d.goalDist = 10 * UNIT;
        d.arrive = 10 * UNIT;
        break;
    case ORDER_FOLLOW_PLAYER:
        FollowPlayer(o, ai, d);
        break;
    case ORDER_MAN_GUN:
        ManGun(o, ai, d);
        break;
    default:
        WalkPath(o, ai, d);
        break;
    }
    if (ai->options & AI_AT_STATION) dcb_Heading(o) = heading;
    if (phase % 64 == 0 && o->person.alert_time > 0) o->person.alert_time--;
    // Scanning comes before Engage, so a target found now is acted on in the same decision.
    if (phase % 32 == 0) ScanTargets(o, ai, phase);
    if (!Burning(o, d)) Engage(o, ai, d);
    Aim(o, ai, d, phase);
    SpecialRequests(o, ai, d, cover);
    Move(o, ai, d);
    FinalAdjust(o, ai, d, cover);
    // Stored after the last change of the mode. Engage, SpecialRequests and Move read it in the
    // next decision as the previous mode, so writing it earlier would spoil their comparisons.
    o->person.engagement_mode = d.mode;
    org_RequestAnimation(o, d.R);
    ChooseLookObject(o, ai, phase);
    TurnHead(o, d, phase);
}

uint8_t org_GetEngagementMode(Dcb* person)
{
    return person ? person->person.engagement_mode : 0;
}
