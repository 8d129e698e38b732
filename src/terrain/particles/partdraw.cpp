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

void part_DrawEffects(const PartCamera* cam)
{
    PartManager* m = ParticleManager;
    IDirect3DDevice8* dev = ghw_GetDevice();
    m ? (void)(m->quadsDrawn = m->drawCalls = 0) : (void)0;
    if (!m || !dev || !part_ListCount(&m->liveEffects)) return;
    const float* look = cam->m + 8;
    const float* eye = cam->m + 12;
    auto depth = [&](const float* p) {
        return (p[0] - eye[0]) * look[0] + (p[1] - eye[1]) * look[1] + (p[2] - eye[2]) * look[2];
    };
    // The emitters to draw, far to near.
    struct Entry
    {
        ParticleEmitter* e;
        float depth;
    };
    std::vector<Entry> entries;
    for (ListNode* n = part_ListFirst(&m->liveEffects); n; n = part_ListNext(n)) {
        EffectInstance* fx = (EffectInstance*)n->data;
        if (!fx->visible) continue;
        for (ListNode* en = part_ListFirst(&fx->emitters); en; en = part_ListNext(en)) {
            ParticleEmitter* e = (ParticleEmitter*)en->data;
            if (e->count <= 0 || !part_BoundsVisible(e->boundsMin, e->boundsMax)) continue;
            const float c[3] = { (e->boundsMin[0] + e->boundsMax[0]) * 0.5f, (e->boundsMin[1] + e->boundsMax[1]) * 0.5f,
                (e->boundsMin[2] + e->boundsMax[2]) * 0.5f };
            entries.push_back({ e, depth(c) });
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.depth > b.depth; });
    static std::vector<PartVertex> vb(4 * PART_QUAD_CAPACITY);
    static std::vector<void*> pages(PART_QUAD_CAPACITY);
    static std::vector<uint16_t> ib;
    if (ib.empty()) {
        // One index list serves every run: a run of n quads from vertex 0.
        ib.resize(6 * (PART_QUAD_CAPACITY < 16384 ? PART_QUAD_CAPACITY : 16383));
        for (int32_t q = 0; q < (int32_t)ib.size() / 6; q++)
            part_QuadIndices(q, &ib[(size_t)q * 6]);
    }
    std::vector<uint16_t> order;
    std::vector<std::pair<float, uint16_t>> keys;
    ghw_SetFogMode(0);
    dev->SetVertexShader(PartFvf);
    for (const Entry& en : entries) {
        ParticleEmitter* e = en.e;
        keys.clear();
        for (int32_t i = 0; i < e->count && i < 65536; i++)
            keys.push_back({ depth(e->particles[i].position), (uint16_t)i });
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        order.clear();
        for (const auto& k : keys)
            order.push_back(k.second);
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
    gmat_Select(ghw_GetStdMaterial(1), 0);
}
