// Breakable glass and the clipped decals its broken panes are made of: see
// decal.h.
#include <cmath>
#include <cstring>

#include "core/mathrender.h"
#include "core/mem.h"
#include "core/rand.h"
#include "core/str.h"
#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "render/models/gpm.h"
#include "render/models/gpmfile.h"
#include "render/render.h"
#include "terrain/decalint.h"
#include "terrain/env.h"
#include "terrain/particles/particle.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/tick.h"

namespace {

// One effect with its two odds, as fractions of 1: hitChance is used when a shot breaks the pane,
// blastChance when a blast does.
struct BreakEffect
{
    const char* name;
    float hitChance;
    float blastChance;
};

// Looked up by name without regard to case. An effect missing from this table keeps the default
// chance of 1.0 in SpawnBreakEffects.
const BreakEffect BreakEffects[] = {
    { "Effect_BldGlassExp", 1.0f, 0.33f },
    { "Effect_BldPaperExp", 0.1f, 0.05f },
    { "Effect_BldFireExp", 0.2f, 0.05f },
    { "Effect_BldDustExp", 0.33f, 0.1f },
};

// Each broken pane rolls for every one of these separately, so one pane can spawn several effects.
const char* const PaneEffects[4] = { "Effect_BldGlassExp", "Effect_BldPaperExp", "Effect_BldFireExp",
    "Effect_BldDustExp" };

// Ties a glass class on one model to the node name of its panes. One row covers every node of that
// name, so a model with many alike panes needs a single row.
struct GlassRow
{
    const char* glassClass;
    const char* node;
    const char* model;
    uint8_t decalType;
    // For a shot, the half-width of the box around the pane's centre that the hit must fall in. A
    // blast uses its own reach instead.
    int32_t radius; // 16.16
    uint8_t paneCentre; // the mark goes on the pane's centre, not the hit point
    uint8_t clipped; // a clipped decal, not a simple one
};

// Converts to 16.16 and truncates: U(0.5) is 32768 and U(2.0) is 131072.
constexpr int32_t U(double v)
{
    return (int32_t)(v * 65536.0);
}

// Searched in this order; an empty class ends the table.
const GlassRow Glass[] = {
    { "GLASS1", "GLASS", "eurhr2", 3, U(2.0), 1, 1 },
    { "GLASS1", "GLASS", "eurhr2a", 3, U(2.0), 1, 1 },
    { "GLASS1", "GLASS", "eurhr2b", 3, U(2.0), 1, 1 },
    { "GLASS2", "GLASS02", "eurhr1", 4, U(2.0), 1, 1 },
    { "GLASS2", "GLASS02", "eurhr1b", 4, U(2.0), 1, 1 },
    { "GLASS2", "GLASS02", "eurhr1c", 4, U(2.0), 1, 1 },
    { "GLASS2", "GLASS02", "eurhr3", 4, U(2.0), 1, 1 },
    { "GLASS2", "GLASS02", "eurhr3b", 4, U(2.0), 1, 1 },
    { "GLASS2", "GLASS02", "eurhr3c", 4, U(2.0), 1, 1 },
    { "GLASS1", "GLASS1", "atrm2a", 9, U(0.5), 1, 1 },
    { "GLASS2", "GLASS2", "atrm2a", 14, U(1.0), 1, 1 },
    { "GLASS3", "GLASS3", "atrm2a", 16, U(4.0), 1, 1 },
    { "GLASS1", "GLASS1", "atrm2b", 9, U(0.5), 1, 1 },
    { "GLASS2", "GLASS2", "atrm2b", 14, U(1.0), 1, 1 },
    { "GLASS3", "GLASS3", "atrm2b", 15, U(4.0), 1, 1 },
    { "GLASS1", "GLASS1", "atrm2c", 9, U(0.5), 1, 1 },
    { "GLASS2", "GLASS2", "atrm2c", 14, U(1.0), 1, 1 },
    { "GLASS3", "GLASS3", "atrm2c", 15, U(4.0), 1, 1 },
    { "GLASS1", "GLASS1", "ctrblda", 7, U(2.0), 1, 1 },
    { "GLASS1", "GLASS1", "ctrbldb", 7, U(2.0), 1, 1 },
    { "GLASS2", "GLASS2", "ctrblda", 8, U(1.0), 1, 1 },
    { "GLASS2", "GLASS2", "ctrbldb", 8, U(1.0), 1, 1 },
    { "GLASS1", "GLASS01", "airtowr1", 13, U(2.0), 1, 1 },
    { "GLASS1", "GLASS1", "atrm1a", 9, U(0.5), 1, 1 },
    { "GLASS2", "GLASS2", "atrm1a", 10, U(1.0), 1, 1 },
    { "GLASS3", "GLASS3", "atrm1a", 11, U(8.0), 1, 1 },
    { "GLASS4", "GLASS4", "atrm1a", 12, U(2.0), 1, 1 },
    { "GLASS1", "GLASS1", "atrm1b", 9, U(0.5), 1, 1 },
    { "GLASS2", "GLASS2", "atrm1b", 10, U(1.0), 1, 1 },
    { "GLASS3", "GLASS3", "atrm1b", 11, U(8.0), 1, 1 },
    { "GLASS4", "GLASS4", "atrm1b", 12, U(2.0), 1, 1 },
    { "GLASS1", "GLASS1", "atrm1c", 9, U(0.5), 1, 1 },
    { "GLASS2", "GLASS2", "atrm1c", 10, U(1.0), 1, 1 },
    { "GLASS3", "GLASS3", "atrm1c", 11, U(8.0), 1, 1 },
    { "GLASS4", "GLASS4", "atrm1c", 12, U(2.0), 1, 1 },
    // Our own: the starter range's window, one 2 x 2 pane.
    { "GLASS1", "GLASS", "wallglas", 9, U(2.0), 1, 1 },
    // The office's four 3.0 x 2.0 panes, a class each.
    { "GLASS1", "GLASS1", "office", 9, U(1.5), 1, 1 },
    { "GLASS2", "GLASS2", "office", 9, U(1.5), 1, 1 },
    { "GLASS3", "GLASS3", "office", 9, U(1.5), 1, 1 },
    { "GLASS4", "GLASS4", "office", 9, U(1.5), 1, 1 },
    { "", "", "", 0, 0, 0, 0 },
};

// Holds the patches and their vertex and face arrays. Its contents count only while HeapMade is
// set.
fastmemmanager Heap;
int HeapMade;
int32_t ClipDraws;
// Runs parallel to DItems: the object at DItems[n] owns Chains[n].
ScarChain Chains[DCB_DITEMS];

// Maps an object to its chain by its position in DItems. Objects stored elsewhere get null, so
// they can carry no clipped marks.
ScarChain* ChainOf(const Dcb* o)
{
    if (!o || !DItems || o < DItems || o >= DItems + DCB_DITEMS) return nullptr;
    return &Chains[o - DItems];
}

// Frees the mesh arrays before the patch, because the pointers to them live inside it. It does not
// unlink the patch; the caller must drop the chain's pointer.
void FreePatch(ScarPatch* p)
{
    for (ScarNodeMesh& m : p->nodes) {
        if (m.vertices) fastmem_Free(m.vertices);
        if (m.faces) fastmem_Free(m.faces);
    }
    fastmem_Free(p);
}

void FreeChainAt(ScarChain* c)
{
    if (!c) return;
    if (HeapMade) {
        for (ScarPatch* p = c->first; p;) {
            // Read before the free, since the link is part of the block being released.
            ScarPatch* next = p->next;
            FreePatch(p);
            p = next;
        }
    }
    *c = ScarChain {};
}

// Frees the clipped decals of the static object with the oldest stamp other
// than `keep`; 0 when there is none.
int EvictOldest(const ScarChain* keep)
{
    ScarChain* oldest = nullptr;
    for (ScarChain& c : Chains) {
        // The chain named by keep is being added to by the caller; evicting it would free the
        // patch under construction.
        if (!c.first || &c == keep) continue;
        // The sign of the difference tells which is older: stamps 90 and 100 give -10, so the
        // chain stamped 90 becomes the candidate.
        if (!oldest || (int32_t)(c.stamp - oldest->stamp) < 0) oldest = &c;
    }
    if (!oldest) return 0;
    FreeChainAt(oldest);
    return 1;
}

// An allocation from the heap, evicting other objects' marks when it is full.
void* HeapAlloc(int32_t size, const char* tag, const ScarChain* keep)
{
    if (!HeapMade) return nullptr;
    for (int tries = 0;; tries++) {
        void* p = fastmem_Alloc(&Heap, size, tag, 0);
        if (p) return p;
        // Gives up after SCAR_EVICT_TRIES evictions, or sooner when no other object has marks left
        // to give.
        if (tries == SCAR_EVICT_TRIES || !EvictOldest(keep)) return nullptr;
    }
}

// Same eviction loop as HeapAlloc, for a block that already exists; a null block becomes a first
// allocation. On null, AddVertex and AddFace leave their pointer and capacity as they were.
void* HeapGrow(void* block, int32_t size, const char* tag, const ScarChain* keep)
{
    if (!block) return HeapAlloc(size, tag, keep);
    for (int tries = 0;; tries++) {
        void* p = fastmem_Realloc(block, size);
        if (p) return p;
        if (tries == SCAR_EVICT_TRIES || !EvictOldest(keep)) return nullptr;
    }
}

// The model's name without folder and extension.
void ModelName(const ModelHeader* m, char* out, size_t cap)
{
    // Set first so that a model without a resource yields an empty name, which FindRow takes as no
    // match.
    out[0] = 0;
    ModelResource* r = m ? gpm_ResourceOf(const_cast<ModelHeader*>(m)) : nullptr;
    if (!r) return;
    const char* s = r->name;
    for (const char* p = r->name; *p; p++)
        if (*p == '/' || *p == '\\') s = p + 1;
    str_Copy(out, cap, s);
    // Cuts at the first dot, so "a.b.c" becomes "a".
    if (char* dot = strchr(out, '.')) *dot = 0;
}

// The first row whose class and model both match, ignoring case, or null. The node name is not
// compared here; BreakPanes uses it to pick the panes.
const GlassRow* FindRow(const char* glassClass, const ModelHeader* m)
{
    char name[GPM_NAME_SIZE];
    ModelName(m, name, sizeof name);
    if (!name[0]) return nullptr;
    for (const GlassRow* g = Glass; g->glassClass[0]; g++)
        if (str_ICmp(g->glassClass, glassClass) == 0 && str_ICmp(g->model, name) == 0) return g;
    return nullptr;
}

// Builds the object's world matrix. The object's own scale wins over its definition's, and zero in
// both means no scaling. Breaking, clipping and drawing all use it, so marks line up with the
// object.
void Placement(const Dcb* o, FixedMatrix* out)
{
    const int32_t s = o->scale ? (int32_t)o->scale : (o->def ? (int32_t)o->def->scale : 0);
    if (s)
        math_OrientToFixedMatrixScaled(out, &o->place, s);
    else
        math_OrientToFixedMatrix(out, &o->place);
}

void SpawnBreakEffects(const FixedVec* at, const FixedVec* dir, bool blast)
{
    for (const char* name : PaneEffects) {
        if (!name || !name[0]) continue;
        float chance = 1.0f;
        for (const BreakEffect& e : BreakEffects)
            if (str_ICmp(e.name, name) == 0) chance = blast ? e.blastChance : e.hitChance;
        // The roll is 0 to 99 and is skipped when above the chance in percent. A chance of 1.0
        // gives 100, which no roll exceeds, so that effect passes every time.
        if (math_LibRand() % 100 > (int32_t)(100.0f * chance)) continue;
        EffectSpawnRequest r = {};
        r.flags = PART_SPAWN_POSDIR;
        r.definition = name;
        r.position = *at;
        r.direction = *dir;
        part_SpawnEffect(&r, nullptr);
    }
}

// Breaks the panes of a row on the object: the panes hit. radius < 0: a
// shot (the row's radius on each axis of the pane's centre); else a blast of
// that reach (the distance to the centre, each pane once).
int32_t BreakPanes(const GlassRow* g, Dcb* o, const ScarHit* hit, const FixedVec* p, int32_t reach)
{
    // Not tested for null here: glass_BreakAt and glass_BreakInRadius both return early when the
    // object has no model.
    const ModelHeader* m = scar_ModelOf(o);
    FixedMatrix M;
    Placement(o, &M);
    int32_t broken = 0;
    for (int32_t i = 0; m->nodes && i < m->nodeCount; i++) {
        const ModelNode& node = m->nodes[i];
        if (str_ICmp(node.name, g->node) != 0) continue;
        const FixedVec local = { node.pos[0], node.pos[1], node.pos[2] };
        FixedVec c;
        math_TransformPoint(&M, &local, &c);
        // Widened to 64 bits before subtracting, since two 16.16 coordinates far apart can differ
        // by more than 32 bits hold.
        const int64_t d[3] = { (int64_t)p->x - c.x, (int64_t)p->y - c.y, (int64_t)p->z - c.z };
        if (reach < 0) {
            // A box test on world axes, limits included. With a radius of U(2.0), a hit 131072
            // away on one axis still counts and 131073 does not.
            if (llabs(d[0]) > g->radius || llabs(d[1]) > g->radius || llabs(d[2]) > g->radius) continue;
        } else {
            // Distance and reach are both raw 16.16 values, so they compare without conversion.
            // Doubles keep the squares from overflowing.
            const double dist = std::sqrt((double)d[0] * d[0] + (double)d[1] * d[1] + (double)d[2] * d[2]);
            if (dist > (double)reach) continue;
            const ScarChain* chain = ChainOf(o);
            bool done = false;
            // The patch list doubles as the record of broken panes. Exact equality works because
            // an object that has not moved gives the same centre from the same matrix each time.
            for (const ScarPatch* q = chain ? chain->first : nullptr; q && !done; q = q->next)
                done = q->centre.x == c.x && q->centre.y == c.y && q->centre.z == c.z;
            if (done) continue; // a pane breaks once
        }
        // Counted before the mark is tried, so a pane whose mark is refused is still in the
        // result.
        broken++;
        const FixedVec at = g->paneCentre ? c : *p;
        // A refused clipped mark (the pane already carries one) ends this
        // pane's break; a simple one does not.
        if (g->clipped) {
            if (!scar_ClipDecal(o, hit, at.x, at.y, at.z, g->decalType)) continue;
        } else {
            scar_AddDecal(o, hit, at.x, at.y, at.z, g->decalType, 0);
        }
        // Effects leave along the node's own direction turned into the world, and start at the
        // pane's centre even when the mark went on the hit point.
        const FixedVec ndir = { node.dir[0], node.dir[1], node.dir[2] };
        FixedVec dir;
        math_RotateVector(&M, &ndir, &dir);
        SpawnBreakEffects(&c, &dir, reach >= 0);
    }
    return broken;
}

// Model-space vertex of a segmented model, or null.
const ModelVertexM* VertexAt(const ModelHeader* m, int64_t i)
{
    // The index is 64-bit because callers add a base vertex to it; the range test then catches
    // sums outside the vertex array. The kind is tested before the cast, as only 'M' models store
    // ModelVertexM.
    if (m->kind != 'M' || !m->vertices || i < 0 || i >= m->vertexCount) return nullptr;
    return &((const ModelVertexM*)m->vertices)[i];
}

// Treats p as a row vector, with the translation in the matrix's fourth row.
void Transform(const Matrix4& M, const float p[3], float out[3])
{
    for (int c = 0; c < 3; c++)
        out[c] = p[0] * M.m[0][c] + p[1] * M.m[1][c] + p[2] * M.m[2][c] + M.m[3][c];
}

// As Transform but without the translation, for directions. Any scale in M stays in the result, so
// normalize it where length matters.
void Rotate(const Matrix4& M, const float p[3], float out[3])
{
    for (int c = 0; c < 3; c++)
        out[c] = p[0] * M.m[0][c] + p[1] * M.m[1][c] + p[2] * M.m[2][c];
}

// What one mark's clipping shares on its way from scar_ClipDecal through ClipBatches down to
// TakeTriangle.
struct ClipJob
{
    const ModelHeader* model;
    Matrix4 M;
    float centre[3]; // render axes, world
    float half; // units
    float hitNormal[3]; // render axes, unit
    ScarPatch* patch;
    // Passed to the heap as the chain to keep, so growing a mesh can evict other objects' marks
    // but not this one's.
    const ScarChain* chain;
};

// Appends a vertex to a node's mesh, reusing one within 0.1 in position and
// mapping; its index, or -1 when the heap is full.
int32_t AddVertex(ClipJob& j, ScarNodeMesh& mesh, const ScarVertex& v)
{
    for (int32_t i = 0; i < mesh.vertexCount; i++) {
        const ScarVertex& o = mesh.vertices[i];
        // Normals and the second mapping are not compared; a merged vertex keeps those of the
        // first one added.
        if (std::fabs(o.pos[0] - v.pos[0]) <= 0.1f && std::fabs(o.pos[1] - v.pos[1]) <= 0.1f
            && std::fabs(o.pos[2] - v.pos[2]) <= 0.1f && std::fabs(o.uv0[0] - v.uv0[0]) <= 0.1f
            && std::fabs(o.uv0[1] - v.uv0[1]) <= 0.1f)
            return i;
    }
    // Faces store 16-bit indices. This limit makes 65534 the highest index handed out.
    if (mesh.vertexCount >= 65535) return -1;
    if (mesh.vertexCount == mesh.vertexCap) {
        // Capacity goes 16, 32, 64 and so on, which keeps the number of heap moves small.
        const int32_t cap = mesh.vertexCap ? mesh.vertexCap * 2 : 16;
        void* p = HeapGrow(mesh.vertices, cap * (int32_t)sizeof(ScarVertex), "SCAR RVERTS", j.chain);
        if (!p) return -1;
        mesh.vertices = (ScarVertex*)p;
        mesh.vertexCap = cap;
    }
    mesh.vertices[mesh.vertexCount] = v;
    return mesh.vertexCount++;
}

void AddFace(ClipJob& j, ScarNodeMesh& mesh, const uint16_t idx[3])
{
    // When the heap cannot grow, the face is dropped and the mesh stays valid with those it
    // already has.
    if (mesh.faceCount == mesh.faceCap) {
        const int32_t cap = mesh.faceCap ? mesh.faceCap * 2 : 16;
        void* p = HeapGrow(mesh.faces, cap * 3 * (int32_t)sizeof(uint16_t), "SCAR RFACES", j.chain);
        if (!p) return;
        mesh.faces = (uint16_t*)p;
        mesh.faceCap = cap;
    }
    memcpy(mesh.faces + 3 * mesh.faceCount, idx, 3 * sizeof(uint16_t));
    mesh.faceCount++;
}

// Marks lie a hair off the faces they copy, so they do not fight them for
// depth (units).
const float ClipLift = 1.0f / 64.0f;

// Copies the whole triangle when it is near the mark and faces the right way. Nothing is cut at
// the mark's edge; the mapping worked out here is what places the mark on it.
void TakeTriangle(ClipJob& j, ScarNodeMesh& mesh, const ModelVertexM* v[3])
{
    float w[3][3];
    for (int k = 0; k < 3; k++)
        Transform(j.M, v[k]->pos, w[k]);
    for (int a = 0; a < 3; a++) {
        const float lo = j.centre[a] - j.half, hi = j.centre[a] + j.half;
        // Rejects only when all three corners lie beyond the same side of the box, so a large
        // triangle with every corner outside can still be taken.
        if ((w[0][a] < lo && w[1][a] < lo && w[2][a] < lo) || (w[0][a] > hi && w[1][a] > hi && w[2][a] > hi)) return;
    }
    float mean[3] = { 0, 0, 0 };
    for (int k = 0; k < 3; k++)
        for (int a = 0; a < 3; a++)
            mean[a] += v[k]->normal[a] / 3.0f;
    float meanWorld[3];
    Rotate(j.M, mean, meanWorld);
    float unitMean[3];
    fx_NormalizeVec3(meanWorld, unitMean);
    // Length of the averaged model-space normal: near 1 on a flat face, less where the corner
    // normals spread. It is taken before the object's matrix, so the object's scale does not
    // affect the test below.
    const float len = std::sqrt(mean[0] * mean[0] + mean[1] * mean[1] + mean[2] * mean[2]);
    const float dot = (unitMean[0] * j.hitNormal[0] + unitMean[1] * j.hitNormal[1] + unitMean[2] * j.hitNormal[2]) * len;
    // Drops triangles that face away from the hit face. With unit normals, an opposite one gives
    // -1 and is dropped, while one at right angles gives 0 and is kept.
    if (dot < -0.25f) return;
    // The plane of the triangle and the mark's centre on it.
    const float e1[3] = { w[1][0] - w[0][0], w[1][1] - w[0][1], w[1][2] - w[0][2] };
    const float e2[3] = { w[2][0] - w[0][0], w[2][1] - w[0][1], w[2][2] - w[0][2] };
    const float cr[3] = { e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0] };
    float m[3];
    // A triangle with no area has no plane to map on.
    if (fx_NormalizeVec3(cr, m) <= 0.0f) return;
    // Signed distance from the triangle's plane to the mark's centre. Stepping back by it along
    // the normal puts C on the plane, so the mapping centres there even if the hit was slightly
    // off it.
    const float off = (j.centre[0] - w[0][0]) * m[0] + (j.centre[1] - w[0][1]) * m[1] + (j.centre[2] - w[0][2]) * m[2];
    const float C[3] = { j.centre[0] - off * m[0], j.centre[1] - off * m[1], j.centre[2] - off * m[2] };
    // The mapping drops the axis the plane faces most, which stretches the mark least. On a tie x
    // is dropped before y, and y before z.
    const float ax = std::fabs(m[0]), ay = std::fabs(m[1]), az = std::fabs(m[2]);
    uint16_t idx[3];
    for (int k = 0; k < 3; k++) {
        const float* p = w[k];
        float u, t;
        if (ax >= ay && ax >= az) {
            // C maps to 0.5. With half at 2, a vertex 1 unit below C on this axis gets 1 / 2 + 0.5
            // = 1.0 and one 1 unit above gets 0.0.
            u = (C[2] - p[2]) / j.half + 0.5f;
            t = (C[1] - p[1]) / j.half + 0.5f;
        } else if (ay >= az) {
            u = (C[0] - p[0]) / j.half + 0.5f;
            t = (C[2] - p[2]) / j.half + 0.5f;
        } else {
            u = (C[0] - p[0]) / j.half + 0.5f;
            t = (C[1] - p[1]) / j.half + 0.5f;
        }
        ScarVertex out;
        const float* n = v[k]->normal;
        for (int a = 0; a < 3; a++) {
            // Stored in model space, not world, because scar_DrawObjectDecals applies the object's
            // matrix again.
            out.pos[a] = v[k]->pos[a] + n[a] * ClipLift;
            out.normal[a] = n[a];
        }
        out.uv0[0] = u;
        out.uv0[1] = t;
        out.uv1[0] = v[k]->uv1[0];
        out.uv1[1] = v[k]->uv1[1];
        const int32_t i = AddVertex(j, mesh, out);
        // Without all three vertices there is no face. Those already added stay in the mesh
        // unreferenced.
        if (i < 0) return;
        idx[k] = (uint16_t)i;
    }
    AddFace(j, mesh, idx);
}

