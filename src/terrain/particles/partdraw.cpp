#include "terrain/particles/partdraw.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"

static const float DegToRad = 3.14159265358979f / 180.0f;

void part_QuadIndices(int32_t q, uint16_t out[6])
{
    const uint16_t v = (uint16_t)(4 * q);
    out[0] = v;
    out[1] = (uint16_t)(v + 1);
    out[2] = (uint16_t)(v + 2);
    out[3] = (uint16_t)(v + 2);
    out[4] = (uint16_t)(v + 3);
    out[5] = v;
}

// The animation frame record of a particle: the frame advances 4 x flipRate
// times a second; with GFXFLIPRAND each particle starts at a frame of its own.
static const PartTexture* FrameOf(const Particle* p, bool randomStart)
{
    const GraphicSlot* s = p->slot;
    if (!s) return nullptr;
    if (s->flipFrames <= 1) return s->frames[0];
    const int32_t n = s->flipFrames > PART_FRAMES ? PART_FRAMES : s->flipFrames;
    const float life = 256.0f / p->phaseRate;
    const int32_t start = randomStart ? (int32_t)(p->id * 7u % (uint32_t)n) : 0;
    const int32_t f = (int32_t)(life * p->phase * (float)s->flipRate / 64.0f);
    return s->frames[((f + start) % n + n) % n];
}

int32_t part_BuildQuads(ParticleEmitter* e, const PartCamera* cam, const uint16_t* indices, int32_t count,
    PartVertex* out, int32_t maxQuads, void** pages)
{
    const ParticleDef* d = e->def;
    const float density = e->manager ? e->manager->density : 1.0f;
    const uint32_t every = density > 0.0f ? (uint32_t)(1.0f / density) : 1u;
    const float* right = cam->m;
    const float* up = cam->m + 4;
    const float* look = cam->m + 8;
    const bool worldAligned = e->kind == 1 && (d->flags & PF_YAWANDPITCH);
    const bool motionAligned = e->kind == 2;
    const bool randomStart = d->flags & PF_GFXFLIPRAND;
    int32_t q = 0;
    for (int32_t k = 0; k < count && q < maxQuads; k++) {
        const int32_t i = indices ? indices[k] : k;
        if (i < 0 || i >= e->count) continue;
        Particle* p = &e->particles[i];
        if (d->flags & PF_ONEFRAME) {
            p->life = 0.0f;
            if (e->child && (d->flags & PF_ONMYDEATH)) p->accumulator = 0.0f;
        }
        if (every > 1 && p->id % every) continue;
        const PartTexture* t = FrameOf(p, randomStart);
        p->drawnMark = 1;
        uint32_t colour;
        float size;
        part_ParticleLook(e, p, &colour, &size);
        const float h = size * 0.5f;
        float c[3];
        for (int j = 0; j < 3; j++)
            c[j] = p->position[j] + look[j] * e->pullTowardCamera;
        // The quad's two axes.
        float ax[3], ay[3];
        float roll = p->roll;
        if (motionAligned) {
            // Turned so that its up runs along the motion seen on screen.
            const float vx = p->velocity[0] * right[0] + p->velocity[1] * right[1] + p->velocity[2] * right[2];
            const float vy = p->velocity[0] * up[0] + p->velocity[1] * up[1] + p->velocity[2] * up[2];
            if (vx != 0.0f || vy != 0.0f) roll = -std::atan2(vx, vy) / DegToRad;
            p->roll = roll;
        }
        const float cr = std::cos(roll * DegToRad), sr = std::sin(roll * DegToRad);
        if (worldAligned) {
            const float cy = std::cos(p->yaw * DegToRad), sy = std::sin(p->yaw * DegToRad);
            const float cp = std::cos(p->pitch * DegToRad), sp = std::sin(p->pitch * DegToRad);
            // Yaw about Y, then pitch about the turned X.
            const float bx[3] = { cy, 0.0f, -sy };
            const float by[3] = { sy * sp, cp, cy * sp };
            for (int j = 0; j < 3; j++) {
                ax[j] = bx[j] * cr + by[j] * sr;
                ay[j] = by[j] * cr - bx[j] * sr;
            }
        } else {
            for (int j = 0; j < 3; j++) {
                ax[j] = right[j] * cr + up[j] * sr;
                ay[j] = up[j] * cr - right[j] * sr;
            }
        }
        float l = 0.0f, top = 0.0f, r = 1.0f, b = 1.0f, inset = 0.0f;
        if (t && t->page) {
            l = t->left;
            top = t->top;
            r = t->right;
            b = t->bottom;
            inset = t->inset;
        }
        const float corner[4][2] = { { -h, -h }, { h, -h }, { h, h }, { -h, h } };
        const float uv[4][2] = { { l + inset, top + inset }, { r - inset, top + inset }, { r - inset, b - inset },
            { l + inset, b - inset } };
        if (pages) pages[q] = t ? t->page : nullptr;
        PartVertex* v = out + 4 * q;
        for (int k2 = 0; k2 < 4; k2++) {
            v[k2].x = c[0] + ax[0] * corner[k2][0] + ay[0] * corner[k2][1];
            v[k2].y = c[1] + ax[1] * corner[k2][0] + ay[1] * corner[k2][1];
            v[k2].z = c[2] + ax[2] * corner[k2][0] + ay[2] * corner[k2][1];
            v[k2].diffuse = colour;
            v[k2].specular = colour | 0xFF000000u;
            v[k2].u = uv[k2][0];
            v[k2].v = uv[k2][1];
        }
        q++;
    }
    return q;
}

