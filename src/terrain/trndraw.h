// The terrain's quadtree, the per-view node selection with its LOD frustum,
// and the drawing of the selected tiles. Each view scans the 11 x 11 sectors
// around the camera, picks the nodes to draw and their morph value (which of
// a tile's eight triangulations), asks the strip caches for the tiles it
// needs, composes their textures (tilecache.h) and draws them in selection
// order. Positions here are render axes in world units: x along the rows
// (-world y), y up, z along the columns (world x).
#pragma once
#include <cstdint>

#include "core/mathrender.h"
#include "gfx/gcube.h"

enum
{
    TRN_QUAD_NODES = 1 + 4 + 16 + 64 + 256 + 1024 + 4096, // 1024 cells down to 16
    TRN_DRAW_MAX = 224,
    TRN_PREFETCH_MAX = 224,
    TRN_REQUEST_MAX = 32, // keys per depth and view
    TRN_DEPTHS = 5, // drawn tiles have depth 0-4 (the LOD levels)
    TRN_SECTOR_SPAN = 5, // sectors each side of the camera's
    TRN_KEY_FLAT = (int32_t)0x80000000,
};

struct TerrainQuadNode
{
    int32_t tileLevel;
    int32_t leaf;
    int32_t depth;
    int32_t rowOrigin;
    int32_t columnOrigin;
    int32_t size;
    float row0, minHeight, column0;
    float row1, maxHeight, column1;
    float centreRow, centreHeight, centreColumn;
    float radius;
    TerrainQuadNode* children[4];
};

struct TerrainView
{
    Matrix4 view;
    float cameraX, cameraY, cameraZ;
    float fov; // degrees
    float clipHeight;
    float detail;
    float farDistance;
    int32_t wireframe;
    int32_t keepMaterial;
    int32_t clip;
    int32_t foliage;
    int32_t depthLimit;
    int32_t foliageFar;
};

struct TerrainSelEntry
{
    int32_t key;
    int32_t depth;
    int32_t morph; // 0-15
    int32_t sectorX, sectorZ; // offsets in units
    const TerrainQuadNode* node;
};

struct TerrainSelection
{
    uint32_t frame;
    float farLimit; // F: 2000 until a view gives its fog distance
    float planes[4][3];
    TerrainView view;
    TerrainSelEntry draw[TRN_DRAW_MAX];
    int32_t drawCount;
    TerrainSelEntry prefetch[TRN_PREFETCH_MAX];
    int32_t prefetchCount;
    int32_t requests[TRN_DEPTHS][TRN_REQUEST_MAX];
    int32_t requestCount[TRN_DEPTHS];
    int32_t visibleCount[TRN_DEPTHS];
    int32_t requestBudget;
    int32_t sectorsScanned; // of the last collection
    float boundsMin[3], boundsMax[3];
    Matrix4 lastView;
    float lastCamera[3];
    int32_t haveLast;
    int32_t drawnTiles; // of the last draw
    int32_t triangles;
    // What the frame asked for since the record was cleared.
    int32_t viewsCollected;
    int32_t viewsDrawn;
    int32_t lastDrawNarrow;
    int32_t prePasses;
    int32_t lastPrePassWorld;
};

extern TerrainQuadNode* TerrainQuadRoot;
extern TerrainSelection TerrainSel;

// Frames the environment cube map has been drawn since load: a new terrain
// sets 0, so the cube map is drawn again in the first frames.
extern int32_t EnvCubeFrameCount;
// The sun and sky colours the terrain is lit with (0x00RRGGBB), the per-level
// light colours and the texture factor of the object-shadow blend.
extern uint32_t TerrainSunColor;
extern uint32_t TerrainSkyColor;
extern float TerrainLightColors[7][4];
extern uint32_t TerrainTextureFactor;
// Draws one face of the environment cube; the game sets it at start-up.
extern GEnvCubeFaceCallback TerrainEnvCubeFace;

// The tree over the height field's pyramid; the LOD frustum at 90 degrees.
void polytrn_BuildQuadtree(int32_t cells, int32_t smallestNode);
void polytrn_FreeQuadtree();
void polytrn_SetFrustum(float fovDegrees);
// One node's selection (and its subtree's). The sector offsets are in units.
void quad_Select(const TerrainQuadNode* node, int32_t sectorX, int32_t sectorZ, int32_t flat, int32_t requestMode,
                 int32_t boundsMode);
// Scans the 121 sectors around the camera; the lists are cleared first.
void polytrn_SelectSectors(int32_t requestMode, int32_t boundsMode);
void polytrn_CollectView(const TerrainView* view);
void polytrn_CollectTexturesOnly(const TerrainView* view);
void polytrn_CollectBounds(const TerrainView* view);
void polytrn_DrawTerrain(const TerrainView* view);
// The clip pass's texture matrix: a camera-space position to u = world
// height + 0.45 - clip height (the clip texture's left half is transparent,
// so ground below the clip height + 0.05 is cut away).
void polytrn_ClipTexMatrix(const Matrix4* camera, float clipHeight, Matrix4* out);
// A view of the current camera (RenderView) at the detail factor.
void polytrn_MakeView(TerrainView* out, float detail);

// The lowest and highest ground in view (16.16) and whether the water can be
// seen: its height reaches one of them, or the water is forced visible.
extern int32_t TerrainViewLow, TerrainViewHigh;
extern int32_t TerrainWaterVisible, TerrainWaterForced;
void polytrn_ComputeViewBounds();
// The world render's water hook: the surface from above (side 0) or below
// (side 1) when the water can be seen; TerrainWaterDrawn then becomes 1.
extern int32_t TerrainWaterDrawn;
void polytrn_DrawWaterIfVisible(int32_t side);

void polytrn_SetLightColors(uint32_t sun, uint32_t sky);
void polytrn_UpdateEnvCubeMap();
// The frame's terrain work before the scene: the dynamic-light pass mode,
// the shadow pass (with the follow camera's target hidden from it), the
// view bounds and the water reflection, the environment cube and the light
// colours.
void polytrn_PrePass(int32_t drawTerrain);
// Selection for the current camera, detail 1.0 or 1.33 with the flag.
void polytrn_RenderView(int32_t flag);
// Draws what the last selection chose, for the current camera; narrow is
// kept for the scoped and binocular views.
void polytrn_DrawView(int32_t narrow);
void polytrn_RenderViewSimple();

// The sky preparation, and the cloud layer (terrain/skylayer.h) drawn for the
// camera already set; the view set-up of the sky pass is not built yet.
void polytrn_SetViewAndDrawSky(int32_t flag);
void polytrn_PrepareSky();