void ClipBatches(ClipJob& j, ScarNodeMesh& mesh, const PrimitiveBatch* list, int32_t count)
{
    for (int32_t i = 0; list && i < count; i++) {
        const PrimitiveBatch& b = list[i];
        // Surfaces that draw blended take no marks.
        if (!b.indices || (b.surface && b.surface->blend != 0)) continue;
        auto tri = [&](int a, int c, int d) {
            const uint16_t ia = b.indices[a], ic = b.indices[c], id = b.indices[d];
            // Strips repeat an index to join separate runs; such triangles have no area and are
            // passed over.
            if (ia == ic || ic == id || ia == id) return;
            const ModelVertexM* v[3] = { VertexAt(j.model, (int64_t)b.baseVertex + ia),
                VertexAt(j.model, (int64_t)b.baseVertex + ic), VertexAt(j.model, (int64_t)b.baseVertex + id) };
            if (!v[0] || !v[1] || !v[2]) return;
            TakeTriangle(j, mesh, v);
        };
        if (b.strip) {
            // Every second strip triangle swaps its first two corners to keep the winding. Entries
            // 0 to 3 give (0, 1, 2) and then (2, 1, 3).
            for (int k = 0; k + 2 < b.count; k++)
                (k & 1) ? tri(k + 1, k, k + 2) : tri(k, k + 1, k + 2);
        } else {
            // Entries left over after the last full triple are ignored: a count of 7 gives two
            // triangles.
            for (int k = 0; k + 2 < b.count; k += 3)
                tri(k, k + 1, k + 2);
        }
    }
}

