// Terrain quadtree, selection and drawing: see trndraw.h.
#include "terrain/trndraw.h"

#include <cmath>
#include <cstring>

#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/gtarget.h"
#include "gfx/gtex.h"
#include "gfx/tex.h"
#include "platform/d3d8/d3d8.h"
#include "core/settings.h"
#include "render/lightpass.h"
#include "render/lightsel.h"
#include "render/shadow.h"
#include "render/water.h"
#include "render/view.h"
#include "render/viewer.h"
#include "terrain/env.h"
#include "terrain/foliage.h"
#include "terrain/skylayer.h"
#include "terrain/stripcache.h"
#include "terrain/tilecache.h"
#include "terrain/trnquery.h"
#include "terrain/trnstate.h"
#include "world/dcb.h"
#include "world/frustum.h"
#include "world/world.h"

// Picks the terrain tiles a camera sees and draws them. A quadtree over the height grid is built
// once; each collect call then walks it for the sectors around the camera and fills the lists in
// TerrainSel, which the strip cache, tile cache and foliage are asked to serve. Drawing takes no
// decisions of its own about visibility: it goes through the draw list of the last collect call,
// with the view stored beside it. Bounds and texture-only collects empty that same draw list, so a
// full collect has to come after them and before the draw.
TerrainQuadNode* TerrainQuadRoot;
TerrainSelection TerrainSel;
int32_t EnvCubeFrameCount;
uint32_t TerrainSunColor;
uint32_t TerrainSkyColor;
float TerrainLightColors[7][4];
uint32_t TerrainTextureFactor = 0xFFFFFFFFu;
GEnvCubeFaceCallback TerrainEnvCubeFace;
// Lowest and highest ground in view as 16.16 heights, both 0 when no ground is in view.
int32_t TerrainViewLow, TerrainViewHigh;
int32_t TerrainWaterVisible, TerrainWaterForced;

// The pool the whole tree lives in. Nodes are handed out by counter and never freed singly; child
// pointers and the node pointers in the selection lists point into it, so a rebuild overwrites
// what they refer to.
static TerrainQuadNode s_nodes[TRN_QUAD_NODES];
static int32_t s_nodeCount;
static int32_t s_treeDepth; // deepest depth of the tree
static GMaterial* s_tileMaterial;

// ---- the tree -------------------------------------------------------------------

static void HeightRange(int32_t depth, int32_t row, int32_t column, int32_t size, float* lo, float* hi)
{
    *lo = *hi = 0.0f;
    // Without pyramid data for this depth the node keeps the range 0..0 and is treated as level
    // ground at height 0.
    if (depth < 0 || depth >= TERRAIN_PYRAMID_LEVELS || !Terrain.pyramidByDepth[depth]) return;
    const int32_t side = 1 << depth; // pairs per side at this depth
    const int32_t i = row / size, j = column / size;
    if (i < 0 || i >= side || j < 0 || j >= side) return;
    // Each cell of the pyramid is a low and a high byte in half units of height, so a byte of 200
    // means 100.0. At depth 2 a side has 4 cells; row 512 with size 256 gives i = 2, and column 0
    // then reads bytes 16 and 17.
    const uint8_t* p = Terrain.pyramidByDepth[depth] + 2 * (i * side + j);
    *lo = (float)p[0] * 0.5f;
    *hi = (float)p[1] * 0.5f;
}

// Takes the next node from the pool, fills it and recurses into four quarters. Gives null when the
// pool is used up or the size falls below one cell, so a child pointer may be null; quad_Select
// accepts that.
static TerrainQuadNode* Build(int32_t depth, int32_t row, int32_t column, int32_t size, int32_t tileSize)
{
    if (s_nodeCount >= TRN_QUAD_NODES || size < 1) return nullptr;
    TerrainQuadNode* n = &s_nodes[s_nodeCount++];
    std::memset(n, 0, sizeof *n);
    n->depth = depth;
    n->rowOrigin = row;
    n->columnOrigin = column;
    n->size = size;
    // Selection stops splitting at tileLevel, while the tree goes on two halvings further to a
    // quarter of the tile size. With a tile size of 64, tileLevel begins at 64 cells and the
    // leaves are 16 cells.
    n->tileLevel = size <= tileSize;
    n->leaf = size <= tileSize / 4;
    // Positions are kept relative to the 512-unit sector, not the grid: a node at row 768 gets
    // row0 = 256. The sector offset is added at selection, which lets one quadrant stand in many
    // places of the world.
    n->row0 = (float)(row & 511);
    n->column0 = (float)(column & 511);
    n->row1 = n->row0 + (float)size;
    n->column1 = n->column0 + (float)size;
    HeightRange(depth, row, column, size, &n->minHeight, &n->maxHeight);
    n->centreRow = (n->row0 + n->row1) * 0.5f;
    n->centreHeight = (n->minHeight + n->maxHeight) * 0.5f;
    n->centreColumn = (n->column0 + n->column1) * 0.5f;
    const float a = n->centreRow - n->row0, b = n->centreHeight - n->minHeight, c = n->centreColumn - n->column0;
    // Half the diagonal of the node's box, so a sphere of this radius about the centre encloses
    // all its corners. A level 512-unit node has a radius of about 362.
    n->radius = std::sqrt(a * a + b * b + c * c);
    if (depth > s_treeDepth) s_treeDepth = depth;
    if (n->leaf) return n;
    const int32_t h = size / 2;
    // The child order is part of the contract: bit 0 of the index moves by rows, bit 1 by columns.
    // polytrn_SelectSectors picks the root's children by this index as the four map quadrants.
    n->children[0] = Build(depth + 1, row, column, h, tileSize);
    n->children[1] = Build(depth + 1, row + h, column, h, tileSize);
    n->children[2] = Build(depth + 1, row, column + h, h, tileSize);
    n->children[3] = Build(depth + 1, row + h, column + h, h, tileSize);
    return n;
}

