/*
 * Picks targets for seekers. A scan gathers eligible objects from the object pools and the decoy
 * rounds, tests each against the heat, radar and direct modes, scores it by the scan's kind, then
 * walks the sorted list with line-of-sight tests until the caller's need is met. The visibility
 * test can also be run on one candidate, from the same viewpoint and matrix. Candidates live in a
 * fixed stack array; the TargetScan brings the settings in and takes the result count out, and its
 * flags are altered while gathering and restored before the sight tests.
 */
#include "world/targetscan.h"

#include <cstdlib>
#include <cstring>

#include "core/gamestate.h"
#include "core/rand.h"
#include "mp/server.h"
#include "soldiers/player.h"
#include "terrain/env.h"
#include "terrain/trnquery.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/objclass.h"
#include "world/sight.h"
#include "world/tick.h"

// The restriction words lie in the owner's second pair of spare words: the
// low half of each word the "only", the high half the "preferred".
uint16_t& dcb_TargetOnlyId(Dcb* o)
{
    // The reference points into the owner's record, so assigning through it changes the
    // restriction at once; 0 lifts it.
    return ((uint16_t*)&o->work4[0])[0];
}

uint16_t& dcb_TargetPreferredId(Dcb* o)
{
    return ((uint16_t*)&o->work4[0])[1];
}

uint16_t& dcb_TargetOnlyTeam(Dcb* o)
{
    return ((uint16_t*)&o->work4[1])[0];
}

uint16_t& dcb_TargetPreferredTeam(Dcb* o)
{
    return ((uint16_t*)&o->work4[1])[1];
}

// tgrp.cpp stamps deaths through its own accessor to this same word, so the two must keep the same
// index.
int32_t& dcb_DeathTick(Dcb* o)
{
    return o->class_words_a[1];
}

enum : uint32_t
{
    AIOPT_OPEN = 0x200, // takes part in every side's scan
    AIOPT_NOT_KIND7 = 0x10000,
    SIXTY_DEGREES = 0x2AAAAA80,
    FLARE_CEILING = 0xB7B97, // 11.48 units: a flare above its launcher's ground
    FLARE_FADE = 0x593CD, // from 5.58 units up its signature fades
};

static int32_t Kind(const Dcb* o)
{
    return o->def ? o->def->kind : 0;
}

// Null is accepted because a scan may have no owner, and objects without AI data count as having
// no options.
static uint32_t AiOptions(const Dcb* o)
{
    return o && o->ai_data ? o->ai_data->options : 0;
}

// Alive with hit points, or killed no more than 16 ticks ago; a burning
// flare.
static int StillTarget(Dcb* o)
{
    // A flare in the air has no hit points: it draws seekers while it burns.
    if (round_IsAirFlare(o)) return round_IsLive(o);
    if (!(o->flags & DCB_NOT_ALIVE) && o->hit_points > 0) return 1;
    const int32_t died = dcb_DeathTick(o);
    // The limit is inclusive: a death at tick 100 still counts at tick 116 and no longer at 117.
    // Without a death tick, an object out of hit points is refused.
    return died != 0 && (int64_t)WorldTick.tickCount - died <= TSCAN_DEAD_TICKS;
}

// The filters a candidate passes in the scan and when tested alone.
static int Eligible(Dcb* c, const TargetScan* scan)
{
    if (c->type_index == 0 || !StillTarget(c) || c == scan->owner) return 0;
    if ((scan->flags & TSCAN_SKIP_LINK) && scan->owner && c == scan->owner->link) return 0;
    if (c == LocalPlayer.object && ((GameOptionBits & GAMEOPT_PLAYER_UNTARGETABLE) || MissionOver)) return 0;
    return 1;
}

// The owner whose target restrictions apply: a round in flight (a seeker)
// has none, its record's words are the round's own (its id and mass).
static Dcb* Restricting(Dcb* owner)
{
    return owner && round_SlotOf(owner) < 0 ? owner : nullptr;
}

