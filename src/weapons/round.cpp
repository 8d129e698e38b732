#include "weapons/round.h"

#include <cmath>
#include <cstring>

#include "core/svclog.h"
#include "render/models/gpmfile.h"
#include "soldiers/player.h"
#include "weapons/ammodef.h"
#include "world/dcb.h"
#include "terrain/fx.h"
#include "world/dev.h"
#include "world/flare.h"
#include "world/move.h"

uint16_t round_ForcedId = 0xFFFF;
DeviceInFlight Rounds[ROUND_TABLE];
DecoyEntry DecoyList[DECOY_ENTRIES];

static int32_t NextEntry; // the ring's cursor
static int32_t LastRoundId;
static int32_t DecoyCount; // decoy entries ever made since mission start

DeviceInFlight* round_FindById(int32_t roundId)
{
    if (roundId == 0)
        return nullptr;
    for (DeviceInFlight& r : Rounds)
        if (r.roundId == roundId)
            return &r;
    return nullptr;
}

DeviceInFlight* round_EntryOf(const Dcb* round)
{
    for (DeviceInFlight& r : Rounds)
        if (&r.body == round)
            return r.roundId ? &r : nullptr;
    return nullptr;
}

static void FreeEntry(DeviceInFlight* e)
{
    memset(&e->body, 0, sizeof e->body);
    e->owner = nullptr;
    e->roundId = 0;
    e->netstate_handler = nullptr;
    e->netStamp = 0;
}

static DeviceInFlight* TakeEntry()
{
    for (int32_t n = 0; n < ROUND_TABLE; n++) {
        DeviceInFlight* e = &Rounds[(NextEntry + n) % ROUND_TABLE];
        if (e->roundId == 0) {
            NextEntry = (int32_t)(e - Rounds + 1) % ROUND_TABLE;
            return e;
        }
    }
    DeviceInFlight* oldest = &Rounds[NextEntry];
    NextEntry = (NextEntry + 1) % ROUND_TABLE;
    FreeEntry(oldest);
    return oldest;
}

// The item a round shows: the friendly item for rounds of the local side (or
// with no local player), the foe item for the others.
static int32_t ShownItem(const AmmoDef* d, const Dcb* shooter)
{
    int32_t friendly = d->frndlyTrcrID, foe = d->foeTrcrID;
    const Dcb* local = LocalPlayer.object;
    if (foe > 0 && shooter && local && shooter->side != local->side) return foe;
    return friendly > 0 ? friendly : foe;
}

Dcb* round_Create(const RoundLaunch* launch)
{
    if (!launch) return nullptr;
    AmmoDef* d = ammo_GetDef(launch->ammoIndex);
    if (d->flag & ROUND_DETONATESATCHELS) dev_DetonateSatchels(launch->shooter);
    DeviceInFlight* e = TakeEntry();
    Dcb* r = &e->body;
    r->place = launch->place;
    r->prev_place = launch->place;
    int64_t speed = (int64_t)d->velocity * MATH_UNIT / 62;
    if (launch->aimByte >= 1 && launch->aimByte <= 254) speed = speed * launch->aimByte / 256;
    FixedVec ahead;
    Orient dir = launch->place;
    dir.x = dir.y = dir.z = 0;
    math_PointAhead(&ahead, &dir, (int32_t)speed);
    r->velocity = ahead;
    r->think_timer = d->max_age;
    round_StartTimer(r) = d->max_age;
    round_AmmoIndex(r) = launch->ammoIndex;
    round_PlantWord(r) = d->bullet_mass;
    round_Flags(r) = d->flag;
    r->link = launch->shooter;
    r->last_hit_kind = launch->lastHitKind;
    r->side = launch->shooter ? launch->shooter->side : 0;
    int32_t item = ShownItem(d, launch->shooter);
    if (item > 0 && item < ItemDefCount) {
        r->type_index = item;
        dcb_BindItemDef(r);
    }
    e->owner = launch->shooter;
    e->roundId = ++LastRoundId;
    if (e->roundId == 0) e->roundId = ++LastRoundId;
    e->netstate_handler = r->def ? r->def->netstate_handler : nullptr;
    e->netStamp = 1;
    return r;
}

void round_ResetTables()
{
    for (DeviceInFlight& e : Rounds) FreeEntry(&e);
    memset(DecoyList, 0, sizeof DecoyList);
    NextEntry = 0;
    DecoyCount = 0;
    RoundImpactCount = 0;
}

static bool Moves(DcbMoveFn fn)
{
    return fn && fn != move_Empty;
}

void round_UpdateAll()
{
    for (DeviceInFlight& e : Rounds) {
        if (e.roundId == 0) continue;
        Dcb* r = &e.body;
        if (r->think_timer > 0) {
            uint32_t flags = round_Flags(r);
            if (!(flags & ROUND_STOPPED)) {
                if (Moves(r->move_fn)) r->move_fn(r);
                flags = round_Flags(r);
                if (!(flags & (ROUND_USEOWNMOVE | ROUND_STOPPED))) {
                    r->prev_place = r->place;
                    r->place.x += r->velocity.x;
                    r->place.y += r->velocity.y;
                    r->place.z += r->velocity.z;
                }
            }
            if (!(round_Flags(r) & ROUND_NOAGE)) r->think_timer--;
        }
        if (r->think_timer <= 0) FreeEntry(&e);
    }
}