// World x, y, z become render z, -x, y: (1, 2, 3) turns into (-2, 3, 1). Points and normals must
// both pass through here to be compared with transformed vertices.
void ToRenderAxes(const int32_t w[3], float out[3], float scale)
{
    out[0] = (float)-w[1] * scale;
    out[1] = (float)w[2] * scale;
    out[2] = (float)w[0] * scale;
}

} // namespace

void scarheap_Create()
{
    scarheap_Destroy();
    // Both a zero result and an arena are required. Otherwise the heap is released again and
    // HeapMade stays 0, which makes scar_ClipDecal refuse every mark.
    HeapMade = fastmem_Init(&Heap, SCAR_HEAP_BYTES, SCAR_HEAP_ID, "SCAR MEM BASE") == 0 && Heap.arena;
    if (!HeapMade) fastmem_Release(&Heap);
}

void scarheap_Destroy()
{
    if (HeapMade) fastmem_Release(&Heap);
    HeapMade = 0;
    // The chains are wiped without walking them, since the heap that held their patches has just
    // been released and the pointers are stale.
    memset(Chains, 0, sizeof Chains);
}

int32_t scar_ClipDrawCount()
{
    return ClipDraws;
}

int32_t scar_HeapUsed()
{
    // Returns -1 when there is no heap, to tell that apart from a usage count.
    return HeapMade ? Heap.usedBytes : -1;
}

