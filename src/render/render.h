// The model renderer's shared state that other subsystems reset (the
// vertex-shader constant block and the remembered vertex-blend mode; the
// pass-context stack is render/drawqueue's), and the world render: the 3-D
// world of one view in its fixed order of passes (sun and stars, buildings,
// objects and people, debris, water from above, light glows, water from
// below, decals, particles, the sun's reflection, the under-water tint and
// the glare model), the two object passes with their lighting, the mirrored
// scene of the water reflection and the full-viewport tint quad.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "core/mathrender.h"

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

struct Dcb;
struct Screen2D;
struct ViewFrustum;

// The light an object is drawn with, channels 0..1: the sun (a directional
// key light) and the light from above and from below.
struct ObjectLight
{
    int32_t on; // 1: the sun shines on it
    float sun[3];
    float upper[3];
    float lower[3];
    float strength; // 1.0
};

// Per-frame state of the world render. The LOD scale it sets each view
// ((object detail x 0.33 + 0.34) x 640 / view width, 4.0 while frames are
// captured) and the hidden-group mask of the model being drawn are the
// object draw's ObjLodScale and NodeHideMask (render/objlod.h).
struct WorldRender_t
{
    // Camera space to u = (world height - water level) + 0.5 in texture
    // matrix 12, so a reflected draw can cut away what lies under the water.
    Matrix4 waterClip;
    int32_t reflecting; // 1 while the mirrored scene is drawn
    // Receiver redraws of this frame, handed to the shadows' detail choice
    // by the next world render, and the values it handed last.
    int32_t shadowPolygons;
    int32_t shadowDraws;
    int32_t lastShadowPolygons;
    int32_t lastShadowDraws;
    ObjectLight light; // as last set
    FixedVec camera; // the view's camera (16.16), for the distance fade
};
extern WorldRender_t WorldRender;

// How a pass draws one object; tests put a recorder in its place. Starts as
// render_DrawObject.
extern void (*WorldRenderDraw)(Dcb* object, int32_t size, int32_t frustum);

// Mission start of the building lists: they link facing view-throughs
// (render/vis).
void render_InitBuildingLists();

// Draws the 3-D world of the view (the second word is not used).
void render_World(ViewFrustum* view, int32_t unused);
// The building list: each building once, or twice when it has an interior
// (its outside in sunlight, then its visible rooms in interior light).
void render_DrawBuildings();
// The object list, then the people list with their distance fade.
void render_DrawObjects();
// Light record, lighting context and dynamic lights for one object (also
// the first-person weapon and the HUD's 3-D items).
void render_LightObject(Dcb* object);
void render_SetSunLight();
void render_SetInteriorLight();
// shade: the terrain's shadow depth at the object, 0..0x10000 (full shadow
// keeps half the sun).
void render_LightOutdoor(Dcb* object, int32_t shade);
// The mirrored scene, drawn into the water reflection target.
void render_ReflectionScene();
// The fade factor of a person at that distance from the camera: 1.0 when
// near, else lowered by how far and how deep in foliage it stands.
float render_PersonFade(const Dcb* person, const FixedVec* camera);
// A quad over the current viewport at depth 0.5 in colour (0xAARRGGBB):
// kind 0 multiplies the picture (standard material 3), kinds 1 and 2 blend
// by alpha (standard material 2), other kinds keep the current material.
// The two middle words are not used.
void render_DrawTintQuad(Screen2D* screen, int32_t unused1, int32_t unused2, uint32_t colour, int32_t kind);
// The two sky layers of an environment-cube face: the sun and its glare.
void render_DrawSkyLayers();
