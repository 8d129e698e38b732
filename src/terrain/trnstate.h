// The terrain's records: the definition the ".trn"/".env" keys fill, the
// tile-info override, and the one run-time terrain state that the maps, the
// queries and the renderer read. Grids are row-major, row = v cell (v = -y),
// column = x cell; one cell is one world unit (65536 in 16.16).
#pragma once
#include <cstdint>

struct GTexture;

enum
{
    TERRAIN_NAME_LEN = 256,
    TERRAIN_SECTORS = 16, // the sector map is 16 x 16 slots
    TERRAIN_FOLIAGE_DEFS = 4,
    TERRAIN_FOLIAGE_CODES = 4,
    TERRAIN_GRID = 1024, // height field, shadow map and colour map side
    TERRAIN_QUADRANT = 512, // one sector slot serves a 512 x 512 quadrant
    TERRAIN_PYRAMID_LEVELS = 10, // 512^2 .. 1^2 {min, max} byte pairs
    TERRAIN_PYRAMID_BYTES = 0xAAAAC, // 2 x (4^9 + ... + 1) + the allocation's spare 2
    TERRAIN_COARSE = 256, // coarse colour map side
    TERRAIN_MATERIALS = 20,
    TERRAIN_OWNER_ID = 0xA100,
};

// Ground material codes: positions in the "TSD_NULL" .. "TSD_FLESH" table.
enum TerrainMaterial : int32_t
{
    TSD_NULL = 0,
    TSD_DIRT = 1,
    TSD_GRASS = 2,
    TSD_SNOW = 3,
    TSD_CEMENT = 4,
    TSD_SAND = 5,
    TSD_PACKEDDIRT = 6,
    TSD_UNDERWATER = 7,
    TSD_RAILROAD = 8,
    TSD_MUD = 9,
    TSD_ICE = 10,
    TSD_QUICKSAND = 11,
    TSD_STONE = 12,
    TSD_WOOD = 13,
    TSD_METAL = 14,
    TSD_GLASS = 15,
    TSD_CLOTH = 16,
    TSD_FOLIAGE = 17,
    TSD_HMETAL = 18,
    TSD_FLESH = 19,
};

enum : uint32_t
{
    FOLIAGE_ATTRIB_FORCEON = 0x1,
};

// One "foliage" block of the definition.
struct FoliageDef
{
    char graphic[TERRAIN_NAME_LEN]; // model name, "graphic"
    int32_t colorLower; // "color_lower"
    int32_t colorUpper; // "color_upper"
    uint8_t match[TERRAIN_FOLIAGE_CODES]; // foliage-map codes, 0 = none
    char stampdownFile[TERRAIN_NAME_LEN];
    int32_t stampdownColor;
    int32_t stampdownRadius; // 16.16
    uint32_t attrib; // FOLIAGE_ATTRIB_*
};

// The terrain definition: cleared, then filled by the key reader. The fields
// from depthMapFile to highDetail are copied into TerrainState at load.
struct TerrainDef
{
    char depthMapFile[TERRAIN_NAME_LEN]; // raw 1024 x 1024 8-bit heights
    char colorMapFile[TERRAIN_NAME_LEN];
    char detailMapFile[TERRAIN_NAME_LEN];
    char charMapFile[TERRAIN_NAME_LEN]; // material map, 8-bit PCX
    char polyDataFile[TERRAIN_NAME_LEN]; // LOD stream
    char tileStripFile[TERRAIN_NAME_LEN]; // atlas image
    char tileStripTableFile[TERRAIN_NAME_LEN]; // the same name with "TSD"
    char tileInfoFile[TERRAIN_NAME_LEN];
    char missionTileInfoFile[TERRAIN_NAME_LEN];
    char foliageMapFile[TERRAIN_NAME_LEN];
    int32_t wrapX;
    int32_t wrapY;
    int32_t sectors[TERRAIN_SECTORS][TERRAIN_SECTORS]; // [sector y][sector x]
    int32_t originX, originY; // in sectors
    int32_t scale; // height scale, 128 = half a unit per depth step
    int32_t lockTopLeft[2]; // {x lock, y lock}: columns 0-511, rows 0-511
    int32_t lockTopRight[2]; // columns 512-1023, rows 0-511
    int32_t lockBottomLeft[2]; // columns 0-511, rows 512-1023
    int32_t lockBottomRight[2]; // columns 512-1023, rows 512-1023
    int32_t detailDensity;
    int32_t highDetail;
    int32_t sectorCount; // columns per sector line
    int32_t sectorLineCount;
    FoliageDef foliage[TERRAIN_FOLIAGE_DEFS];
    int32_t foliageCount;
};

