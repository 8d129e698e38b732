// The model renderer's shared state that other subsystems reset: the
// vertex-shader constant block and the remembered vertex-blend mode (the
// pass-context stack is render/drawqueue's).
#pragma once
#include <cstdint>

enum
{
    RENDER_VS_FLOATS = 558,
};

struct RenderState
{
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
// tags, screen tints and the sky layers. The building lists link facing
// view-throughs and the world of a view gathers what it can see
// (render/vis); the drawing is the least form until the scene renderer is
// built: every call is written to the service log with its arguments.
void render_InitBuildings();
void render_InitBuildingLists();
void render_FreeBuildings();
void render_World(ViewFrustum* frustum, int32_t flags);
void render_DrawNameTags();
// A quad over the viewport at depth 0.5: mode 0 lowers the colour's missing
// channels, modes 1 and 2 blend white by the alpha.
void render_ScreenTint(Screen2D* screen, uint32_t colour, int32_t mode);
// The two sky layers.
void render_DrawSkyLayers();
