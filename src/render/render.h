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

struct Matrix4;
struct Screen2D;
struct ViewFrustum;

// The scene renderer as mission start, the game frame and the environment
// cube ask for it: buildings, viewport and camera, the world of one view, name
// tags, screen tints and the sky layers. Least form until the scene renderer
// is built: every call is written to the service log with its arguments.
void render_InitBuildings();
void render_InitBuildingLists();
void render_FreeBuildings();
void render_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void render_SetCamera(const Matrix4* view, float fovDegrees);
void render_LightingOff();
// Fog from start x end to end (world units) of a kind (0 exponential, else
// linear variants); least form: logged.
void render_SetFog(float start, float end, int32_t kind);
// The model ambient colour and the two model light colours (0x00RRGGBB) the
// environment gives each tick; least form: kept in RenderEnvLights.
void render_SetEnvironmentLights(uint32_t ambient, uint32_t light1, uint32_t light2);
extern uint32_t RenderEnvLights[3];
void render_World(ViewFrustum* frustum, int32_t flags);
void render_DrawNameTags();
// A quad over the viewport at depth 0.5: mode 0 lowers the colour's missing
// channels, modes 1 and 2 blend white by the alpha.
void render_ScreenTint(Screen2D* screen, uint32_t colour, int32_t mode);
// The model renderer's defaults after a foreign pass, and the two sky layers.
void render_RestoreModelDefaults();
void render_DrawSkyLayers();
