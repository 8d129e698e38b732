// The terrain's definition and life cycle: see polytrn.h.
#include "terrain/polytrn.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/debugflags.h"
#include "core/file.h"
#include "core/fileext.h"
#include "core/gamestate.h"
#include "core/hooks.h"
#include "core/lineread.h"
#include "core/loaderr.h"
#include "core/mem.h"
#include "core/netgame.h"
#include "core/cmdline.h"
#include "core/str.h"
#include "core/settings.h"
#include "gfx/ghw.h"
#include "render/lightsel.h"
#include "render/shadow.h"
#include "terrain/env.h"
#include "terrain/foliage.h"
#include "terrain/light.h"
#include "terrain/lod.h"
#include "terrain/mapview.h"
#include "terrain/skylayer.h"
#include "terrain/stripcache.h"
#include "terrain/tilecache.h"
#include "terrain/trndraw.h"
#include "terrain/trnmaps.h"
#include "terrain/trnquery.h"
#include "terrain/wake.h"
#include "world/bms.h"
#include "world/tick.h"

// The definition being read: the line callback fills it, then the checks, the map completion and
// the load work from it.
TerrainDef PolytrnDef;
int32_t TerrainEnvReport[TERRAIN_ENV_VALUES];

// Key reader state: inside a "foliage" block, and the file's remaining lines
// ignored once a fifth block starts.
static int FoliageMode;
static int IgnoreRest;

// ---- definition keys --------------------------------------------------------------

static int32_t ToInt(const char* text)
{
    // Decimal; a missing or malformed value reads as 0 (atoi's own rule).
    return text ? (int32_t)strtol(text, nullptr, 10) : 0;
}

// A missing token reads as an empty string, so callers need no count test: a key without a value
// stores an empty name or a 0.
static const char* Value(const TokenLine* line, int i)
{
    return i < line->count ? line->tokens[i] : "";
}

// Maps a key to a file name field by its offset. The reader copies up to TERRAIN_NAME_LEN bytes
// into whichever field matches, so each field listed must have that size. The writer walks the
// same table, so a new row is both read and written.
struct NameKey
{
    const char* key;
    size_t offset;
};

static const NameKey NameKeys[] = {
    { "polytrn_depthmap", offsetof(TerrainDef, depthMapFile) },
    { "polytrn_colormap", offsetof(TerrainDef, colorMapFile) },
    { "polytrn_detailmap", offsetof(TerrainDef, detailMapFile) },
    { "polytrn_charmap", offsetof(TerrainDef, charMapFile) },
    { "polytrn_polydata", offsetof(TerrainDef, polyDataFile) },
    { "polytrn_tileinfo", offsetof(TerrainDef, tileInfoFile) },
    { "polytrn_foliagemap", offsetof(TerrainDef, foliageMapFile) },
};

// With a count of 2 the second integer goes into the int32_t right after the field at the offset,
// so the pair must be adjacent in TerrainDef: "polytrn_origin 10 20" puts 10 in originX and 20 in
// the next field.
struct IntKey
{
    const char* key;
    size_t offset;
    int count; // 1 or 2 integers
};

static const IntKey IntKeys[] = {
    { "polytrn_wrapx", offsetof(TerrainDef, wrapX), 1 },
    { "polytrn_wrapy", offsetof(TerrainDef, wrapY), 1 },
    { "polytrn_detaildensity", offsetof(TerrainDef, detailDensity), 1 },
    { "polytrn_sectorcount", offsetof(TerrainDef, sectorCount), 1 },
    { "polytrn_scale", offsetof(TerrainDef, scale), 1 },
    { "polytrn_origin", offsetof(TerrainDef, originX), 2 },
    { "lock_topleft", offsetof(TerrainDef, lockTopLeft), 2 },
    { "lock_topright", offsetof(TerrainDef, lockTopRight), 2 },
    { "lock_bottomleft", offsetof(TerrainDef, lockBottomLeft), 2 },
    { "lock_bottomright", offsetof(TerrainDef, lockBottomRight), 2 },
};