static const DWORD PartFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
static const uint32_t PartSelectFlags = 0x500000; // no depth writes, no culling
static const uint32_t PartPlainSelectFlags = 0x10500000; // and no lighting

namespace {

struct Separation
{
    const std::vector<PartSortEntry>& entries;
    std::vector<uint8_t> drawn;
    std::vector<std::vector<int32_t>> lists;

    void Emit(const std::vector<int32_t>& list)
    {
        std::vector<int32_t> out;
        for (int32_t i : list)
            if (!drawn[(size_t)i]) {
                drawn[(size_t)i] = 1;
                out.push_back(i);
            }
        if (!out.empty()) lists.push_back(out);
    }

    // Selector s: 4 depth, 1 x, 2 y, then 2s mod 7; mask m: the axes tried
    // on this list without separating it.
    void Separate(std::vector<int32_t> list, int32_t s, int32_t m)
    {
        const int32_t axis = s == 4 ? 2 : s == 1 ? 0 : 1;
        const int32_t next = (2 * s) % 7;
        std::stable_sort(list.begin(), list.end(),
            [&](int32_t a, int32_t b) { return entries[(size_t)a].lo[axis] < entries[(size_t)b].lo[axis]; });
        std::vector<int32_t> group;
        float high = 0.0f;
        bool aloneDrawn = false;
        auto close = [&]() {
            if (group.size() == 1) {
                Emit(group);
                aloneDrawn = true;
            } else if (group.size() > 1) {
                Separate(group, next, s);
            }
            group.clear();
        };
        for (size_t k = 0; k < list.size(); k++) {
            const PartSortEntry& e = entries[(size_t)list[k]];
            if (!group.empty() && e.lo[axis] >= high) close();
            if (group.empty() || e.hi[axis] > high) high = group.empty() ? e.hi[axis] : std::max(high, e.hi[axis]);
            group.push_back(list[k]);
        }
        if (group.size() <= 1) {
            Emit(group);
        } else if (aloneDrawn) {
            Separate(group, next, s);
        } else if ((m | s) == 7) {
            Emit(list);
        } else {
            Separate(list, next, m | s);
        }
    }
};

} // namespace

std::vector<std::vector<int32_t>> part_OrderEntries(const std::vector<PartSortEntry>& entries)
{
    Separation sep { entries, std::vector<uint8_t>(entries.size(), 0), {} };
    std::vector<int32_t> all;
    for (int32_t i = 0; i < (int32_t)entries.size(); i++)
        all.push_back(i);
    if (!all.empty()) sep.Separate(all, 4, 0);
    return sep.lists;
}

