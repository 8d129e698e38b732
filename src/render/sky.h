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

// The sky layer (the cloud layer over the terrain): its textures from the
// environment's sky maps, its buffers, and its height in world units.
extern float SkyLayerHeight;
void sky_LoadTextures();
void sky_ReleaseTextures();
void sky_CreateBuffers();
void sky_ReleaseBuffers();
void sky_SetHeight(float height);
