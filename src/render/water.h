// The water: a flat lake or sea at the environment's water height (0 = none),
// drawn over the whole screen as one screen-space grid whose rows run parallel
// to the horizon, seen from above or from below, at one of four qualities:
// 0 a plain translucent surface, 1 the sky maps and animated waves, 2 the
// mirrored scene (rendered into a target every frame) under animated waves,
// 3 the same with the pixel shader that bends the reflection by a bump map.
// The waves are two 128 x 128 textures uploaded every frame, made from a
// noise map and a sine table whenever the half clock has moved on.
#pragma once
#include <cstdint>

#include "gfx/gdraw.h"

struct GTexture;
struct GMaterial;
struct GTarget;
struct Orient;

enum
{
    WATER_MAP = 128, // side of the noise map and the wave textures
    WATER_POOL_VERTICES = 1000,
    WATER_SHADER_VERTEX = 64,
    WATER_SHADER_FVF = 0x1404C4, // pre-transformed, two colours, sets of 2, 3, 3 and 2
    WATER_TARGET_SMALL = 256,
    WATER_TARGET_LARGE = 512,
    WATER_ROWS_A_BATCH = 5,
};

struct WaterState
{
    int32_t quality; // the setting as mission start left it (3 only with pixel shaders)
    uint8_t noise[WATER_MAP * WATER_MAP];
    int8_t sine[256];
    uint32_t waves[WATER_MAP * WATER_MAP]; // "w2a" as last uploaded
    uint32_t bumps[WATER_MAP * WATER_MAP]; // "w2b"
    // The half clock the two pictures were made for (wavesMade 1): a frame
    // of the same half clock uploads them again without making them anew.
    int32_t wavesHalfClock;
    int32_t wavesMade;
    GTexture* w2a;
    GTexture* w2b;
    GTexture* sky1;
    GTexture* sky2;
    GMaterial* skyMaterial;
    GMaterial* waveMaterial;
    GMaterial* skyWaveMaterial;
    GMaterial* targetMaterial;
    GMaterial* surfaceA; // seen from above
    GMaterial* surfaceB; // seen from below
    GMaterial* blankMaterial;
    uint32_t shader; // 0: none (quality 3 then draws as 2)
    GTarget* target;
    int32_t targetSize;
    VertexPool pool;
    int32_t poolMade;
    // Per frame.
    uint32_t wavePhase; // (3 x clock) << 24
    int32_t halfClock;
    float skyOffset; // sky-scroll texture offset
    float depthA, depthB; // z = (depth x A - B) / depth
    // What the frames did, for tests and the frame statistics.
    int32_t reflectionPasses; // reflections asked for by the terrain pre-pass
    int32_t reflections; // reflections rendered
    int32_t surfaces; // surfaces drawn
    int32_t lastRows; // rows of the last surface
};
extern WaterState Water;

struct ViewFrustum;
struct ViewParams;
// What the water asks of the game: the view frustum of a camera (the world's
// own builder, set at start-up; null: no reflection is rendered).
struct WaterHooks
{
    void (*buildView)(ViewFrustum* out, const ViewParams* view);
};
extern WaterHooks WaterHook;

// Mission start: lowers quality 3 to 2 without pixel shaders, then the noise
// map, the sine table, the textures, materials and (quality 3) the shader.
void water_Init();
// Mission start: the reflection target (512 with the large-target setting,
// else 256 a side).
void water_CreateTarget();
// Mission start and after a device reset: the water vertex pool.
void water_PoolInit();
// Mission teardown and before a device reset.
void water_PoolFree();
// Mission teardown: materials, textures and shader; then the target.
void water_Release();
void water_ReleaseTarget();
// Terrain pre-pass: the reflection from the follow camera's placement.
void water_UpdateReflection();
// The mirrored scene into the reflection target (quality 2 and 3 only).
void water_RenderReflection(const Orient* camera);
// The surface from above (side 0) or below (side 1); from the terrain's
// water hook in the world render. The wakes follow the surface from above.
void water_Draw(int32_t side);

// ---- the parts, as tests reach them ----------------------------------------
// 128 x 128 bytes from random generator A, stretched over 0..255.
void water_BuildNoise(uint8_t out[WATER_MAP * WATER_MAP]);
// Entry j = integer(sin(j x 2 pi / 256) x 64).
void water_BuildSine(int8_t out[256]);
// The wave and bump pictures of clock t from the noise map and sine table
// (not uploaded).
void water_MakeWaves(const uint8_t* noise, const int8_t* sine, int32_t t, uint32_t* waves, uint32_t* bumps);
// Pixels from one grid row to the next at that depth (units): from above
// max(2, min(9, integer(500 / depth))), from below 4.
int32_t water_RowStep(float depth, int32_t side);
// 1 when the surface is drawn from that side for a camera at that height
// (16.16) over water at `level` (16.16, 0 = no water).
int32_t water_SideVisible(int32_t side, int32_t cameraZ, int32_t level);