// ---- segment hit tests (least form) ----

// Flares fly by this move function; seekers take what moves by it for a decoy.
void (*RoundAirFlareMove)(Dcb* object) = flare_Move;

int round_IsAirFlare(const Dcb* o)
{
    return o && RoundAirFlareMove && o->move_fn == RoundAirFlareMove;
}

int32_t round_TempRecordCount()
{
    return 0;
}

Dcb* round_TempRecordObject(int32_t)
{
    return nullptr;
}

// Distance along the record's segment to where it enters the sphere, or -1
// when it misses it (or meets it only beyond the end).
static int64_t SphereEntry(const RoundTestRecord* r, const int64_t c[3], int64_t radius)
{
    if (radius <= 0) return -1;
    for (int k = 0; k < 3; k++)
        if (c[k] + radius < r->boxMin[k] || c[k] - radius > r->boxMax[k]) return -1;
    int64_t dot = 0;
    for (int k = 0; k < 3; k++) dot += (c[k] - r->start[k]) * r->direction[k];
    const int64_t t = dot >> 16;
    double d2 = 0;
    for (int k = 0; k < 3; k++) {
        const double d = (double)(r->start[k] + (((int64_t)r->direction[k] * t) >> 16) - c[k]);
        d2 += d * d;
    }
    const double r2 = (double)radius * (double)radius;
    if (d2 > r2) return -1;
    int64_t entry = t - (int64_t)std::sqrt(r2 - d2);
    if (entry < 0) entry = 0;
    return entry <= r->length ? entry : -1;
}

static int Ignored(const RoundTestRecord* r, const Dcb* o)
{
    if (o == r->shooter) return 1;
    for (Dcb* x : r->ignored)
        if (x == o) return 1;
    return r->ignored[0] && r->ignored[0]->group && o->group == r->ignored[0]->group;
}

int round_HitTestObjects(Dcb* objects, int32_t count, RoundTestRecord* r, int32_t)
{
    int found = 0;
    for (int32_t i = 0; objects && i < count; i++) {
        Dcb* o = &objects[i];
        if (o->type_index == 0 || (o->flags & (0x2 | 0x20000000)) || o->radius == 0 || Ignored(r, o)) continue;
        const ModelHeader* m = (o->flags & 0x8) && o->husk_model ? o->husk_model : o->model;
        if (!m) continue;
        const int64_t scale = o->scale ? o->scale : o->def && o->def->scale ? o->def->scale : 0x10000;
        const int64_t c[3] = { o->place.x, o->place.y, o->place.z };
        const int64_t entry = SphereEntry(r, c, ((int64_t)m->radius * scale) >> 16);
        if (entry < 0 || (found && entry >= r->distance)) continue;
        found = 1;
        r->hit = 1;
        r->hitWhat = o;
        r->distance = (int32_t)entry;
        r->index = i;
        r->node = 0;
    }
    return found ? 0 : 1;
}

void round_ProximityTest(RoundTestRecord* r, int32_t radius)
{
    const Dcb* shooter = r->shooter;
    for (int32_t i = 0; OItems && i < OItemCount; i++) {
        Dcb* o = &OItems[i];
        if (o->type_index == 0 || (o->flags & 0x2) || o == shooter) continue;
        if (shooter && shooter->group && o->group == shooter->group) continue;
        const int64_t node = (int64_t)o->radius * 65 / 100;
        const int64_t c[3] = { (int64_t)o->place.x + o->body_offset.x / 2, (int64_t)o->place.y + o->body_offset.y / 2,
            (int64_t)o->place.z + o->body_offset.z / 2 };
        int64_t entry = SphereEntry(r, c, node + radius + 3276);
        if (entry < 0) continue;
        entry -= node / 2;
        if (entry < 0) entry = 0;
        if (r->hit && entry >= r->distance) continue;
        r->hit = 1;
        r->hitWhat = o;
        r->distance = (int32_t)entry;
        r->index = i;
        r->node = 0;
    }
}

int32_t round_RefreshDecoy(Dcb* object, int32_t* serial, int32_t newStrength, int32_t value)
{
    if (!object || !serial) return -1;
    if (*serial < 0) {
        *serial = DecoyCount++;
        DecoyEntry* d = &DecoyList[*serial % DECOY_ENTRIES];
        d->object = object;
        d->strength = newStrength;
        d->x = object->place.x;
        d->y = object->place.y;
        d->z = object->place.z;
        d->value = value;
        return 0;
    }
    if (DecoyCount - *serial > DECOY_ENTRIES) return -1;
    DecoyEntry* d = &DecoyList[*serial % DECOY_ENTRIES];
    d->x = object->place.x;
    d->y = object->place.y;
    d->z = object->place.z;
    d->strength = 2 * MATH_UNIT;
    d->value = value;
    return 0;
}

void round_TracerRenderHook(Dcb*) { }
