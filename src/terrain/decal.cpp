// Simple decals (the ring), the decal tables, the clipped-decal heap and the
// drawing pools: see decal.h. The glass and the clipped decals themselves are
// in glass.cpp.
#include "terrain/decal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/mathrender.h"
#include "core/rand.h"
#include "core/svclog.h"
#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/tex.h"
#include "render/models/gpmfile.h"
#include "render/render.h"
#include "terrain/decalint.h"
#include "terrain/env.h"
#include "world/dcb.h"
#include "world/frustum.h"
#include "world/itemdef.h"

// Keeps flat marks on object faces in a fixed ring and draws them as textured quads.
// scar_ImpactDecal first offers a hit to the glass code, then scar_AddDecal builds a frame on the
// hit face and writes one slot. Each frame scar_CollectVisible lists the slots in view, and
// scar_DrawDecals batches that list by material through the simple pools. Before that,
// scar_LoadTextures must have made the materials and scar_CreatePools the buffers; without them
// nothing is drawn. The clip pools are only created, marked and released here, and handed out
// through two getters.
ScarRing ScarDecals;

namespace {

// name, texture and material (made at load), flags
ScarTexture Textures[SCAR_TEXTURES + 1] = {
    { "scorch1.tga", nullptr, nullptr, 0 },
    { "scorch2.tga", nullptr, nullptr, 0 },
    { "scorch3.tga", nullptr, nullptr, 0 },
    { "scorch4.tga", nullptr, nullptr, 0 },
    { "bigscar.tga", nullptr, nullptr, 0x80000 },
    { "brkglsa.tga", nullptr, nullptr, 0x40000 },
    { "brkglsb.tga", nullptr, nullptr, 0x40000 },
    { "brkglsc.tga", nullptr, nullptr, 0x40000 },
    { "brkglsd.tga", nullptr, nullptr, 0x40000 },
    { "eurgls1.tga", nullptr, nullptr, 0x40000 },
    { "eurgls2.tga", nullptr, nullptr, 0x40000 },
    { "cglas1a.tga", nullptr, nullptr, 0x40000 },
    { "cglas1b.tga", nullptr, nullptr, 0x40000 },
    { "cglas2a.tga", nullptr, nullptr, 0x40000 },
    { "cglas2b.tga", nullptr, nullptr, 0x40000 },
    { "atgls1a.tga", nullptr, nullptr, 0x40000 },
    { "atgls1b.tga", nullptr, nullptr, 0x40000 },
    { "atgls2a.tga", nullptr, nullptr, 0x40000 },
    { "atgls2b.tga", nullptr, nullptr, 0x40000 },
    { "atgls3a.tga", nullptr, nullptr, 0x40000 },
    { "atgls3b.tga", nullptr, nullptr, 0x40000 },
    { "atgls4a.tga", nullptr, nullptr, 0x40000 },
    { "atgls4b.tga", nullptr, nullptr, 0x40000 },
    { "cglwd1.tga", nullptr, nullptr, 0x40000 },
    { "atgls5a.tga", nullptr, nullptr, 0x40000 },
    { "atgls5b.tga", nullptr, nullptr, 0x40000 },
    { "atgls6a.tga", nullptr, nullptr, 0x40000 },
    { "", nullptr, nullptr, 0 },
};

// type, first and last texture, half size 16.16; a row of type 0 ends it.
const ScarKind Kinds[] = {
    { 1, 0, 3, 8192 },
    { 2, 4, 4, 131072 },
    { 3, 5, 8, 249036 },
    { 4, 9, 10, 170393 },
    { 7, 11, 12, 498073 },
    { 8, 13, 14, 209715 },
    { 9, 15, 16, 144179 },
    { 10, 17, 18, 288358 },
    { 11, 19, 20, 1310720 },
    { 12, 21, 22, 838860 },
    { 13, 23, 23, 734003 },
    { 14, 17, 18, 309329 },
    { 15, 24, 25, 1101004 },
    { 16, 24, 25, 922746 },
    { 17, 26, 26, 262144 },
    { 0, 0, 0, 0 },
};

const uint32_t DecalMaterialKey = 0x20651; // blended, fogged
const uint32_t DecalSelectFlags = 0x10100000; // no lighting, no depth writes
const uint32_t DecalColour = 0xFF7F7F7Fu;
// Marks sit a hair off the face they lie on, so that they do not fight it
// for depth (1/64 unit).
const int32_t DecalLift = 1024;
// The smaller of the quads the vertex pool holds (4 vertices each) and the quads the index pool
// holds (6 indices each), so one batch never asks either pool for more than its whole size.
const int32_t QuadsPerDraw = SCAR_SIMPLE_VERTICES / 4 < SCAR_POOL_INDICES / 6 ? SCAR_SIMPLE_VERTICES / 4
                                                                               : SCAR_POOL_INDICES / 6;

// Direct3D reads the members by the order SimpleFvf implies: position, diffuse, then one texture
// coordinate pair (12 + 4 + 8 bytes). Change the struct and the format together.
struct SimpleVertex
{
    float x, y, z;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(SimpleVertex) == 24, "format 0x142");

const DWORD SimpleFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1; // 0x142

VertexPool SimpleVertices, ClipVertices;
IndexPool SimpleIndices, ClipIndices;

// Slot numbers in ScarDecals, not copies: drawing reads the slots again, so a slot emptied after
// the collection shows up there with a null texture and is skipped.
uint16_t Visible[SCAR_RING];
int32_t VisibleCount;

bool InStaticPool(const Dcb* o)
{
    return o && DItems && o >= DItems && o < DItems + DCB_DITEMS;
}

// INT32_MIN has no positive counterpart, and negating it would overflow, so it gives INT32_MAX.
int32_t Abs32(int32_t v)
{
    return v < 0 ? (v == INT32_MIN ? INT32_MAX : -v) : v;
}

// World 16.16 to render axes in units.
void ToRender(const int64_t w[3], float out[3])
{
    // A world point (1, 2, 3) comes out as (-2, 3, 1).
    out[0] = (float)(-w[1]) / 65536.0f;
    out[1] = (float)w[2] / 65536.0f;
    out[2] = (float)w[0] / 65536.0f;
}

} // namespace

