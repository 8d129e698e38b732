/*
 * Collects the impacts of rounds in a fixed list and later works out whom each one hurts or heals.
 * Adding an impact just fills a record; one processing pass then turns a record into a hit
 * callback and a radius, and sweeps people, then movers, then statics. Each sweep applies its own
 * reach, slice and sight tests before calling back, and the callback changes the victim's health
 * and raises its event. Damage counts as 0 on a network client, so there people get the push,
 * sound and effect but no loss of health.
 */
#include "weapons/killzone.h"

#include <cstdlib>
#include <cstring>

#include "core/netgame.h"
#include "core/rand.h"
#include "frontend/cfgfile.h"
#include "mp/deaths.h"
#include "mp/spawn.h"
#include "mp/server.h"
#include "render/models/gpmfile.h"
#include "soldiers/charattr.h"
#include "soldiers/player.h"
#include "terrain/decal.h"
#include "terrain/fx.h"
#include "terrain/particles/particle.h"
#include "weapons/ammodef.h"
#include "weapons/wsnd.h"
#include "world/mountlink.h"
#include "world/dcb.h"
#include "world/destruct.h"
#include "world/dev.h"
#include "world/health.h"
#include "world/itemdef.h"
#include "world/objutil.h"
#include "world/sight.h"

RoundImpact RoundImpacts[ROUND_IMPACTS];
int32_t RoundImpactCount;