void polytrn_BuildQuadtree(int32_t cells, int32_t smallestNode)
{
    s_nodeCount = 0;
    s_treeDepth = 0;
    // The pool holds the 1024-cell tree down to 16 cells; a larger grid or a
    // smaller tile size would not fit and builds no tree.
    if (cells != TERRAIN_GRID || smallestNode < 64 || smallestNode > cells) {
        TerrainQuadRoot = nullptr;
        return;
    }
    TerrainQuadRoot = Build(0, 0, 0, cells, smallestNode);
    // Gives the planes and the far limit usable values before a first view arrives; Begin replaces
    // the planes with those of the view's own angle.
    polytrn_SetFrustum(90.0f);
    if (TerrainSel.farLimit <= 0.0f) TerrainSel.farLimit = 2000.0f;
}

// The nodes stay in the static pool, so only the root and the counters are reset. The draw and
// prefetch lists must be emptied too, since their entries hold pointers to nodes of the tree that
// is going away.
void polytrn_FreeQuadtree()
{
    TerrainQuadRoot = nullptr;
    s_nodeCount = 0;
    TerrainSel.drawCount = 0;
    TerrainSel.prefetchCount = 0;
}

// Builds the left, right, bottom and top planes in camera space from the horizontal angle in
// degrees; the vertical angle is taken as five sixths of it. The normals point inwards and the
// planes pass through the camera, so a dot product of 0 or more is inside. At 90 degrees the half
// angles are 45 and 37.5.
void polytrn_SetFrustum(float fov)
{
    const float k = 0.017453278f;
    const float h = fov * 0.5f * k, v = fov * 0.8333333f * 0.5f * k;
    const float p[4][3] = { { std::cos(h), 0.0f, std::sin(h) }, { -std::cos(h), 0.0f, std::sin(h) },
        { 0.0f, std::cos(v), std::sin(v) }, { 0.0f, -std::cos(v), std::sin(v) } };
    std::memcpy(TerrainSel.planes, p, sizeof p);
}

// ---- selection ------------------------------------------------------------------

static void Transform(const Matrix4& m, float x, float y, float z, float out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = x * m.m[0][i] + y * m.m[1][i] + z * m.m[2][i] + m.m[3][i];
}

// All eight corners behind the plane.
static bool BoxOutside(const TerrainQuadNode* n, float sx, float sz, float lo, float hi, const float* plane)
{
    // Bits 0, 1 and 2 of k choose the row, height and column side of the corner. One corner in
    // front of the plane is enough to keep the box, so a box outside the view that crosses two
    // planes may still pass.
    for (int k = 0; k < 8; k++) {
        float c[3];
        Transform(TerrainSel.view.view, sx + ((k & 1) ? n->row1 : n->row0), (k & 2) ? hi : lo,
            sz + ((k & 4) ? n->column1 : n->column0), c);
        if (plane[0] * c[0] + plane[1] * c[1] + plane[2] * c[2] >= 0.0f) return false;
    }
    return true;
}

// Distance from p to the interval a..b, 0 inside it. For 100..164, p = 90 gives 10 and p = 120
// gives 0.
static float AxisDistance(float p, float a, float b)
{
    return p < a ? a - p : (p > b ? p - b : 0.0f);
}

static void Emit(const TerrainQuadNode* n, int32_t sx, int32_t sz, int32_t flat, int32_t requestMode, float dPrime)
{
    TerrainSelection& s = TerrainSel;
    const float full = 0.7f * (float)n->size;
    // The blend step within one level, 0 to 15: it is 0 up to 0.7 times the node size and reaches
    // the top at about twice that distance. For size 256 the start is 179.2, and a distance of
    // 268.8 gives 8. The clamp is needed because nodes also arrive here nearer or farther than
    // that range.
    int32_t morph = (int32_t)(16.0f * (dPrime - full) / full);
    morph = morph < 0 ? 0 : (morph > 15 ? 15 : morph);
    // The column origin goes in the high half and the row origin in the low half: column 512, row
    // 256 is 0x02000100. Flat ground sets the top bit, 0x82000100, so it never shares a key with
    // the real tile at the same origin. The sector is not part of the key.
    int32_t key = (int32_t)(((uint32_t)n->columnOrigin << 16) + (uint32_t)n->rowOrigin);
    if (flat) key = (int32_t)((uint32_t)key + 0x80000000u);
    const TerrainSelEntry e = { key, n->depth, morph, sx, sz, n };
    const int32_t d = n->depth;
    const bool depthOk = d >= 0 && d < TRN_DEPTHS;
    // Request mode looks ahead and must leave the draw list and visible counts alone. A key is
    // added once per depth and spends one unit of the budget; the prefetch entry is recorded even
    // for a repeated key, as each sector has its own place.
    if (requestMode) {
        if (s.requestBudget > 0 && depthOk && s.requestCount[d] < TRN_REQUEST_MAX) {
            bool present = false;
            for (int32_t i = 0; i < s.requestCount[d]; i++)
                present = present || s.requests[d][i] == key;
            if (!present) {
                s.requests[d][s.requestCount[d]++] = key;
                s.requestBudget--;
            }
        }
        if (s.prefetchCount < TRN_PREFETCH_MAX) s.prefetch[s.prefetchCount++] = e;
        return;
    }
    // A full list drops further tiles silently. Keys are not checked for repeats here, so flat
    // sectors can put the same key into the request list several times.
    if (s.drawCount < TRN_DRAW_MAX) s.draw[s.drawCount++] = e;
    if (depthOk) {
        s.visibleCount[d]++;
        if (s.requestCount[d] < TRN_REQUEST_MAX) s.requests[d][s.requestCount[d]++] = key;
    }
    if (Terrain.detail.foliageLevel != 0 && s.view.foliage && n->depth >= 3 && dPrime <= FOLIAGE_NEAR)
        foliage_CollectCells(n, sx, sz, flat);
}