const ScarTexture* scar_TextureRow(int32_t index)
{
    return index >= 0 && index < SCAR_TEXTURES ? &Textures[index] : nullptr;
}

// A search rather than an index, because the types have gaps: 5 and 6 have no row and give null.
const ScarKind* scar_FindKind(int32_t type)
{
    for (const ScarKind& k : Kinds) {
        if (k.type == type) return &k;
        if (k.type == 0) break;
    }
    return nullptr;
}

// A type without a row counts as one unit; type 1 gives 8192, an eighth of a unit.
int32_t scar_HalfSize(int32_t type)
{
    const ScarKind* k = scar_FindKind(type);
    return k ? k->halfSize : 0x10000;
}

// A random texture of a kind (the library generator), or null.
const ScarTexture* scar_PickTexture(int32_t type)
{
    const ScarKind* k = scar_FindKind(type);
    if (!k || k->last < k->first) return nullptr;
    // Both ends are included: type 3 runs from 5 to 8, so n is 4 and the pick is one of 5, 6, 7
    // and 8.
    const int32_t n = k->last - k->first + 1;
    return scar_TextureRow(k->first + math_LibRand() % n);
}

void scar_InitMemory()
{
    // An all-zero slot is an empty one: scar_CollectVisible passes over a slot with a null texture
    // or object.
    memset(&ScarDecals, 0, sizeof ScarDecals);
    VisibleCount = 0;
    scarheap_Create();
}

void scar_ClearMemory()
{
    memset(&ScarDecals, 0, sizeof ScarDecals);
    VisibleCount = 0;
    scarheap_Destroy();
    // The materials go with the mission. A pointer kept past its end could
    // name a material of the next mission made at the same address, which
    // the next texture load would destroy under its owner.
    for (ScarTexture& t : Textures) {
        if (t.material && gmat_IsLive(t.material)) gmat_Destroy(t.material);
        t.material = nullptr;
    }
}