namespace {

// The distance runs from the impact to the victim's edge, not its centre: the sweeps take off the
// body radius or measure to the model box, with 0 inside. The radius is the reach after any
// override.
typedef void (*KillZoneFn)(Dcb* victim, const RoundImpact* impact, int32_t distance, int32_t radius);

constexpr int32_t kUnit = 0x10000;
constexpr int32_t kRaise = 0x4000; // sight lines run a quarter unit above both ends
constexpr uint32_t kFriendlyFireOff = 0x200; // server option: no damage to the own side
constexpr uint32_t kAttribPlayerCharacter = 0x8000;
constexpr uint32_t kAttribWoundedOnly = 0x40000000;
constexpr uint32_t kHitAnimRequest = 0x400;
// Contains kHitAnimRequest (0x400), so a knifing sets that bit as well as 0x10000.
constexpr uint32_t kKnifedRequest = 0x10400;

bool NetworkClient()
{
    return NetGame && !LocalServer;
}

bool InPeople(const Dcb* o)
{
    return o && OItems && o >= OItems && o < OItems + DCB_OITEMS;
}

int32_t ItemKind(const Dcb* o)
{
    return o && o->def ? o->def->kind : 0;
}

uint32_t ItemAttrib(const Dcb* o)
{
    return o && o->def ? o->def->attrib : 0;
}

// Callback and radius (16.16) of an impact; no callback = the impact does
// nothing.
KillZoneFn KindOf(const RoundImpact& r, int32_t* radius)
{
    const AmmoDef* a = r.ammo;
    *radius = 0;
    if (!a) return nullptr;
    KillZoneFn fn = nullptr;
    int32_t R = a->kz_maxradius;
    switch (r.kind) {
    case KZ_KNIFE:
        fn = kz_KnifeHit;
        if (r.owner && charattr_HasAttribute(r.owner->char_class, CHARATTR_KNIFEBONUS)) R += kUnit;
        break;
    case KZ_MEDIC:
        if (!r.owner || !charattr_HasAttribute(r.owner->char_class, CHARATTR_MEDIC)) return nullptr;
        fn = kz_MedicHeal;
        break;
    case KZ_RADIUSBLAST:
        fn = kz_BlastHit;
        if (r.owner) R = r.owner->radius;
        break;
    case KZ_STANDARD:
    case KZ_C4:
    case KZ_BULLETS:
    case KZ_SLASH:
        fn = kz_BlastHit;
        break;
    default:
        return nullptr;
    }
    // A radius stored with the impact replaces all of the above, the knife bonus included; 5.0
    // becomes 327680. The clamps are needed because converting an out-of-range double to int32_t
    // is undefined.
    if (r.radius != 0.0f) {
        const double v = (double)r.radius * 65536.0;
        R = v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : (int32_t)v;
    }
    *radius = R;
    return fn;
}

// |a - b| of two 16.16 coordinates without overflow, capped.
int32_t Gap(int32_t a, int32_t b)
{
    const int64_t d = llabs((int64_t)a - b);
    return d > INT32_MAX ? INT32_MAX : (int32_t)d;
}

// The reach test: the distance D from the impact centre to the point, or -1
// when a box or the estimate puts it beyond reach.
int32_t Reach(const RoundImpact& r, int32_t x, int32_t y, int32_t z, int64_t reach)
{
    const int32_t dx = Gap(x, r.x), dy = Gap(y, r.y), dz = Gap(z, r.z);
    if (dx > reach || dy > reach || dz > reach) return -1;
    const int32_t d = math_FastDistance(dx, dy, dz);
    return d > reach ? -1 : d;
}

// Inside the pie slice: the bearing of (x, y) from the impact, less its yaw,
// within +-slice. The default half slice 0x7FFFFFFF means the whole circle:
// taken literally it would leave out a victim exactly behind the impact.
bool InSlice(const RoundImpact& r, int32_t x, int32_t y, uint32_t slice)
{
    if (slice >= 0x7FFFFFFFu) return true;
    const BinAngle bearing = dev_Angle((double)((int64_t)y - r.y), (double)((int64_t)x - r.x));
    // The signed cast wraps the difference to the short way round: bearing 0x10000000 less yaw
    // 0xF0000000 gives 0x20000000, 45 degrees, not 315.
    const int32_t off = (int32_t)(bearing - r.yaw);
    const uint32_t a = off < 0 ? (uint32_t)(-(int64_t)off) : (uint32_t)off;
    return a <= slice;
}

// The quadrant (0..3) of the victim the impact came from: 0 the front.
uint32_t Quadrant(const Dcb* v, const RoundImpact* r)
{
    const BinAngle bearing
        = dev_Angle((double)((int64_t)r->y - v->place.y), (double)((int64_t)r->x - v->place.x));
    // Adding just under 45 degrees centres each quadrant on its direction, and the top two bits
    // are its number: 0 degrees gives 0, 90 gives 1, 180 gives 2 and -90 gives 3.
    return (uint32_t)(bearing - v->place.yaw + 0x1FFFFFFFu) >> 30;
}

FixedVec Raised(int32_t x, int32_t y, int32_t z)
{
    return FixedVec { x, y, (int32_t)((int64_t)z + kRaise > INT32_MAX ? INT32_MAX : z + kRaise) };
}

// The blast line from the object to the impact, both raised; small blasts
// (R of 1.0 or less) need none.
bool BlastClear(Dcb* o, const RoundImpact& r, int32_t R)
{
    if (R <= kUnit) return true;
    const FixedVec from = Raised(o->place.x, o->place.y, o->place.z);
    const FixedVec to = Raised(r.x, r.y, r.z);
    return coll_BlastLineOfSight(o, nullptr, &from, &to, 0) != 0;
}

// Multiplayer: a player character of the owner's side is spared.
bool SameSidePlayerCharacter(const Dcb* o, const RoundImpact& r)
{
    return NetGame && r.owner && (ItemAttrib(o) & kAttribPlayerCharacter) && o->side == r.owner->side;
}

void AttachSecondaryEffect(Dcb* p, const AmmoDef* a)
{
    // A person holds one such effect: the old one is stopped before its handle is overwritten,
    // since nothing here could stop it afterwards.
    if (p->effect) part_StopEffect(p->effect);
    p->effect = nullptr;
    EffectSpawnRequest req;
    memset(&req, 0, sizeof req);
    req.flags = EFFECT_DIRECTION_GIVEN;
    req.handle = a->secondary_effect;
    req.owner = p;
    req.position = FixedVec { p->place.x, p->place.y, p->place.z };
    req.direction = FixedVec { 0, 0, -kUnit / 2 };
    p->effect = part_SpawnEffect(&req, nullptr);
}

void People(const RoundImpact& r, KillZoneFn fn, int32_t R)
{
    const AmmoDef* a = r.ammo;
    const uint32_t slice = a ? a->kz_pieslice : 0;
    for (int32_t i = 0; OItems && i < OItemCount && i < DCB_OITEMS; i++) {
        Dcb* p = &OItems[i];
        if (p->type_index == 0 || (p->flags & DCB_INACTIVE)) continue;
        // The first cut goes out to 2R plus the body radius, so move_NoteAttacker below also hears
        // of near misses. With R 4.0 and body radius 0.5, a person 7.0 away is noted, then left
        // out by R < D because 6.5 is more than 4.0.
        int32_t D = Reach(r, p->place.x, p->place.y, p->place.z, (int64_t)p->radius + 2 * (int64_t)R);
        if (D < 0) continue;
        // A person with protection skips these tests and gets last_hit_kind, nothing else.
        if (p->protection == 0) {
            const bool knifeExempt = r.kind == KZ_KNIFE && NetGame && a && D <= a->kz_minradius;
            if (slice != 0 && !knifeExempt && !InSlice(r, p->place.x, p->place.y, slice)) continue;
            // Among people a slash never hits its owner, and one by an owner with ai_data hits
            // that owner's current target alone.
            if (r.kind == KZ_SLASH && r.owner) {
                if (p == r.owner) continue;
                if (r.owner->ai_data && r.owner->ai_data->target != p) continue;
            }
            if (r.kind == KZ_KNIFE && p == r.owner) continue;
            D = D > p->radius ? D - p->radius : 0;
            if (ItemKind(p) == ITEM_PERSON) move_NoteAttacker(p, a, r.owner);
            if (R < D) continue;
            // This test does not spare the owner from his own impact, and healing is let through
            // because it needs the same side.
            if (NetGame && (GameOptionFlags & kFriendlyFireOff) && r.owner && p != r.owner
                && p->side == r.owner->side && r.kind != KZ_MEDIC)
                continue;
            const FixedVec from = Raised(p->place.x, p->place.y, p->place.z);
            const FixedVec to = Raised(r.x, r.y, r.z);
            // Knife and medic need a clear line at any radius; BlastClear would wave through a
            // radius of 1.0 or less.
            if (r.kind == KZ_KNIFE || r.kind == KZ_MEDIC) {
                if (!coll_LineOfSightNear(p, nullptr, &from, &to, 0, 0, nullptr)) continue;
            } else if (!BlastClear(p, r, R)) {
                continue;
            }
        }
        p->last_hit_kind = r.weaponStat;
        if (p->protection == 0 && a) {
            if (ItemKind(p) == ITEM_PERSON)
                move_BlastPush(p, a->secondary_anim, a->kz_physics, r.x, r.y, r.owner);
            if (a->kz_sound) {
                const FixedVec at = { p->place.x, p->place.y, p->place.z };
                wsnd_PlayAtObject(a->kz_sound, &at, p);
            }
            if (a->secondary_effect) AttachSecondaryEffect(p, a);
            // Zero damage, as on a network client, ends here, after push, sound and effect have
            // been handled. A medic's impact goes on because healing does not depend on the damage
            // figure.
            if (kz_DamageFor(a, r.owner) == 0 && r.kind != KZ_MEDIC) continue;
        }
        if ((p->flags & DCB_PLAYER_BODY) && !(p->flags & DCB_NOT_ALIVE)) {
            if (p->protection == 0 && p == LocalPlayer.body && r.kind != KZ_MEDIC)
                player_HitFlash(p, r.owner);
        }
        if (p->protection == 0) fn(p, &r, D, R);
    }
}

void Movers(const RoundImpact& r, KillZoneFn fn, int32_t R)
{
    const uint32_t slice = r.ammo->kz_pieslice;
    for (int32_t i = 0; MItems && i < MItemCount && i < DCB_MITEMS; i++) {
        Dcb* o = &MItems[i];
        if (o->type_index == 0 || (o->flags & (DCB_INACTIVE | DCB_INDESTRUCTIBLE))) continue;
        const int32_t D = Reach(r, o->place.x, o->place.y, o->place.z, (int64_t)o->radius + R);
        if (D < 0 || !BlastClear(o, r, R)) continue;
        if (SameSidePlayerCharacter(o, r)) continue;
        if (slice != 0 && !InSlice(r, o->place.x, o->place.y, slice)) continue;
        if (o->radius == 0) continue;
        o->last_hit_kind = r.weaponStat;
        // The falloff counts from the bounding radius: a centre 5.0 away with radius 2.0 gives
        // 3.0, and an impact inside the radius gives 0.
        fn(o, &r, D > o->radius ? D - o->radius : 0, R);
    }
}

// Distance from the impact centre to the object's model box (0 on an axis
// inside the box): half size across, half height up and down.
int32_t BoxDistance(const Dcb* o, const RoundImpact& r)
{
    const ModelHeader* m = o->model;
    int32_t s, c;
    math_SinCos(o->place.yaw, &s, &c);
    // Turns the model's centre offset by the yaw; the shift by 22 removes the scale of the sine
    // and cosine. The box itself stays along the world axes.
    const int64_t cx = o->place.x + (((int64_t)o->centre.x * c - (int64_t)o->centre.y * s) >> 22);
    const int64_t cy = o->place.y + (((int64_t)o->centre.x * s + (int64_t)o->centre.y * c) >> 22);
    const int64_t cz = (int64_t)o->place.z + o->centre.z;
    auto axis = [](int64_t p, int64_t centre, int64_t half) -> int32_t {
        // With centre 10, half size 3 and the impact at 15 the axis gives 2; at 12 the impact lies
        // inside and gives 0.
        int64_t d = llabs(p - centre) - (half < 0 ? 0 : half);
        if (d < 0) d = 0;
        return d > INT32_MAX ? INT32_MAX : (int32_t)d;
    };
    return math_FastDistance(
        axis(r.x, cx, m->halfSize), axis(r.y, cy, m->halfSize), axis(r.z, cz, m->halfHeight));
}

void Statics(const RoundImpact& r, KillZoneFn fn, int32_t R)
{
    const uint32_t slice = r.ammo->kz_pieslice;
    static const char* const kGlass[4] = { "GLASS1", "GLASS2", "GLASS3", "GLASS4" };
    for (int32_t i = 0; DItems && i < DItemCount && i < DCB_DITEMS; i++) {
        Dcb* o = &DItems[i];
        if (o->type_index == 0 || (o->flags & DCB_INACTIVE)) continue;
        if (Reach(r, o->place.x, o->place.y, o->place.z, (int64_t)o->radius + R) < 0) continue;
        if (!o->model) continue;
        if (SameSidePlayerCharacter(o, r)) continue;
        if (slice != 0 && !InSlice(r, o->place.x, o->place.y, slice)) continue;
        const int32_t D = BoxDistance(o, r);
        if (R < D || !BlastClear(o, r, R)) continue;
        // Glass breaks within the ammo's own kz_maxradius, not R, and before the damage, so it can
        // break even when the building takes none.
        if (ItemKind(o) == ITEM_BUILDING) {
            const FixedVec at = { r.x, r.y, r.z };
            for (const char* part : kGlass)
                glass_BreakInRadius(o, &at, r.ammo->kz_maxradius, part);
        }
        o->last_hit_kind = r.weaponStat;
        fn(o, &r, D, R);
    }
}

// Takes the next free record, cleared; null when the list is full.
RoundImpact* NextRecord(const AmmoDef* ammo)
{
    if (!ammo || RoundImpactCount < 0 || RoundImpactCount >= ROUND_IMPACTS) return nullptr;
    RoundImpact* r = &RoundImpacts[RoundImpactCount++];
    memset(r, 0, sizeof *r);
    return r;
}

void Event(Dcb* v, int32_t event)
{
    if (v->event_handler) v->event_handler(v, event, 0);
}

} // namespace

