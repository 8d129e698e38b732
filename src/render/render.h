// The model renderer's shared state that other subsystems reset: the
// pass-context stack, the vertex-shader constant block and the remembered
// vertex-blend mode. Only this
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
};

struct RenderState
{
    PassContext passStack[RENDER_PASS_STACK];
    int32_t passDepth; // records on the stack
    float vsConstants[RENDER_VS_FLOATS]; // view and projection first
    int32_t vertexBlendMode; // last sent; -1 sends it again
};

extern RenderState ModelRender;

// Back to the values at load.
void render_ResetState();

struct Screen2D;
struct ViewFrustum;

// The scene renderer as mission start, the game frame and the environment
// cube ask for it: buildings, the world of one view, name
// tags, screen tints and the sky layers. Least form until the scene renderer
// is built: every call is written to the service log with its arguments.
void render_InitBuildings();
void render_InitBuildingLists();
void render_FreeBuildings();
void render_World(ViewFrustum* frustum, int32_t flags);
void render_DrawNameTags();
// A quad over the viewport at depth 0.5: mode 0 lowers the colour's missing
// channels, modes 1 and 2 blend white by the alpha.
void render_ScreenTint(Screen2D* screen, uint32_t colour, int32_t mode);
// The model renderer's defaults after a foreign pass, and the two sky layers.
void render_RestoreModelDefaults();
void render_DrawSkyLayers();
