// The sky models as mission start and teardown ask for them (sun, stars,
// glare). Least form until they are built: each call is written to the
// service log. The cloud layer is terrain/skylayer.h.
#pragma once
#include <cstdint>

void sky_LoadModel();
void sky_CreateShaders();
void sky_Free();

// The screen white-out and scene darkening from looking into the sun; least
// form: logged.
void sky_DrawGlare();
// The world render's sky models: the sun, the stars, the sun's reflection on
// the water and the glare model; least form: logged.
void sky_DrawSun();
void sky_DrawStars();
void sky_DrawSunReflection();
void sky_DrawGlareModel();

struct Dcb;
struct ModelHeader;
// The glow model at each light point of the object's model; least form:
// logged.
void sky_DrawLightPoints(Dcb* object, ModelHeader* model);