// An owner in the people array who is not a player's body deals kz_AI_damage; a player, another
// object or no owner deals kz_damage.
int32_t kz_DamageFor(const AmmoDef* ammo, const Dcb* owner)
{
    if (!ammo || NetworkClient()) return 0;
    const bool ai = InPeople(owner) && !(owner->flags & DCB_PLAYER_BODY);
    return ai ? ammo->kz_AI_damage : ammo->kz_damage;
}

void round_AddImpact(AmmoDef* ammo, const FixedVec* position, Dcb* owner, int32_t weaponStat, float radius)
{
    if (!position) return;
    const int32_t before = RoundImpactCount;
    const Orient at = { position->x, position->y, position->z, 0, 0, 0 };
    round_AddImpactAt(ammo, &at, owner, nullptr, weaponStat, 0, 0, 0);
    // A count that grew by one means the record was taken. Otherwise before may equal
    // ROUND_IMPACTS, and the write would land past the array.
    if (RoundImpactCount == before + 1) RoundImpacts[before].radius = radius;
}

void round_AddImpactAt(AmmoDef* ammo, const Orient* launch, Dcb* owner, Dcb* other, int32_t weaponStat,
    int32_t dx, int32_t dy, int32_t dz)
{
    if (!launch) return;
    RoundImpact* r = NextRecord(ammo);
    if (!r) return;
    r->x = (int32_t)((uint32_t)launch->x + (uint32_t)dx);
    r->y = (int32_t)((uint32_t)launch->y + (uint32_t)dy);
    r->z = (int32_t)((uint32_t)launch->z + (uint32_t)dz);
    r->yaw = launch->yaw;
    r->pitch = launch->pitch;
    r->roll = launch->roll;
    r->kind = ammo->kztype;
    r->ammo = ammo;
    // The ammo, owner and other pointers are stored as they are and have to stay valid until
    // kz_ProcessImpacts has handled the record.
    r->owner = owner;
    r->other = other;
    r->weaponStat = (int16_t)weaponStat;
}