void scar_LoadTextures()
{
    for (int32_t i = 0; i < SCAR_TEXTURES; i++) {
        ScarTexture& t = Textures[i];
        // A second load replaces the materials of the first. The live check comes first because
        // the material may already have been destroyed elsewhere.
        if (t.material && gmat_IsLive(t.material)) gmat_Destroy(t.material);
        t.material = nullptr;
        t.texture = tex_LoadWithAlphaFile(t.name, "", 0, t.flags | 1); // no alpha file: the TGA's own
        // The row keeps a null material. Marks that use it still take ring slots, but
        // scar_DrawDecals skips their runs.
        if (!t.texture) continue;
        t.material = gmat_Create(t.texture, DecalMaterialKey);
        if (t.material) t.material->SetLighting(1, 0, 0, 0);
    }
}

void scar_CreatePools()
{
    SimpleVertices.Create(SimpleFvf, (int32_t)sizeof(SimpleVertex), SCAR_SIMPLE_VERTICES);
    SimpleIndices.Create(SCAR_POOL_INDICES);
    // The clipped decals' vertices carry a normal and two texture coordinate pairs where the
    // simple ones carry a colour, so the two sorts cannot share a vertex pool.
    ClipVertices.Create(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2, (int32_t)sizeof(ScarVertex), SCAR_CLIP_VERTICES);
    ClipIndices.Create(SCAR_POOL_INDICES);
}

void scar_ReleasePools()
{
    SimpleVertices.Release();
    SimpleIndices.Release();
    ClipVertices.Release();
    ClipIndices.Release();
}

void scar_BeginFrame()
{
    svclog_Add("scar_BeginFrame");
    SimpleVertices.discardNext = 1;
    SimpleIndices.discardNext = 1;
    ClipVertices.discardNext = 1;
    ClipIndices.discardNext = 1;
}

VertexPool* scar_ClipVertexPool()
{
    return &ClipVertices;
}

IndexPool* scar_ClipIndexPool()
{
    return &ClipIndices;
}

// A husk without a model of its own falls back to the normal model. The node and face numbers of a
// hit are looked up in the model chosen here.
const ModelHeader* scar_ModelOf(const Dcb* o)
{
    if (!o) return nullptr;
    return (o->flags & DCB_HUSK) && o->husk_model ? o->husk_model : o->model;
}

// The hit face of the object's model: its flags and its normal in world
// axes (16.16); 0 when the hit names no face.
int32_t scar_HitFace(Dcb* o, const ScarHit* hit, uint32_t* flags, int32_t normal[3])
{
    const ModelHeader* m = scar_ModelOf(o);
    const CollisionModel* c = m ? m->collision : nullptr;
    // Each index is checked before it is used, and flags and normal are written only on success,
    // so a caller must not read them after a 0.
    if (!hit || !c || !c->parts || hit->node < 0 || hit->node >= c->partCount) return 0;
    const CollisionPart& part = c->parts[hit->node];
    if (!part.faces || !part.normals || hit->face < 0 || hit->face >= part.faceCount) return 0;
    const CollisionFace& f = part.faces[hit->face];
    if (f.normal < 0 || f.normal >= part.normalCount) return 0;
    const FaceNormal& n = part.normals[f.normal];
    // Turned by the object's placement (unscaled: a direction).
    FixedMatrix M;
    math_OrientToFixedMatrix(&M, &o->place);
    // The stored normals have 14 fraction bits: 16384 is 1.0, and times 4 it becomes 65536 in
    // 16.16.
    const FixedVec local = { n.x * 4, n.y * 4, n.z * 4 };
    FixedVec w;
    math_RotateVector(&M, &local, &w);
    normal[0] = w.x;
    normal[1] = w.y;
    normal[2] = w.z;
    *flags = f.flags;
    return 1;
}