void part_DrawEffects(const PartCamera* cam)
{
    PartManager* m = ParticleManager;
    IDirect3DDevice8* dev = ghw_GetDevice();
    m ? (void)(m->quadsDrawn = m->drawCalls = 0) : (void)0;
    if (!m || !dev || !part_ListCount(&m->liveEffects)) return;
    const float* right = cam->m;
    const float* up = cam->m + 4;
    const float* look = cam->m + 8;
    const float* eye = cam->m + 12;
    auto along = [&](const float* p, const float* axis) {
        return (p[0] - eye[0]) * axis[0] + (p[1] - eye[1]) * axis[1] + (p[2] - eye[2]) * axis[2];
    };
    // The emitters to draw, each with its bounding sphere's extents on the
    // screen and in depth.
    std::vector<ParticleEmitter*> emitters;
    std::vector<PartSortEntry> entries;
    for (ListNode* n = part_ListFirst(&m->liveEffects); n; n = part_ListNext(n)) {
        EffectInstance* fx = (EffectInstance*)n->data;
        if (!fx->visible) continue;
        for (ListNode* en = part_ListFirst(&fx->emitters); en; en = part_ListNext(en)) {
            ParticleEmitter* e = (ParticleEmitter*)en->data;
            if (e->count <= 0 || !part_BoundsVisible(e->boundsMin, e->boundsMax)) continue;
            float c[3], r2 = 0.0f;
            for (int a = 0; a < 3; a++) {
                c[a] = (e->boundsMin[a] + e->boundsMax[a]) * 0.5f;
                const float h = (e->boundsMax[a] - e->boundsMin[a]) * 0.5f;
                r2 += h * h;
            }
            const float r = r2 > 0.0f ? std::sqrt(r2) : 0.01f;
            const float z = along(c, look);
            // Within the sphere's reach of the eye the screen extents are
            // the whole screen: it overlaps everything there.
            const float dz = z - r > 0.05f ? z - r : 0.05f;
            const float x = along(c, right), y = along(c, up);
            PartSortEntry s;
            s.lo[0] = (x - r) / dz;
            s.hi[0] = (x + r) / dz;
            s.lo[1] = (y - r) / dz;
            s.hi[1] = (y + r) / dz;
            s.lo[2] = -z - r;
            s.hi[2] = -z + r;
            emitters.push_back(e);
            entries.push_back(s);
        }
    }
    static std::vector<PartVertex> vb(4 * PART_QUAD_CAPACITY);
    static std::vector<void*> pages(PART_QUAD_CAPACITY);
    static std::vector<uint16_t> ib;
    if (ib.empty()) {
        // One index list serves every run: a run of n quads from vertex 0.
        ib.resize(6 * (PART_QUAD_CAPACITY < 16384 ? PART_QUAD_CAPACITY : 16383));
        for (int32_t q = 0; q < (int32_t)ib.size() / 6; q++)
            part_QuadIndices(q, &ib[(size_t)q * 6]);
    }
    struct Key
    {
        float depth;
        int32_t entry;
        uint16_t particle;
    };
    std::vector<Key> keys;
    std::vector<uint16_t> order;
    ghw_SetFogMode(0);
    dev->SetVertexShader(PartFvf);
    for (const std::vector<int32_t>& list : part_OrderEntries(entries)) {
        // The particles of the list's emitters, far to near.
        keys.clear();
        for (int32_t k : list) {
            ParticleEmitter* e = emitters[(size_t)k];
            for (int32_t i = 0; i < e->count && i < 65536; i++)
                keys.push_back({ along(e->particles[i].position, look), k, (uint16_t)i });
        }
        std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.depth > b.depth; });
        // Each run of keys of one emitter is drawn by that emitter.
        for (size_t from = 0; from < keys.size();) {
            size_t to = from + 1;
            while (to < keys.size() && keys[to].entry == keys[from].entry)
                to++;
            ParticleEmitter* e = emitters[(size_t)keys[from].entry];
            order.clear();
            for (size_t k = from; k < to; k++)
                order.push_back(keys[k].particle);
            from = to;
            const int32_t n = part_BuildQuads(e, cam, order.data(), (int32_t)order.size(), vb.data(),
                (int32_t)ib.size() / 6, pages.data());
            // Runs of quads on one page draw in one call.
            for (int32_t start = 0; start < n;) {
                int32_t end = start + 1;
                while (end < n && pages[end] == pages[start])
                    end++;
                const PartPage* page = (const PartPage*)pages[start];
                if (page && page->material)
                    gmat_Select(page->material, PartSelectFlags);
                else
                    gmat_Select(ghw_GetStdMaterial(2), PartPlainSelectFlags);
                const int32_t count = end - start;
                dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, (UINT)(4 * count), (UINT)(2 * count), ib.data(),
                    D3DFMT_INDEX16, vb.data() + 4 * start, sizeof(PartVertex));
                m->drawCalls++;
                m->quadsDrawn += count;
                start = end;
            }
        }
    }
    gmat_Select(ghw_GetStdMaterial(1), 0);
}
