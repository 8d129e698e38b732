// The model renderer's shared state that other subsystems reset: clip
// distances, the pass-context stack, the vertex-shader constant block, the
// lighting colour defaults and the remembered vertex-blend mode. Only this
// state exists so far; the renderer itself comes with its own work.
#pragma once
#include <cstdint>

// The pass context: the words' meaning is the renderer's.
struct PassContext
{
    int32_t word[16];
};

enum
{
    RENDER_PASS_STACK = 16,
    RENDER_VS_FLOATS = 558,
    RENDER_LIGHT_DEFAULTS = 10
};

struct RenderState
{
    float farPlane; // 1000.0 at load
    float nearPlane; // 0.2 at load
    PassContext passStack[RENDER_PASS_STACK];
    int32_t passDepth; // records on the stack
    float vsConstants[RENDER_VS_FLOATS]; // view and projection first
    float lightDefaults[RENDER_LIGHT_DEFAULTS];
    int32_t vertexBlendMode; // last sent; -1 sends it again
};

extern RenderState ModelRender;

// Each returns the old value.
float render_SetFarPlane(float distance);
float render_SetNearPlane(float distance);
// Back to the values at load.
void render_ResetState();