// Stores one line of an open foliage block in the entry at foliageCount. That index is in range
// because the callback opens a block only while there is room. The count grows only at "end", so a
// block the file leaves open is not counted.
static void FoliageKey(TerrainDef* def, const TokenLine* line)
{
    const char* key = line->tokens[0];
    FoliageDef* f = &def->foliage[def->foliageCount];
    if (str_ICmp(key, "end") == 0) {
        def->foliageCount++;
        FoliageMode = 0;
    } else if (str_ICmp(key, "graphic") == 0) {
        str_Copy(f->graphic, sizeof f->graphic, Value(line, 1));
    } else if (str_ICmp(key, "stampdown_file") == 0) {
        str_Copy(f->stampdownFile, sizeof f->stampdownFile, Value(line, 1));
    } else if (str_ICmp(key, "stampdown_color") == 0) {
        f->stampdownColor = ToInt(Value(line, 1));
    } else if (str_ICmp(key, "color_lower") == 0) {
        f->colorLower = ToInt(Value(line, 1));
    } else if (str_ICmp(key, "color_upper") == 0) {
        f->colorUpper = ToInt(Value(line, 1));
    } else if (str_ICmp(key, "stampdown_radius") == 0) {
        // A decimal number of world units; the product is truncated, and a
        // value past the 16.16 range is held at its end rather than wrapped.
        double r = strtod(Value(line, 1), nullptr) * 65536.0;
        // The test is negated so that a NaN, which strtod accepts as text, also lands on the lower
        // limit; converting a NaN to an integer is undefined. An ordinary "1.5" becomes 98304.
        if (!(r > -2147483648.0)) r = -2147483648.0;
        if (r > 2147483647.0) r = 2147483647.0;
        f->stampdownRadius = (int32_t)r;
    } else if (str_ICmp(key, "match") == 0) {
        // Codes missing from the line are stored as 0, and each value keeps only its low 8 bits,
        // so 300 becomes 44.
        for (int i = 0; i < TERRAIN_FOLIAGE_CODES; i++)
            f->match[i] = (uint8_t)ToInt(Value(line, i + 1));
    } else if (str_ICmp(key, "attrib") == 0) {
        // Flags add up over several attrib lines, and words that are not known are passed over.
        for (int i = 1; i < line->count; i++)
            if (str_ICmp(line->tokens[i], "forceon") == 0) f->attrib |= FOLIAGE_ATTRIB_FORCEON;
    }
}

// Takes the definition file one split line at a time, keeping its place in the two static flags.
// An open foliage block claims each line first, so top-level keys inside a block are not seen as
// such. The result is 0 on every path, and an unknown key is simply skipped.
int polytrn_DefLineCallback(TokenLine* line, int32_t)
{
    if (!line || line->count < 1 || IgnoreRest) return 0;
    TerrainDef* def = &PolytrnDef;
    const char* key = line->tokens[0];
    if (FoliageMode) {
        FoliageKey(def, line);
        return 0;
    }
    if (str_ICmp(key, "foliage") == 0) {
        // With the array full, the new block has nowhere to go, and its lines would otherwise be
        // tried as top-level keys; hence the rest is ignored.
        if (def->foliageCount >= TERRAIN_FOLIAGE_DEFS)
            IgnoreRest = 1;
        else
            FoliageMode = 1;
        return 0;
    }
    for (const NameKey& k : NameKeys)
        if (str_ICmp(key, k.key) == 0) {
            str_Copy((char*)def + k.offset, TERRAIN_NAME_LEN, Value(line, 1));
            return 0;
        }
    if (str_ICmp(key, "polytrn_tilestrip") == 0) {
        // One value names two files: the strip image as given, and its table, the same name with
        // the extension set to TSD.
        str_Copy(def->tileStripFile, sizeof def->tileStripFile, Value(line, 1));
        str_Copy(def->tileStripTableFile, sizeof def->tileStripTableFile, Value(line, 1));
        file_SetExtension(def->tileStripTableFile, sizeof def->tileStripTableFile, "TSD");
        return 0;
    }
    for (const IntKey& k : IntKeys)
        if (str_ICmp(key, k.key) == 0) {
            int32_t* at = (int32_t*)((char*)def + k.offset);
            for (int i = 0; i < k.count; i++)
                at[i] = ToInt(Value(line, i + 1));
            return 0;
        }
    if (str_ICmp(key, "polytrn_sectors") == 0) {
        if (def->sectorLineCount < TERRAIN_SECTORS) {
            // Uses the count known at this moment, so polytrn_sectorcount must come before the
            // sector lines. With the count still 0 a row is counted but none of its values are
            // stored.
            int32_t n = def->sectorCount < TERRAIN_SECTORS ? def->sectorCount : TERRAIN_SECTORS;
            for (int32_t j = 0; j < n; j++)
                def->sectors[def->sectorLineCount][j] = ToInt(Value(line, j + 1));
        }
        // Counted even past 16, so that the check can refuse the file.
        if (def->sectorLineCount < 0x7FFFFFFF) def->sectorLineCount++;
        return 0;
    }
    return 0;
}

