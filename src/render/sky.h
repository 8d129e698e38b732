// The bodies in the sky and what they do to the picture: the sun model far
// along the fixed sun direction, a field of 256 twinkling stars, the glare
// model over the sun (faded in only while the sun is seen), its mirror image
// on the water, the white-out and darkening of looking into the sun, and the
// small glow at the light points of other models. All are 3DI models drawn
// through the model drawer with the control register UPL_INTENSITY set to
// their brightness. The cloud layer is terrain/skylayer.h.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct ModelHeader;

enum
{
    SKY_STARS = 256,
    SKY_RANDOM_SEED = (int32_t)0xA55B1EED,
};

struct StarRecord
{
    int32_t x, y, z; // offset from the camera, 16.16
    int32_t scale; // 16.16
    int32_t base; // 1..255 - twinkle
    int32_t twinkle; // 31, 15, 7 or 3
    int32_t brightness;
    int32_t dx, dy, dz; // unit direction, 16.16
};

// One glare record: the sun's or its reflection's.
struct SkyGlare
{
    uint32_t frame; // counts the draws
    uint32_t history; // bit 3 the newest sight, bits 0-3 the last four
    int32_t level; // 0..256, 16 a frame toward 64 x the set history bits
};

struct SkyState
{
    ModelHeader* sun;
    ModelHeader* glare;
    ModelHeader* star;
    ModelHeader* glow; // "upl.3di", at the light points
    uint32_t random; // SKY_RANDOM_SEED at program start, never reset
    StarRecord stars[SKY_STARS];
    SkyGlare sunGlare;
    SkyGlare reflection;
    uint32_t lightFrame; // the light points' jitter
};
extern SkyState SkyBodies;

// One draw of the sky generator: its low 16 bits after a step.
int32_t sky_Random();

// Mission start: the sun, glare, star and glow models that are not loaded
// yet (names from the environment), then the star field.
void sky_LoadModels();
// Mission teardown: the four handles are forgotten (the cache owns them).
void sky_ForgetModels();
void sky_InitStars();
// Mission start's shader step: the sky draws through the model drawer's
// shaders and makes none of its own.
void sky_CreateShaders();

void sky_DrawSun();
void sky_DrawStars();
void sky_DrawGlareModel();
void sky_DrawSunReflection();
void sky_DrawGlareForCube();
// The white-out quad and the scene darkening of looking into the sun.
void sky_DrawGlare();
// White-out (0..255) and dimming (0..40) of the sun (mirror 0) or of its
// reflection on the water (mirror 1).
void sky_GlareAmount(int32_t mirror, int32_t* white, int32_t* dim);
// The point on the water where the sun's reflection is seen from the camera
// raised by heightOffset (16.16): 1 with the point, 0 when there is none
// (camera under the mirrored plane).
int32_t sky_SunWaterPoint(int32_t heightOffset, FixedVec* out);
// The glow model at each glowing light point of the object's model.
void sky_DrawLightPoints(Dcb* object, ModelHeader* model);
