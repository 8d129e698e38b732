/*
 * Runs particle emitters from creation to deletion. A factory makes a blank emitter,
 * part_StartEmitter works out its rates, budget and particle array from the definition, and
 * part_UpdateEmitter then advances it by each time step until it returns 0. Live particles fill
 * the front of one array: part_EmitOne appends at count, and a death moves the last particle into
 * the gap, so array positions change while ids stay. A child emitter does not emit by itself; its
 * parent's particles each carry a timer and spawn into it through part_EmitOne.
 */
#include "terrain/particles/partemit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/mathrender.h"
#include "terrain/fx.h"



// Uniform in 1024 steps from 0 to 1, both ends included, drawn from the shared std::rand sequence.
static float U() { return (float)(std::rand() & 1023) / 1023.0f; }
// Spreads x evenly over x - a to x + a; the result can be negative, so callers that need a
// duration or rate clamp it.
static float Adj(float x, float a) { return x + (2.0f * U() - 1.0f) * a; }
static float Sign() { return (std::rand() & 1) ? 1.0f : -1.0f; }

static const float Pi = 3.14159265358979f;

// A zero vector stays zero instead of being divided by its length; PickDirection relies on this to
// detect a missing axis.
static void Normalise(float* v)
{
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l > 0.0f)
        for (int i = 0; i < 3; i++)
            v[i] /= l;
}