// Fills the sector map out to its full size, columns first because the rows are then copied whole.
// With 4 columns and wrapX, column 4 takes column 0, 5 takes 1, and 8 takes 4, already filled;
// without wrapX, columns 4 to 15 all repeat column 3. Rows follow the same scheme with wrapY.
int polytrn_CompleteSectorMap()
{
    TerrainDef* def = &PolytrnDef;
    const int32_t n = def->sectorLineCount < TERRAIN_SECTORS ? def->sectorLineCount : TERRAIN_SECTORS;
    const int32_t c = def->sectorCount;
    // The checks before this refuse counts above 16; these bounds keep the
    // fill inside the map whatever it is handed.
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = c < 1 ? 1 : c; j < TERRAIN_SECTORS; j++)
            def->sectors[i][j] = def->wrapX && c > 0 ? def->sectors[i][j - c] : def->sectors[i][j - 1];
    // A definition without a single sector line has nothing to repeat: the
    // map stays empty (row 0 copies from row 0).
    for (int32_t i = n < 1 ? 1 : n; i < TERRAIN_SECTORS; i++)
        memcpy(def->sectors[i], def->wrapY && n > 0 ? def->sectors[i - n] : def->sectors[i - 1], sizeof def->sectors[i]);
    return 0;
}

// 0 counts as one, and one is a power of two.
static bool PowerOfTwo(int32_t v)
{
    // Subtracting one and masking clears the lowest set bit: 8 & 7 is 0 and passes, 6 & 5 is 4 and
    // fails. Negative values pass as well.
    return v <= 0 || (v & (v - 1)) == 0;
}

// Returns the first fault as a message, or null. It runs before the map is completed; completion
// only copies cells already tested here, so the finished map keeps the range 0 to 4.
const char* polytrn_CheckDefinition(const TerrainDef* def)
{
    if (!def->colorMapFile[0]) return "!Polytrn Color Map not specified";
    if (!def->detailMapFile[0]) return "!Polytrn Detail Map not specified";
    if (!def->polyDataFile[0]) return "!Polytrn PolyData not specified";
    if (def->sectorLineCount > TERRAIN_SECTORS) return "!Polytrn Sectors exceed 16 lines";
    if (def->sectorCount > TERRAIN_SECTORS) return "!Polytrn Sector Count exceeds 16";
    if (!PowerOfTwo(def->sectorLineCount)) return "!Polytrn Sector linecount not power of 2";
    if (!PowerOfTwo(def->sectorCount)) return "!Polytrn Sector Count not power of 2";
    // A slot names one of the four quadrants or none; any other value would
    // index past the height field, so the map is refused.
    for (int32_t i = 0; i < TERRAIN_SECTORS; i++)
        for (int32_t j = 0; j < TERRAIN_SECTORS; j++)
            if (def->sectors[i][j] < 0 || def->sectors[i][j] > 4) return "!Polytrn Sector Map error";
    return nullptr;
}

// Lets the mission header replace both tile strip names. It has to run after the terrain file is
// read, or that file's own key would overwrite them. No header, or an empty name in it, leaves the
// names alone.
static void ApplyTileStripName(TerrainDef* def)
{
    const uint8_t* bytes = mission_HeaderBytes();
    if (!bytes) return;
    MissionHeader h = {};
    mission_ParseHeader(bytes, &h);
    if (!h.tileStrip[0]) return;
    str_Copy(def->tileStripFile, sizeof def->tileStripFile, h.tileStrip);
    file_SetExtension(def->tileStripFile, sizeof def->tileStripFile, "TGA");
    str_Copy(def->tileStripTableFile, sizeof def->tileStripTableFile, h.tileStrip);
    file_SetExtension(def->tileStripTableFile, sizeof def->tileStripTableFile, "TSD");
}

