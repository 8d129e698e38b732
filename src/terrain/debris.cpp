// Loose debris pieces and the drawing of every piece of the ring: see fx.h.
#include <cstdlib>
#include <cstring>

#include "core/mathrender.h"
#include "core/rand.h"
#include "core/settings.h"
#include "render/lightsel.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpmdraw.h"
#include "render/models/gpmfile.h"
#include "render/render.h"
#include "terrain/env.h"
#include "terrain/fx.h"
#include "terrain/particles/particle.h"
#include "terrain/scorch.h"
#include "terrain/trnquery.h"
#include "world/frustum.h"
#include "world/tick.h"

// Loose pieces move a tick at a time in fx_MoveSpawnedDebris and are drawn in two passes.
// fx_CollectVisibleDebris fills DebrisDrawList with the pieces that pass the distance and frustum
// tests; fx_DrawDebris walks that list, picks a level of detail by projected size and calls the
// piece's own drawer or DrawDefault. The list holds pointers into the ring, not copies, so it must
// be collected again once the pieces or the view have moved. Both drawers here end in DrawNodes,
// which counts what it draws in DebrisDrawn.
DebrisDrawEntry DebrisDrawList[DEBRIS_PIECES];
int32_t DebrisDrawCount;
int32_t DebrisDrawn;

namespace {

enum : int32_t
{
    GRAVITY = 334, // 16.16 a tick squared
    FLOOR_LIFT = 1638, // a piece rests 1/40 unit above the terrain
    BOUNCE_DROP = 642252,
    SCORCH_KIND = 7,
    SPIN_SCALE = 35791392, // BinAngle units in 3 degrees
    SPIN_LEAST = 0x1111110, // 1.5 degrees
    LEAST_SIZE = 0xC000, // pieces of 0.75 pixel or less are not drawn
    NODES_MAX = 64,
};

// Scratch shared by all DrawNodes calls: each piece overwrites the entries it uses, so nothing
// here outlasts one draw.
Matrix4 s_nodes[NODES_MAX];

// Rolls 0 to 50 all give the least spin of 1.5 degrees a tick; 51 gives 1.53 and 99 gives 2.97.
// The result is never zero or negative.
BinAngle RandomSpin()
{
    const int32_t d = (int32_t)((double)(math_LibRand() % 100) * 0.01 * (double)SPIN_SCALE);
    return (BinAngle)(d > SPIN_LEAST ? d : SPIN_LEAST);
}

void Spawn(uint16_t handle, const DebrisPiece* p)
{
    if (!handle) return;
    const FixedVec at = { p->place.x, p->place.y, p->place.z };
    part_SpawnEffectByHandle(nullptr, nullptr, &at, handle);
}

// Halved as a signed angle, so a backward turn stays backward: 0xC0000000 (-90 degrees) becomes
// 0xE0000000 (-45), not 0x60000000 (135).
BinAngle Half(BinAngle a)
{
    return (BinAngle)((int32_t)a / 2);
}

// The product is taken in 64 bits, since v * 95 passes 32 bits from about 345 units.
int32_t Scale95(int32_t v)
{
    return (int32_t)((int64_t)v * 95 / 100);
}

// The level of a model to draw at a size already scaled by the detail.
int32_t LevelFor(const ModelHeader* m, int32_t s)
{
    // 3 means below every threshold tested; the clamp further down turns it into the model's last
    // level, so a small piece of a two-level model gets level 1.
    int32_t level = 3;
    if (s > m->lodThreshold[0] || m->lodCount <= 1)
        level = 0;
    else if (s > m->lodThreshold[1] && m->lodCount >= 2)
        level = 1;
    else if (s > m->lodThreshold[2] && m->lodCount >= 3)
        level = 2;
    if (level >= m->lodCount) level = m->lodCount > 0 ? m->lodCount - 1 : 0;
    return level;
}

// The piece's placement with node `pivot` (-1: none) moved to its origin:
// the node turns about its own middle, where the piece's position is.
void PiecePlacement(const DebrisPiece* p, int32_t pivot, Matrix4* out)
{
    FixedMatrix m;
    math_OrientToFixedMatrix(&m, &p->place);
    const RenderModel* base = p->model->lods[0];
    // Node 0 and -1 get no shift. The pivot is read from level 0 whichever level is drawn, so the
    // piece does not jump when its level changes.
    if (pivot > 0 && base && base->segments && pivot < base->segmentCount) {
        const float* f = base->segments[pivot].pivot;
        const FixedVec node
            = { (int32_t)(f[0] * 65536.0f), (int32_t)(f[1] * 65536.0f), (int32_t)(f[2] * 65536.0f) };
        FixedVec turned;
        math_RotateVector(&m, &node, &turned);
        // With the turned pivot taken off the translation, a vertex at the pivot lands exactly on
        // the piece's position.
        m.m[0][3] -= turned.x;
        m.m[1][3] -= turned.y;
        m.m[2][3] -= turned.z;
    }
    math_FixedMatrixToFloat(out, &m);
}

// Draws level `level` with every node at the placement and the nodes of
// `hidden` collapsed.
void DrawNodes(const DebrisPiece* p, int32_t level, int32_t pivot, uint32_t hidden)
{
    const RenderModel* rm = level >= 0 && level < GPM_MAX_LODS ? p->model->lods[level] : nullptr;
    if (!rm) return;
    const int32_t n = rm->segmentCount > 0 ? rm->segmentCount : 1;
    if (n > NODES_MAX) return;
    Matrix4 place;
    PiecePlacement(p, pivot, &place);
    for (int32_t i = 0; i < n; i++) {
        s_nodes[i] = place;
        // The mask has 32 bits, so nodes from 32 on cannot be hidden by it.
        if (i < 32 && (hidden >> i & 1)) s_nodes[i].m[3][3] = 0.0f;
    }
    render_LightOutdoor(nullptr, polytrn_ShadowFactorAt(p->place.x, p->place.y, p->place.z));
    if (rm->layoutFlags & GPM_LOD_SKINNED)
        model_DrawAlpha(rm, s_nodes);
    else
        model_Draw(rm, s_nodes);
    DebrisDrawn++;
}

// The drawer of pieces without their own: the nodes not in the piece's
// hidden mask, turned about the first of them.
void DrawDefault(const DebrisDrawEntry* e, int32_t level)
{
    const DebrisPiece* p = e->piece;
    int32_t pivot = -1;
    if (p->hiddenNodes) {
        pivot = 0;
        // Finds the lowest shown node: a mask of 0b0111 gives pivot 3. The bound of 31 ends the
        // search when every bit is set.
        while (pivot < 31 && (p->hiddenNodes >> pivot & 1))
            pivot++;
    }
    DrawNodes(p, level, pivot, p->hiddenNodes);
}

// fx_SpawnDebris's pieces show their one node.
void DrawOneNode(const DebrisDrawEntry* e, int32_t level)
{
    const DebrisPiece* p = e->piece;
    // Node 3 gives the mask 0xFFFFFFF7, which leaves node 3 as the one shown among the first 32.
    DrawNodes(p, level, p->node, p->node < 32 ? ~(1u << p->node) : 0xFFFFFFFFu);
}

} // namespace

