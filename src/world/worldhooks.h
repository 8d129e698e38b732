// Calls of the world's movers into higher subsystems (messages, sound,
// effects, terrain, model rendering). Those subsystems install their
// functions at start-up; a hook left null does nothing (heights read 0).
#pragma once
#include <cstdint>

struct Dcb;
struct FixedVec;

struct WorldHooks
{
    // The server's messages.
    void (*sendObjectPartState)(Dcb* object, int32_t part);
    void (*sendObjectDestroy)(Dcb* object, int32_t kind);
    // Looping emitter of one layer 1..7.
    void (*setSoundEmitter)(Dcb* object, void* trigger, const FixedVec* position, int32_t layer,
        int32_t rangeClass, float volume, uint16_t parameter);
    void (*playImpactSound)(Dcb* object);
    // An effect at every model node of that name.
    void (*spawnAtModelNodes)(Dcb* object, const char* effect, const char* node);
    // An effect at a point, owned by the object (or null).
    void (*spawnEffectAt)(Dcb* owner, const char* effect, const FixedVec* at);
    void (*addImpact)(const FixedVec* at, const char* ammunition);
    int32_t (*groundHeight)(int32_t x, int32_t y);
    int32_t (*waterLevel)(int32_t x, int32_t y);
    // Death progress 16.16, 1.0 at the end.
    int32_t (*deathProgress)(Dcb* object);
    // Whether positional sound is on.
    int32_t (*soundOn)();
    // Writes the door hooks into a model's node-hook slots.
    void (*setDoorHooks)(Dcb* object);
    // Height (top minus bottom extent, 16.16) of a model part of the object.
    int32_t (*partHeight)(Dcb* object, int32_t part);
    // How far a fallen crane boom lands above the terrain (its linked part's
    // first node: the difference of the two vertical extents' sizes).
    int32_t (*boomLandingRaise)(Dcb* boom);
};

extern WorldHooks WorldHook;