// The glass classes are tried in turn and the first that breaks ends the call, leaving no ring
// mark. Here t is not a mark type: 0 does nothing, 2 tries the glass but leaves no mark, and other
// values fall back to a randomly turned mark of type 1.
void scar_ImpactDecal(Dcb* object, const ScarHit* hit, int32_t x, int32_t y, int32_t z, int32_t t)
{
    if (t == 0 || !object || !hit || !object->def) return;
    if ((object->def->attrib & SCAR_NO_MARKS) || (object->flags & DCB_INACTIVE)) return;
    static const char* const classes[4] = { "GLASS1", "GLASS2", "GLASS3", "GLASS4" };
    for (const char* c : classes)
        if (glass_BreakAt(c, object, hit, x, y, z, t) > 0) return;
    if (t != 2) scar_AddDecal(object, hit, x, y, z, 1, 1);
}

// Puts one mark into the ring and returns 1, or returns 0 with the ring untouched: every check,
// the texture pick included, comes before the slot is written. The marks' position and axes are
// world values fixed at this moment, so a mark does not follow an object that moves later.
int32_t scar_AddDecal(Dcb* object, const ScarHit* hit, int32_t x, int32_t y, int32_t z, int32_t t, int32_t rotate)
{
    // 1
    if (!InStaticPool(object) || !object->def || z < EnvSettings.waterHeight) return 0;
    // 2
    uint32_t faceFlags = 0;
    int32_t n[3];
    if (!scar_HitFace(object, hit, &faceFlags, n) || (faceFlags & SCAR_FACE_NO_MARKS)) return 0;
    const ScarKind* kind = scar_FindKind(t);
    if (!kind) return 0;
    // 3: a tangent from the two larger components of the normal
    const int32_t a = n[0], b = n[1], c = n[2];
    const int32_t A = Abs32(a), B = Abs32(b), C = Abs32(c);
    FixedVec tan;
    // Each branch swaps two components of the normal and negates one, which makes the dot product
    // with the normal zero. A normal of (0, 0, 65536) falls to the last branch and gives (0,
    // -65536, 0); (65536, 0, 0) gives (0, 0, -65536).
    if (B < A && C < A)
        tan = C < B ? FixedVec { b, -a, 0 } : FixedVec { c, 0, -a };
    else if (A < B && C < B)
        tan = C < A ? FixedVec { -b, a, 0 } : FixedVec { 0, c, -b };
    else if (B < A)
        tan = { -c, 0, a };
    else
        tan = { 0, -c, b };
    // To length 1.0 (65536), unless it has none.
    const uint64_t len2 = (uint64_t)((int64_t)tan.x * tan.x + (int64_t)tan.y * tan.y + (int64_t)tan.z * tan.z);
    // The dropped component leaves the tangent short: a normal of about (0.8, 0.5, 0.33) gives
    // (0.5, -0.8, 0), of length 0.94, and the quad would shrink with it. A zero length skips the
    // division.
    if (const int64_t len = (int64_t)math_ISqrt64(len2)) {
        tan.x = (int32_t)((int64_t)tan.x * 65536 / len);
        tan.y = (int32_t)((int64_t)tan.y * 65536 / len);
        tan.z = (int32_t)((int64_t)tan.z * 65536 / len);
    }
    const FixedVec normal = { a, b, c };
    FixedVec bit;
    math_CrossFixed(&bit, &normal, &tan);
    FixedVec check;
    // Settles the handedness: bit x tan must point along the normal. When it points against it,
    // reversing tan turns the product round, so every mark gets the same handedness whichever
    // branch chose the tangent.
    math_CrossFixed(&check, &bit, &tan);
    const int64_t dot = (int64_t)check.x * a + (int64_t)check.y * b + (int64_t)check.z * c;
    if (dot < 0) tan = { -tan.x, -tan.y, -tan.z };
    // 4
    int32_t s = 0, co = 1 << 22;
    // Sine and cosine have 22 fraction bits, so the values set above (0 and 1 << 22) mean no turn.
    if (rotate) math_SinCos((BinAngle)((uint32_t)math_LibRand() << 16), &s, &co);
    const int64_t tv[3] = { tan.x, tan.y, tan.z }, bv[3] = { bit.x, bit.y, bit.z };
    // 5
    const ScarTexture* tex = scar_PickTexture(t);
    if (!tex) return 0;
    ScarDecal& d = ScarDecals.slots[ScarDecals.cursor];
    for (int k = 0; k < 3; k++) {
        d.normal[k] = n[k];
        // Turns both axes by the same angle within the face, so they stay perpendicular and keep
        // their length. The products reach about 2^38 and need 64 bits before the shift.
        d.tangent[k] = (int32_t)((tv[k] * co - bv[k] * s) >> 22);
        d.bitangent[k] = (int32_t)((tv[k] * s + bv[k] * co) >> 22);
    }
    d.position = { x, y, z };
    d.halfSize = kind->halfSize;
    d.texture = tex;
    d.object = object;
    d.building = object->def->kind == ITEM_BUILDING;
    // The cursor names the next slot to overwrite, so once the ring has filled, a new mark
    // replaces the one written longest ago. Slots emptied by scar_RemoveObjectDecals are not
    // looked for; they are refilled when the cursor reaches them.
    ScarDecals.cursor = (ScarDecals.cursor + 1) % SCAR_RING;
    return 1;
}