// Bounces, effects and flags are not set here; the caller can set them through the returned piece.
// A null velocity or place leaves what the taken piece holds.
DebrisPiece* fx_SpawnDebris(ModelHeader* model, uint8_t node, const FixedVec* velocity, const Orient* place)
{
    DebrisPiece* p = fx_TakeDebrisPiece();
    p->model = model;
    p->node = node;
    p->radius = model ? model->radius : 0;
    p->move = fx_MoveSpawnedDebris;
    p->draw = DrawOneNode;
    if (place) p->place = *place;
    p->active = 1;
    if (velocity) p->velocity = *velocity;
    for (BinAngle& s : p->spin)
        s = RandomSpin();
    return p;
}

void fx_MoveSpawnedDebris(DebrisPiece* p)
{
    if (!p) return;
    p->place.x += p->velocity.x;
    p->velocity.z -= GRAVITY;
    p->place.z += p->velocity.z;
    p->place.y += p->velocity.y;
    p->place.yaw += p->spin[0];
    p->place.pitch += p->spin[1];
    p->place.roll += p->spin[2];
    const int32_t floor = polytrn_HeightAtSmooth(p->place.x, p->place.y) + FLOOR_LIFT;
    const int32_t water = EnvSettings.waterHeight;
    if (p->place.z < water) {
        // Place less velocity is the height before this tick, so the splash comes once, on the
        // tick that crosses the surface: from 60 above to 40 below splashes, and the next tick
        // starts below and does not.
        if ((int64_t)p->place.z - p->velocity.z > water) Spawn(p->splashEffect, p);
        if (p->place.z < floor) *p = DebrisPiece {};
        return;
    }
    if (p->place.z >= floor) {
        Spawn(p->airEffect, p);
    } else if (p->bouncesLeft > 0) {
        // Impact effects belong to the early bounces. Counting down from a total of 10, 10/10 and
        // 9/10 pass and 8/10 does not; the test therefore comes before the decrement.
        if ((p->impactA || p->impactB) && p->bouncesTotal > 0
            && (float)p->bouncesLeft / (float)p->bouncesTotal > 0.85f) {
            Spawn(p->impactA, p);
            Spawn(p->impactB, p);
        }
        p->bouncesLeft--;
        p->spin[0] = Half(p->spin[0]);
        p->spin[1] = Half(p->spin[1]);
        p->velocity.x = Scale95(p->velocity.x);
        p->velocity.y = Scale95(p->velocity.y);
        p->velocity.z -= BOUNCE_DROP;
        p->place.z = floor;
    } else {
        // Spawn reads the piece's place, so the rest effect starts half a unit above the floor; a
        // piece that stays is put back on the floor below.
        p->place.z = floor + 0x8000;
        polytrn_AddScorchByKind(p->place.x, p->place.y, SCORCH_KIND);
        Spawn(p->restEffect, p);
        if (!(p->flags & DEBRIS_STAYS)) {
            *p = DebrisPiece {};
            return;
        }
        p->velocity = FixedVec {};
        p->spin[0] = p->spin[1] = 0;
        p->place.z = floor;
        // The model stays set, so the resting piece is still collected and drawn.
        p->move = nullptr;
    }
    if (WorldTick.tickCount & 1) Spawn(p->trailEffect, p);
}

