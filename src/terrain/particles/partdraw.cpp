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

// Density and ONEFRAME: whether a listed particle is drawn. A ONEFRAME
// particle loses its life whether drawn or not.
static bool Drawn(const ParticleEmitter* e, Particle* p, uint32_t every)
{
    const ParticleDef* d = e->def;
    if (d->flags & PF_ONEFRAME) {
        p->life = 0.0f;
        if (e->child && (d->flags & PF_ONMYDEATH)) p->accumulator = 0.0f;
    }
    return every <= 1 || p->id % every == 0;
}

static uint32_t EveryNth(const ParticleEmitter* e)
{
    const float density = e->manager ? e->manager->density : 1.0f;
    return density > 0.0f ? (uint32_t)(1.0f / density) : 1u;
}

// A light component in -1..1 as a colour byte.
static uint32_t SignedByte(float c)
{
    const float b = (c + 1.0f) * 127.5f;
    return b <= 0.0f ? 0u : b >= 255.0f ? 255u : (uint32_t)b;
}

// The quad of one particle: four vertices at v, its image from frame t.
static void BuildQuad(const ParticleEmitter* e, const PartCamera* cam, Particle* p, const PartTexture* t, PartVertex* v)
{
    const ParticleDef* d = e->def;
    const float* right = cam->m;
    const float* up = cam->m + 4;
    const float* look = cam->m + 8;
    const bool worldAligned = e->kind == 1 && (d->flags & PF_YAWANDPITCH);
    const bool motionAligned = e->kind == 2;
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
    uint32_t diffuse = colour, specular = colour | 0xFF000000u;
    if (p->tableBits & PT_BUMP) {
        // The diffuse colour carries the light in the quad's own axes (the
        // normal map's), the specular the particle's colour.
        const float az[3] = { ax[1] * ay[2] - ax[2] * ay[1], ax[2] * ay[0] - ax[0] * ay[2],
            ax[0] * ay[1] - ax[1] * ay[0] };
        const float s = 0.577f * e->bumpScale;
        const float light[3] = { s, s, 0.577f * e->bumpScale };
        auto dot = [&](const float* a) { return light[0] * a[0] + light[1] * a[1] + light[2] * a[2]; };
        diffuse = (colour & 0xFF000000u) | SignedByte(dot(ax)) << 16 | SignedByte(dot(ay)) << 8 | SignedByte(dot(az));
    }
    const float corner[4][2] = { { -h, -h }, { h, -h }, { h, h }, { -h, h } };
    const float uv[4][2] = { { l + inset, top + inset }, { r - inset, top + inset }, { r - inset, b - inset },
        { l + inset, b - inset } };
    for (int k = 0; k < 4; k++) {
        v[k].x = c[0] + ax[0] * corner[k][0] + ay[0] * corner[k][1];
        v[k].y = c[1] + ax[1] * corner[k][0] + ay[1] * corner[k][1];
        v[k].z = c[2] + ax[2] * corner[k][0] + ay[2] * corner[k][1];
        v[k].diffuse = diffuse;
        v[k].specular = specular;
        v[k].u = uv[k][0];
        v[k].v = uv[k][1];
    }
}

int32_t part_BuildQuads(ParticleEmitter* e, const PartCamera* cam, const uint16_t* indices, int32_t count,
    PartVertex* out, int32_t maxQuads, void** pages)
{
    const uint32_t every = EveryNth(e);
    const bool randomStart = e->def->flags & PF_GFXFLIPRAND;
    int32_t q = 0;
    for (int32_t k = 0; k < count && q < maxQuads; k++) {
        const int32_t i = indices ? indices[k] : k;
        if (i < 0 || i >= e->count) continue;
        Particle* p = &e->particles[i];
        if (!Drawn(e, p, every)) continue;
        const PartTexture* t = FrameOf(p, randomStart);
        if (pages) pages[q] = t ? t->page : nullptr;
        BuildQuad(e, cam, p, t, out + 4 * q);
        q++;
    }
    return q;
}

static const DWORD PartFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;
static const uint32_t PartSelectFlags = 0x500000; // no depth writes, no culling
static const uint32_t PartPlainSelectFlags = 0x10500000; // and no lighting
static const UINT QuadBytes = 4 * sizeof(PartVertex);
static const UINT QuadIndexBytes = 6 * sizeof(uint16_t);

// The fog colour each blend draws with (ghw_SetFogMode's variants: 0 the
// scene's, 1 grey, 2 black, 3 white): what the blend adds or multiplies
// must fade to what leaves the scene behind unchanged.
static const int32_t BlendFog[PB_COUNT] = { 0, 2, 2, 0, 3, 1, 2 };

