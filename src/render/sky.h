// The sky as mission start, the terrain and teardown ask for it. Least form
// until the sky is built: each call is written to the service log, and the
// sky layer's height is kept.
#pragma once
#include <cstdint>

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
// The screen white-out and scene darkening from looking into the sun; least
// form: logged.
void sky_DrawGlare();
// The sky layer's height in world units; kept in SkyLayerHeight and logged.
void sky_SetHeight(float height);
