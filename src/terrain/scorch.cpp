// The terrain's scorch marks: see scorch.h.
#include "terrain/scorch.h"

#include "core/rand.h"
#include "core/svclog.h"
#include "gfx/gdraw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "terrain/tilecache.h"
#include "terrain/trnstate.h"

ScorchList Scorches;

static const uint32_t kScorchMaterial = 0x300628;
static GMaterial* s_materials[SCORCH_SLOTS];

static GMaterial* SlotMaterial(int32_t slot)
{
    if (slot < 0 || slot >= SCORCH_SLOTS || !Terrain.scorchTex[slot]) return nullptr;
    GMaterial*& m = s_materials[slot];
    if (!m || !gmat_IsLive(m)) m = gmat_Create(Terrain.scorchTex[slot], kScorchMaterial);
    return m;
}

void scorch_ReleaseMaterials()
{
    for (GMaterial*& m : s_materials) {
        if (m && gmat_IsLive(m)) gmat_Destroy(m);
        m = nullptr;
    }
}

void scorch_Clear()
{
    Scorches.count = 0;
}

static int32_t Add(int32_t a, int32_t b)
{
    const int64_t v = (int64_t)a + b;
    return v > INT32_MAX ? INT32_MAX : (v < INT32_MIN ? INT32_MIN : (int32_t)v);
}

void polytrn_AddScorchMark(int32_t slot, int32_t x, int32_t y, int32_t hw, int32_t hh)
{
    ScorchList& s = Scorches;
    if (s.count < 0 || s.count >= SCORCH_MAX) return;
    if (hw < 0) hw = -hw;
    if (hh < 0) hh = -hh;
    ScorchMark& m = s.marks[s.count++];
    m = { slot, Add(x, -hw), Add(y, -hh), Add(x, hw), Add(y, hh) };
    polytrn_InvalidateTileRect(m.x0, m.y0, m.x1, m.y1);
}

void scorch_PaintTile(int32_t left, int32_t top, int32_t side, float T)
{
    const ScorchList& s = Scorches;
    if (side <= 0) return;
    const int64_t l = (int64_t)left << 16, t = (int64_t)top << 16, w = (int64_t)side << 16;
    const float scale = T / (float)side / 65536.0f; // pixels per 16.16 unit
    const int32_t count = s.count < 0 ? 0 : (s.count > SCORCH_MAX ? SCORCH_MAX : s.count);
    for (int32_t i = 0; i < count; i++) {
        const ScorchMark& m = s.marks[i];
        if (m.x0 > l + w || m.y0 > t || m.x1 < l || m.y1 < t - w) continue;
        GMaterial* mat = SlotMaterial(m.slot);
        if (!mat) continue;
        gmat_Select(mat, 0x700000);
        ghw_SetDrawColor(Terrain.textureDoubling ? 0xFF808080u : 0xFFFFFFFFu);
        ghw_SetDrawDepth(0.5f);
        // world y grows towards the texture's top row
        const int64_t bottom = t - w;
        const float scr[4] = { (float)(m.x0 - l) * scale, T - (float)(m.y0 - bottom) * scale,
            (float)(m.x1 - l) * scale, T - (float)(m.y1 - bottom) * scale };
        const float tex[4] = { 0.0f, 0.0f, 1.0f, 1.0f };
        gdraw_TexturedRect(tex, scr);
    }
}

void polytrn_AddScorchByKind(int32_t x, int32_t y, int32_t kind)
{
    svclog_Add("polytrn_AddScorchByKind %d %d %d", (int)x, (int)y, (int)kind);
    switch (kind) {
    case 1: polytrn_AddScorchMark(math_Random() % 3, x, y, 0x4000, 0x4000); break;
    case 2:
    case 7: polytrn_AddScorchMark(math_Random() % 3, x, y, 0x40000, 0x40000); break;
    case 8: polytrn_AddScorchMark(4, x, y, 0xC0000, 0x140000); break;
    default: break; // other kinds leave no mark
    }
}