void polytrn_BeginDefinition()
{
    polytrn_ClearDef(&PolytrnDef);
    // High detail is on from level 3 up, or at any level when a debug option is set. This is the
    // definition's own flag; polytrn_Load sets the one in Terrain.detail with a threshold of 2.
    PolytrnDef.highDetail = GameSettings.terrain_detail >= 3 || DebugOptions != 0 ? 1 : 0;
    FoliageMode = 0;
    IgnoreRest = 0;
}

void polytrn_ReadDefinition(const char* terrainName, const char* environmentName)
{
    env_SetDefaults();
    polytrn_BeginDefinition();
    // A missing file is not reported here: without the terrain file the
    // colour map stays unnamed and the first check ends the program.
    env_LoadFile(terrainName, environmentName, polytrn_DefLineCallback);
    // A file that ends inside a foliage block leaves the mode set; clearing it keeps later lines
    // given to the callback from being taken for foliage keys.
    FoliageMode = 0;
    IgnoreRest = 0;
    ApplyTileStripName(&PolytrnDef);
    const char* fault = polytrn_CheckDefinition(&PolytrnDef);
    // Reached only when the checks found no fault, because completion relies on counts of at most
    // 16.
    if (!fault && polytrn_CompleteSectorMap() != 0) fault = "!Polytrn Sector Map error";
    if (fault) sys_ProgramError(fault);
}

// ---- load --------------------------------------------------------------------------