void scar_FreeChain(const Dcb* object)
{
    FreeChainAt(ChainOf(object));
}

const ScarChain* scar_ChainOf(const Dcb* object)
{
    const ScarChain* c = ChainOf(object);
    // An object without marks gives null, so a non-null result has at least one patch.
    return c && c->first ? c : nullptr;
}

// Returns 1 once a patch is linked to the object, even if no triangle was near enough to copy, and
// 0 when the mark is refused. Coordinates are 16.16 world units and t is the decal kind.
int32_t scar_ClipDecal(Dcb* o, const ScarHit* hit, int32_t x, int32_t y, int32_t z, int32_t t)
{
    // 1
    ScarChain* chain = ChainOf(o);
    if (!chain || !HeapMade || !o->def || z < EnvSettings.waterHeight) return 0;
    const ModelHeader* m = scar_ModelOf(o);
    const RenderModel* rm = m ? m->lods[0] : nullptr;
    // Takes only unskinned 'M' models: the vertices are copied once in model space and would not
    // follow a skinned mesh.
    if (!rm || m->kind != 'M' || (rm->layoutFlags & GPM_LOD_SKINNED) || !rm->segments) return 0;
    uint32_t faceFlags = 0;
    int32_t n[3];
    if (!scar_HitFace(o, hit, &faceFlags, n) || (faceFlags & SCAR_FACE_NO_MARKS)) return 0;
    // One mark per exact centre. This is the refusal that BreakPanes relies on when a shot hits a
    // pane already broken.
    for (const ScarPatch* p = chain->first; p; p = p->next)
        if (p->centre.x == x && p->centre.y == y && p->centre.z == z) return 0;
    // 2
    chain->stamp = WorldTick.tickCount;
    const ScarTexture* tex = scar_PickTexture(t);
    if (!tex) return 0;
    ScarPatch* patch = (ScarPatch*)HeapAlloc((int32_t)sizeof(ScarPatch), "SCAR RDATA", chain);
    if (!patch) return 0;
    // Growth starts from zero capacity and FreePatch tests the array pointers, so every node mesh
    // must begin as zeros.
    memset(patch, 0, sizeof *patch);
    patch->texture = tex;
    patch->centre = { x, y, z };
    patch->halfSize = scar_HalfSize(t);
    // Segments past SCAR_PATCH_NODES take no mark.
    patch->nodeCount = rm->segmentCount < SCAR_PATCH_NODES ? rm->segmentCount : SCAR_PATCH_NODES;
    patch->next = chain->first;
    // Linked before its meshes are filled, so the chain owns the patch and frees it even if
    // clipping runs out of heap halfway.
    chain->first = patch;
    chain->patchCount++;
    // 3 to 6
    ClipJob j;
    j.model = m;
    FixedMatrix F;
    Placement(o, &F);
    math_FixedMatrixToFloat(&j.M, &F);
    const int32_t c[3] = { x, y, z };
    ToRenderAxes(c, j.centre, 1.0f / 65536.0f);
    j.half = (float)patch->halfSize / 65536.0f;
    float hn[3];
    ToRenderAxes(n, hn, 1.0f / 65536.0f);
    fx_NormalizeVec3(hn, j.hitNormal);
    j.patch = patch;
    j.chain = chain;
    for (int32_t s = 0; s < patch->nodeCount; s++) {
        // The segment number is also the mesh's slot in the patch.
        const ModelSegment& seg = rm->segments[s];
        if (seg.groupCount <= 0 || !seg.groups) continue;
        ClipBatches(j, patch->nodes[s], seg.groups[0].first, seg.groups[0].firstCount);
    }
    return 1;
}

