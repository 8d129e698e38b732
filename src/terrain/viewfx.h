// View effects: what the local player sees through optical devices. The
// binocular picture over the screen, the dark ring and reticle of a scoped
// view, and night vision: the scene rendered a second time into a 512-wide
// target with the device's field of view, turned green (with pixel shaders a
// green shader plus a slowly fading bloom of bright areas; without, the
// fixed-function stages) and laid over the screen or inside a lens with a
// blurred rim. The game draws the scene itself through the hooks below, so
// this module needs nothing of the player's or the world's rules.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "gfx/gdraw.h"

struct GTarget;
struct GTexture;
struct GMaterial;
struct ViewParams;

enum
{
    VIEWFX_QUAD_FVF = 0x444, // XYZRHW | DIFFUSE | TEX4
    VIEWFX_QUAD_STRIDE = 52,
    VIEWFX_QUAD_POOL = 100,
    VIEWFX_RIM_WIDTH = 64,
    VIEWFX_RIM_HEIGHT = 16,
    VIEWFX_TARGET_WIDTH = 512,
};

// The glow quads' vertex (pre-transformed, four texture sets).
struct ViewfxQuadVertex
{
    float x, y, z, rhw;
    uint32_t diffuse;
    float uv[4][2];
};
static_assert(sizeof(ViewfxQuadVertex) == VIEWFX_QUAD_STRIDE, "the glow quad vertex is 52 bytes");

struct ViewfxState
{
    int32_t shaderFlag; // 1 with pixel shaders
    int32_t width, height; // the zoom target: 512 x 512 with pixel shaders, 512 x 256 without
    float aspect; // width / height
    GTarget* zoomTarget;
    GTarget* glowTarget; // half the zoom target
    GTarget* rimTarget; // 64 x 16
    VertexPool quadPool; // with pixel shaders only
    int32_t quadPoolMade;
    int32_t noDotProduct; // the night material fell back to modulation
    uint32_t greyShader, greenShader, glowShader;
    GMaterial* greyMaterial;
    GMaterial* nightMaterial;
    GMaterial* glowMaterial;
    GMaterial* bloomMaterial;
    GMaterial* rimMaterial;
    GTexture* overlayTexture; // "Binoculr.tga"
    GMaterial* overlayMaterial;
    int32_t fullScreenScope; // always 1
    // The field of view (16.16 degrees) and first-frame flag of the last
    // night-vision pre-render.
    int32_t lastFov;
    int32_t lastFirstFrame;
};
extern ViewfxState Viewfx;

// What the game supplies: the scene and the local player's devices. Every
// hook may be NULL (no scene, no binoculars, zoom level 1).
struct ViewfxHooks
{
    // Before the zoom target is selected: the view state built from view and
    // the terrain collected for it at the detail factor with depth limit 4,
    // unless the player's indoor view hides the terrain.
    void (*prepareZoomScene)(const ViewParams* view, float detail);
    // Inside the selected, cleared target: sky, the weapon model when weapon
    // is set, terrain, shadows, the world, and the sight overlay (over the
    // view's screen size) when sightOverlay is set. The snapshot of the save
    // slots draws its scene through the same hooks.
    void (*drawZoomScene)(const ViewParams* view, float aspectFactor, int32_t weapon, int32_t sightOverlay);
    int32_t (*binocularsOn)();
    int32_t (*zoomLevel)(); // the scope's magnification, at least 1
};
extern ViewfxHooks ViewfxHook;

void viewfx_Init();
void viewfx_CreateTargets();
void viewfx_ReleaseTargets();
void viewfx_CreateMaterials();
void viewfx_ReleaseMaterials();

int32_t viewfx_IsFullScreenScope();
// A scoped view without night vision is the normal frame with the scope ring
// on top: nothing to render before it.
void viewfx_RenderScopeView(const Orient* camera);

// Night-vision pre-renders into the zoom target (first: night vision was
// switched since the last frame, which clears the bloom).
void viewfx_RenderNightView(const Orient* camera, int32_t first, int32_t weapon);
void viewfx_RenderNightScopeView(const Orient* camera, int32_t first);
void viewfx_RenderNightSightView(const Orient* camera, int32_t first);
// fov in 16.16 degrees.
void viewfx_RenderZoomScene(const Orient* camera, int32_t fov, float aspectFactor, int32_t fineTerrain,
                            int32_t weapon, int32_t sightOverlay, uint32_t tint);
void viewfx_GlowPass(int32_t clear);

// Compositions and overlays over the current screen clip rectangle.
void viewfx_ComposeNightVision();
void viewfx_ComposeNightSight();
void viewfx_ComposeNightScope();
void viewfx_DrawBinocularOverlay();
void viewfx_DrawScopeRing();
void viewfx_DrawReticle(int32_t radius, int32_t cx, int32_t cy, float aspectFactor);

// The reticle's vertices for a screen width (tests and the lens): four posts
// of 7 vertices each (left, up, right, down), then sixteen diamonds of 5
// (right, left, down, up; four each outward). Returns the vertices written
// (108), or 0 when out is smaller.
int32_t viewfx_BuildReticle(int32_t radius, int32_t cx, int32_t cy, float aspectFactor, int32_t screenWidth,
                            GScreenVertex* out, int32_t capacity);