// The mission file's name without its folders and extension.
static void MissionBaseName(char* out, size_t cap)
{
    const char* name = MissionFileName;
    for (const char* p = MissionFileName; *p; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    str_Copy(out, cap, name);
    // Cuts at the first dot, not the last: "maps/a.b.bms" gives "a". Since the folders are already
    // gone, a dot in a folder name has no effect.
    for (char* p = out; *p; p++)
        if (*p == '.') {
            *p = 0;
            break;
        }
}

// Redraws the loading screen between long steps. As a plain function it can also be handed to the
// shadow march as its progress callback.
static void Refresh()
{
    CoreHooks.loadingRefresh();
}

// Packs an optional water height into one word, where 0 means no override. The flag makes a height
// of 0 distinct from none. The low 16 bits of the height land in bits 15 to 30, so 3 becomes
// 0x18000 plus the flag.
uint32_t polytrn_WaterOverride(uint32_t headerFlags, int32_t headerWaterHeight)
{
    if (!(headerFlags & MISSION_WATER_HEIGHT)) return 0;
    return ((uint32_t)headerWaterHeight & 0xFFFFu) << 15 | POLYTRN_WATER_OVERRIDE;
}

void polytrn_SetDetail(float lodFactor, int32_t highDetail, int32_t shadowQuality, int32_t foliageLevel)
{
    // Written as a negated test so that a NaN becomes 0 too. The scale then runs from 0.25 at
    // factor 0 to 1.0 at factor 1.
    if (!(lodFactor >= 0.0f)) lodFactor = 0.0f;
    if (lodFactor > 1.0f) lodFactor = 1.0f;
    TerrainDetail& d = Terrain.detail;
    d.lodFactor = lodFactor;
    d.lodScale = 0.25f + 0.75f * lodFactor;
    d.highDetail = highDetail;
    d.shadowQuality = shadowQuality;
    d.foliageLevel = foliageLevel;
}

void polytrn_SetTerrainColor(uint32_t colour)
{
    Terrain.terrainColor = 0xFF000000u | colour;
    // Halves the three channels in a single shift; the mask removes the bit each channel drops
    // into the one below. 0x0180FF shifts to 0x00C07F and masks to 0x00407F, that is 0x00, 0x40
    // and 0x7F.
    Terrain.halfTerrainColor = 0xFF000000u | ((colour >> 1) & 0x7F7F7Fu);
}

static int32_t FoliageLevel()
{
    if (!GameSettings.foliage) return 0;
    const int32_t detail = GameSettings.terrain_detail;
    if (detail <= 1) return 1;
    if (detail <= 3) return 2;
    return 1;
}

// Asked anew at each create and release of shadow resources. The setting must therefore not change
// between the two, or a release is skipped or runs without its create.
static int ShadowsWanted()
{
    return GameSettings.shadow_quality > 0;
}

void polytrn_Load(uint32_t waterOverride, uint32_t nightLightsRequest)
{
    const int32_t detail = GameSettings.terrain_detail;
    // Levels 0, 1 and 2 give factors of 0.33, 0.66 and 0.99; level 3 gives 1.32, which
    // polytrn_SetDetail holds at 1.
    polytrn_SetDetail((float)(detail + 1) * 0.33f, detail >= 2 ? 1 : 0, GameSettings.shadow_quality, FoliageLevel());
    polytrn_SetTerrainColor(EnvSettings.terrainColour);
    Terrain.NightLightsFlag = (int32_t)nightLightsRequest;
    // Tests the top two bits of each channel. The caller's request stands only if all three are at
    // least 0xC0; a terrain colour of 0xFFBFFF, with one darker channel, turns the night lights on
    // regardless.
    if ((EnvSettings.terrainColour & 0xC0C0C0u) != 0xC0C0C0u) Terrain.NightLightsFlag = 1;
    GhwCaps caps = {};
    ghw_GetCaps(&caps);
    EnvSettings.fogLimit = caps.word[GHWCAP_HWTL] ? 0x4000000 : 0x3000000;
    // A host takes the larger limit whatever its own graphics hardware reports, unless
    // NetKeepFogLimit is set.
    if (netgame_IsHosting() && !NetKeepFogLimit) EnvSettings.fogLimit = 0x4000000;
    // Removes the flag and keeps the height. This must happen before polytrn_InitPart(0), which
    // passes the water height on to the maps.
    if (waterOverride & POLYTRN_WATER_OVERRIDE) EnvSettings.waterHeight = (int32_t)(waterOverride & 0x7FFFFFFFu);
    if (ShadowsWanted()) shadow_Reset();
    Refresh();
    // Both TIL names have to be settled before polytrn_LoadData copies the definition into
    // Terrain, because polytrn_LoadTileInfo reads them from that copy.
    MissionBaseName(PolytrnDef.missionTileInfoFile, sizeof PolytrnDef.missionTileInfoFile);
    file_SetExtension(PolytrnDef.missionTileInfoFile, sizeof PolytrnDef.missionTileInfoFile, "TIL");
    file_SetExtension(PolytrnDef.tileInfoFile, sizeof PolytrnDef.tileInfoFile, "TIL");
    foliage_SetDefinitions(PolytrnDef.foliage);
    Refresh();
    polytrn_LoadData(&PolytrnDef);
    Refresh();
    EnvCubeFrameCount = 0;
}

// Builds the terrain data in order of dependence: the height field comes first because lod_Open is
// handed it. A failed height field or pyramid returns -1 at once, without undoing the earlier
// steps.
int polytrn_LoadData(const TerrainDef* def)
{
    polytrn_CopyDefToState(&Terrain, def);
    GhwCaps caps = {};
    ghw_GetCaps(&caps);
    Terrain.multiTexture = caps.word[GHWCAP_DX8] ? 1 : 0;
    // Depends on multiTexture, so hardware that reports pixel shaders but not the DX8 capability
    // still gets 0.
    Terrain.pixelShader = Terrain.multiTexture && caps.word[GHWCAP_HWPS] ? 1 : 0;
    Terrain.textureDoubling = caps.word[GHWCAP_TEXOPS];
    if (polytrn_LoadHeightField() != 0) return -1;
    Refresh();
    lod_Open(TERRAIN_GRID, 64, Terrain.heightField, def->polyDataFile);
    stripcache_SetLocks(def->lockTopLeft, def->lockTopRight, def->lockBottomLeft, def->lockBottomRight);
    stripcache_SetDetailDensity(def->detailDensity);
    lod_SetTileTexels(Terrain.tileTextureSize);
    Refresh();
    if (polytrn_BuildPyramid() != 0) return -1;
    Refresh();
    polytrn_LoadMaterialMap();
    polytrn_LoadFoliageMap();
    Refresh();
    polytrn_BuildQuadtree(TERRAIN_GRID, 64);
    Refresh();
    // The shadow height map's cache is named after the mission; "/shadowmap"
    // marches it again and writes the cache.
    char cache[TERRAIN_NAME_LEN];
    MissionBaseName(cache, sizeof cache);
    file_SetExtension(cache, sizeof cache, "smp");
    // A march refreshes the loading screen once a row of the map.
    TerrainShadowProgress = Refresh;
    polytrn_BuildShadowMap(cache, SysSwitches.shadowMap);
    // The callback belongs to loading only; left set, a later march would redraw the loading
    // screen during play.
    TerrainShadowProgress = nullptr;
    // Overrides come only with a network game's mission.
    if (NetGame) polytrn_LoadTileInfo();
    return 0;
}

// ---- mission start and teardown --------------------------------------------------------

void polytrn_InitPart(int32_t n)
{
    // One part per call, so the caller can do other work in between. Part 1 does nothing with
    // shadows off, and numbers outside 0 to 4 are ignored.
    switch (n) {
    case 0:
        polytrn_InitMaps(EnvSettings.waterHeight, 1);
        break;
    case 1:
        if (ShadowsWanted()) shadow_InitTextures();
        break;
    case 2:
        sky_LoadTextures();
        break;
    case 3:
        light_ResetTable();
        break;
    case 4:
        polytrn_LoadMapIcons();
        break;
    default:
        break;
    }
}

void polytrn_InitBuffers()
{
    // The strip buffers depend on the detail factor, so polytrn_SetDetail must have run before
    // this.
    stripcache_CreateAll(Terrain.detail.lodFactor);
    foliage_Init();
    if (ShadowsWanted()) shadow_InitBuffers();
    sky_CreateBuffers();
    sky_SetHeight((float)EnvSettings.skyHeight / 65536.0f);
}

void polytrn_InitTargets()
{
    tilecache_CreateTargets();
    if (ShadowsWanted()) shadow_CreateTargets();
}

void polytrn_StartMission()
{
    env_Reset();
    // Comes after env_Reset so that the lights start from the colours the reset leaves behind.
    polytrn_SetLightColors(EnvSettings.sun.current, EnvSettings.sky.current);
}

void polytrn_ResetState()
{
    polytrn_ResetTileCache();
    if (ShadowsWanted()) shadow_Reset();
    light_ClearTable();
}

void polytrn_ClearTextures()
{
    light_ReleaseTable();
    sky_ReleaseTextures();
    polytrn_FreeMapTextures();
}

void polytrn_ClearBuffers()
{
    sky_ReleaseBuffers();
    if (ShadowsWanted()) shadow_ReleaseBuffers();
    stripcache_ReleaseAll();
    foliage_ReleaseBuffers();
}

// Undoes polytrn_InitTargets in the opposite order, shadow targets before the tile cache.
void polytrn_ClearTargets()
{
    if (ShadowsWanted()) shadow_DestroyTargets();
    tilecache_ReleaseTargets();
}

void polytrn_ClearData()
{
    polytrn_FreeData();
}

static void FreeBlock(void* block)
{
    if (block) mem_Free(block);
}

void polytrn_FreeData()
{
    polytrn_FreeMaps();
    polytrn_FreeQuadtree();
    lod_Close();
}

// ---- device loss, frame ---------------------------------------------------------------

void polytrn_DeviceLost()
{
    // Only the foliage and strip buffers go here; the terrain data in memory is kept for the time
    // when the device returns.
    foliage_ReleaseBuffers();
    stripcache_ReleaseAll();
}

// Recreates the buffers in the opposite order to their release. Render target contents do not
// survive a lost device, so the cached tiles are marked empty to be drawn again.
void polytrn_DeviceRestore()
{
    stripcache_RecreateAll();
    foliage_RecreateBuffers();
    tilecache_MarkAllEmpty();
}

void polytrn_FrameStep()
{
    env_Tick();
    // The environment keeps ticking while the world is frozen, but light fades hold where they
    // are.
    if (!WorldFrozenFlag) light_TickFades();
}

void polytrn_AddWake(int32_t x, int32_t y, int32_t, float strength)
{
    wake_Add(x, y, strength);
}

void polytrn_SetSkyHeight(int32_t height)
{
    // The height is 16.16 fixed point: 98304 becomes 1.5.
    sky_SetHeight((float)height / 65536.0f);
}

// ---- ".TIL" -------------------------------------------------------------------------------

int polytrn_ParseTileInfo(const uint8_t* data, size_t size, TileOverride** out, int32_t* count)
{
    // Reads a 16-byte header, made of the magic, the count and 8 skipped bytes, then 12-byte
    // entries. The reader notes an overrun in its bad flag, so one test after the header covers
    // all the reads before it.
    ByteReader r = br_Make(data, size);
    uint8_t magic[4];
    br_Bytes(&r, magic, 4);
    const int32_t n = br_I32(&r);
    br_Skip(&r, 8);
    if (r.bad || memcmp(magic, "0lit", 4) != 0 || n < 0) return -1;
    // 16 + 12n must lie within the file: a count that claims more entries
    // than the bytes hold makes the file absent, not a read past its end.
    if ((uint64_t)n * TILEOVERRIDE_SIZE > br_Left(&r)) return -1;
    TileOverride* list = nullptr;
    // A count of 0 succeeds with a null list, so callers must judge by the result and not by the
    // pointer. On failure the outputs are not touched. The list passes to the caller, to be freed
    // with mem_Free.
    if (n > 0) {
        list = (TileOverride*)mem_AllocTaggedId(n * (int32_t)sizeof(TileOverride), 4, 0, "PolyTrn TileInfo", TERRAIN_OWNER_ID);
        if (!list) return -1;
        for (int32_t i = 0; i < n; i++) {
            TileOverride& o = list[i];
            o.x = br_I32(&r);
            o.w = br_I32(&r);
            o.kind = br_U8(&r);
            o.orientation = br_U8(&r);
            o.unused[0] = br_U8(&r);
            o.unused[1] = br_U8(&r);
        }
    }
    *out = list;
    *count = n;
    return 0;
}

// Writes the layout polytrn_ParseTileInfo reads, the two zero words standing in the 8 bytes it
// skips. Bad arguments are refused before anything is written, and each entry's two spare bytes go
// out as 0 whatever the list holds.
int polytrn_WriteTileInfo(const TileOverride* list, int32_t count, ByteBuffer* out)
{
    if (count < 0 || (count > 0 && !list)) return -1;
    bytebuf_Write(out, "0lit", 4);
    bytebuf_WriteU32(out, (uint32_t)count);
    bytebuf_WriteU32(out, 0);
    bytebuf_WriteU32(out, 0);
    for (int32_t i = 0; i < count; i++) {
        bytebuf_WriteU32(out, (uint32_t)list[i].x);
        bytebuf_WriteU32(out, (uint32_t)list[i].w);
        bytebuf_WriteU8(out, list[i].kind);
        bytebuf_WriteU8(out, list[i].orientation);
        bytebuf_WriteU8(out, 0);
        bytebuf_WriteU8(out, 0);
    }
    return 0;
}

static int TryTileInfo(const char* name)
{
    if (!name[0] || !file_Exists(name)) return 0;
    int32_t size = 0;
    uint8_t* data = (uint8_t*)file_LoadFileSizedEx(name, &size);
    if (!data) return 0;
    TileOverride* list = nullptr;
    int32_t n = 0;
    const int ok = size >= 0 && polytrn_ParseTileInfo(data, (size_t)size, &list, &n) == 0;
    // The parser copied the entries into a block of their own, so the file's bytes can go whether
    // or not it succeeded.
    mem_Free(data);
    if (!ok) return 0;
    // Both pointers name the same block. Only tileInfoData is used to free it, so overrides must
    // never be freed separately.
    Terrain.tileInfoData = (uint8_t*)list;
    Terrain.overrides = list;
    Terrain.overrideCount = n;
    return 1;
}

// Drops the old overrides first, so a failed load leaves none rather than stale ones. The
// mission's own file is tried before the terrain's, and the first that parses wins; the two are
// not merged.
int polytrn_LoadTileInfo()
{
    TerrainState& t = Terrain;
    FreeBlock(t.tileInfoData);
    t.tileInfoData = nullptr;
    t.overrides = nullptr;
    t.overrideCount = 0;
    const int previous = file_SetDirectoryMode(1);
    int found = TryTileInfo(t.def.missionTileInfoFile);
    if (!found) found = TryTileInfo(t.def.tileInfoFile);
    // Puts the previous mode back on success and failure alike, so later file loads are not
    // affected.
    file_SetDirectoryMode(previous);
    return found;
}

// ---- ".trn" writer -----------------------------------------------------------------------


int polytrn_WriteDefinition(const TerrainDef* def, ByteBuffer* out)
{
    for (const NameKey& k : NameKeys) {
        const char* v = (const char*)def + k.offset;
        // An empty name is left out, and reading the file back then leaves that field as the
        // definition's clear set it.
        if (v[0]) bytebuf_WriteLine(out, "%s %s", k.key, v);
    }
    if (def->tileStripFile[0]) bytebuf_WriteLine(out, "polytrn_tilestrip %s", def->tileStripFile);
    for (const IntKey& k : IntKeys) {
        // Held back because the count must stand directly before the sector lines, and may have to
        // be written as 16 there.
        if (str_ICmp(k.key, "polytrn_sectorcount") == 0) continue;
        const int32_t* v = (const int32_t*)((const char*)def + k.offset);
        if (k.count == 1)
            bytebuf_WriteLine(out, "%s %d", k.key, (int)v[0]);
        else
            bytebuf_WriteLine(out, "%s %d %d", k.key, (int)v[0], (int)v[1]);
    }
    const int32_t c = def->sectorCount < 0 ? 0 : def->sectorCount > 16 ? 16 : def->sectorCount;
    const int32_t n = def->sectorLineCount < 0 ? 0 : def->sectorLineCount > 16 ? 16 : def->sectorLineCount;
    // Rows hold values past the count when the count changed after them (or
    // the map was completed): those rows are written whole under a count of
    // 16 and the count follows them, so the file reads back to the same map.
    bool whole = false;
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = c; j < TERRAIN_SECTORS; j++)
            if (def->sectors[i][j] != 0) whole = true;
    // With a count of 4 and a non-zero cell in column 5, the output is a count of 16, rows of 16
    // values, then a count of 4.
    const int32_t columns = whole ? TERRAIN_SECTORS : c;
    bytebuf_WriteLine(out, "polytrn_sectorcount %d", (int)(whole ? TERRAIN_SECTORS : def->sectorCount));
    for (int32_t i = 0; i < n; i++) {
        // A checked map holds single digits, so a full row takes 15 + 16 * 2 = 47 characters.
        char row[200] = "polytrn_sectors";
        for (int32_t j = 0; j < columns; j++) {
            char v[16];
            str_Format(v, sizeof v, " %d", (int)def->sectors[i][j]);
            str_Append(row, sizeof row, v);
        }
        bytebuf_WriteLine(out, "%s", row);
    }
    if (whole) bytebuf_WriteLine(out, "polytrn_sectorcount %d", (int)def->sectorCount);
    for (int32_t b = 0; b < def->foliageCount && b < TERRAIN_FOLIAGE_DEFS; b++) {
        const FoliageDef& f = def->foliage[b];
        bytebuf_WriteLine(out, "foliage");
        if (f.graphic[0]) bytebuf_WriteLine(out, "graphic %s", f.graphic);
        bytebuf_WriteLine(out, "color_lower %d", (int)f.colorLower);
        bytebuf_WriteLine(out, "color_upper %d", (int)f.colorUpper);
        bytebuf_WriteLine(out, "match %d %d %d %d", f.match[0], f.match[1], f.match[2], f.match[3]);
        if (f.stampdownFile[0]) bytebuf_WriteLine(out, "stampdown_file %s", f.stampdownFile);
        bytebuf_WriteLine(out, "stampdown_color %d", (int)f.stampdownColor);
        bytebuf_WriteLine(out, "stampdown_radius %.6f", (double)f.stampdownRadius / 65536.0);
        if (f.attrib & FOLIAGE_ATTRIB_FORCEON) bytebuf_WriteLine(out, "attrib forceon");
        // The reader counts a block only at this line and treats everything before it as foliage
        // keys, so it must close each block.
        bytebuf_WriteLine(out, "end");
    }
    return 0;
}