// Negating in unsigned arithmetic keeps the half turn defined: 0x80000000 stays 0x80000000, where
// negating it as int32_t would overflow.
static uint32_t Magnitude(BinAngle a)
{
    const int32_t s = (int32_t)a;
    return s < 0 ? (uint32_t)0 - (uint32_t)s : (uint32_t)s;
}

// Widens a signature to a 16.16 distance. It is read as unsigned, so a stored -1 means 65535
// units, and the 64-bit result keeps that from overflowing.
static int64_t Signature(int16_t s)
{
    return (int64_t)(uint16_t)s << 16;
}

int coll_TargetVisible(Dcb* c, TargetScan* scan, TargetAngles* angles, const FixedMatrix* seeker,
    const FixedVec* viewpoint, int32_t* offAngle)
{
    if (!c || !Eligible(c, scan)) return 0;
    // The "only" words exclude candidates here, before any angle work; the "preferred" words
    // merely lower the score later.
    if (Dcb* owner = Restricting(scan->owner)) {
        if (dcb_TargetOnlyTeam(owner) && c->team != dcb_TargetOnlyTeam(owner)) return 0;
        if (dcb_TargetOnlyId(owner) && c->mission_id != dcb_TargetOnlyId(owner)) return 0;
    }
    FixedVec aim;
    dcb_GetAimPoint(&aim, c);
    objclass_TargetAngles(angles, seeker, &aim);
    const uint32_t az = Magnitude(angles->azimuth), el = Magnitude(angles->elevation);
    const uint32_t big = az > el ? az : el, small = az > el ? el : az;
    // Approximates the combined angle without a square root: azimuth 0x10000000 (22.5 degrees)
    // with elevation 0x08000000 gives 0x10000000 + 0x02800000 = 0x12800000.
    const uint32_t o = big + small * 5 / 16;
    *offAngle = (int32_t)o;
    const int64_t d = angles->distance;
    const uint32_t f = scan->flags;
    int seen = 0;
    // Each mode needs its own cone and range, and one passing mode is enough. Heat and radar also
    // need the distance to be below the candidate's signature, so a weak signature shortens the
    // reach.
    if ((f & TSCAN_HEAT) && o <= scan->heatCone && d <= scan->heatRange && d < Signature(c->heat_signature))
        seen = 1;
    if ((f & TSCAN_RADAR) && o <= scan->radarCone && d <= scan->radarRange && d < Signature(c->radar_signature))
        seen = 1;
    if ((f & TSCAN_DIRECT) && d <= scan->directRange && (!(f & TSCAN_DIRECT_CONE) || o <= scan->directCone))
        seen = 1;
    // For kind 10, a candidate whose AI is targeting the owner counts as detected whatever its
    // angle or distance; the sight test still follows.
    if (scan->kind == 10 && scan->owner && c->ai_data && c->ai_data->target == scan->owner) seen = 1;
    if (!seen) return 0;
    if (f & TSCAN_NO_SIGHT) return 1;
    return coll_LineOfSight(scan->owner, c, viewpoint, &aim, 0);
}