// Rejects the node, splits it into its children, or takes it as it is. A taken node widens the
// bounds in bounds mode and goes to Emit otherwise. The sector offsets sx and sz are in units;
// flat ground uses height 0 in place of the node's own range.
void quad_Select(const TerrainQuadNode* n, int32_t sx, int32_t sz, int32_t flat, int32_t requestMode, int32_t boundsMode)
{
    if (!n) return;
    TerrainSelection& s = TerrainSel;
    const float F = s.farLimit;
    const float ch = flat ? 0.0f : n->centreHeight;
    float c[3];
    Transform(s.view.view, (float)sx + n->centreRow, ch, (float)sz + n->centreColumn, c);
    const float r = n->radius;
    // Camera-space depth of the bounding sphere: wholly beyond the far limit or wholly behind the
    // camera is dropped before any plane is tested.
    if (c[2] - r > F || c[2] + r < 0.0f) return;
    bool forced = (c[2] - F > 0.0f && n->depth == 0) || (c[2] - F > r * 0.25f && n->depth == 1);
    const float lo = flat ? 0.0f : n->minHeight, hi = flat ? 0.0f : n->maxHeight;
    for (const float* plane : s.planes) {
        const float d = plane[0] * c[0] + plane[1] * c[1] + plane[2] * c[2];
        if (d < -r) return;
        // A sphere wholly behind a plane was dropped above. One that is more than a third of its
        // radius behind is likely to be outside, so its eight corners are tested exactly. If it
        // does cross the plane, a node of depth below 3 is split, so that its hidden quarters can
        // be dropped on their own.
        if (d < -r * 0.33f) {
            if (BoxOutside(n, (float)sx, (float)sz, lo, hi, plane)) return;
            if (n->depth < 3) forced = true;
        }
    }
    // Horizontally the distance is to the nearest edge of the node, so it is 0 while the camera
    // stands over it; vertically it is to the centre height.
    const float dx = AxisDistance(s.view.cameraX, (float)sx + n->row0, (float)sx + n->row1);
    const float dy = s.view.cameraY - ch;
    const float dz = AxisDistance(s.view.cameraZ, (float)sz + n->column0, (float)sz + n->column1);
    const float D = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float L = s.view.detail * Terrain.detail.lodScale;
    // The first 16 units, scaled by the detail, count as no distance. With L = 1 a 256-unit node
    // splits while its distance is below 195.2: 195.2 - 16 = 179.2 = 256 * 0.7. A larger L moves
    // the split outwards and gives finer ground farther away.
    const float dPrime = D > 16.0f * L ? D - 16.0f * L : 0.0f;
    int32_t limit = s.view.depthLimit < s_treeDepth ? s.view.depthLimit : s_treeDepth;
    // Bounds mode always splits as deep as it may, since small nodes give tighter heights. Neither
    // a forced split nor bounds mode goes past a tile-level node or the depth limit.
    if (!n->tileLevel && (dPrime < (float)n->size * L * 0.7f || forced || boundsMode) && n->depth < limit) {
        for (const TerrainQuadNode* child : n->children)
            quad_Select(child, sx, sz, flat, requestMode, boundsMode);
        return;
    }
    if (boundsMode) {
        const float mn[3] = { (float)sx + n->row0, lo, (float)sz + n->column0 };
        const float mx[3] = { (float)sx + n->row1, hi, (float)sz + n->column1 };
        for (int i = 0; i < 3; i++) {
            if (mn[i] < s.boundsMin[i]) s.boundsMin[i] = mn[i];
            if (mx[i] > s.boundsMax[i]) s.boundsMax[i] = mx[i];
        }
        return;
    }
    Emit(n, sx, sz, flat, requestMode, dPrime);
}

static void ClearLists()
{
    TerrainSelection& s = TerrainSel;
    s.drawCount = 0;
    s.prefetchCount = 0;
    std::memset(s.requestCount, 0, sizeof s.requestCount);
    std::memset(s.visibleCount, 0, sizeof s.visibleCount);
    for (int i = 0; i < 3; i++) {
        // Inverted bounds, so the first box taken sets both ends. If none is taken they stay
        // inverted, which polytrn_ComputeViewBounds uses to tell that no ground is in view.
        s.boundsMin[i] = 1073741824.0f;
        s.boundsMax[i] = -1073741824.0f;
    }
    foliage_ClearCells();
}