// The count covers the ring slots only; the object's clipped decals are freed through
// scar_FreeChain and not counted. Slots refer to their object by plain pointer, so call this
// before the object's memory serves another one.
int32_t scar_RemoveObjectDecals(const Dcb* object)
{
    if (!object) return 0;
    int32_t n = 0;
    for (ScarDecal& d : ScarDecals.slots)
        if (d.object == object) {
            d = ScarDecal {};
            n++;
        }
    scar_FreeChain(object);
    return n;
}

void scar_CollectVisible(ViewFrustum* view)
{
    VisibleCount = 0;
    if (!view) return;
    const int64_t fog = EnvSettings.fogDistance;
    for (int32_t i = 0; i < SCAR_RING; i++) {
        const ScarDecal& d = ScarDecals.slots[i];
        if (!d.texture || !d.object) continue;
        // Summed in 64 bits so that neither the reach nor the distances below can overflow. The
        // two axis tests reject far marks before the costlier transform and frustum test.
        const int64_t reach = (int64_t)d.halfSize + fog;
        if (llabs((int64_t)d.position.x - view->camera.x) > reach
            || llabs((int64_t)d.position.y - view->camera.y) > reach)
            continue;
        FixedVec v;
        math_TransformPoint(&view->view, &d.position, &v);
        if (llabs((int64_t)v.x) >= reach) continue;
        if (world_FrustumTestSphere(view, &v, d.halfSize) == FRUSTUM_CULLED) continue;
        // The list keeps slot order and is not sorted by material, so marks share a draw only when
        // they are neighbours in it.
        Visible[VisibleCount++] = (uint16_t)i;
    }
}

int32_t scar_VisibleCount()
{
    return VisibleCount;
}

namespace {

// Draws the quads written since the pools were locked.
void Flush(IDirect3DDevice8* dev, GMaterial* material, int32_t quads, int32_t vstart, int32_t istart)
{
    // Both pools are unlocked before the early return, so no path out of here leaves one locked.
    SimpleVertices.UnlockUsed(4 * quads);
    SimpleIndices.UnlockUsed(6 * quads);
    if (quads <= 0 || !material) return;
    gmat_Select(material, DecalSelectFlags);
    dev->SetVertexShader(SimpleFvf);
    dev->SetStreamSource(0, SimpleVertices.buffer, sizeof(SimpleVertex));
    // vstart is the base vertex, which lets the indices of each batch count from 0 wherever its
    // vertices lie in the pool.
    dev->SetIndices(SimpleIndices.buffer, (UINT)vstart);
    dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, (UINT)(4 * quads), (UINT)istart, (UINT)(2 * quads));
}

} // namespace