// The one vertex and index buffer every particle is drawn from, and the open
// batch in them: quads [start, start + count) are written and not yet drawn,
// and the buffers are locked from start to end while written.
struct PartBuffers
{
    IDirect3DVertexBuffer8* vertices;
    IDirect3DIndexBuffer8* indices;
    int32_t start, count, end;
    int32_t locked, discardNext;
    PartVertex* vertexData; // the locked memory, from quad start
    uint16_t* indexData;
    const void* page; // the page whose material is selected
    int32_t pageSelected;
};
static PartBuffers Buffers;

int part_CreateBuffers()
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev) return 0;
    if (Buffers.vertices && Buffers.indices) return 1;
    part_ReleaseBuffers();
    const DWORD usage = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC;
    if (dev->CreateVertexBuffer(PART_QUAD_CAPACITY * QuadBytes, usage, PartFvf, D3DPOOL_DEFAULT, &Buffers.vertices)
        != D3D_OK) {
        Buffers.vertices = nullptr;
        ghw_Log("_ParticleManager::InitGfx()  failed to create vertex buffer\n");
        return 0;
    }
    if (dev->CreateIndexBuffer(PART_QUAD_CAPACITY * QuadIndexBytes, usage, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
            &Buffers.indices)
        != D3D_OK) {
        Buffers.indices = nullptr;
        ghw_Log("_ParticleManager::InitGfx()  failed to create index buffer\n");
        // Without both nothing can be drawn: the vertex buffer goes too, so
        // that a device reset finds nothing of ours in the default pool.
        part_ReleaseBuffers();
        return 0;
    }
    Buffers.discardNext = 1;
    return 1;
}

static void Unlock()
{
    if (!Buffers.locked) return;
    Buffers.vertices->Unlock();
    Buffers.indices->Unlock();
    Buffers.locked = 0;
    Buffers.vertexData = nullptr;
    Buffers.indexData = nullptr;
}

// Draws the open batch and moves the batch start behind it.
static void Flush()
{
    Unlock();
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (Buffers.count > 0 && dev) {
        dev->SetIndices(Buffers.indices, 0);
        dev->SetVertexShader(PartFvf);
        dev->SetStreamSource(0, Buffers.vertices, sizeof(PartVertex));
        dev->SetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, FALSE);
        dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, (UINT)(4 * Buffers.start), (UINT)(4 * Buffers.count),
            (UINT)(6 * Buffers.start), (UINT)(2 * Buffers.count));
        if (PartManager* m = ParticleManager) {
            m->drawCalls++;
            m->quadsDrawn += Buffers.count;
            m->quadsEveryView += (uint32_t)Buffers.count;
        }
    }
    Buffers.start += Buffers.count;
    Buffers.count = 0;
    Buffers.end = Buffers.start;
}

void part_ReleaseBuffers()
{
    if (Buffers.vertices && Buffers.indices) Flush();
    Unlock();
    if (Buffers.vertices) Buffers.vertices->Release();
    if (Buffers.indices) Buffers.indices->Release();
    Buffers = PartBuffers {};
}

// Room for n more quads behind those written (at most the buffer): the
// number reserved, 0 without buffers. The batch stays open while the
// buffers have room behind it; at their end it is drawn and writing starts
// again at quad 0 with a discarding lock. Appending locks without
// overwriting, so the quads written and those drawn before keep their place.
static int32_t Reserve(int32_t n)
{
    if (!Buffers.vertices || !Buffers.indices || n <= 0) return 0;
    if (n > PART_QUAD_CAPACITY) n = PART_QUAD_CAPACITY;
    if (Buffers.locked && Buffers.start + Buffers.count + n <= Buffers.end) return n;
    if (Buffers.start + Buffers.count + n > PART_QUAD_CAPACITY) {
        Flush();
        if (Buffers.start + n > PART_QUAD_CAPACITY) {
            Buffers.start = Buffers.count = Buffers.end = 0;
            Buffers.discardNext = 1;
        }
    }
    Unlock();
    const DWORD flags = Buffers.discardNext ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
    const int32_t quads = Buffers.count + n;
    BYTE* v = nullptr;
    BYTE* i = nullptr;
    if (Buffers.vertices->Lock((UINT)Buffers.start * QuadBytes, (UINT)quads * QuadBytes, &v, flags) != D3D_OK || !v)
        return 0;
    if (Buffers.indices->Lock((UINT)Buffers.start * QuadIndexBytes, (UINT)quads * QuadIndexBytes, &i, flags)
            != D3D_OK
        || !i) {
        Buffers.vertices->Unlock();
        return 0;
    }
    Buffers.locked = 1;
    Buffers.discardNext = 0;
    Buffers.vertexData = (PartVertex*)v;
    Buffers.indexData = (uint16_t*)i;
    Buffers.end = Buffers.start + quads;
    return n;
}