void fx_CollectVisibleDebris()
{
    DebrisDrawCount = 0;
    ViewFrustum* f = &WorldView;
    const int64_t fog = EnvSettings.fogDistance;
    for (DebrisPiece& p : DebrisPieces) {
        if (!p.model) continue;
        const int64_t reach = (int64_t)p.radius + fog;
        if (std::llabs((int64_t)p.place.x - f->camera.x) > reach
            || std::llabs((int64_t)p.place.y - f->camera.y) > reach)
            continue;
        const FixedVec at = { p.place.x, p.place.y, p.place.z };
        FixedVec v;
        math_TransformPoint(&f->view, &at, &v);
        // Must be kept before the frustum test, which replaces v with screen x, y and depth.
        const int32_t depth = v.x;
        if (std::llabs((int64_t)depth) >= reach) continue;
        const int32_t clip = world_FrustumTestSphere(f, &v, p.radius);
        if (clip == FRUSTUM_CULLED) continue;
        DebrisDrawEntry& e = DebrisDrawList[DebrisDrawCount++];
        e = DebrisDrawEntry {};
        e.piece = &p;
        e.clip = clip;
        // A piece round the camera has no projection: it is drawn whole.
        if (clip == FRUSTUM_AROUND_CAMERA) {
            e.size = 0x10000000;
            e.depth = depth;
        } else {
            e.size = f->projectedRadius;
            e.screenX = (int16_t)(v.x >> 16);
            e.screenY = (int16_t)(v.y >> 16);
            e.depth = v.z;
        }
    }
}

void fx_DrawDebris()
{
    DebrisDrawn = 0;
    // Detail 0 gives 0.34, 1 gives 0.67 and 2 gives 1.0. At detail 0 a piece must therefore
    // project to more than about 2.2 pixels to pass LEAST_SIZE.
    const float scale = (float)GameSettings.object_detail * 0.33f + 0.34f;
    model_ResetCtrlRegs();
    light_SetContext(nullptr, 0);
    for (int32_t i = 0; i < DebrisDrawCount; i++) {
        const DebrisDrawEntry& e = DebrisDrawList[i];
        const DebrisPiece* p = e.piece;
        if (!p || !p->model) continue;
        const int32_t s = math_TruncSat((double)e.size * (double)scale);
        if (s <= LEAST_SIZE) continue;
        (p->draw ? p->draw : DrawDefault)(&e, LevelFor(p->model, s));
    }
}