void round_ImpactAtNamedPart(
    AmmoDef* ammo, Dcb* object, const ModelHeader* model, const char* name, int32_t weaponStat)
{
    if (!ammo) return;
    FixedVec at;
    // Asks for match 0, 1, 2 and so on and queues one impact for each, without an owner and with
    // radius 5.0. It stops at the first miss or once the list is full.
    for (int32_t n = 0; RoundImpactCount < ROUND_IMPACTS && fx_FindObjectPart(object, model, name, &at, n);
         n++)
        round_AddImpact(ammo, &at, nullptr, weaponStat, 5.0f);
}

void kz_ProcessImpacts()
{
    const int32_t count = RoundImpactCount < 0 ? 0
        : RoundImpactCount > ROUND_IMPACTS     ? ROUND_IMPACTS
                                               : RoundImpactCount;
    for (int32_t i = 0; i < count; i++) {
        const RoundImpact r = RoundImpacts[i];
        int32_t R;
        KillZoneFn fn = KindOf(r, &R);
        if (!fn || R <= 0) continue;
        const uint32_t flags = r.ammo->flag;
        if (!(flags & AMMO_NO_OITEMS)) People(r, fn, R);
        if (r.kind == KZ_KNIFE || r.kind == KZ_MEDIC) continue;
        if (NetworkClient() || kz_DamageFor(r.ammo, r.owner) == 0) continue;
        if (!(flags & AMMO_NO_MITEMS)) Movers(r, fn, R);
        if (!(flags & AMMO_NO_DITEMS)) Statics(r, fn, R);
    }
    // A victim's event may add impacts of its own (a wreck's blast): they
    // wait for the next tick instead of being lost with this tick's.
    int32_t kept = 0;
    // With 3 impacts handled and 2 added meanwhile, records 3 and 4 move to 0 and 1 and the count
    // becomes 2.
    for (int32_t i = count; i < RoundImpactCount && i < ROUND_IMPACTS; i++)
        RoundImpacts[kept++] = RoundImpacts[i];
    RoundImpactCount = kept;
}