// One 12-byte entry of a ".TIL" file: a 16 x 16-unit square covering x from
// x0 to x0 + 16 units and v (= -y) from -w to -w + 16 units.
struct TileOverride
{
    int32_t x; // square corner x, 16.16
    int32_t w; // y word, 16.16
    uint8_t kind; // material table and atlas index
    uint8_t orientation; // bit 0 mirror left-right, 1 top-bottom, 2 quarter turn
    uint8_t unused[2];
};
static_assert(sizeof(TileOverride) == 12, "TileOverride is 12 bytes in the file");

enum
{
    TILEINFO_HEADER = 16,
    TILEOVERRIDE_SIZE = 12,
};

struct TerrainDetail
{
    float lodFactor; // 0.0-1.0
    float lodScale; // 0.25 + 0.75 x lodFactor
    int32_t highDetail;
    int32_t foliageLevel; // 0-2
    int32_t shadowQuality;
};

// The tile-strip atlas: a grid of 64 x 64-pixel tiles.
struct TileStripGeometry
{
    int32_t width, height;
    int32_t across, down;
    float invAcross, invDown, invWidth, invHeight;
};

struct TerrainState
{
    // copy of the definition (only depth map .. high-detail flag are used
    // from it; the foliage blocks go to the foliage sets)
    TerrainDef def;

    // 0 no terrain; 1-4 quadrant slot - 1: bit 0 lower half (rows 512-1023),
    // bit 1 right half (columns 512-1023)
    int32_t SectorMap[TERRAIN_SECTORS][TERRAIN_SECTORS];
    int32_t sectorMaskX, sectorMaskY; // 0 when the axis wraps, else -16
    int32_t sectorOriginX, sectorOriginY; // sectors of 2^25 units
    int32_t scale;
    int32_t tileTextureSize; // 128, 256 with high detail
    int32_t largeTargetSize; // 256, 512 with high detail
    int32_t multiTexture; // device flags
    int32_t pixelShader;
    int32_t textureDoubling;

    // maps (main heap, owner 0xA100), null when absent
    uint16_t* heightField; // 1024 x 1024 samples; height = sample << 8
    uint8_t* pyramid; // {min, max} pairs, finest level first
    uint8_t* pyramidLevel[TERRAIN_PYRAMID_LEVELS]; // finest first: 512^2 .. 1^2
    uint8_t* pyramidByDepth[TERRAIN_PYRAMID_LEVELS]; // coarsest first, by quadtree depth
    uint8_t* materialMap;
    int32_t materialWidth, materialExp;
    uint8_t* foliageMap; // foliage-set masks
    int32_t foliageWidth, foliageExp;
    uint32_t* colorMap; // premultiplied ARGB
    uint32_t* coarseColorMap; // 256 x 256, blue, green, red
    uint16_t* shadowMap; // 1024 x 1024, same unit as the height field
    void* quadtree;
    void* lodStream;
    uint8_t* tileInfoData; // the loaded ".TIL" file
    int32_t overrideCount;
    const TileOverride* overrides;

    // textures made from the maps (graphics layer handles, null when absent)
    GTexture* colorTex[4]; // "Colormap0" .. "Colormap3"
    GTexture* colorTexWhole; // "Colormap": the whole map, for tiles of unlocked quadrants
    GTexture* detailTex;
    GTexture* detailBump;
    GTexture* depthSpinTex;
    GTexture* clipTex;
    GTexture* tempTex;
    GTexture* noiseTex;
    GTexture* scorchTex[5];
    GTexture* atlasTex;
    TileStripGeometry atlas;

    TerrainDetail detail;
    uint32_t terrainColor; // 0xFF000000 | the environment's terrain colour
    uint32_t halfTerrainColor;
    uint8_t materialTable[256]; // tile-info kind -> TerrainMaterial
    int32_t NightLightsFlag;
};

// The check values the multiplayer client reports.
struct TerrainCheckValues
{
    uint32_t detail;
    uint32_t color;
    uint32_t tileStrip;
    uint32_t lodStream;
    int32_t scale;
};

// "TSD_NULL" .. "TSD_FLESH", by code.
extern const char* const TerrainMaterialNames[TERRAIN_MATERIALS];

extern TerrainState Terrain;
extern TerrainCheckValues TerrainChecks;

// Zeroes a definition and sets the defaults the key reader starts from
// (scale 128, detail density 128).
void polytrn_ClearDef(TerrainDef* def);
// The state as before any load: every pointer null, the detail record's
// initial values, material table 0. Does not free anything: polytrn_FreeData
// frees the maps first.
void polytrn_ClearState(TerrainState* state);
// Copies the definition fields (depth map .. high-detail flag) and sets the
// sector map, masks, origin, scale and the tile sizes the way a load does.
void polytrn_CopyDefToState(TerrainState* state, const TerrainDef* def);
// The quadrant's {x lock, y lock} for a height-field cell.
const int32_t* polytrn_LockPair(const TerrainState* state, int32_t row, int32_t column);