static void Cross(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Builds rows X, Y, Z with Y along the axis, X square to the axis and the auxiliary, and Z square
// to both. The auxiliary must not be parallel to the axis, or the cross product vanishes and X and
// Z come out zero. Axis (0,1,0) with auxiliary (0,0,1) gives the identity.
void part_AxisFrame(const float* axis, const float* auxiliary, float out[9])
{
    float y[3] = { axis[0], axis[1], axis[2] };
    Normalise(y);
    float x[3], z[3];
    Cross(y, auxiliary, x);
    Normalise(x);
    Cross(x, y, z);
    Normalise(z);
    for (int i = 0; i < 3; i++) {
        out[i] = x[i];
        out[3 + i] = y[i];
        out[6 + i] = z[i];
    }
}

static void Identity(float m[9])
{
    std::memset(m, 0, 9 * sizeof(float));
    m[0] = m[4] = m[8] = 1.0f;
}

// v through a frame: vx X + vy Y + vz Z.
static void Carry(const float m[9], const float* v, float* out)
{
    for (int i = 0; i < 3; i++)
        out[i] = v[0] * m[i] + v[1] * m[3 + i] + v[2] * m[6 + i];
}

// The zeroed allocation leaves particles, child, count and budget empty, so the emitter is not
// alive until part_StartEmitter has run. Returns null when memory runs out.
static ParticleEmitter* NewEmitter(PartManager* m, ParticleDef* def, int32_t kind)
{
    ParticleEmitter* e = (ParticleEmitter*)std::calloc(1, sizeof(ParticleEmitter));
    if (!e) return nullptr;
    e->def = def;
    e->manager = m;
    e->kind = kind;
    e->tint = 0xFFFFFFFFu;
    Identity(e->frame);
    Identity(e->inverseFrame);
    Identity(e->orbitFrame);
    e->direction[1] = 1.0f;
    return e;
}

// The three factories differ only in kind. Any kind but 0 also gets the orbit frame at start and
// yaw, pitch, orbit rate and downwash for each particle.
ParticleEmitter* part_NewBuiltInEmitter(PartManager* m, ParticleDef* def, void*) { return NewEmitter(m, def, 0); }
ParticleEmitter* part_NewEmitter1(PartManager* m, ParticleDef* def, void*) { return NewEmitter(m, def, 1); }
ParticleEmitter* part_NewEmitter2(PartManager* m, ParticleDef* def, void*) { return NewEmitter(m, def, 2); }

// Takes null. The array goes back to the pool with the byte size it was allocated with, so
// capacity must not change while particles is held. The child emitter is not freed here.
void part_DeleteEmitter(ParticleEmitter* e)
{
    if (!e) return;
    part_PoolFree(e->particles, e->capacity * (int32_t)sizeof(Particle));
    std::free(e);
}

// An emitter lives while it holds particles or may still emit. An emitting one may do so until its
// phase reaches 256; a child stream ignores phase and lasts until its budget is cleared.
int part_EmitterAlive(const ParticleEmitter* e)
{
    return (e->budget > 0 && (e->phase < 256.0f || !e->emitting)) || e->count > 0;
}

// Particles already born live out their time; only the emitter's own further spawning ends.
void part_StopEmitting(ParticleEmitter* e) { e->budget = 0; }

// Sets all running state from the definition, drawing the random duration and rate once for this
// run, and starts the child stream recursively. Needs an emitter fresh from a factory, since the
// particle array is allocated here without freeing an earlier one.
void part_StartEmitter(ParticleEmitter* e, const EmitterStart* s, EffectInstance* effect, int32_t depth)
{
    ParticleDef* d = e->def;
    // This sets the flag on the definition itself, so every emitter sharing it is tinted by
    // ambient light from then on.
    for (int32_t i = 0; i < d->graphicCount; i++)
        if (d->graphics[i].blend == PB_BLEND) d->flags |= PF_AMBIENTCOLOR;
    e->effect = effect;
    e->started = 1;
    e->emitting = s->emitting;
    e->isChild = s->isChild;
    e->depth = depth;
    e->peakCount = 0;
    e->nextId = 0;
    for (int i = 0; i < 3; i++) {
        // The bounds begin as a single point at the emitter and are widened by each spawn.
        e->position[i] = e->previousPosition[i] = e->boundsMin[i] = e->boundsMax[i] = s->position[i];
        e->direction[i] = (d->flags & PF_EMITVECTOR) ? s->direction[i] : (i == 1 ? 1.0f : 0.0f);
    }
    e->hasGravityMask = d->gravityMask[0] != 1.0f || d->gravityMask[1] != 1.0f || d->gravityMask[2] != 1.0f;
    e->tint = 0xFFFFFFFFu;
    e->leftover = 0.0f;
    const float D = std::fmax(0.0f, Adj(d->emitDuration, d->emitDurationAdj));
    const float R = std::fmax(0.0f, Adj(d->emitRate, d->emitRateAdj));
    // Converts the definition's units: gravity 100 becomes -9.8, drag 50 becomes 0.5, and elastic
    // 100 becomes 0.
    e->gravityAccel = d->gravity * -0.098f;
    e->dragFactor = d->drag * 0.01f;
    e->elasticFactor = 1.0f - d->elastic * 0.01f;
    // The budget counts particles, with the emission count cut to a whole number before the burst:
    // rate 10 for 2.5 seconds in bursts of 2 gives 25 * 2 = 50. A product below 1 gives none.
    e->budget = (int32_t)(R * D) * d->emitBurst;
    if ((d->flags & PF_FOREVEREMIT) || !e->emitting) e->budget = PART_FOREVER;
    // The first wait is the delay; Emit replaces it with the rate's interval after the first
    // burst.
    e->interval = d->emitDelay;
    // A curve value of 128 means the plain rate, so 64 halves it and doubles the interval.
    const float t0 = d->emitRateFunc.table ? (float)d->emitRateFunc.table[0] : 128.0f;
    const float rate = R * t0 / 128.0f;
    e->baseInterval = rate > 0.0f ? 1.0f / rate : 1e9f;
    e->age = d->age;
    e->ageAdj = d->ageAdj;
    e->pullTowardCamera = -d->zOffset;
    e->bumpScale = d->bumpScale;
    // Phase gains 256 over duration plus delay: 3 seconds and 1 second give 64 per second. The
    // floor avoids a division by zero.
    e->phaseRate = 256.0f / std::fmax(D + d->emitDelay, 0.001f);
    e->phase = -(d->emitDelay / e->phaseRate);
    // A nonzero override is taken as it is, without burst or parent scaling, and only clamped to
    // the limits.
    int64_t capacity = d->emitMaxOverride;
    if (!capacity) {
        // Estimates the most particles alive at once: the lesser of all emitted over the duration
        // and those emitted within one lifetime, at the highest rate. A named rate curve counts as
        // doubling the rate. Rate 10, duration 5 and age 2 give min(51, 21) = 21, and bursts of 2
        // make it 42. Doubles keep large products from overflowing before the clamp.
        const double rMax = (d->emitRate + d->emitRateAdj) * (d->emitRateFunc.name[0] ? 2.0 : 1.0);
        const double dMax = d->emitDuration + d->emitDurationAdj;
        const double lMax = d->age + d->ageAdj;
        const double n = std::fmin(rMax * dMax + 1.0, rMax * lMax + 1.0);
        const double scale = std::floor(s->countScale);
        const double c = std::floor(n) * scale * d->emitBurst;
        capacity = c < (double)PART_MAX_CAPACITY ? (int64_t)std::fmax(c, 0.0) : PART_MAX_CAPACITY;
    }
    if (capacity > PART_MAX_CAPACITY) capacity = PART_MAX_CAPACITY;
    if (capacity < 0) capacity = 0;
    // The child stream, unless the chain of children runs too deep (a
    // definition that names an ancestor as its child).
    if (d->hasChild && d->child && d->child->cls && d->child->cls->factory && depth < PART_CHILD_DEPTH) {
        e->child = d->child->cls->factory(e->manager, d->child, d->child->cls->extra);
        if (e->child) {
            part_EffectAddEmitter(effect, e->child);
            EmitterStart cs = *s;
            // The child does not run Emit, and its estimated capacity is multiplied by the
            // parent's, because each parent particle may feed a stream of its own.
            cs.emitting = 0;
            cs.isChild = 1;
            cs.countScale = (float)capacity;
            part_StartEmitter(e->child, &cs, effect, depth + 1);
        }
    }
    e->capacity = 0;
    if (capacity > 0) {
        // When the pool refuses, capacity stays 0 and part_EmitOne drops every spawn, so the
        // emitter still runs with nothing to show.
        e->particles = (Particle*)part_PoolAlloc((int32_t)capacity * (int32_t)sizeof(Particle));
        if (e->particles)
            e->capacity = (int32_t)capacity;
        else
            e->manager->refusedArrays++;
    }
    if (e->kind) {
        const float ax[3] = { d->orbitalAxis[0], d->orbitalAxis[1], d->orbitalAxis[2] };
        float n[3] = { ax[0], ax[1], ax[2] };
        Normalise(n);
        const float z[3] = { 0, 0, 1 }, y[3] = { 0, 1, 0 };
        // Near either end of the Z axis the Z auxiliary would be almost parallel, so Y takes its
        // place.
        part_AxisFrame(n, std::fabs(n[2]) > 0.95f ? y : z, e->orbitFrame);
    }
}

// Pick direction around axis a, spread and skip in degrees.
static void PickDirection(ParticleEmitter* e, const float* axis, float spread, float skip, int distribute, float* out)
{
    // The angle away from the axis lies between skip and spread. Skip 90 with spread 90 gives a
    // flat ring around the axis.
    const float p = (skip + U() * (spread - skip)) * Pi / 180.0f;
    float q;
    if (distribute)
        q = e->lastAzimuth + 2.0f * Pi / (float)(e->def->emitBurst > 0 ? e->def->emitBurst : 1);
    else
        q = U() * 2.0f * Pi;
    // Kept so that the next distributed pick can step on from it; with a burst of 4 the steps are
    // 90 degrees.
    e->lastAzimuth = q;
    const float local[3] = { std::sin(p) * std::sin(q), std::cos(p), std::sin(p) * std::cos(q) };
    float a[3] = { axis[0], axis[1], axis[2] };
    Normalise(a);
    // A zero axis, such as that of a parent particle at rest, falls back to straight up.
    if (a[0] * a[0] + a[1] * a[1] + a[2] * a[2] < 0.99f) a[0] = 0, a[1] = 1, a[2] = 0;
    // The local direction already has its pole on Y, so an upward axis needs no frame.
    if (a[1] == 1.0f) {
        std::memcpy(out, local, sizeof local);
        return;
    }
    const float z[3] = { 0, 0, 1 }, my[3] = { 0, -1, 0 };
    float f[9];
    part_AxisFrame(a, a[2] == 1.0f ? my : z, f);
    Carry(f, local, out);
}

// Records which curves and effects the slot has; part_EmitOne stores the bits on the particle at
// birth.
static uint32_t SlotBits(const GraphicSlot* s)
{
    uint32_t b = 0;
    if (s->alphaFunc.table) b |= PT_ALPHA;
    if (s->redFunc.table) b |= PT_RED;
    if (s->greenFunc.table) b |= PT_GREEN;
    if (s->blueFunc.table) b |= PT_BLUE;
    if (s->scaleFunc.table) b |= PT_SCALE;
    if (s->flipFrames > 1) b |= PT_FRAMES;
    if (s->blend == PB_BUMP || s->blend == PB_BUMPADD) b |= PT_BUMP;
    return b;
}

// Gives a particle's present colour and size: its birth values times the slot's curves at its
// phase, with the emitter's tint on red, green and blue but not on alpha. Colour factors are
// divided by 256, so a curve value of 128 turns 255 into 127.
void part_ParticleLook(const ParticleEmitter* e, const Particle* p, uint32_t* colour, float* size)
{
    const GraphicSlot* s = p->slot;
    int i = (int)p->phase;
    // Phase can pass the end of the tables, so the index is held to 0 to 255.
    i = i < 0 ? 0 : i > 255 ? 255 : i;
    uint32_t a = p->colour >> 24, r = p->colour >> 16 & 0xFF, g = p->colour >> 8 & 0xFF, b = p->colour & 0xFF;
    if (s) {
        if (s->alphaFunc.table) a = a * s->alphaFunc.table[i] / 256;
        if (s->redFunc.table) r = r * s->redFunc.table[i] / 256;
        if (s->greenFunc.table) g = g * s->greenFunc.table[i] / 256;
        if (s->blueFunc.table) b = b * s->blueFunc.table[i] / 256;
    }
    float sz = p->scale;
    if (s && s->scaleFunc.table) {
        const float f = p->phase - std::floor(p->phase);
        const uint8_t* t = s->scaleFunc.table;
        const float b0 = t[i], b1 = t[i < 255 ? i + 1 : 255];
        // Unlike the colour curves, size treats 128 as unchanged, so a curve can also enlarge a
        // particle.
        sz *= (b0 * f + b1 * (1.0f - f)) / 128.0f;
    }
    const uint32_t t = e->tint;
    r = r * (t >> 16 & 0xFF) / 256;
    g = g * (t >> 8 & 0xFF) / 256;
    b = b * (t & 0xFF) / 256;
    *colour = a << 24 | r << 16 | g << 8 | b;
    *size = sz;
}

// Adds one particle and returns 1, or returns 0 when there is no graphic, no room, or a life that
// ends within this step. The particle is built in the free place at count and becomes live only
// when count is raised near the end, so an early return leaves nothing to undo.
int part_EmitOne(ParticleEmitter* e, const float* position, const float* direction, float timeOffset, float age,
    const Particle* parent, const ParticleEmitter* parentEmitter, int distribute)
{
    ParticleDef* d = e->def;
    if (d->graphicCount <= 0) return 0;
    if (e->count >= e->capacity) {
        // The pool is full: the newest spawn is the one dropped.
        e->manager->droppedParticles++;
        return 0;
    }
    Particle* p = &e->particles[e->count];
    std::memset(p, 0, sizeof *p);
    p->slot = &d->graphics[std::rand() % d->graphicCount];
    p->tableBits = SlotBits(p->slot);
    p->scale = Adj(p->slot->scale, p->slot->scaleAdj);
    const float alpha = std::fmin(std::fmax(p->slot->alpha, 0.0f), 1.0f);
    // Alpha is put in the top byte with an OR, so the slot's colours must have that byte clear.
    // Alpha 0.5 becomes 127.
    p->colour = p->slot->colours[std::rand() & 3] | (uint32_t)(alpha * 255.0f) << 24;
    // A life of nothing would have no phase rate; it dies at the next update.
    p->life = std::fmax(Adj(e->age, e->ageAdj), 0.001f);
    // Starting angles vary only one way, from the orientation up to orientation plus adjustment,
    // unlike the rates, which vary both ways.
    p->roll = d->orientation[2] + U() * d->orientationAdj[2];
    const bool signedRot = d->flags & PF_SIGNEDROTATIONS;
    // With signed rotations the definition's own sign decides the turning direction; otherwise it
    // is random.
    const float s = signedRot ? 1.0f : Sign();
    p->rollRate = s * Adj(d->rollRot, d->rollRotAdj);
    p->phaseRate = 256.0f / p->life;

    float off[3] = { 0, d->yOffset, 0 };
    const float* size = d->emitShapeSize;
    const float* skip = d->emitShapeSizeSkip;
    auto lerp = [](float a, float b) { return a + U() * (b - a); };
    if (d->emitShape == 1) {
        // Shape 1 is a box with a hollow: one random axis is pushed past the skip size and the
        // other two range over the full box. Size 10 and skip 4 on the positive side start at 2
        // and grow by 0 to 3, ending between 2 and 5.
        const int k = std::rand() % 3;
        const float s2 = signedRot ? 1.0f : Sign();
        off[k] += s2 * skip[k] / 2.0f;
        const float grow = U() * (size[k] - skip[k]) / 2.0f;
        off[k] += off[k] > 0.0f ? grow : -grow;
        for (int j = 0; j < 3; j++)
            if (j != k) off[j] += Adj(0.0f, size[j] / 2.0f);
    } else if (d->emitShape == 2) {
        float dir[3];
        // Shape 2 picks a direction all around, then a separate random distance on each axis
        // between skip and size.
        PickDirection(e, e->direction, 360.0f, 0.0f, 0, dir);
        for (int j = 0; j < 3; j++)
            off[j] += lerp(skip[j], size[j]) * dir[j];
    } else if (d->emitShape == 3) {
        float dir[3];
        // Shape 3 takes a ring direction for x and z and sets the height on its own, which gives a
        // cylinder-like volume.
        PickDirection(e, e->direction, 90.0f, 90.0f, 0, dir);
        off[0] += lerp(skip[0], size[0]) * dir[0];
        off[2] += lerp(skip[2], size[2]) * dir[2];
        off[1] += lerp(skip[1], size[1]) * (signedRot ? 1.0f : Sign());
    }
    float v[3];
    PickDirection(e, direction, d->spread, d->spreadSkip, distribute, v);
    const float speed = Adj(d->speed, d->speedAdj);
    for (int j = 0; j < 3; j++) {
        p->velocity[j] = v[j] * speed;
        p->position[j] = off[j] + position[j];
    }
    p->id = e->nextId++;
    // The phase rate was set from the full life, so ageing keeps both in step: life 2 with age 0.5
    // leaves 1.5 and phase 64, and 1.5 seconds at 128 per second end at 256.
    p->life -= age;
    p->phase = age * p->phaseRate;
    if (parent && parentEmitter) {
        if (d->flags & (PF_USEPARENTSCALE | PF_USEPARENTCOLOR | PF_USEPARENTALPHA)) {
            uint32_t c;
            float sz;
            // Reads the parent's look at its current phase, so the new particle inherits the
            // curved colour and size, not the parent's birth values.
            part_ParticleLook(e, parent, &c, &sz);
            if (d->flags & PF_USEPARENTSCALE) p->scale = sz;
            if (d->flags & PF_USEPARENTALPHA) p->colour = (p->colour & 0x00FFFFFFu) | (c & 0xFF000000u);
            if (d->flags & PF_USEPARENTCOLOR) p->colour = (p->colour & 0xFF000000u) | (c & 0x00FFFFFFu);
        }
        if (d->flags & PF_USEPARENTROTATIONS) p->roll = parent->roll;
    }
    if (e->child) {
        const ParticleDef* c = e->child->def;
        const float rc = std::fmax(Adj(c->emitRate, c->emitRateAdj), 0.001f);
        // The accumulator is the time until this particle next spawns into the child emitter.
        p->accumulator = c->emitDelay;
        p->childInterval = 1.0f / rc;
        // The cap keeps the conversion to an integer in range.
        p->childRemaining = (int32_t)std::fmin(rc * Adj(c->emitDuration, c->emitDurationAdj), 1e6f);
        if (d->flags & PF_ONMYDEATH) {
            // For a death stream the wait is the whole remaining life, and a single burst is all
            // it may emit.
            p->accumulator = p->life;
            p->childRemaining = c->emitBurst;
        }
    }
    if (e->kind) {
        const float sy = signedRot ? 1.0f : Sign(), sp = signedRot ? 1.0f : Sign(), so = signedRot ? 1.0f : Sign();
        p->yaw = d->orientation[0] + U() * d->orientationAdj[0];
        p->yawRate = sy * Adj(d->yawRot, d->yawRotAdj);
        p->pitch = d->orientation[1] + U() * d->orientationAdj[1];
        p->pitchRate = sp * Adj(d->pitchRot, d->pitchRotAdj);
        p->orbitRate = so * Adj(d->orbitalSpeed, d->orbitalSpeedAdj) * Pi / 180.0f;
        // The rotor downwash volume that holds the particle at birth.
        const Vec3 born = { p->position[0], p->position[1], p->position[2] };
        FixedVec at;
        math_FloatVecToFixed(&at, &born);
        p->downwash = (uint32_t)fx_FindDownwash(&at);
        if ((d->flags & PF_CONTROLEDALLIGNMENT) && parent) {
            p->yaw = parent->yaw;
            p->pitch = parent->pitch;
            p->roll = parent->roll;
        }
        // Turns the spawn offset from the emission point into the orbit frame, so the shape's Y
        // axis lies along the orbital axis.
        if (d->moveKinds & PM_ORBIT) {
            float o[3];
            for (int j = 0; j < 3; j++)
                o[j] = p->position[j] - position[j];
            float t[3];
            Carry(e->orbitFrame, o, t);
            for (int j = 0; j < 3; j++)
                p->position[j] = position[j] + t[j];
        }
    }
    // A particle that would be dead before the step ends is not kept, though it has used up an id.
    if (p->life >= 0.0f && p->life <= timeOffset) return 0;
    e->count++;
    for (int j = 0; j < 3; j++) {
        e->boundsMin[j] = std::fmin(e->boundsMin[j], p->position[j]);
        e->boundsMax[j] = std::fmax(e->boundsMax[j], p->position[j]);
    }
    return 1;
}

// Spends the step and the time left from the last one in whole intervals. With an interval of 0.1,
// a step of 0.25 emits twice and carries 0.05 over, so the rate does not depend on the step
// length.
static void Emit(ParticleEmitter* e, float dt)
{
    ParticleDef* d = e->def;
    float T = dt + e->leftover;
    if (e->budget <= 0) {
        e->leftover = T;
        return;
    }
    float o = 0.0f;
    while (T - e->interval > 0.0f && e->budget > 0) {
        for (int32_t b = 0; b < d->emitBurst && e->budget > 0; b++) {
            part_EmitOne(e, e->position, e->direction, T - e->interval, o, nullptr, nullptr,
                b > 0 && (d->flags & PF_BURSTDISTRIBUTE));
            // The budget falls even when part_EmitOne refuses the particle, so a full array does
            // not prolong emission.
            if (!(d->flags & PF_FOREVEREMIT)) e->budget--;
        }
        T -= e->interval;
        float interval = e->baseInterval;
        if (d->emitRateFunc.table) {
            // Phase may be negative during the delay; adding 256 before the second remainder keeps
            // the index in range, so -3 reads entry 253.
            const int i = ((int)e->phase % 256 + 256) % 256;
            const float b = d->emitRateFunc.table[i];
            interval = b > 0.0f ? e->baseInterval / (b / 128.0f) : 1e9f;
        }
        e->interval = interval;
        o += e->interval;
    }
    e->leftover = T;
}

// Advances the emitter by dt and returns whether it is still alive. The order matters: children
// spawn before deaths, and deaths are cleared before movement and new emission.
int part_UpdateEmitter(ParticleEmitter* e, float dt)
{
    ParticleDef* d = e->def;
    // With this flag an emitter out of view is frozen: no ageing, movement or emission. An empty
    // one has its bounds put back on its position first, so the test uses where it is now.
    if (d->flags & PF_NOVISNOUPDATE) {
        if (e->count == 0)
            for (int j = 0; j < 3; j++)
                e->boundsMin[j] = e->boundsMax[j] = e->position[j];
        if (!part_EffectVisible(e->effect) || !part_BoundsVisible(e->boundsMin, e->boundsMax))
            return part_EmitterAlive(e);
    }
    PartManager* m = e->manager;
    if (d->flags & PF_AMBIENTCOLOR)
        e->tint = part_EffectIndoors(e->effect) ? m->lightIndoor : m->lightOutdoor;
    else
        e->tint = m->lightPlain;
    // Child emission.
    if (e->child && e->count > 0) {
        const ParticleDef* c = e->child->def;
        // Runs before the death pass so that a particle ending in this step can still release its
        // death burst.
        for (int32_t i = 0; i < e->count; i++) {
            Particle* p = &e->particles[i];
            if (p->childRemaining < 1) continue;
            float t = dt;
            if (t - p->accumulator <= 0.0f) {
                p->accumulator -= t;
                continue;
            }
            int32_t emitted = 0;
            float o = 0.0f;
            do {
                t -= p->accumulator;
                float next = p->childInterval;
                if (c->emitRateFunc.table) {
                    // The child's rate curve is read at the parent particle's phase, not at either
                    // emitter's.
                    const int k = ((int)p->phase % 256 + 256) % 256;
                    const float b = c->emitRateFunc.table[k];
                    next = b > 0.0f ? p->childInterval / (b / 128.0f) : 1e9f;
                }
                p->accumulator = next;
                for (int32_t b = 0; b < c->emitBurst; b++) {
                    part_EmitOne(e->child, p->position, p->velocity, t, o, p, e,
                        b > 0 && (c->flags & PF_BURSTDISTRIBUTE));
                    emitted++;
                }
                o += p->childInterval;
            } while (t - p->accumulator > 0.0f && emitted < p->childRemaining);
            // The limit is checked only between bursts, so the count can go below zero: 3
            // remaining with bursts of 2 emit 4 and leave -1, which the test at the loop's start
            // treats as finished.
            p->childRemaining -= emitted;
        }
    }
    // Taken before the death pass, so it includes particles about to be removed.
    if (e->count > e->peakCount) e->peakCount = e->count;
    // Death: the last particle moves into the dead one's place.
    for (int32_t i = 0; i < e->count;) {
        Particle* p = &e->particles[i];
        // After a removal the index stays put, because the particle moved in has not been tested
        // yet.
        if (p->life < dt || ((d->flags & PF_INITIALYCLIP) && p->position[1] < e->position[1])) {
            *p = e->particles[--e->count];
            continue;
        }
        i++;
    }
    // Moving comes before emitting, so particles born in this step are not moved by it; the
    // previous position is overwritten only after both.
    part_MoveEmitter(e, dt);
    if (e->emitting) Emit(e, dt);
    std::memcpy(e->previousPosition, e->position, sizeof e->position);
    e->phase += dt * e->phaseRate;
    const int alive = part_EmitterAlive(e);
    // A child stream's budget does not run out by itself, so it must be cleared here or the child
    // would stay alive after its parent.
    if (!alive && e->child) part_StopEmitting(e->child);
    return alive;
}