// The next quad's place in the open batch (reserved before), its indices
// written.
static PartVertex* NextQuad()
{
    PartVertex* v = Buffers.vertexData + 4 * Buffers.count;
    part_QuadIndices(Buffers.start + Buffers.count, Buffers.indexData + 6 * Buffers.count);
    Buffers.count++;
    return v;
}

// Draws what is written and selects the material of a page (null: the
// untextured standard one). A bump page's second stage reads the quad's one
// coordinate pair too.
static void SelectPage(const PartPage* page)
{
    Flush();
    const bool bump = page && (page->blend == PB_BUMP || page->blend == PB_BUMPADD);
    ghw_SetTexCoordGen(1, bump ? 2 : 3, nullptr);
    const int32_t blend = page && page->blend >= 0 && page->blend < PB_COUNT ? page->blend : PB_BLEND;
    ghw_SetFogMode(BlendFog[blend]);
    if (page && page->material)
        gmat_Select(page->material, PartSelectFlags);
    else
        gmat_Select(ghw_GetStdMaterial(2), PartPlainSelectFlags);
    Buffers.page = page;
    Buffers.pageSelected = 1;
}

// Draws the listed particles of an emitter in list order into the open
// batch; a change of page draws the batch and selects the new page.
static void DrawParticles(ParticleEmitter* e, const PartCamera* cam, const uint16_t* list, int32_t n)
{
    const uint32_t every = EveryNth(e);
    const bool randomStart = e->def->flags & PF_GFXFLIPRAND;
    int32_t wanted = 0;
    for (int32_t k = 0; k < n; k++)
        if (list[k] < e->count && (every <= 1 || e->particles[list[k]].id % every == 0)) wanted++;
    int32_t room = 0;
    bool stopped = false;
    for (int32_t k = 0; k < n; k++) {
        if (list[k] >= e->count) continue;
        Particle* p = &e->particles[list[k]];
        if (!Drawn(e, p, every) || stopped) continue;
        const PartTexture* t = FrameOf(p, randomStart);
        const PartPage* page = t ? (const PartPage*)t->page : nullptr;
        if (!Buffers.pageSelected || page != Buffers.page) {
            // The rest of the reservation is given back with the batch drawn.
            SelectPage(page);
            room = Reserve(wanted);
        } else if (room <= 0) {
            room = Reserve(wanted);
        }
        if (room <= 0) {
            stopped = true;
            continue;
        }
        BuildQuad(e, cam, p, t, NextQuad());
        room--;
        wanted--;
    }
}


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

// How far an emitter's quads reach beyond its bounds, which hold only the
// particles' centres: the largest half diagonal, and the pull toward the
// camera. Culling on the centres alone, a big puff just off the screen's edge
// vanished while half of it was on the screen.
static float QuadReach(const ParticleEmitter* e)
{
    float size = 0.0f;
    for (int32_t i = 0; i < e->count; i++) {
        uint32_t colour;
        float s;
        part_ParticleLook(e, &e->particles[i], &colour, &s);
        size = std::max(size, std::fabs(s));
    }
    return size * 0.70710678f + std::fabs(e->pullTowardCamera);
}

void part_DrawEffects(const PartCamera* cam, const PartFrustum* view)
{
    PartManager* m = ParticleManager;
    IDirect3DDevice8* dev = ghw_GetDevice();
    m ? (void)(m->quadsDrawn = m->drawCalls = m->runsDrawn = 0) : (void)0;
    if (!m || !dev || !Buffers.vertices || !part_ListCount(&m->liveEffects)) return;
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
            if (e->count <= 0) continue;
            float c[3];
            const float r = part_BoundsSphere(e->boundsMin, e->boundsMax, c);
            if (!part_SphereVisible(view, c, r) && !part_SphereVisible(view, c, r + QuadReach(e))) continue;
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
    struct Key
    {
        float depth;
        int32_t entry;
        uint16_t particle;
    };
    std::vector<Key> keys;
    std::vector<uint16_t> order;
    // A frame's batch starts at the buffers' start with a discarding lock,
    // and no material is known to be selected.
    Unlock();
    Buffers.start = Buffers.count = Buffers.end = 0;
    Buffers.discardNext = 1;
    Buffers.pageSelected = 0;
    ghw_SetFogMode(0);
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
            order.clear();
            for (size_t k = from; k < to; k++)
                order.push_back(keys[k].particle);
            DrawParticles(emitters[(size_t)keys[from].entry], cam, order.data(), (int32_t)order.size());
            m->runsDrawn++;
            from = to;
        }
    }
    Flush();
    ghw_SetTexCoordGen(1, 0, nullptr);
    ghw_SetFogMode(0);
    gmat_Select(ghw_GetStdMaterial(1), 0);
}