void scar_DrawDecals()
{
    svclog_Add("scar_DrawDecals");
    IDirect3DDevice8* dev = ghw_GetDevice();
    if (!dev || !VisibleCount || !SimpleVertices.buffer || !SimpleIndices.buffer) return;
    render_SetSunLight();
    ghw_SetFogMode(0);
    Matrix4 identity;
    math_Matrix4Identity(&identity);
    // The corners are worked out in world space already; a world matrix left from an earlier draw
    // would move them.
    dev->SetTransform(D3DTS_WORLD, (const D3DMATRIX*)&identity);
    int32_t at = 0;
    while (at < VisibleCount) {
        const ScarTexture* tex = ScarDecals.slots[Visible[at]].texture;
        GMaterial* material = tex ? tex->material : nullptr;
        // The run of this material, at most what one lock of the pools holds.
        int32_t end = at;
        // Materials A A B A give three draws. A run longer than QuadsPerDraw is cut here, and the
        // next pass goes on with the same material.
        while (end < VisibleCount && end - at < QuadsPerDraw) {
            const ScarTexture* t = ScarDecals.slots[Visible[end]].texture;
            if ((t ? t->material : nullptr) != material) break;
            end++;
        }
        const int32_t quads = end - at;
        int32_t vstart = 0, istart = 0;
        void *vdata = nullptr, *idata = nullptr;
        // A null material is tested first, so no lock is taken for it. Moving on to end, here and
        // below, drops the batch but keeps the loop from repeating it for ever.
        if (!material || SimpleVertices.Lock(4 * quads, &vstart, &vdata) != 0) {
            at = end;
            continue;
        }
        if (SimpleIndices.Lock(6 * quads, &istart, &idata) != 0) {
            // The vertex pool is already locked at this point and has to be given back, with
            // nothing used.
            SimpleVertices.UnlockUsed(0);
            at = end;
            continue;
        }
        SimpleVertex* v = (SimpleVertex*)vdata;
        uint16_t* ix = (uint16_t*)idata;
        for (int32_t q = 0; q < quads; q++) {
            const ScarDecal& d = ScarDecals.slots[Visible[at + q]];
            int64_t c[3], u[3], w[3];
            const int32_t p[3] = { d.position.x, d.position.y, d.position.z };
            for (int k = 0; k < 3; k++) {
                c[k] = p[k] + (((int64_t)d.normal[k] * DecalLift) >> 16);
                // Half a side along the tangent: a half size of 8192 with a unit axis gives 8192,
                // so the quad is a quarter of a unit wide.
                u[k] = ((int64_t)d.halfSize * d.tangent[k]) >> 16;
                w[k] = ((int64_t)d.halfSize * d.bitangent[k]) >> 16;
            }
            // corners: - u - v, + u - v, - u + v, + u + v
            for (int k = 0; k < 4; k++) {
                // Bit 0 of k picks the side along u and bit 1 the side along v. The same bits
                // serve as texture coordinates, so corner 3 is + u + v with (1, 1).
                const int64_t su = (k & 1) ? 1 : -1, sv = (k & 2) ? 1 : -1;
                const int64_t wp[3] = { c[0] + su * u[0] + sv * w[0], c[1] + su * u[1] + sv * w[1],
                    c[2] + su * u[2] + sv * w[2] };
                float r[3];
                ToRender(wp, r);
                SimpleVertex& o = v[4 * q + k];
                o = { r[0], r[1], r[2], DecalColour, (float)(k & 1), (float)(k >> 1) };
            }
            const uint16_t b = (uint16_t)(4 * q);
            // Two triangles that share the edge between corners 1 and 2 and wind the same way:
            // quad 2 gives 8 9 10 and 9 11 10.
            const uint16_t six[6] = { b, (uint16_t)(b + 1), (uint16_t)(b + 2), (uint16_t)(b + 1), (uint16_t)(b + 3),
                (uint16_t)(b + 2) };
            memcpy(ix + 6 * q, six, sizeof six);
        }
        Flush(dev, material, quads, vstart, istart);
        at = end;
    }
    gmat_Select(ghw_GetStdMaterial(1), 0);
}

// Returns the length before scaling: (3, 0, 4) gives (0.6, 0, 0.8) and returns 5. A zero vector
// gives zeros and 0 instead of a division by zero. in and out may be the same array, since the
// length is taken before anything is written.
float fx_NormalizeVec3(const float in[3], float out[3])
{
    const float len = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2]);
    const float k = len > 0.0f ? 1.0f / len : 0.0f;
    for (int i = 0; i < 3; i++)
        out[i] = in[i] * k;
    return len;
}
