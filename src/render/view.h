// View set-up: the viewport, cameras and projections, near and far planes,
// fog, tint and flash colours and the fixed scene lights, sent to the
// Direct3D 8 device and kept in one shared record so the model renderer, the
// shadow code and the shaders can read back what was set. All matrices are
// row-vector Matrix4 in render axes (core/mathrender.h); distances in render
// units (one world unit).
#pragma once
#include <cstdint>

#include "core/mathrender.h"
#include "render/models/gpmfile.h"

enum
{
    RENDER_DEPTH_SLICES = 4,
    RENDER_COLOURS = 16,
    RENDER_SCALARS = 4,
    // Projector records staged for one object's per-pixel lights.
    RENDER_STAGED_PROJECTORS = 32,
};

// Entries of MaterialColourTable that have a fixed meaning.
enum
{
    RENDER_COLOUR_BLACK = 0,
    RENDER_COLOUR_WHITE = 1,
    RENDER_COLOUR_SURFACE1 = 2,
    RENDER_COLOUR_SURFACE2 = 3,
    RENDER_COLOUR_ANIMATED = 4,
    RENDER_COLOUR_AMBIENT = 6,
    RENDER_COLOUR_FLASH1 = 7,
    RENDER_COLOUR_FLASH2 = 8,
    RENDER_COLOUR_KEY = 9,
    RENDER_COLOUR_TINT = 10,
};

// The device lights the fixed scene lighting owns.
enum
{
    RENDER_LIGHT_KEY = 0,
    RENDER_LIGHT_FILL = 1,
    RENDER_LIGHT_UPPER = 2,
    RENDER_LIGHT_LOWER = 3,
};

struct RenderViewState
{
    int32_t viewportX;
    int32_t viewportY;
    int32_t viewportWidth;
    int32_t viewportHeight;
    float minDepth;
    float maxDepth;
    float nearPlane; // 0.2 at start
    float farPlane; // 1000.0 at start
    Matrix4 view;
    Matrix4 camera; // inverse of view: row 3 is the camera position
    Matrix4 projection;
    Matrix4 viewProjection;
    Matrix4 viewProjectionT; // transposed, as vertex shaders take it
    Matrix4 depthSlice[RENDER_DEPTH_SLICES];
    float fogStart;
    float fogEnd;
    float globalAlpha; // 1.0 at reset; multiplies every material's alpha
    int32_t cullFlip;
    // What the device asks for (0 on every device so far): the camera's
    // rotation in texture matrix 2 for reflections, and depth-separated passes
    // done by slightly shifted projections.
    int32_t wantsCameraReflection;
    int32_t wantsDepthSlices;
};

// The fixed scene lighting, 24 words, copied whole when set.
struct SceneLightSet
{
    int32_t keyOn;
    float key[4]; // r, g, b, alpha (alpha forced to 0)
    int32_t fillOn;
    float fill[4];
    float ambient[4]; // computed when set: (sky + ground) / 2
    float sky[4]; // alpha forced to 0
    float ground[4]; // alpha forced to 0
    float hemisphere; // strength; <= 0 switches lights 2 and 3 off
    int32_t silhouette; // non-zero: every model material is black but its alpha
};
static_assert(sizeof(SceneLightSet) == 24 * 4, "SceneLightSet is 24 words");

// What the shaders and the texture factor take from the scene lights.
struct SceneShaderColours
{
    float upper[4]; // ambient + light 2 colour
    float lower[4]; // ambient + light 3 colour
    float ambient[4];
    float key[4]; // zero while the key light is off
    Vec3 keyDirection; // the vector given to light 0
    uint32_t keyFactor; // 0x00RRGGBB of the record's key colour, on or off
    uint32_t hemisphereFactor; // 0x00RRGGBB of upper - ambient
};

// One projector of the object being drawn, moved into its object space.
struct StagedProjector
{
    Projector record;
    Matrix4 placement; // inverse(object) x the projector's placement
    Vec3 direction; // in object space
};

extern RenderViewState RenderView;
extern SceneLightSet RenderSceneLights;
extern SceneShaderColours RenderSceneColours;
extern float MaterialColourTable[RENDER_COLOURS][4];
extern float MaterialScalarTable[RENDER_SCALARS];
extern uint32_t RenderTintColour; // packed result, 0x00FFFFFF before the first call
extern StagedProjector RenderStagedProjectors[RENDER_STAGED_PROJECTORS];
extern int32_t RenderStagedCount;

// The model ambient colour and the two model light colours (0x00RRGGBB) the
// environment gives each tick, kept for the model renderer.
extern uint32_t RenderEnvLights[3];

// Called by the graphics layer's render-state reset (menu and mission start):
// near 0.2, far = farPlane (at least 1), colours 0 and 1 black and white,
// scalars 0 and 1, global alpha 1.
void render_ResetViewState(float farPlane);

void render_LightingOff();
// Depth range 0 to 0.999969482421875.
void render_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
// Depth range 0 to 0.1: first-person weapon and 3-D HUD parts in front of the world.
void render_SetViewportNear(int32_t x, int32_t y, int32_t width, int32_t height);
// Each returns the previous value.
float render_SetFarPlane(float distance);
float render_SetNearPlane(float distance);
// fovDegrees is horizontal; the vertical one follows from the remembered viewport.
void render_SetCamera(const Matrix4* view, float fovDegrees);
// As render_SetCamera with the viewport's width and height scaled before the
// aspect is taken (sub-views, zoomed windows).
void render_SetCameraScaled(const Matrix4* view, float fovDegrees, float widthFactor, float heightFactor);
// Orthographic cameras looking along direction, halfSize units each side:
// shadow maps (depth 0.2 to 5000.2) and terrain map views (0.1 to 2000.1).
void render_SetOrthoCamera(const Vec3* direction, float halfSize);
void render_SetTopDownCamera(const Vec3* direction, float halfSize);
void render_SetWorldMatrix(const Matrix4* world);
// kind 0 exponential from end; 2 linear from end / 2, 3 from end / 4; any
// other kind linear from start.
void render_SetFog(float start, float end, int32_t kind);
void render_SetTintColour(uint32_t colour);
void render_SetFlashColours(uint32_t colour1, uint32_t colour2);
void render_SetSceneLights(const SceneLightSet* lights);
void render_LightsOff();
void render_SetGlobalAlpha(float alpha);
void render_SetCullFlip(int32_t flag);
// Shadow projections for a caster: out1 maps a point to the silhouette's
// (u, v), out2 to depth coordinates. With cameraSpace the matrices take
// camera-space points (fixed-function texture generation).
void render_BuildShadowTexMatrices(Matrix4* out1, Matrix4* out2, const Vec3* direction1, float halfSize,
    const Vec3* centre, const Vec3* direction2, int32_t cameraSpace);
// Both pairs: camera-space into texture matrices 10 and 11, world-space into
// vertex-shader constants 32-39.
void render_SetShadowTexMatrices(const Vec3* direction1, float halfSize, const Vec3* centre, const Vec3* direction2);
// Stages the projectors of the model's first level for an object placed by
// objectMatrix; entries past RENDER_STAGED_PROJECTORS are dropped.
void render_StageObjectLightInfo(const ModelHeader* model, const Matrix4* objectMatrix);
void render_ClearObjectLightInfo();
// Environment light colours, see RenderEnvLights.
void render_SetEnvironmentLights(uint32_t ambient, uint32_t light1, uint32_t light2);