void polytrn_SelectSectors(int32_t requestMode, int32_t boundsMode)
{
    TerrainSelection& s = TerrainSel;
    s.sectorsScanned = 0;
    if (!TerrainQuadRoot) return;
    // A sector is 512 units, hence the shift by 9: camera x 1300 lies in sector 2, and -10 in
    // sector -1.
    const int32_t rowSector = (int32_t)s.view.cameraX >> 9;
    const int32_t columnSector = (int32_t)s.view.cameraZ >> 9;
    for (int32_t r = rowSector - TRN_SECTOR_SPAN; r <= rowSector + TRN_SECTOR_SPAN; r++)
        for (int32_t c = columnSector - TRN_SECTOR_SPAN; c <= columnSector + TRN_SECTOR_SPAN; c++) {
            s.sectorsScanned++;
            const int32_t slot = polytrn_SectorSlot(c, r);
            // Slots 1 to 4 name a quadrant of the map. Any other slot is flat ground, which
            // borrows quadrant 0 for its layout; a clip view leaves it out.
            if (slot >= 1 && slot <= 4)
                quad_Select(TerrainQuadRoot->children[slot - 1], r * 512, c * 512, 0, requestMode, boundsMode);
            else if (!s.view.clip)
                quad_Select(TerrainQuadRoot->children[0], r * 512, c * 512, 1, requestMode, boundsMode);
        }
}

static void Begin(const TerrainView* view)
{
    TerrainSelection& s = TerrainSel;
    // Each collect call counts as a frame, including those that draw nothing. The tile cache
    // stamps its entries with this number.
    s.frame++;
    polytrn_SetFrustum(view->fov);
    s.view = *view;
    if (view->farDistance > 0.0f) s.farLimit = view->farDistance;
    if (s.farLimit <= 0.0f) s.farLimit = 2000.0f;
    ClearLists();
}

// Hands the request lists to the strip cache from depth 0 upwards, the largest nodes first, and
// adds up what it reports. The budget applies to each depth separately; with stopAtFirst set, the
// first depth that yields something ends the pass.
static int32_t RequestLevels(int32_t budget, int32_t stopAtFirst)
{
    int32_t decoded = 0;
    for (int32_t d = 0; d < TRN_DEPTHS; d++) {
        if (TerrainSel.requestCount[d] == 0) continue;
        decoded += stripcache_Request(d, TerrainSel.requests[d], TerrainSel.requestCount[d], budget);
        if (stopAtFirst && decoded > 0) break;
    }
    return decoded;
}

// Looks up to seven steps ahead by adding the last change of view and camera again and again:
// after a move of 0.5 units, step 4 looks 2 units ahead. It stops at the first step that had
// something to load. The matrix is extrapolated element by element, so it is only an approximate
// view, good enough for choosing tiles.
static void Prefetch()
{
    TerrainSelection& s = TerrainSel;
    const TerrainView base = s.view;
    for (int32_t j = 1; j <= 7; j++) {
        TerrainView v = base;
        for (int a = 0; a < 4; a++)
            for (int b = 0; b < 4; b++)
                v.view.m[a][b] += (base.view.m[a][b] - s.lastView.m[a][b]) * (float)j;
        v.cameraX += (base.cameraX - s.lastCamera[0]) * (float)j;
        v.cameraY += (base.cameraY - s.lastCamera[1]) * (float)j;
        v.cameraZ += (base.cameraZ - s.lastCamera[2]) * (float)j;
        s.view = v;
        s.requestBudget = 999;
        std::memset(s.requestCount, 0, sizeof s.requestCount);
        s.prefetchCount = 0;
        polytrn_SelectSectors(1, 0);
        if (RequestLevels(1, 1) > 0) break;
    }
    // The true view has to come back, because polytrn_DrawView draws with TerrainSel.view.
    s.view = base;
}

static void ComposeList(const TerrainSelEntry* list, int32_t count)
{
    // Each composed target opens a scene of its own when none is open.
    gtarget_SaveScreen();
    for (int32_t i = 0; i < count; i++)
        tilecache_Compose(list[i].depth, list[i].key, list[i].sectorX, list[i].sectorZ, TerrainSel.frame);
    gtarget_RestoreScreen();
}

static void Remember()
{
    TerrainSelection& s = TerrainSel;
    s.lastView = s.view.view;
    s.lastCamera[0] = s.view.cameraX;
    s.lastCamera[1] = s.view.cameraY;
    s.lastCamera[2] = s.view.cameraZ;
    s.haveLast = 1;
}

// The full collect for a view that will be drawn: selects the tiles, requests their strips at
// every depth, composes their textures and asks for the foliage. The camera is remembered last,
// since the stillness test and Prefetch both need the one from the call before.
void polytrn_CollectView(const TerrainView* view)
{
    if (!view) return;
    TerrainSelection& s = TerrainSel;
    Begin(view);
    s.viewsCollected++;
    s.requestBudget = 0;
    polytrn_SelectSectors(0, 0);
    const int32_t decoded = RequestLevels(999, 0);
    // Looking ahead is left for quiet frames: nothing was loaded for the view itself and the
    // camera moved less than 2 units on each axis. Without a remembered camera there is no
    // movement to extend.
    const bool still = s.haveLast && std::fabs(s.view.cameraX - s.lastCamera[0]) < 2.0f
        && std::fabs(s.view.cameraY - s.lastCamera[1]) < 2.0f && std::fabs(s.view.cameraZ - s.lastCamera[2]) < 2.0f;
    if (decoded == 0 && !view->foliageFar && still) {
        // The draw list stays; only the request lists are reused.
        int32_t keep[TRN_DEPTHS];
        std::memcpy(keep, s.visibleCount, sizeof keep);
        Prefetch();
        std::memcpy(s.visibleCount, keep, sizeof keep);
    }
    ComposeList(s.draw, s.drawCount);
    if (FoliageKeyCount > 0)
        for (int32_t set = 0; set < FOLIAGE_SETS; set++)
            foliage_Request(set, FoliageKeys, FoliageKeyCount);
    Remember();
}

