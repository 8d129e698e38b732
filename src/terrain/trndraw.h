// The terrain's quadtree, tile texture cache and drawing as the terrain's
// life cycle and the frame ask for them. Least form until they are built:
// each call is written to the service log, and the light colours and the
// environment cube's frame counter are kept.
#pragma once
#include <cstdint>

// Frames the environment cube map has been drawn since load: a new terrain
// sets 0, so the cube map is drawn again in the first frames.
extern int32_t EnvCubeFrameCount;
// The sun and sky colours the terrain is lit with (0x00RRGGBB).
extern uint32_t TerrainSunColor;
extern uint32_t TerrainSkyColor;

void polytrn_BuildQuadtree(int32_t cells, int32_t smallestNode);
void polytrn_FreeQuadtree();
// Empties the tile cache and the scorch list.
void polytrn_ResetTileCache();
void polytrn_SetLightColors(uint32_t sun, uint32_t sky);
void tilecache_CreateTargets();
void tilecache_ReleaseTargets();
// Every entry empty (key -1, level -1, use count 0), after a device reset.
void tilecache_MarkAllEmpty();

// Terrain work before the scene, the terrain's preparation for the camera
// (narrow: 1.0 aspect instead of 1.33), the sky, the terrain itself, and the
// sky preparation of an environment-cube face. The sky pass draws the cloud
// layer (terrain/skylayer.h) for the camera already set.
void polytrn_PrepareFrame(int32_t drawTerrain);
void polytrn_RenderView(int32_t narrow);
void polytrn_SetViewAndDrawSky(int32_t flag);
void polytrn_DrawTerrain(int32_t narrow);
void polytrn_PrepareSky();