void kz_KnifeHit(Dcb* v, const RoundImpact* r, int32_t, int32_t)
{
    if (!v || !r || ItemKind(v) != ITEM_PERSON || v == r->owner) return;
    if (v->flags & (DCB_NOT_ALIVE | DCB_INDESTRUCTIBLE | DCB_HUSK) || v->hit_points < 1) return;
    v->damage_source = r->owner;
    const int32_t d = kz_DamageFor(r->ammo, r->owner);
    const uint32_t q = Quadrant(v, r);
    // There is no falloff with distance: a knife deals its full damage. Hit points may go below 0,
    // held at INT16_MIN so that the cast cannot wrap.
    const int32_t h = (int32_t)v->hit_points - d;
    v->hit_points = (int16_t)(h < INT16_MIN ? INT16_MIN : h);
    v->class_words_b[1] = dcb_PickDeathAnim(v, 2, (int32_t)q, 1);
    v->flags |= kKnifedRequest;
    // The event comes after hit points, animation and flags are set, so a handler sees the
    // finished hit.
    Event(v, DCBEV_HIT3);
    if (v->hit_points <= 0) server_CreditKill(r->owner, v, 1.0f);
}

void kz_MedicHeal(Dcb* v, const RoundImpact* r, int32_t, int32_t)
{
    Dcb* owner = r ? r->owner : nullptr;
    if (!v || !owner || ItemKind(v) != ITEM_PERSON || v == owner) return;
    if ((owner->flags & DCB_NOT_ALIVE) || owner->side != v->side || !LocalServer) return;
    // The living are healed when below their maximum, the dead revived. The tests above let
    // through a living owner of the same side, on the server alone.
    if (!(v->flags & DCB_NOT_ALIVE)) {
        if (v->hit_points < dcb_MaxHealth(v)) server_Heal(v, owner);
    } else {
        server_Revive(v, owner);
    }
}