// Loads ahead for a view without making it drawable: tiles go to the prefetch list and the draw
// list stays empty after Begin. Strip requests stop at the first depth that yields something. The
// camera is not remembered, so the movement Prefetch measures is not disturbed.
void polytrn_CollectTexturesOnly(const TerrainView* view)
{
    if (!view) return;
    TerrainSelection& s = TerrainSel;
    Begin(view);
    s.requestBudget = 999;
    polytrn_SelectSectors(1, 0);
    RequestLevels(1, 1);
    ComposeList(s.prefetch, s.prefetchCount);
}

void polytrn_CollectBounds(const TerrainView* view)
{
    if (!view) return;
    Begin(view);
    polytrn_SelectSectors(0, 1);
}

// ---- drawing --------------------------------------------------------------------

void polytrn_ClipTexMatrix(const Matrix4* camera, float clipHeight, Matrix4* out)
{
    // The camera matrix takes a camera-space point back to the world, and this one then turns its
    // height into the texture coordinate: u = height + 0.45 - clipHeight. At the clip height u is
    // 0.45, and 0.05 above it 0.5.
    Matrix4 pick {};
    pick.m[1][0] = 1.0f;
    pick.m[3][0] = 0.45f - clipHeight;
    pick.m[3][3] = 1.0f;
    *out = *math_Matrix4Multiply(camera, &pick);
}

// Stage 1 keeps stage 0's colour and takes its alpha from the clip texture
// on the generated coordinate; the alpha test drops the cut-away half.
static void BeginClip(IDirect3DDevice8* d, const TerrainView* view)
{
    Matrix4 m;
    polytrn_ClipTexMatrix(&RenderView.camera, view->clipHeight, &m);
    ghw_SetTexCoordGen(1, 12, (const D3DMATRIX*)&m);
    if (Terrain.clipTex) d->SetTexture(1, Terrain.clipTex->deviceTexture);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    ghw_SetAlphaTest(0x80);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // The clip texture is clamped: wrapped, its cut would come again every
    // unit of height and leave bands of the ground standing.
    Ghw.m_RenderState[GHW_SLOT_CLAMP0 + 1] = 1;
    ghw_ApplyRenderStates();
}

// Undoes what BeginClip set on stage 1, the alpha test and the clamp, so that the next tile starts
// with a single texture stage.
static void EndClip(IDirect3DDevice8* d)
{
    ghw_SetTexCoordGen(1, 0, nullptr);
    d->SetTexture(1, nullptr);
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    Ghw.m_RenderState[GHW_SLOT_CLAMP0 + 1] = 0;
    ghw_ApplyRenderStates();
}

// Tile, light-base and light-combine materials: the tile's cached texture on
// stage 0, lit by the device material's ambient. The base pass multiplies
// what the light passes left in the target by the texture; the combine pass
// adds the texture in the level's light colour on top.
static GMaterial* s_lightBase;
static GMaterial* s_lightCombine;

// The tile, light-base and light-combine materials are lit by their
// material's ambient colour alone: they switch lighting on themselves, as the
// per-pixel light pass before them leaves it off.
static GMaterial* LiveMaterial(GMaterial** m, uint32_t flagWord)
{
    if (!*m || !gmat_IsLive(*m)) {
        *m = gmat_Create(nullptr, flagWord);
        if (*m) (*m)->SetLighting(1, 0, 0, 0);
    }
    return *m;
}

static void SetAmbient(IDirect3DDevice8* d, const float* colour)
{
    D3DMATERIAL8 m;
    std::memset(&m, 0, sizeof m);
    m.Diffuse.a = 1.0f;
    m.Ambient.r = colour[0];
    m.Ambient.g = colour[1];
    m.Ambient.b = colour[2];
    m.Ambient.a = 1.0f;
    d->SetMaterial(&m);
    // With the device ambient at white, the material's ambient colour alone decides the light on
    // the tile.
    d->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
}

// A material of the tile's own texture: the target goes to stage 0 after the
// selection, since a render target is no texture the slot table can hold.
// The tile's texture covers exactly its square: sampled with wrapping, its
// edge texels would blend with the opposite edge and draw a seam along every
// tile border, so stage 0 clamps, and filters linearly as a texture would.
static void SelectTileMaterial(IDirect3DDevice8* d, GMaterial* m, GTarget* tile)
{
    if (m) {
        Ghw.m_RenderState[GHW_SLOT_FILTER0] = 1;
        gmat_Select(m, GMAT_CLAMP0);
    }
    if (tile)
        gtarget_SetTexture(tile, 0);
    else
        d->SetTexture(0, nullptr);
}

