// Emitters: the live form of one particle definition inside one effect. An
// emitter owns a fixed array of particles from the particle pool, emits at
// the definition's rate from a point, shape and cone, removes dead
// particles by moving the last one into their place, lets each particle emit
// a child stream, and moves its particles every update. Floats in render
// axes (Y up), seconds.
#pragma once
#include <cstdint>

#include "terrain/particles/partmgr.h"

struct EffectInstance;

struct Particle
{
    uint32_t id; // the emitter's running id at birth (drawing density)
    uint32_t tableBits; // PT_* of its slot
    uint32_t colour; // ARGB
    uint32_t downwash;
    float life; // seconds left
    GraphicSlot* slot;
    float position[3], velocity[3];
    float phase, phaseRate; // 0..256 over its life, and 256 / life at birth
    float scale, roll, rollRate;
    uint32_t drawnMark;
    // The child stream it emits.
    float accumulator, childInterval;
    int32_t childRemaining;
    // The emitter classes' extra channels.
    float yaw, yawRate, pitch, pitchRate, orbitRate;
};

enum : uint32_t
{
    PT_ALPHA = 1,
    PT_RED = 2,
    PT_GREEN = 4,
    PT_BLUE = 8,
    PT_SCALE = 16,
    PT_FRAMES = 32,
    PT_BUMP = 128,
};

enum
{
    PART_CHILD_DEPTH = 4, // a chain of child streams deeper than this is cut
    PART_FOREVER = 99999999,
};

struct ParticleEmitter
{
    ParticleDef* def;
    PartManager* manager;
    ParticleEmitter* child;
    EffectInstance* effect;
    int32_t kind; // the class: 0 built-in, 1 and 2 the emitter classes
    int32_t started;
    float position[3], previousPosition[3], direction[3];
    float frame[9], inverseFrame[9]; // rows X, Y, Z of the aim
    uint32_t tint;
    int32_t hasGravityMask;
    float boundsMin[3], boundsMax[3];
    Particle* particles;
    int32_t capacity, count;
    int32_t emitting, isChild, depth;
    float phaseRate, phase, interval, baseInterval;
    int32_t budget, peakCount;
    uint8_t nextId;
    float age, ageAdj, bumpScale, gravityAccel, dragFactor, elasticFactor, pullTowardCamera, leftover;
    float lastAzimuth;
    float wind[3];
    float orbitFrame[9];
};

struct EmitterStart
{
    float position[3], direction[3];
    int32_t emitting;
    float countScale;
    int32_t isChild;
};

// The class factories (registered by the manager).
ParticleEmitter* part_NewBuiltInEmitter(PartManager* manager, ParticleDef* def, void* extra);
ParticleEmitter* part_NewEmitter1(PartManager* manager, ParticleDef* def, void* extra);
ParticleEmitter* part_NewEmitter2(PartManager* manager, ParticleDef* def, void* extra);
// Frees the particle array (the child emitter is deleted by its effect).
void part_DeleteEmitter(ParticleEmitter* e);
void part_StartEmitter(ParticleEmitter* e, const EmitterStart* start, EffectInstance* effect, int32_t depth);
// Advances by dt; non-zero while alive.
int part_UpdateEmitter(ParticleEmitter* e, float dt);
int part_EmitterAlive(const ParticleEmitter* e);
void part_StopEmitting(ParticleEmitter* e);
// Adds one particle; 1 when added, 0 when the array is full (counted in the
// manager as a dropped particle) or the definition has no image.
int part_EmitOne(ParticleEmitter* e, const float* position, const float* direction, float timeOffset, float age,
    const Particle* parent, const ParticleEmitter* parentEmitter, int distribute);
// Moves every particle by dt (gravity, drag, spin, ageing, wind, orbit).
void part_MoveEmitter(ParticleEmitter* e, float dt);
// The particle's colour (curves at its phase, then the emitter's tint) and size.
void part_ParticleLook(const ParticleEmitter* e, const Particle* p, uint32_t* colour, float* size);
// The frame of an axis with an auxiliary axis: rows X, Y (the axis), Z.
void part_AxisFrame(const float* axis, const float* auxiliary, float out[9]);
