// The terrain's map views: see mapview.h.
#include "terrain/mapview.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/svclog.h"
#include "gfx/gdraw.h"
#include "gfx/gimg.h"
#include "gfx/gmat.h"
#include "gfx/imgfile.h"
#include "terrain/trnquery.h"
#include "terrain/trnstate.h"

MapTransform PolytrnMap = { { 0, 0, 0 }, 0, 0, 1.0f, 0.0f, 1.0f };
GImage* PolytrnMapIcons;

namespace {

enum : int32_t
{
    SECTOR = 0x2000000, // 512 units
    MAP_ICON_FRAME = 12, // pixels of one frame of the map-icon image
};

// Texture times the vertex colour doubled, blended by the vertex alpha:
// 0x606060 draws the picture at three quarters of its brightness.
constexpr uint32_t kMapMaterial = 0x621;
constexpr float kMapDepth = 0.99f;

// One material per colour-map quadrant, made the first time the map shows
// that quadrant and again whenever the terrain brought another texture.
struct QuadrantMaterial
{
    GMaterial* material;
    GTexture* texture;
};
QuadrantMaterial s_quadrant[4];

GMaterial* QuadrantMaterialOf(int32_t q)
{
    QuadrantMaterial& m = s_quadrant[std::clamp(q, 0, 3)];
    GTexture* t = Terrain.colorTex[std::clamp(q, 0, 3)];
    if (!t) t = Terrain.colorTexWhole;
    if (!t) return nullptr;
    if (m.material && (m.texture != t || !gmat_IsLive(m.material))) {
        if (gmat_IsLive(m.material)) gmat_Destroy(m.material);
        m.material = nullptr;
    }
    if (!m.material) {
        m.material = gmat_Create(t, kMapMaterial);
        m.texture = t;
    }
    return m.material;
}

GScreenVertex MapVertex(float x, float y, float u, float v)
{
    GScreenVertex s {};
    s.x = x;
    s.y = y;
    s.z = kMapDepth;
    s.rhw = 1.0f;
    s.specular = 0xFF000000u;
    s.tu0 = u;
    s.tv0 = v;
    return s;
}

// The sector with corner (x, y), turned about the window centre, clipped to
// the window and drawn as fans.
void DrawSector(int64_t x, int64_t y, const FixedVec& c, float cx, float cy, double k, float sn, float cs,
    uint32_t colour, uint32_t flags)
{
    const int32_t column = (int32_t)((x + 0x1000000) >> 25);
    const int32_t row = (int32_t)((-(y + 0x1000000)) >> 25);
    const int32_t q = polytrn_SectorSlot(column, row) - 1;
    auto px = [&](int64_t X) { return (float)((double)(X - c.x) * k + cx); };
    auto py = [&](int64_t Y) { return (float)(cy - (double)(Y - c.y) * k); };
    const bool textured = q >= 0;
    // Room for the corners and what the clipper adds (at most 8 a triangle).
    GScreenVertex v[4 + 16] = {
        MapVertex(px(x), py(y), 0, textured ? 1.0f : 0),
        MapVertex(px(x + SECTOR), py(y), textured ? 1.0f : 0, textured ? 1.0f : 0),
        MapVertex(px(x + SECTOR), py(y + SECTOR), textured ? 1.0f : 0, 0),
        MapVertex(px(x), py(y + SECTOR), 0, 0),
    };
    for (int i = 0; i < 4; i++) {
        const float dx = v[i].x - cx, dy = v[i].y - cy;
        v[i].x = dx * cs - dy * sn + cx;
        v[i].y = dx * sn + dy * cs + cy;
    }
    GMaterial* material = QuadrantMaterialOf(std::max(q, 0));
    if (!material) return;
    const uint16_t tris[2][3] = { { 0, 1, 2 }, { 0, 2, 3 } };
    for (const auto& tri : tris) {
        int32_t count = 4;
        uint16_t fan[GDRAW_CLIP_POLY];
        const int n = gdraw_ClipTriangle(v, &count, tri, fan, 4);
        if (n < 3) continue;
        GScreenVertex out[GDRAW_CLIP_POLY];
        for (int i = 0; i < n; i++) {
            out[i] = v[fan[i]];
            out[i].diffuse = colour;
        }
        gmat_Select(material, flags);
        gdraw_Primitive(D3DPT_TRIANGLEFAN, out, n);
    }
}

} // namespace