// The node's box moved by the sector offsets, in the world's fixed axes
// (render x is -world y, render z world x, render y the height).
static void LightBox(const TerrainSelEntry& e, FixedVec* mn, FixedVec* mx)
{
    const TerrainQuadNode* n = e.node;
    const bool flat = (e.key & TRN_KEY_FLAT) != 0;
    const float lo = (!n || flat) ? 0.0f : n->minHeight, hi = (!n || flat) ? 0.0f : n->maxHeight;
    const float r0 = (float)e.sectorX + (n ? n->row0 : 0.0f), r1 = (float)e.sectorX + (n ? n->row1 : 0.0f);
    const float c0 = (float)e.sectorZ + (n ? n->column0 : 0.0f),
                c1 = (float)e.sectorZ + (n ? n->column1 : 0.0f);
    mn->x = math_TruncSat((double)c0 * 65536.0);
    mx->x = math_TruncSat((double)c1 * 65536.0);
    // The axis is negated, so the far row gives the minimum: rows 100 to 164 become y -164 to
    // -100. Without the swap the box would be inverted.
    mn->y = math_TruncSat(-(double)r1 * 65536.0);
    mx->y = math_TruncSat(-(double)r0 * 65536.0);
    mn->z = math_TruncSat((double)lo * 65536.0);
    mx->z = math_TruncSat((double)hi * 65536.0);
}

// The lights of the tile's box that light it here, in the order chosen.
static int32_t TileLights(const TerrainSelEntry& e, uint16_t out[TRN_TILE_LIGHTS])
{
    // The chosen indices are copied to the caller's array, leaving out lights that do not apply
    // outside an object's context. The order is kept, since the first light drawn is set up
    // differently from the rest.
    FixedVec mn, mx;
    LightBox(e, &mn, &mx);
    int32_t count = 0;
    const uint16_t* chosen = light_QueryBox(&mn, &mx, &count, TRN_TILE_LIGHTS);
    light_SetContext(nullptr, 0);
    light_SetObjectContext(nullptr, 0);
    int32_t n = 0;
    for (int32_t i = 0; chosen && i < count && i < TRN_TILE_LIGHTS; i++)
        if (light_AppliesToContext(chosen[i])) out[n++] = chosen[i];
    return n;
}

static void DrawRange(IDirect3DDevice8* d, const TileDrawRange& range)
{
    TerrainSelection& s = TerrainSel;
    d->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2);
    d->SetStreamSource(0, range.vertexBuffer, sizeof(LodVertex));
    d->SetIndices(range.indexBuffer, (UINT)range.baseVertex);
    // A strip of n indices makes n - 2 triangles, a list n / 3: 12 indices are 10 or 4. The caller
    // has already skipped ranges of fewer than 3.
    const int32_t prims = range.kind == 1 ? range.indexCount - 2 : range.indexCount / 3;
    d->DrawIndexedPrimitive(range.kind == 1 ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLELIST, 0,
        (UINT)range.vertexSpan, (UINT)range.firstIndex, (UINT)prims);
    s.triangles += prims;
}

void polytrn_DrawTerrain(const TerrainView* view)
{
    TerrainSelection& s = TerrainSel;
    s.drawnTiles = 0;
    IDirect3DDevice8* d = ghw_GetDevice();
    if (!d || !view) return;
    GMaterial* tileMaterial = LiveMaterial(&s_tileMaterial, 0x20620);
    GMaterial* base = LiveMaterial(&s_lightBase, 0x20626);
    GMaterial* combine = LiveMaterial(&s_lightCombine, 0x20622);
    static const float kWhite[3] = { 1.0f, 1.0f, 1.0f };
    // The tiles' clamped, filtered stage 0 is theirs alone: what follows
    // finds stage 0 as it was.
    const int32_t clamp0 = Ghw.m_RenderState[GHW_SLOT_CLAMP0], filter0 = Ghw.m_RenderState[GHW_SLOT_FILTER0];
    TexSlotTable[TRN_SLOT_DETAIL] = Terrain.detailTex;
    TexSlotTable[TRN_SLOT_BUMP] = Terrain.detailBump;
    TexSlotTable[TRN_SLOT_CLIP] = Terrain.clipTex;
    d->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2);
    for (int32_t i = 0; i < s.drawCount; i++) {
        const TerrainSelEntry& e = s.draw[i];
        TileDrawRange range;
        // A tile whose strip is not in the cache is passed over for this frame and not counted as
        // drawn.
        if (stripcache_Lookup(e.depth, e.key, e.morph, &range) != 0 || range.indexCount < 3) continue;
        s.drawnTiles++;
        Matrix4 world;
        // Strips are looked up without their sector, so the world matrix is what puts a shared
        // strip in its place.
        math_Matrix4Translation(&world, (float)e.sectorX, 0.0f, (float)e.sectorZ);
        render_SetWorldMatrix(&world);
        uint16_t lights[TRN_TILE_LIGHTS];
        const int32_t lit = Terrain.multiTexture ? TileLights(e, lights) : 0;
        if (view->wireframe) d->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        GTarget* tile = tilecache_TargetFor(e.depth, e.key, e.sectorX, e.sectorZ, s.frame);
        const float* level = TerrainLightColors[e.depth < 0 ? 0 : (e.depth > 6 ? 6 : e.depth)];
        // A lit tile is drawn once for each light, then by the base and combine passes, so two
        // lights make four draws. The order matters, as the base pass multiplies what the lights
        // left in the target. The clip view takes the single-pass branch whatever lights there
        // are.
        if (lit > 0 && !view->clip) {
            for (int32_t k = 0; k < lit; k++) {
                if (Terrain.pixelShader) {
                    light_SetupProjectionShader(lights[k], k == 0 ? 1 : 0);
                    // the shader's stage 1 is the ground's bump map
                    d->SetTexture(1, Terrain.detailBump ? Terrain.detailBump->deviceTexture : nullptr);
                } else {
                    light_SetupProjection(lights[k], k == 0 ? 1 : 0);
                }
                DrawRange(d, range);
            }
            const int32_t stages = Terrain.pixelShader ? 4 : 2;
            // The light passes leave generated coordinates on their stages; the passes after them
            // need the strip's own coordinates for the tile texture.
            for (int32_t stage = 0; stage < stages; stage++)
                ghw_SetTexCoordGen(stage, 0, nullptr);
            if (!view->keepMaterial) {
                SelectTileMaterial(d, base, tile);
                SetAmbient(d, kWhite);
            }
            DrawRange(d, range);
            if (!view->keepMaterial) {
                SelectTileMaterial(d, combine, tile);
                SetAmbient(d, level);
            }
            DrawRange(d, range);
        } else {
            // The clip pass draws even a kept material's tile with the clip
            // material: it is what cuts the ground away.
            if (!view->keepMaterial || view->clip) {
                SelectTileMaterial(d, tileMaterial, tile);
                SetAmbient(d, level);
            } else {
                d->SetTexture(0, tile ? tile->m_pTex : nullptr);
            }
            if (view->clip) BeginClip(d, view);
            DrawRange(d, range);
            if (view->clip) EndClip(d);
        }
        if (view->wireframe) d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    }
    Ghw.m_RenderState[GHW_SLOT_CLAMP0] = clamp0;
    Ghw.m_RenderState[GHW_SLOT_FILTER0] = filter0;
    ghw_ApplyRenderStates();
    foliage_Draw(view);
    // Each tile left its own sector offset in the world matrix, so it is put back to identity for
    // what is drawn next.
    Matrix4 identity;
    math_Matrix4Identity(&identity);
    render_SetWorldMatrix(&identity);
}