// Scores are built in 64 bits and saturate here. A distance of 0x40000000 doubled three times is
// -2^33, which would wrap to 0 in 32 bits and rank as the best.
static int32_t Clamp(int64_t v)
{
    // The top value means "no target": a score never reaches it.
    return v >= TSCAN_NOT_TARGET ? TSCAN_NOT_TARGET - 1 : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// A flare's pull on a kind-11 seeker; -1 refuses it.
static int64_t FlareSignature(const TargetScan* scan, Dcb* c, int64_t sig)
{
    if (!round_IsAirFlare(c) || !c->link) return sig;
    if (c->link->flags & DCB_PLAYER_BODY) {
        // Height is taken above the ground or the water, whichever is higher. At 8.0 units
        // (524288) a signature of 1000 becomes 1000 * 228247 / 365517 = 624.
        int64_t ground = polytrn_HeightAt(c->place.x, c->place.y);
        if (EnvSettings.waterHeight > ground) ground = EnvSettings.waterHeight;
        const int64_t height = (int64_t)c->place.z - ground;
        if (height > FLARE_CEILING) return -1;
        if (height > FLARE_FADE) sig = sig * (FLARE_CEILING - height) / FLARE_FADE;
        return sig;
    }
    // The chance applies when the flare is not linked to a player's body but the seeker is. Other
    // seekers take the signature unchanged.
    if (!scan->owner || !scan->owner->link || !(scan->owner->link->flags & DCB_PLAYER_BODY)) return sig;
    int32_t percent = 100;
    if (ServerDifficulty < 2)
        percent = 10;
    else if (ServerDifficulty == 2)
        percent = 50;
    else if (ServerDifficulty == 3)
        percent = 80;
    if (percent == 100) return sig;
    // The roll maps 16 random bits to 0..99, so percent 10 accepts 0..9. It is drawn anew on each
    // call, so the same flare can be refused in one scan and accepted in the next.
    return ((math_Random() & 0xFFFF) * 100 >> 16) < percent ? sig : -1;
}

int32_t coll_TargetScore(TargetScan* scan, Dcb* c, int32_t distance, int32_t offAngle)
{
    const int person = Kind(c) == ITEM_PERSON;
    const int marked = person && (c->flags & DCB_MARKED);
    const int missile = c->def && (c->def->attrib & ITEMA_MISSILE);
    const int64_t d = distance;
    const int64_t o = (uint32_t)offAngle;
    int64_t s;
    switch (scan->kind) {
    case 0: s = 0; break;
    case 2:
    case 4:
        if (marked) return TSCAN_NOT_TARGET;
        // Distance kinds score by negated distance, nearest best; a missile counts as 16 times
        // closer, so one at 160 units ties with another object at 10.
        s = missile ? -d / 16 : -d;
        break;
    case 5: {
        const int64_t cone = scan->directCone;
        int64_t b = cone ? (cone - o) * 65536 / cone : o;
        if (b < 0) b = 0;
        // With a cone, b runs from 65536 on the axis to 0 at its edge, and g is 100 divided by the
        // distance in whole units. At 50 units and half the cone, g = 2 and b = 32768 give 65536,
        // doubled to 131072 for anything but a player's body. Past 100 units g truncates to 0 and
        // so does the score.
        const int64_t g = d ? (int64_t)(100.0 * 65536.0 / (double)d) : 100;
        s = g * b * ((c->flags & DCB_DECOY_BONUS) ? 6 : 1);
        if (!(c->flags & DCB_PLAYER_BODY)) s *= 2;
        break;
    }
    case 6:
        if (marked) return TSCAN_NOT_TARGET;
        s = -o;
        break;
    case 7:
    case 9:
    case 8:
        if (scan->kind != 8 && person && (AiOptions(c) & AIOPT_NOT_KIND7)) return TSCAN_NOT_TARGET;
        s = -d;
        // These scores are negative, so doubling is a penalty and halving a bonus. At 10 units, an
        // object beyond sixty degrees that is also marked scores as if it were 40 units away.
        if (o > SIXTY_DEGREES) s *= 2;
        if (c->hit_points < 0) s *= 2;
        if (scan->kind == 8 && Kind(c) == ITEM_VEHICLE) s /= 2;
        if (marked) s *= 2;
        break;
    case 10:
        if (!missile || marked) return TSCAN_NOT_TARGET;
        s = -d;
        break;
    case 11: {
        if (marked) return TSCAN_NOT_TARGET;
        const int64_t sig = FlareSignature(scan, c, (uint16_t)c->heat_signature);
        if (sig < 0) return TSCAN_NOT_TARGET;
        // The unsigned negation makes a smaller nonzero angle add more: 0x10000000 adds 0xF0000
        // (983040), while the signature itself is at most 65535.
        s = sig + (int64_t)((uint32_t)-(uint32_t)offAngle >> 12);
        break;
    }
    default: s = -d; break;
    }
    // A candidate the owner does not prefer loses ground by a factor of 4
    // for each preference: a positive score shrinks, a negative one (the
    // distance kinds) grows away from zero.
    if (Dcb* owner = Restricting(scan->owner)) {
        // Missing both preferences costs a factor of 16: -100 becomes -1600, and 1600 becomes 100.
        const int miss = (dcb_TargetPreferredId(owner) && c->mission_id != dcb_TargetPreferredId(owner))
            + (dcb_TargetPreferredTeam(owner) && c->team != dcb_TargetPreferredTeam(owner));
        for (int i = 0; i < miss; i++) s = s >= 0 ? s / 4 : s * 4;
    }
    return Clamp(s);
}

struct Candidate
{
    int32_t score;
    Dcb* object;
};

// Equal scores are not swapped, so ties keep the order in which they were gathered. Kind 0, where
// scores start at 0, depends on this.
static void SortBestFirst(Candidate* list, int32_t n)
{
    for (int32_t i = 0; i + 1 < n; i++)
        for (int32_t j = 0; j + 1 < n - i; j++)
            if (list[j].score < list[j + 1].score) {
                const Candidate t = list[j];
                list[j] = list[j + 1];
                list[j + 1] = t;
            }
}

struct ScanView
{
    FixedMatrix seeker;
    FixedVec viewpoint;
};

// The matrix comes from the scan's orientation even when there is an owner; the viewpoint is then
// the owner's look point, or its aim point when the look point call returns 3.
static void ViewOf(const TargetScan* scan, ScanView* v)
{
    math_OrientToFixedMatrix(&v->seeker, scan->orientation);
    if (!scan->owner)
        v->viewpoint = { scan->orientation->x, scan->orientation->y, scan->orientation->z };
    else if (dcb_GetLookPoint(&v->viewpoint, scan->owner) == 3)
        dcb_GetAimPoint(&v->viewpoint, scan->owner);
}

// Side and activity filters for the pools. They are kept out of Eligible, so testing one candidate
// alone does not apply them.
static int Admitted(Dcb* c, const TargetScan* scan)
{
    if (c->flags & (DCB_INACTIVE | DCB_NO_TARGET)) return 0;
    if (!Eligible(c, scan)) return 0;
    if (scan->flags & TSCAN_ANY_SIDE) return 1;
    if ((scan->flags & TSCAN_AI_OPEN) && ((AiOptions(c) | AiOptions(scan->owner)) & AIOPT_OPEN)) return 1;
    return c->side != 0 && c->side != scan->side;
}

// Scores a candidate into the list; the list is at most 128 long and, when
// full, keeps its best 127.
static void Consider(Dcb* c, TargetScan* scan, const ScanView* v, Candidate* list, int32_t* n)
{
    TargetAngles a;
    int32_t off;
    if (!coll_TargetVisible(c, scan, &a, &v->seeker, &v->viewpoint, &off)) return;
    const int32_t score = coll_TargetScore(scan, c, a.distance, off);
    if (score == TSCAN_NOT_TARGET) return;
    if (c->def && c->def->armor[0] == -1 && c->def->armor[1] == -1) return;
    // At most 127 entries are held on entry, so this write fits. Reaching 128 sorts the list and
    // drops the worst.
    list[(*n)++] = { score, c };
    if (*n == TSCAN_MAX) {
        SortBestFirst(list, *n);
        *n = TSCAN_MAX - 1;
    }
}

Dcb* coll_RoundVsObjects(TargetScan* scan, Dcb** out, int32_t max)
{
    const uint32_t flags = scan->flags;
    // Gathering skips sight tests through this flag; the local copy is what restores the caller's
    // value.
    scan->flags |= TSCAN_NO_SIGHT;
    if (max > TSCAN_MAX) max = TSCAN_MAX;
    if (max < 0) max = 0;
    ScanView v;
    ViewOf(scan, &v);
    if (out)
        for (int32_t i = 0; i < max; i++) out[i] = nullptr;
    Candidate list[TSCAN_MAX];
    int32_t n = 0;
    Dcb* owner = scan->owner;
    // An owner with AI data, no side in the scan and no open option gathers nothing, so the scan
    // returns null with a count of 0.
    if (!owner || !owner->ai_data || scan->side != 0 || (AiOptions(owner) & AIOPT_OPEN)) {
        Dcb* const pools[3] = { OItems, MItems, DItems };
        const int32_t counts[3] = { OItemCount, MItemCount, DItemCount };
        const uint32_t wanted[3] = { TSCAN_PEOPLE, TSCAN_MOVING, TSCAN_STATIC };
        for (int p = 0; p < 3; p++) {
            if (!(flags & wanted[p]) || !pools[p]) continue;
            for (int32_t i = 0; i < counts[p]; i++)
                if (pools[p][i].type_index != 0 && Admitted(&pools[p][i], scan))
                    Consider(&pools[p][i], scan, &v, list, &n);
        }
        // Decoy rounds skip the side and activity filters but still pass Eligible through the
        // visibility test.
        if (flags & TSCAN_ROUNDS)
            for (int32_t i = 0; i < round_DecoyCount(); i++)
                if (Dcb* c = round_DecoyAt(i)->object) Consider(c, scan, &v, list, &n);
    }
    scan->flags = flags;
    SortBestFirst(list, n);
    FixedVec second = v.viewpoint;
    if (owner) {
        int32_t s, c;
        math_SinCos(owner->place.yaw, &s, &c);
        // Sine and cosine are in 2^22 units, so this moves the second viewpoint 0x6000 (0.375
        // units) along the owner's yaw. It is tried when the owner is indoors and the first line
        // of sight fails.
        second.x += (int32_t)(((int64_t)c * 0x6000) >> 22);
        second.y += (int32_t)(((int64_t)s * 0x6000) >> 22);
    }
    const int indoors = owner && (owner->flags & DCB_INDOORS);
    Dcb* best = nullptr;
    int32_t found = 0;
    for (int32_t i = 0; i < n; i++) {
        Dcb* c = list[i].object;
        FixedVec aim;
        dcb_GetAimPoint(&aim, c);
        if (!coll_LineOfSight(owner, c, &v.viewpoint, &aim, 0)
            && !(indoors && coll_LineOfSight(owner, c, &second, &aim, 0)))
            continue;
        // The best target is set before the room check, so a list with max 0 still yields a return
        // value.
        if (!best) best = c;
        if (!out) break;
        if (found >= max) break;
        out[found++] = c;
    }
    scan->resultCount = out ? found : 0;
    return best;
}

int coll_RoundHitsObject(TargetScan* scan, Dcb* c, TargetAngles* angles)
{
    ScanView v;
    ViewOf(scan, &v);
    // Zeroed because a candidate refused by the filters returns before its angles are written, and
    // the caller's copy is made regardless.
    TargetAngles a = {};
    int32_t off = 0;
    const int seen = coll_TargetVisible(c, scan, &a, &v.seeker, &v.viewpoint, &off);
    if (angles) *angles = a;
    return seen;
}

Dcb* coll_PickTarget(void*, int32_t count, Dcb** candidates, Dcb** recent, int32_t* recentCount)
{
    if (count <= 0 || !candidates) return nullptr;
    // A missing list or count is treated as an empty history, so the first candidate wins. The
    // pick is not added to the history here; the caller has to do that.
    const int32_t r = recent && recentCount && *recentCount > 0 ? *recentCount : 0;
    for (int32_t i = 0; i < count; i++) {
        int seen = 0;
        for (int32_t j = 0; j < r && !seen; j++) seen = recent[j] == candidates[i];
        if (!seen) return candidates[i];
    }
    for (int32_t j = 0; j < r; j++) recent[j] = nullptr;
    if (recentCount) *recentCount = 0;
    return candidates[0];
}