// Breaks the panes of one class around a shot's hit point and returns how many were hit. The kind
// t only has to exist; the mark drawn is the row's decalType.
int32_t glass_BreakAt(
    const char* glassClass, Dcb* o, const ScarHit* hit, int32_t x, int32_t y, int32_t z, int32_t t)
{
    if (!o || !o->def || (o->def->attrib & SCAR_NO_MARKS) || !glassClass) return 0;
    const ModelHeader* m = scar_ModelOf(o);
    if (!m) return 0;
    const GlassRow* g = FindRow(glassClass, m);
    if (!g || !scar_FindKind(t) || !scar_FindKind(g->decalType)) return 0;
    const FixedVec p = { x, y, z };
    return BreakPanes(g, o, hit, &p, -1);
}

// The blast counterpart of glass_BreakAt, for buildings only; returns the number of panes newly
// broken.
int32_t glass_BreakInRadius(Dcb* o, const FixedVec* point, int32_t radius, const char* glassClass)
{
    if (!o || !point || !o->def || o->def->kind != ITEM_BUILDING || (o->def->attrib & SCAR_NO_MARKS)) return 0;
    const ModelHeader* m = scar_ModelOf(o);
    if (!m || !glassClass) return 0;
    const GlassRow* g = FindRow(glassClass, m);
    if (!g || !scar_FindKind(g->decalType)) return 0;
    // A blast names no face: the pane's own first face takes the mark.
    const ScarHit hit = { 0, 0 };
    // A negative reach would select the shot test in BreakPanes, so it is raised to 0, which
    // matches only a pane centred exactly on the point.
    return BreakPanes(g, o, &hit, point, radius < 0 ? 0 : radius);
}