void polytrn_LoadMapIcons()
{
    if (PolytrnMapIcons) gimg_Destroy(PolytrnMapIcons);
    PolytrnMapIcons = nullptr;
    PalImage image;
    tex_ClearPalImage(&image);
    // A missing or unreadable picture leaves the map without these icons.
    if (pcx_ReadPal8(&image, "h7mapicn.pcx") != 0 || image.width <= 0 || image.height <= 0) {
        tex_FreePalImage(&image);
        return;
    }
    const size_t n = (size_t)image.width * (size_t)image.height;
    std::vector<uint32_t> px(n);
    // The index is the coverage: white, the index as alpha.
    for (size_t i = 0; i < n; i++)
        px[i] = (uint32_t)image.pixels[i] << 24 | 0xFFFFFFu;
    GImage* icons = gimg_Create();
    if (icons
        && gimg_SetPixelsFrames(icons, px.data(), (uint32_t)image.width, (uint32_t)image.height, MAP_ICON_FRAME,
               0x231, 0x200000)
            == 0)
        PolytrnMapIcons = icons;
    else if (icons)
        gimg_Destroy(icons);
    tex_FreePalImage(&image);
}

void polytrn_DrawMapQuad(const FixedVec* origin, const float rect[4], float scale, BinAngle heading,
    int32_t blend, uint32_t colour)
{
    if (!origin || !rect) return;
    const double t = (double)(uint16_t)((heading - 0x40000000u) >> 16) * 2.0 * M_PI / 65536.0;
    // A zero (or negative, or not-a-number) scale would turn every point into
    // infinity.
    const float s = scale > 0.0f && std::isfinite(scale) ? scale : 1.0f;
    const float cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
    const float sn = (float)std::sin(t), cs = (float)std::cos(t);
    const FixedVec c = *origin;

    const double diagonal = std::hypot((double)rect[2] - rect[0], (double)rect[3] - rect[1]);
    // Bounded so that a huge window or scale cannot walk millions of sectors:
    // the terrain is 16 x 16 sectors.
    const int64_t reach = (int64_t)std::min(diagonal * 0.8 * s * 65536.0, (double)(16LL * SECTOR));
    const int64_t x0 = ((int64_t)c.x - reach) & ~(int64_t)(SECTOR - 1);
    const int64_t x1 = ((int64_t)c.x + reach + SECTOR - 1) & ~(int64_t)(SECTOR - 1);
    const int64_t y0 = ((int64_t)c.y - reach) & ~(int64_t)(SECTOR - 1);
    const int64_t y1 = ((int64_t)c.y + reach + SECTOR - 1) & ~(int64_t)(SECTOR - 1);
    const uint32_t flags = blend ? (GMAT_NOZWRITE | GMAT_NOCULL) : (GMAT_NOZTEST | GMAT_NOCULL);
    const float saved[4] = { gdraw_GetClipRect()[0], gdraw_GetClipRect()[1], gdraw_GetClipRect()[2],
        gdraw_GetClipRect()[3] };
    gdraw_SetClipRect(rect);
    const double k = 1.0 / ((double)s * 65536.0);
    if (Terrain.colorTex[0] || Terrain.colorTexWhole)
        for (int64_t x = x0; x <= x1; x += SECTOR)
            for (int64_t y = y0; y <= y1; y += SECTOR)
                DrawSector(x, y, c, cx, cy, k, sn, cs, colour, flags);
    gdraw_SetClipRect(saved);

    MapTransform& m = PolytrnMap;
    m.origin = c;
    m.centreX = (int32_t)cx;
    m.centreY = (int32_t)cy;
    m.scale = s;
    m.sine = sn;
    m.cosine = cs;
}

void polytrn_WorldToMapRotated(float out[3], const FixedVec* p, float cosine, float sine)
{
    const MapTransform& m = PolytrnMap;
    const double k = 1.0 / (m.scale * 65536.0);
    const double dx = ((double)p->x - m.origin.x) * k;
    const double dy = -((double)p->y - m.origin.y) * k;
    out[0] = (float)(dx * cosine - dy * sine + m.centreX);
    out[1] = (float)(dy * cosine + dx * sine + m.centreY);
    out[2] = (float)(p->z * k);
}

void polytrn_WorldToMap(float out[3], const FixedVec* p)
{
    polytrn_WorldToMapRotated(out, p, PolytrnMap.cosine, PolytrnMap.sine);
}

float polytrn_WorldToMapScale(int32_t length)
{
    return (float)(length / PolytrnMap.scale / 65536.0);
}