void polytrn_MakeView(TerrainView* out, float detail)
{
    std::memset(out, 0, sizeof *out);
    out->view = RenderView.view;
    out->cameraX = RenderView.camera.m[3][0];
    out->cameraY = RenderView.camera.m[3][1];
    out->cameraZ = RenderView.camera.m[3][2];
    // The camera's horizontal field of view, back from its projection.
    const float sx = RenderView.projection.m[0][0];
    // The first projection element is 1 / tan(half the angle): 1.0 gives 90 degrees. A value of 0
    // or less falls back to 90.
    out->fov = sx > 0.0f ? 2.0f * std::atan(1.0f / sx) * 57.29578f : 90.0f;
    out->detail = detail;
    out->farDistance = (float)EnvSettings.fogDistance / 65536.0f;
    out->foliage = 1;
    // Deeper than the tree goes, so the tree's own depth is the limit that counts.
    out->depthLimit = 100;
}

void polytrn_RenderView(int32_t flag)
{
    TerrainView v;
    polytrn_MakeView(&v, flag ? 1.33f : 1.0f);
    polytrn_CollectView(&v);
}

void polytrn_RenderViewSimple()
{
    TerrainView v;
    polytrn_MakeView(&v, 1.0f);
    polytrn_CollectTexturesOnly(&v);
}

// Draws the list and view of the last collect call, then the shadow patches over them.
void polytrn_DrawView(int32_t narrow)
{
    TerrainSel.viewsDrawn++;
    TerrainSel.lastDrawNarrow = narrow;
    polytrn_DrawTerrain(&TerrainSel.view);
    // The ground patches multiply the terrain drawn under them.
    if (GameSettings.shadow_quality > 0) shadow_DrawAll();
}

// ---- light colours, environment cube and the pre-pass -----------------------------

void polytrn_ComputeViewBounds()
{
    TerrainView v;
    polytrn_MakeView(&v, 1.0f);
    polytrn_CollectBounds(&v);
    const float lo = TerrainSel.boundsMin[1], hi = TerrainSel.boundsMax[1];
    // Nothing in view leaves the bounds inverted: no ground, no water seen.
    if (lo > hi) {
        TerrainViewLow = TerrainViewHigh = 0;
        TerrainWaterVisible = TerrainWaterForced;
        return;
    }
    TerrainViewLow = math_TruncSat((double)lo * 65536.0);
    TerrainViewHigh = math_TruncSat((double)hi * 65536.0);
    const int32_t w = EnvSettings.waterHeight;
    // Water counts as seen once it reaches the lowest ground in view: with ground from 10 to 80, a
    // level of 5 is hidden and 12 is seen. The forced flag shows it regardless.
    TerrainWaterVisible = (w >= TerrainViewLow || w >= TerrainViewHigh || TerrainWaterForced) ? 1 : 0;
}

// Set to 1 when the water has been drawn; a call that finds it not visible leaves the old value.
int32_t TerrainWaterDrawn;

void polytrn_DrawWaterIfVisible(int32_t side)
{
    if (!TerrainWaterVisible) return;
    water_Draw(side);
    TerrainWaterDrawn = 1;
}

