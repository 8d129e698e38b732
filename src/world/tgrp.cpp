/*
 * Handles destructible objects whose model nodes can name further models: it loads those models,
 * runs their death on server and client, and poses them for drawing. The server polls hit points
 * on a think timer and announces the death, while a client waits for the destroy message; both
 * then run the same death effects. Drawing sways the second segment in downwash. Posing and node
 * placement each fill a static array shared by all objects, so their results last until the next
 * call.
 */
#include "world/tgrp.h"

#include <cstring>

#include "audio/sound.h"
#include "core/math.h"
#include "core/mathrender.h"
#include "core/netgame.h"
#include "mp/server.h"
#include "render/models/gpm.h"
#include "render/models/gpmdraw.h"
#include "render/models/gpmfile.h"
#include "soldiers/hook.h"
#include "terrain/decal.h"
#include "terrain/fx.h"
#include "terrain/scorch.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/tick.h"

namespace {

const double TWO_PI = 6.28318530717958647692;

ModelHeader* ModelOf(const Dcb* o)
{
    return o->model ? o->model : (o->def ? o->def->model_normal : nullptr);
}

int32_t& DeathTick(Dcb* o)
{
    return o->class_words_a[1];
}

// The flags set here stop the server from running a death twice. The scorch is tied to the unset
// death tick, so a repeated destroy message on a client adds no second mark.
void DeathEffects(Dcb* o)
{
    scar_RemoveObjectDecals(o);
    if (o->def && o->def->sounddeath[0])
        snd_PlayAtPos(o->def->sounddeath, o->place.x, o->place.y, o->place.z);
    o->flags |= DCB_NOT_ALIVE | DCB_HUSK;
    if (DeathTick(o) == 0) {
        DeathTick(o) = (int32_t)WorldTick.tickCount;
        polytrn_AddScorchByKind(o->place.x, o->place.y, 8);
    }
}

// Sine of a binary angle in 2^22 units.
int32_t Sin(uint32_t a)
{
    int32_t s = 0, c = 0;
    math_SinCos(a, &s, &c);
    return s;
}

// 16.16 product.
int32_t Mul(int32_t a, int32_t b)
{
    return (int32_t)(((int64_t)a * b) >> 16);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// The object's own scale wins over its item's; 0 from both means unscaled, which FixedPlace sends
// to the plain conversion.
uint32_t ScaleOf(const Dcb* o)
{
    return o->scale ? o->scale : (o->def ? o->def->scale : 0);
}

void FixedPlace(FixedMatrix* out, const Dcb* o)
{
    const uint32_t s = ScaleOf(o);
    if (s)
        math_OrientToFixedMatrixScaled(out, &o->place, (int32_t)s);
    else
        math_OrientToFixedMatrix(out, &o->place);
}

Matrix4 s_nodes[HOOK_NODES_MAX];
NodePlacement s_place[HOOK_NODES_MAX];

} // namespace

void tgrp_Init(Dcb* o)
{
    if (!o) return;
    // Cleared before the early return, so an object without a model or nodes reports null for
    // every node instead of stale pointers.
    memset(o->class_block.effects, 0, sizeof o->class_block.effects);
    const ModelHeader* m = ModelOf(o);
    if (!m || !m->nodes) return;
    for (int32_t i = 0; i < m->nodeCount && i < TGRP_NODE_MODELS; i++) {
        char name[GPM_NAME_FIELD + 1] = {};
        const char* from = m->nodes[i].name;
        // Node names end at a space, a zero or the full field width; the zeroed buffer is one byte
        // longer, so the copy is always terminated.
        for (size_t k = 0; k < GPM_NAME_FIELD && from[k] && from[k] != ' '; k++)
            name[k] = from[k];
        o->class_block.effects[i] = name[0] ? gpm_LoadModel(name, nullptr) : nullptr;
    }
}

ModelHeader* tgrp_NodeModel(const Dcb* o, int32_t node)
{
    if (!o || node < 0 || node >= TGRP_NODE_MODELS) return nullptr;
    return static_cast<ModelHeader*>(o->class_block.effects[node]);
}

void tgrp_Event(Dcb* o, int32_t event, int32_t)
{
    if (!o) return;
    if (!LocalServer) {
        if (event == DCBEV_DESTROYED) DeathEffects(o);
        return;
    }
    // The event number is ignored on the server: any call notices spent hit points. Living objects
    // are checked again after 64 ticks, dead ones after 1024.
    if (o->flags & DCB_NOT_ALIVE) {
        o->think_timer = 1024;
        return;
    }
    if (o->hit_points > 0) {
        o->think_timer = 64;
        return;
    }
    o->hit_points = 0;
    // The death stamps its tick and scorches first; the tell keeps that tick.
    DeathEffects(o);
    server_SendObjectDestroy(o, -1);
    o->think_timer = 1024;
}

void tgrp_SwayAngles(int32_t p, uint32_t g, int32_t angles[3])
{
    const int32_t a = p < 0xC000 ? p : 0xC000;
    const int32_t b = Clamp(p - 0x3000, 0, 0x4000);
    const int32_t c = Clamp(p - 0x6000, 0, 0x4000);
    const int32_t d = Clamp(p - 0x9000, 0, 0x4000);
    const int32_t s1 = Mul(Sin(7u * g << 25) >> 11, a);
    const int32_t s2 = Mul(Sin(11u * g << 24) >> 10, b);
    const int32_t s3 = Mul(Sin(g << 27) >> 10, c);
    const int32_t s4 = Mul(Sin(5u * g << 24) >> 9, d);
    const int32_t s5 = Mul(Sin(g << 25) >> 12, p);
    angles[0] = (s5 + s4 + s1) >> 4;
    angles[1] = s2 >> 4;
    angles[2] = s3 >> 4;
}

void tgrp_Pose(RenderModel* level, int32_t, Dcb* o, int32_t)
{
    // A level with more segments than the static array holds is not drawn at all, which keeps the
    // writes below in bounds.
    if (!level || !o || level->segmentCount > HOOK_NODES_MAX) return;
    const int32_t n = level->segmentCount > 0 ? level->segmentCount : 1;
    FixedMatrix fixed;
    FixedPlace(&fixed, o);
    Matrix4 place;
    math_FixedMatrixToFloat(&place, &fixed);
    for (int32_t i = 0; i < n; i++)
        s_nodes[i] = place;
    const FixedVec at = { o->place.x, o->place.y, o->place.z + 2 * 0x10000 };
    FixedVec direction = {};
    const int32_t push = fx_DownwashAt(&at, &direction);
    if (push > 0 && n > 1 && level->segments) {
        // The position, in quarter units, shifts the phase so that objects standing apart do not
        // sway in step.
        const uint32_t g = WorldTick.tickCount + (uint32_t)(o->place.x >> 14) + (uint32_t)(o->place.y >> 14)
            + (uint32_t)(o->place.z >> 14);
        int32_t angles[3];
        tgrp_SwayAngles(push, g, angles);
        const float* pivot = level->segments[1].pivot;
        Matrix4 m, r;
        // Moves the pivot to the origin first, so the three rotations turn the part about its
        // pivot and not about the model's origin.
        math_Matrix4Translation(&m, -pivot[0], -pivot[1], -pivot[2]);
        math_Matrix4RotationX(&r, (float)(angles[0] * TWO_PI / 65536.0));
        m = *math_Matrix4Multiply(&m, &r);
        math_Matrix4RotationY(&r, (float)(angles[1] * TWO_PI / 65536.0));
        m = *math_Matrix4Multiply(&m, &r);
        math_Matrix4RotationZ(&r, (float)(angles[2] * TWO_PI / 65536.0));
        m = *math_Matrix4Multiply(&m, &r);
        Matrix4 turn = place;
        // The translation is removed here because the pivot's placed position, added below,
        // already contains it; keeping it would count it twice.
        turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0.0f;
        m = *math_Matrix4Multiply(&m, &turn);
        // The turn about the pivot keeps the pivot's own offset (its row 3,
        // -pivot turned): the pivot's placed position is added to it, or the
        // swaying part would be drawn shifted by its pivot.
        const Vec3 p = { pivot[0], pivot[1], pivot[2] };
        Vec4 moved;
        math_Vec3Transform4(&place, &p, &moved);
        m.m[3][0] += moved.x;
        m.m[3][1] += moved.y;
        m.m[3][2] += moved.z;
        s_nodes[1] = m;
    }
    if (level->layoutFlags & GPM_LOD_SKINNED)
        model_DrawAlpha(level, s_nodes);
    else
        model_Draw(level, s_nodes);
}

// Gives each node the object's plain placement, without the sway used in drawing. A model without
// a first level gets one node, and one with too many segments gets null. The caller must use the
// array before the next call overwrites it.
NodePlacement* tgrp_NodeMatrices(ModelHeader* model, Dcb* o)
{
    if (!model || !o) return nullptr;
    const RenderModel* level = model->lods[0];
    const int32_t n = level ? level->segmentCount : 1;
    if (n > HOOK_NODES_MAX) return nullptr;
    FixedMatrix place;
    FixedPlace(&place, o);
    for (int32_t i = 0; i < (n > 0 ? n : 1); i++) {
        s_place[i].matrix = place;
        s_place[i].destroyed = 0;
    }
    return s_place;
}
