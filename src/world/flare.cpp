/*
 * Launches flares and then moves them one tick at a time. The init functions take the starting
 * velocity from the launcher in link, or use a fixed vertical one without a launcher; the move
 * then slows, drops, cools and bounces the flare until it sets think_timer to -1. Init must come
 * first, because it marks the decoy serial as none and caches the ground height that the move
 * reuses.
 */
#include "world/flare.h"

#include <cstdlib>

#include "terrain/particles/particle.h"
#include "weapons/ammodef.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/dev.h"
#include "world/tick.h"

enum : int32_t
{
    TWO_DEGREES = 0x16C16C0,
    DECOY_VALUE = 10,
};

// Every second air flare leaves to the other side.
static uint32_t AirFlareCount;

int32_t& flare_DecoySerial(Dcb* o)
{
    return o->class_block.class_word[0];
}

// The ground under the flare, cached in the z word of its previous place.
static void CacheGround(Dcb* o)
{
    o->prev_place.z = dev_TerrainHeight(o->place.x, o->place.y);
}

void flare_AirInit(Dcb* o)
{
    if (!o) return;
    flare_DecoySerial(o) = -1;
    Dcb* l = o->link;
    if (l) {
        FixedVec eject = { 0, 31211, 6689 };
        // The counter is shared by all air flares, so the side alternates across launchers too.
        if ((++AirFlareCount & 1) == 0) eject.y = -eject.y;
        FixedMatrix m;
        Orient at = l->place;
        // With the position cleared, the matrix only turns the ejection vector.
        at.x = at.y = at.z = 0;
        math_OrientToFixedMatrix(&m, &at);
        FixedVec turned;
        math_RotateVector(&m, &eject, &turned);
        // A small spin about the first axis, drawn from the tick.
        uint32_t tick = WorldTick.tickCount;
        // Bit 7 of the tick ends up as the sign, so the turn changes direction every 128 ticks.
        // Most values exceed the limit: tick 100 gives plus two degrees and tick 128 minus two,
        // while tick 1 stays at a small fraction of a degree.
        int32_t c = (int32_t)((((tick & ~7u) << 5) | (tick & 0xFFFu)) << 19);
        if (c == 0) c = 1;
        int32_t mag = c < 0 ? (c == INT32_MIN ? INT32_MAX : -c) : c;
        if (mag > TWO_DEGREES) mag = TWO_DEGREES;
        int32_t spin = c < 0 ? -mag : mag;
        int32_t s, co;
        math_SinCos((BinAngle)spin, &s, &co);
        FixedMatrix r;
        math_FixedIdentity(&r);
        math_FixedRotationCosSin(&r, 0, co, s);
        FixedVec out;
        math_RotateVector(&r, &turned, &out);
        o->velocity.x = l->velocity.x + out.x;
        o->velocity.y = l->velocity.y + out.y;
        o->heat_signature = o->def ? o->def->heat_signature : 0;
        o->type_index = -1;
    } else {
        o->velocity.x = o->velocity.y = 0;
        o->velocity.z = -FLARE_LAUNCH_RISE;
    }
    CacheGround(o);
}

void flare_GroundInit(Dcb* o)
{
    if (!o) return;
    flare_DecoySerial(o) = -1;
    Dcb* l = o->link;
    if (l) {
        o->velocity = l->velocity;
        o->velocity.z += FLARE_LAUNCH_RISE;
        o->heat_signature = o->def ? o->def->heat_signature : 0;
        o->type_index = -1;
    } else {
        o->velocity = FixedVec { 0, 0, FLARE_LAUNCH_RISE };
    }
    CacheGround(o);
}

void flare_Move(Dcb* o)
{
    if (!o) return;
    const AmmoDef* d = ammo_GetDef(round_AmmoIndex(o));
    // 1
    o->velocity.x = (int32_t)(((int64_t)o->velocity.x * 62914) >> 16);
    // 62914 / 65536 keeps about 96% of the speed each tick.
    o->velocity.y = (int32_t)(((int64_t)o->velocity.y * 62914) >> 16);
    o->place.x += o->velocity.x;
    o->place.y += o->velocity.y;
    o->velocity.z -= 167;
    o->place.z += o->velocity.z;
    // 2: the trail
    if (d->moveParticle) {
        EffectSpawnRequest r = {};
        r.flags = PART_SPAWN_POSDIR;
        r.handle = (uint16_t)d->moveParticle;
        r.owner = o;
        r.position = FixedVec { o->place.x, o->place.y, o->place.z };
        r.direction = o->velocity;
        part_SpawnEffect(&r, nullptr);
    }
    // 3: a flare whose decoy entry went to a newer one is spent
    DecoyRecord* decoy = round_SetDecoy(o, round_Decoy(o), DECOY_VALUE);
    if (!decoy)
        o->think_timer = -1;
    else
        round_Decoy(o) = decoy;
    // 4
    o->heat_signature = (int16_t)((o->heat_signature * 4055) / 4096);
    // 5
    int32_t ground;
    // Without horizontal speed the ground below cannot change, so the cached height saves a
    // terrain lookup.
    if (o->velocity.x != 0 || o->velocity.y != 0) {
        ground = dev_TerrainHeight(o->place.x, o->place.y);
        o->prev_place.z = ground;
    } else {
        ground = o->prev_place.z;
    }
    if (o->place.z >= dev_WaterLevel() && o->place.z < ground) {
        o->place.z = ground;
        // A contact made with the count already at 8 ends the flare instead of bouncing it.
        if (o->bounce_count > FLARE_MAX_BOUNCES - 1) {
            o->think_timer = -1;
        } else {
            o->velocity.x /= 2;
            o->velocity.y /= 2;
            o->velocity.z = -(o->velocity.z / 2);
            o->bounce_count++;
        }
        // Integer halving turns an impact speed of 1 into 0, which ends the flare whatever its
        // bounce count.
        if (o->velocity.z == 0) o->think_timer = -1;
    }
}