void scar_DrawObjectDecals(Dcb* o)
{
    ScarChain* chain = ChainOf(o);
    if (!chain || !chain->first) return;
    // Dead objects and husks give their marks back to the heap here, the next time they come to be
    // drawn.
    if (o->flags & (DCB_NOT_ALIVE | DCB_HUSK)) {
        FreeChainAt(chain);
        return;
    }
    IDirect3DDevice8* dev = ghw_GetDevice();
    VertexPool* vp = scar_ClipVertexPool();
    IndexPool* ip = scar_ClipIndexPool();
    if (!dev || !vp->buffer || !ip->buffer) return;
    render_SetSunLight();
    ghw_SetFogMode(0);
    FixedMatrix F;
    Placement(o, &F);
    Matrix4 M;
    math_FixedMatrixToFloat(&M, &F);
    // Set once for all patches, as every mesh is in the object's model space.
    dev->SetTransform(D3DTS_WORLD, (const D3DMATRIX*)&M);
    for (const ScarPatch* p = chain->first; p; p = p->next) {
        GMaterial* material = p->texture ? p->texture->material : nullptr;
        if (!material) continue;
        for (int32_t s = 0; s < p->nodeCount; s++) {
            const ScarNodeMesh& mesh = p->nodes[s];
            // A mesh must fit the shared buffers whole; one that is too large is skipped, not
            // split.
            if (mesh.faceCount <= 0 || mesh.vertexCount > vp->capacity || mesh.faceCount * 3 > ip->capacity)
                continue;
            int32_t vstart = 0, istart = 0;
            void *vdata = nullptr, *idata = nullptr;
            // The mesh is copied into the shared buffers on each draw. The heap keeps the lasting
            // copy, so nothing is lost when the buffers are reused.
            if (vp->Lock(mesh.vertexCount, &vstart, &vdata) != 0) continue;
            memcpy(vdata, mesh.vertices, (size_t)mesh.vertexCount * sizeof(ScarVertex));
            vp->Unlock();
            if (ip->Lock(mesh.faceCount * 3, &istart, &idata) != 0) continue;
            memcpy(idata, mesh.faces, (size_t)mesh.faceCount * 3 * sizeof(uint16_t));
            ip->Unlock();
            gmat_Select(material, 0x100000);
            // Must match the layout of ScarVertex: position, normal, then two pairs of texture
            // coordinates.
            dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2);
            dev->SetStreamSource(0, vp->buffer, sizeof(ScarVertex));
            // vstart is the base vertex added to each index, so the stored indices can count from
            // 0 within their own mesh.
            dev->SetIndices(ip->buffer, (UINT)vstart);
            dev->DrawIndexedPrimitive(
                D3DPT_TRIANGLELIST, 0, (UINT)mesh.vertexCount, (UINT)istart, (UINT)mesh.faceCount);
            ClipDraws++;
        }
    }
    // Leaves a standard material selected, so later drawing does not start with a mark's material.
    gmat_Select(ghw_GetStdMaterial(1), 0);
}