void polytrn_SetLightColors(uint32_t sun, uint32_t sky)
{
    TerrainSunColor = sun;
    TerrainSkyColor = sky;
    float total[3];
    uint32_t factor = 0xFF000000u;
    for (int c = 0; c < 3; c++) {
        const int shift = 16 - 8 * c;
        const float su = (float)(sun >> shift & 255) / 255.0f, sk = (float)(sky >> shift & 255) / 255.0f;
        // The sun counts at 0.707 of its colour and the sky in full, so a total may pass 1. The
        // factor keeps the sky's share of it: sun 255 and sky 128 give a total of about 1.209 and
        // a factor of 105. A black channel has no share to divide and gets 255.
        total[c] = su * 0.707f + sk;
        const uint32_t f = total[c] > 0.0f ? (uint32_t)(255.0f * (sk / total[c])) : 255u;
        factor |= (f > 255 ? 255 : f) << shift;
    }
    for (auto& level : TerrainLightColors) {
        level[0] = total[0];
        level[1] = total[1];
        level[2] = total[2];
        level[3] = 1.0f;
    }
    TerrainTextureFactor = factor;
}

void polytrn_UpdateEnvCubeMap()
{
    // Each fill adds 6 to the count, so starting from 0 two calls fill the cube, at 0 and at 6,
    // and then it rests until the count is lowered.
    if (!TerrainEnvCubeFace || EnvCubeFrameCount > 6) return;
    const Dcb* p = world_PlayerObject();
    if (!p) return;
    FixedVec at = { p->place.x, p->place.y, p->place.z };
    // The cube is seen from 1 unit above the player or 10 units above the ground, whichever is
    // higher, in 16.16.
    const int32_t above = p->place.z + 0x10000, ground = polytrn_HeightAt(at.x, at.y) + 0xA0000;
    at.z = above > ground ? above : ground;
    EnvCubeCentre = at;
    // The cube's faces are drawn without dynamic lights.
    light_SetPassMode(1);
    tex_FillEnvCube(-(float)at.y / 65536.0f, (float)at.z / 65536.0f, (float)at.x / 65536.0f, TerrainEnvCubeFace);
    light_SetPassMode(LightSwitchByte);
    EnvCubeFrameCount += 6;
}

// The work that has to be done before the main view: shadows, height bounds, water reflection,
// environment cube and light colours. With drawTerrain set, the bounds step empties the draw list,
// so the view must be collected afterwards.
void polytrn_PrePass(int32_t drawTerrain)
{
    TerrainSel.prePasses++;
    TerrainSel.lastPrePassWorld = drawTerrain;
    light_SetPassMode(LightSwitchByte);
    // The followed object casts no silhouette into its own view.
    Dcb* const followed = FollowCamState.target;
    FollowCamState.target = nullptr;
    shadow_RenderPass(GameSettings.shadow_quality != 0 ? 1 : 0);
    // Put back straight after the shadow pass, as the night vision test below reads the same state
    // and other code relies on the target.
    FollowCamState.target = followed;
    if (drawTerrain) polytrn_ComputeViewBounds();
    if (EnvSettings.waterHeight != 0) water_UpdateReflection();
    polytrn_UpdateEnvCubeMap();
    uint32_t sky = EnvSettings.sky.current;
    if (RenderViewer.nightVision() && FollowCamState.mode == 0) {
        const uint32_t level = EnvSettings.lightLevel.current;
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            // Night vision mixes about 0.4 of the light level with a quarter of the sky, channel
            // by channel: level 200 and sky 100 give 104. The top byte is left at 0, which
            // polytrn_SetLightColors does not read.
            const uint32_t c = (uint32_t)((float)(level >> shift & 255) * 0.3984375f + (float)(sky >> shift & 255) * 0.25f);
            out |= (c > 255 ? 255 : c) << shift;
        }
        sky = out;
    }
    polytrn_SetLightColors(EnvSettings.sun.current, sky);
}

// ---- the sky pass ------------------------------------------------------------------

void polytrn_PrepareSkyScaled(float widthFactor, float heightFactor)
{
    const ViewFrustum& f = WorldView;
    // No view built yet: the device keeps the camera it has.
    if (f.fov <= 0 || f.right < f.left || f.bottom < f.top) return;
    // The view's edges are inclusive, hence the + 1: 0 to 639 is 640 wide.
    render_SetViewport(f.left, f.top, f.right - f.left + 1, f.bottom - f.top + 1);
    const float fov = (float)f.fov * (1.0f / 65536.0f);
    if (widthFactor == 1.0f && heightFactor == 1.0f)
        render_SetCamera(&f.renderView, fov);
    else
        render_SetCameraScaled(&f.renderView, fov, widthFactor, heightFactor);
}

void polytrn_PrepareSky()
{
    polytrn_PrepareSkyScaled(1.0f, 1.0f);
}

// Viewport and camera are set even when drawLayer is 0; the flag only decides whether the sky
// itself is drawn.
void polytrn_SetViewAndDrawSkyScaled(int32_t drawLayer, float widthFactor, float heightFactor)
{
    TerrainSel.skyPasses++;
    polytrn_PrepareSkyScaled(widthFactor, heightFactor);
    if (drawLayer) sky_DrawFogged();
}

void polytrn_SetViewAndDrawSky(int32_t drawLayer)
{
    polytrn_SetViewAndDrawSkyScaled(drawLayer, 1.0f, 1.0f);
}
