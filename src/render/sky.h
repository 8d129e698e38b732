// The sky as mission start and teardown ask for it. Least form until the sky
// is built: each call is written to the service log, and the two values the
// terrain definition may give are kept.
#pragma once
#include <cstdint>

struct SkySettings_t
{
    int32_t valueA;
    int32_t valueB;
};
extern SkySettings_t SkySettings;

void sky_LoadModel();
void sky_CreateShaders();
void sky_Free();
// The screen white-out and scene darkening from looking into the sun; least
// form: logged.
void sky_DrawGlare();
// The sky layer's height in world units; least form: logged.
void sky_SetHeight(float height);
