/*
 * Advances the particles of one emitter by a time step and rebuilds the emitter's bounding box
 * from where they end up. part_MoveEmitter works out what the particles share, such as wind, orbit
 * axis and drag, then takes each through velocity, gravity, drag and ageing. Emitters of a nonzero
 * kind add wind, orbit, following the emitter and rotor downwash. The order matters, as later
 * steps work on the position and velocity left by earlier ones.
 */
#include <cmath>
#include <cstring>

#include "core/mathrender.h"
#include "terrain/fx.h"
#include "terrain/particles/partemit.h"

// The two tests are independent because the box starts inverted: a first particle at 3 must set
// both the minimum and the maximum to 3.
static void Grow(ParticleEmitter* e, const float* p)
{
    for (int j = 0; j < 3; j++) {
        if (p[j] < e->boundsMin[j]) e->boundsMin[j] = p[j];
        if (p[j] > e->boundsMax[j]) e->boundsMax[j] = p[j];
    }
}

// v turned about the unit axis n by theta (radians).
static void Turn(const float* n, float c, float s, float* v)
{
    // Both products are taken before the loop, which overwrites v in place. A quarter turn (c = 0,
    // s = 1) about (0, 1, 0) takes (1, 0, 0) to (0, 0, -1).
    const float cross[3] = { n[1] * v[2] - n[2] * v[1], n[2] * v[0] - n[0] * v[2], n[0] * v[1] - n[1] * v[0] };
    const float dot = n[0] * v[0] + n[1] * v[1] + n[2] * v[2];
    for (int j = 0; j < 3; j++)
        v[j] = v[j] * c + cross[j] * s + n[j] * dot * (1.0f - c);
}

// A particle carried by the rotor downwash: the volume that holds it is
// looked for again once in 16 whole steps of its phase (offset by its place
// in the array); while one holds it, the column pushes its velocity (the
// position the push leaves is dropped).
static void FocalWind(Particle* p, int32_t index)
{
    const Vec3 at = { p->position[0], p->position[1], p->position[2] };
    const Vec3 vel = { p->velocity[0], p->velocity[1], p->velocity[2] };
    FixedVec P, V;
    math_FloatVecToFixed(&P, &at);
    math_FloatVecToFixed(&V, &vel);
    // s grows along the array, which spreads the searches of a large emitter over several updates.
    // A particle with s = 3 searches while its whole phase is 12, 28 and so on; in between it
    // keeps its last answer, including 0 for none.
    const int64_t s = (int64_t)index * (int64_t)sizeof(Particle) / 72, k = (int64_t)p->phase;
    if ((s + k) % 16 == 15) p->downwash = (uint32_t)fx_FindDownwash(&P);
    if (!p->downwash) return;
    fx_PushInDownwash((int32_t)p->downwash, &P, &V);
    Vec3 out;
    math_FixedVecToFloat(&out, &V);
    p->velocity[0] = out.x;
    p->velocity[1] = out.y;
    p->velocity[2] = out.z;
}

void part_MoveEmitter(ParticleEmitter* e, float dt)
{
    const ParticleDef* d = e->def;
    // An inverted box, so that the first particle passed to Grow replaces both ends.
    for (int j = 0; j < 3; j++) {
        e->boundsMin[j] = 1e15f;
        e->boundsMax[j] = -1e15f;
    }
    if (e->kind) {
        for (int j = 0; j < 3; j++)
            e->wind[j] = (d->flags & PF_GLOBALWIND) ? e->manager->wind[j] : 0.0f;
    }
    // PM_NORMAL wins when both bits are set. PM_ORBIT is an addition to one of these two and moves
    // nothing alone.
    const bool normal = d->moveKinds & PM_NORMAL;
    const bool gravitate = !normal && (d->moveKinds & PM_GRAVITATE);
    if (!normal && !gravitate) return; // nothing moves, turns or ages
    float axis[3] = { d->orbitalAxis[0], d->orbitalAxis[1], d->orbitalAxis[2] };
    const float al = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // Turn needs a unit axis; a zero axis is left as it is to avoid dividing by zero.
    if (al > 0.0f)
        for (float& a : axis)
            a /= al;
    float shift[3];
    for (int j = 0; j < 3; j++)
        shift[j] = e->position[j] - e->previousPosition[j];
    const float drag = dt * e->dragFactor;
    for (int32_t i = 0; i < e->count; i++) {
        Particle* p = &e->particles[i];
        // Position uses the velocity from before this step's gravity, so a particle at rest starts
        // to shift one update later.
        for (int j = 0; j < 3; j++)
            p->position[j] += p->velocity[j] * dt;
        if (normal) {
            p->velocity[1] += dt * e->gravityAccel;
        } else {
            float g[3];
            for (int j = 0; j < 3; j++)
                g[j] = p->position[j] - e->position[j];
            const float l = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
            // A particle exactly at the emitter has no direction to be pulled in, so g stays zero.
            if (l > 0.0f)
                for (float& c : g)
                    c /= l;
            // The direction is taken into the emitter's axes, scaled there and brought back by the
            // transposed frame. A mask of (1, 0, 1) removes the pull along the frame's second row.
            if (e->hasGravityMask) {
                float local[3];
                for (int r = 0; r < 3; r++)
                    local[r] = (g[0] * e->frame[r * 3] + g[1] * e->frame[r * 3 + 1] + g[2] * e->frame[r * 3 + 2])
                        * d->gravityMask[r];
                for (int j = 0; j < 3; j++)
                    g[j] = local[0] * e->frame[j] + local[1] * e->frame[3 + j] + local[2] * e->frame[6 + j];
            }
            // A positive gravity pulls toward the emitter (gravityAccel is negative).
            for (int j = 0; j < 3; j++)
                p->velocity[j] += g[j] * dt * e->gravityAccel;
        }
        // With dt 0.1 and dragFactor 0.5 a velocity of 10 drops to 9.5.
        for (float& v : p->velocity)
            v -= v * drag;
        p->drawnMark = 0;
        p->roll += dt * p->rollRate;
        if (!(d->flags & PF_NEVERAGE)) p->life -= dt;
        p->phase += dt * p->phaseRate;
        if (e->kind) {
            // Wind moves the position directly and never enters the velocity, so drag does not
            // wear it down.
            for (int j = 0; j < 3; j++)
                p->position[j] += e->wind[j] * dt;
            p->yaw += dt * p->yawRate;
            p->pitch += dt * p->pitchRate;
            if (d->moveKinds & PM_ORBIT) {
                const float th = dt * p->orbitRate;
                const float c = std::cos(th), s = std::sin(th);
                float o[3];
                for (int j = 0; j < 3; j++)
                    o[j] = p->position[j] - e->position[j];
                Turn(axis, c, s, o);
                // The velocity turns by the same angle as the offset, so the particle's heading
                // relative to the emitter is kept.
                Turn(axis, c, s, p->velocity);
                for (int j = 0; j < 3; j++)
                    p->position[j] = e->position[j] + o[j];
            }
            if (d->flags & PF_POSITIONRELATIVE)
                for (int j = 0; j < 3; j++)
                    p->position[j] += shift[j];
            // This comes after the position is settled, so the push shows in the next update's
            // movement.
            if (d->flags & PF_FOCALWIND) FocalWind(p, i);
        }
        // The box covers particle centres; their drawn size is not included.
        Grow(e, p->position);
    }
}
