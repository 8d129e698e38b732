#include "weapons/round.h"

#include <cmath>

#include "core/svclog.h"
#include "render/models/gpmfile.h"
#include "world/dcb.h"
#include "terrain/fx.h"
#include "weapons/ammodef.h"

DeviceInFlight Rounds[ROUND_TABLE];

DeviceInFlight* round_FindById(int32_t roundId)
{
    if (roundId == 0)
        return nullptr;
    for (DeviceInFlight& r : Rounds)
        if (r.roundId == roundId)
            return &r;
    return nullptr;
}

void round_ResetTables()
{
    svclog_Add("round_ResetTables");
    RoundImpactCount = 0;
}

void round_UpdateAll()
{
    svclog_Add("round_UpdateAll");
}

RoundImpact RoundImpacts[ROUND_IMPACTS];
int32_t RoundImpactCount;

void round_ApplyImpacts()
{
    svclog_Add("round_ApplyImpacts");
    for (int32_t i = 0; i < RoundImpactCount; i++) {
        const RoundImpact& r = RoundImpacts[i];
        svclog_Add("round_Impact %d %d %d %d %g", (int)r.kind, (int)r.position.x, (int)r.position.y,
            (int)r.position.z, (double)r.override);
    }
    RoundImpactCount = 0;
}

void round_AddImpact(AmmoDef* ammo, const FixedVec* position, Dcb* object, int32_t value, float override)
{
    if (!ammo || !position || RoundImpactCount >= ROUND_IMPACTS) return;
    RoundImpact& r = RoundImpacts[RoundImpactCount++];
    r.position = *position;
    r.kind = ammo->kztype;
    r.ammo = ammo;
    r.object = object;
    r.value = (int16_t)value;
    r.override = override;
}

void round_ImpactAtNamedPart(AmmoDef* ammo, Dcb* object, const ModelHeader* model, const char* name, int32_t value)
{
    FixedVec at;
    for (int32_t n = 0; fx_FindObjectPart(object, model, name, &at, n); n++)
        round_AddImpact(ammo, &at, object, value, 5.0f);
}

// ---- segment hit tests (least form) ----

void (*RoundAirFlareMove)(Dcb* object);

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