void kz_BlastHit(Dcb* v, const RoundImpact* r, int32_t D, int32_t R)
{
    if (!v || !r || (v->flags & DCB_NOT_ALIVE)) return;
    if (NetGame && (!LocalServer || (ItemKind(v) == ITEM_BUILDING && !GameSettings.destroybuild))) return;
    if (r->owner && r->owner->side == v->side && (ItemAttrib(v) & kAttribPlayerCharacter)) return;
    if (v->flags & DCB_INDESTRUCTIBLE) return;
    v->last_hit_kind = r->weaponStat;
    int64_t d = kz_DamageFor(r->ammo, r->owner);
    if (R < D || !v->model) return;
    const int32_t m = r->ammo ? r->ammo->kz_minradius : 0;
    // With inner radius 2, R 10, D 6 and damage 100, f is 0x10000 - (4 << 16) / 8 = 0x8000,
    // leaving 50. R > m also keeps the divisor from being 0.
    if (m < D && R > m) {
        // Full damage inside the inner radius, falling to none at the edge.
        const int64_t f = 0x10000 - (((int64_t)D - m) << 16) / ((int64_t)R - m);
        d = (d * f) >> 16;
    }
    const int16_t armour = v->def ? v->def->armor[1] : 0;
    // Armour is a threshold, not a reduction: at 20, damage of 19 counts as 0 and damage of 20
    // passes whole. A value of -1 stops everything.
    if (armour == -1 || d < armour || v->protection != 0) d = 0;
    // Such a victim is left with at least 1 hit point: with 30 left, damage of 50 is cut to 29.
    if ((ItemAttrib(v) & kAttribWoundedOnly) && d > (int64_t)v->hit_points - 1)
        d = v->hit_points > 1 ? v->hit_points - 1 : 0;
    const int32_t h = v->hit_points;
    if (ItemKind(v) == ITEM_PERSON) {
        const uint32_t q = Quadrant(v, r);
        int32_t variant = 2;
        // From 4.0 to under 8.0 units a random draw below 0x4000 picks variant 3; a slash then
        // overrides either with 4.
        if (D >= 4 * kUnit && D < 8 * kUnit && math_Random() < 0x4000) variant = 3;
        if (r->kind == KZ_SLASH) variant = 4;
        const int32_t anim = dcb_PickDeathAnim(v, 1, (int32_t)q, variant);
        if (d > 0 && !(v->flags & (DCB_NOT_ALIVE | DCB_HUSK)) && h > 0) {
            v->hit_points = (int16_t)(h - d > 0 ? h - d : 0);
            v->damage_source = r->owner;
            v->class_words_b[1] = anim;
            v->flags |= kHitAnimRequest;
            Event(v, DCBEV_HIT2);
            if (v == LocalPlayer.body && r->kind != KZ_MEDIC) player_HitFlash(v, r->owner);
            if (v->hit_points == 0) server_CreditKill(r->owner, v, 1.0f);
        }
        // The flesh effect is asked for even when armour brought the damage to 0.
        if (r->ammo) {
            ImpactRequest req = { v, r->owner, r->x, r->y, r->z, 0xC0000001u, v, nullptr };
            ammo_PlayImpactEffect(r->ammo, SURF_FLESH, &req);
        }
        return;
    }
    const FixedVec at = { r->x, r->y, r->z };
    // The parts are dealt with whatever armour left of d. With d at 0 the event below is still
    // raised, hit points unchanged.
    destruct_BreakPartsInBlast(v, &at, R, r->owner);
    if (!(v->flags & (DCB_NOT_ALIVE | DCB_HUSK)) && h >= 1) {
        v->damage_source = r->owner;
        v->hit_points = (int16_t)(h - d > 0 ? h - d : 0);
        Event(v, DCBEV_HIT2);
        if (v->hit_points == 0) server_CreditKill(r->owner, v, 1.0f);
    }
}
