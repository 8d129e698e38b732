#include "soldiers/hook.h"

#include <cstring>

#include "mission/cine.h"
#include "render/face.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpmctrl.h"
#include "render/models/gpmdraw.h"
#include "render/models/gpmfile.h"
#include "render/objlod.h"
#include "soldiers/animmap.h"
#include "soldiers/persondcb.h"
#include "soldiers/pose.h"
#include "soldiers/trackcam.h"
#include "terrain/fx.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"
#include "world/tick.h"

namespace {

Matrix4 s_nodes[HOOK_NODES_MAX];
int32_t s_nodesUsed;
NodePlacement s_place[HOOK_NODES_MAX];

// Draw variable 1 and 2 are texture-frame selectors 1 and 2.
enum
{
    DRAW_VAR1 = 1,
    DRAW_VAR2 = 2,
    DOOR_REGISTERS = CTRLREG_UPL_INTENSITY - CTRLREG_DOOR_00, // DOOR_00..DOOR_15
    PERSON_ATTACH_A = 16, // the hand the weapon sits in
    PERSON_ATTACH_B = 15, // where a carried object hangs
};

// Segments of a level the node arrays take; -1 when it has more.
int32_t SegmentsOf(const RenderModel* level)
{
    if (!level || level->segmentCount > HOOK_NODES_MAX) return -1;
    return level->segmentCount > 0 ? level->segmentCount : 1;
}

// The object's own scale, else its item type's; 0 = unscaled.
int32_t ScaleOf(const Dcb* o)
{
    if (o->scale) return (int32_t)o->scale;
    return o->def ? (int32_t)o->def->scale : 0;
}

// The placement in fixed point: the stored transform while it is frozen,
// else built from the place (scaled when asked and a scale is set).
void FixedPlacement(FixedMatrix* out, Dcb* o, bool scaled)
{
    if (o->flags & DCB_STATIC) {
        dcb_ReadyTransform(o);
        *out = o->transform;
        return;
    }
    const int32_t s = scaled ? ScaleOf(o) : 0;
    if (s)
        math_OrientToFixedMatrixScaled(out, &o->place, s);
    else
        math_OrientToFixedMatrix(out, &o->place);
}

void Placement(Matrix4* out, Dcb* o, bool scaled)
{
    const int32_t s = scaled ? ScaleOf(o) : 0;
    if ((o->flags & DCB_STATIC) || s) {
        FixedMatrix f;
        FixedPlacement(&f, o, scaled);
        math_FixedMatrixToFloat(out, &f);
    } else {
        math_OrientToMatrix4(out, &o->place);
    }
}

void FillNodes(const Matrix4& m, int32_t n)
{
    for (int32_t i = 0; i < n; i++)
        s_nodes[i] = m;
    s_nodesUsed = n;
}

// Bit i of the renderer's mask or the object's part mask hides node i, and
// so does a node a destroyed object threw off as debris (its broken parts,
// while its husk shows): the piece flying away is drawn by the debris pass.
void HideNodes(const Dcb* o, int32_t n)
{
    const uint32_t thrown
        = (o->flags & DCB_HUSK) && o->def && o->def->kind != ITEM_PERSON ? o->broken_parts : 0;
    const uint32_t mask = NodeHideMask | o->part_mask | thrown;
    for (int32_t i = 0; i < n && i < 32; i++)
        if (mask & (1u << i)) s_nodes[i].m[3][3] = 0.0f;
}

// Every node of the level at the object's placement: the node count, or -1
// when nothing is to be drawn.
int32_t PlaceAll(const RenderModel* level, Dcb* o, bool scaled)
{
    const int32_t n = SegmentsOf(level);
    if (!o || n < 0) return -1;
    Matrix4 place;
    Placement(&place, o, scaled);
    FillNodes(place, n);
    return n;
}

// Automatic texture frames of a level: draw variable 1 from the update
// count; true when it was set (the caller resets it after the draw).
bool FrameValue(const RenderModel* level)
{
    if (level->autoFramePeriod <= 0 || level->autoFrameCount <= 0) return false;
    TexFrameSelectors[DRAW_VAR1] = (int32_t)((WorldTick.tickCount / (uint32_t)level->autoFramePeriod)
        % (uint32_t)level->autoFrameCount);
    return true;
}

void DrawLevel(const RenderModel* level, const Matrix4* nodes)
{
    if (level->layoutFlags & GPM_LOD_SKINNED)
        model_DrawAlpha(level, nodes);
    else
        model_Draw(level, nodes);
}

void RunItemControls(Dcb* o)
{
    if (o->def && o->def->render_control) o->def->render_control(o);
}

void SetDoorRegisters(Dcb* o)
{
    if (!o->def) return;
    const int32_t doors = item_DoorCount(o->def);
    for (int32_t i = 0; i < doors && i < DOOR_REGISTERS; i++) {
        const DoorPart* part = o->first_door >= 0 ? door_Part(o->first_door + i) : nullptr;
        CtrlRegValues[CTRLREG_DOOR_00 + i] = part ? part->progress : 0;
    }
}

// The generic draw with the door registers set or not.
void GenericDraw(RenderModel* level, Dcb* o, bool doors)
{
    if (!o || SegmentsOf(level) < 0) return;
    RunItemControls(o);
    if (doors) SetDoorRegisters(o);
    const bool framed = FrameValue(level);
    const int32_t n = PlaceAll(level, o, true);
    if (!o->final_husk_model) HideNodes(o, n);
    DrawLevel(level, s_nodes);
    if (framed) TexFrameSelectors[DRAW_VAR1] = 0;
}

// Placements of level 0's nodes, animated by the control registers when
// animate is set; null for a model the arrays cannot hold.
NodePlacement* GenericNodes(ModelHeader* model, Dcb* o, bool animate, bool doors)
{
    if (!model || !o) return nullptr;
    const RenderModel* level = model->lods[0];
    const int32_t n = level ? SegmentsOf(level) : 1;
    if (n < 0) return nullptr;
    FixedMatrix place;
    FixedPlacement(&place, o, true);
    if (doors) SetDoorRegisters(o);
    if (animate && level) {
        RunItemControls(o);
        Matrix4 f;
        math_FixedMatrixToFloat(&f, &place);
        FillNodes(f, n);
        const Matrix4* built = model_BuildNodeMatrices(level, s_nodes, nullptr);
        for (int32_t i = 0; i < n; i++) {
            math_FloatMatrixToFixed(&s_place[i].matrix, &built[i]);
            s_place[i].destroyed = 0;
        }
        return s_place;
    }
    for (int32_t i = 0; i < n; i++) {
        s_place[i].matrix = place;
        s_place[i].destroyed = 0;
    }
    return s_place;
}

// A gunner still manning the gun, or null (one who left is forgotten).
Dcb* Gunner(Dcb* gun)
{
    if (gun->link && gun->link->mounted_on != gun) gun->link = nullptr;
    return gun->link;
}

// The gun's turn for its gunner about the level's gun pivot (segment 1's
// pivot, render axes), in fixed point.
void GunTurn(FixedMatrix* out, const Dcb* gun, const Dcb* gunner, const RenderModel* level)
{
    Orient turn {};
    if (level && level->segmentCount > 1 && level->segments) {
        const Vec3 pivot
            = { level->segments[1].pivot[0], level->segments[1].pivot[1], level->segments[1].pivot[2] };
        FixedVec p;
        math_FloatVecToFixed(&p, &pivot);
        turn.x = -p.x;
        turn.y = -p.y;
        turn.z = -p.z;
    }
    turn.yaw = gunner->place.yaw - gun->place.yaw;
    turn.pitch = gunner->place.pitch;
    math_OrientToFixedViewMatrix(out, &turn);
}

// A "bfst" pose: the controller's bones over the level's nodes (identity
// for nodes no bone drives), then the placement, level (pitch 0): the
// body's own heading and slope pitch are not kept on the object yet.
void BonesAtPlacement(Dcb* o, const RenderModel* level, int32_t n)
{
    Matrix4 identity, place;
    math_Matrix4Identity(&identity);
    Orient flat = o->place;
    flat.pitch = 0;
    math_OrientToMatrix4(&place, &flat);
    FillNodes(identity, n);
    if (o->anim && level) anim_BuildNodeMatrices(o->anim, s_nodes, level);
    for (int32_t i = 0; i < n; i++)
        s_nodes[i] = *math_Matrix4Multiply(&s_nodes[i], &place);
}

NodePlacement* PersonPlacements(ModelHeader* model, Dcb* o, bool bones)
{
    if (!model || !o || model->nodeCount > PERSON_NODES_MAX) return nullptr;
    const RenderModel* level = model->lods[0];
    const int32_t n = level ? SegmentsOf(level) : 1;
    if (n < 0) return nullptr;
    if (bones) {
        if (person_BuildNodeMatrices(s_nodes, o, nullptr, nullptr, nullptr) != 0) return nullptr;
    } else {
        BonesAtPlacement(o, level, n);
    }
    for (int32_t i = 0; i < n; i++) {
        math_FloatMatrixToFixed(&s_place[i].matrix, &s_nodes[i]);
        s_place[i].destroyed = 0;
    }
    return s_place;
}

// The carried object's model level, every node at one matrix: the person's
// yaw turned by a half turn, level, at attachment point B.
void DrawCarried(const Dcb* person, const Matrix4& attachB, int32_t levelIndex)
{
    const Dcb* c = person->carried;
    if (!c || !c->model || c->model->lodCount <= 0) return;
    int32_t li = levelIndex;
    if (li >= c->model->lodCount) li = c->model->lodCount - 1;
    if (li < 0 || li >= GPM_MAX_LODS) li = 0;
    const RenderModel* level = c->model->lods[li];
    const int32_t n = SegmentsOf(level);
    if (n < 0) return;
    Orient o {};
    o.yaw = person->place.yaw + 0x80000000u;
    Matrix4 m;
    math_OrientToMatrix4(&m, &o);
    m.m[3][0] = attachB.m[3][0];
    m.m[3][1] = attachB.m[3][1];
    m.m[3][2] = attachB.m[3][2];
    FillNodes(m, n);
    DrawLevel(level, s_nodes);
}

} // namespace

void hook_NoControls(Dcb*) { }

const Matrix4* hook_LastDrawNodes(int32_t* count)
{
    if (count) *count = s_nodesUsed;
    return s_nodes;
}

void hook_GnrcDraw(RenderModel* level, int32_t, Dcb* o, int32_t)
{
    GenericDraw(level, o, false);
}

NodePlacement* hook_GnrcNodes(ModelHeader* model, Dcb* o)
{
    return GenericNodes(model, o, o && o->def && o->def->render_control, false);
}

void hook_BldgDraw(RenderModel* level, int32_t, Dcb* o, int32_t)
{
    const int32_t n = PlaceAll(level, o, true);
    if (n < 0) return;
    const bool framed = FrameValue(level);
    HideNodes(o, n);
    DrawLevel(level, s_nodes);
    if (framed) TexFrameSelectors[DRAW_VAR1] = 0;
}

NodePlacement* hook_BldgNodes(ModelHeader* model, Dcb* o)
{
    if (!model || !o) return nullptr;
    const int32_t n = model->lods[0] ? SegmentsOf(model->lods[0]) : 1;
    if (n < 0) return nullptr;
    dcb_ReadyTransform(o);
    for (int32_t i = 0; i < n; i++) {
        s_place[i].matrix = o->transform;
        s_place[i].destroyed = i > 0 && i < 32 && (o->part_mask & (1u << i)) ? 1 : 0;
    }
    s_place[0].destroyed = 0;
    return s_place;
}

NodePlacement* hook_EwpnNodes(ModelHeader* model, Dcb* o)
{
    if (!model || !o) return nullptr;
    const RenderModel* level = model->lods[0];
    const int32_t n = level ? SegmentsOf(level) : 1;
    if (n < 0) return nullptr;
    FixedMatrix base;
    math_OrientToFixedMatrix(&base, &o->place);
    for (int32_t i = 0; i < n; i++) {
        s_place[i].matrix = base;
        s_place[i].destroyed = 0;
    }
    const Dcb* gunner = Gunner(o);
    if (gunner) {
        FixedMatrix turn;
        GunTurn(&turn, o, gunner, level);
        for (int32_t i = 1; i <= 2 && i < n; i++)
            math_FixedMatrixMultiply(&base, &turn, &s_place[i].matrix);
    }
    return s_place;
}

void hook_EwpnDraw(RenderModel* level, int32_t, Dcb* o, int32_t)
{
    static int32_t s_flash;
    const int32_t n = SegmentsOf(level);
    if (!o || n < 0) return;
    Matrix4 base;
    if (o->scale)
        math_OrientToMatrix4Scaled(&base, &o->place, (int32_t)o->scale);
    else
        math_OrientToMatrix4(&base, &o->place);
    FillNodes(base, n);
    const Dcb* gunner = Gunner(o);
    if (gunner) {
        FixedMatrix turn;
        GunTurn(&turn, o, gunner, level);
        Matrix4 t;
        math_FixedMatrixToFloat(&t, &turn);
        for (int32_t i = 1; i <= 2 && i < n; i++)
            s_nodes[i] = *math_Matrix4Multiply(&t, &base);
    }
    if (gunner && (gunner->flags & 0x800)) {
        s_flash = s_flash % 3 + 1;
    } else {
        s_flash = 0;
        if (n > 2) s_nodes[2].m[3][3] = 0.0f;
    }
    TexFrameSelectors[DRAW_VAR1] = s_flash;
    model_Draw(level, s_nodes);
    TexFrameSelectors[DRAW_VAR1] = 0;
}

void hook_Pwp0Draw(RenderModel* level, int32_t, Dcb* o, int32_t)
{
    if (PlaceAll(level, o, false) >= 0) DrawLevel(level, s_nodes);
}

void hook_DoorDraw(RenderModel* level, int32_t, Dcb* o, int32_t)
{
    GenericDraw(level, o, true);
}

NodePlacement* hook_DoorNodes(ModelHeader* model, Dcb* o)
{
    return GenericNodes(model, o, true, true);
}

NodePlacement* hook_TreeNodes(ModelHeader* model, Dcb* o)
{
    return GenericNodes(model, o, false, false);
}

void hook_TreeDraw(RenderModel* level, int32_t, Dcb* o, int32_t)
{
    const int32_t n = PlaceAll(level, o, true);
    if (n < 0) return;
    const FixedVec at = { o->place.x, o->place.y, o->place.z + 0x20000 };
    FixedVec dir {};
    const int32_t f = fx_DownwashAt(&at, &dir);
    if (f > 0 && n > 1 && level->segments) {
        const auto band = [f](int32_t from) {
            const int32_t v = f - from;
            return v < 0 ? 0 : v > 0x4000 ? 0x4000 : v;
        };
        const int32_t s0 = f < 0xC000 ? f : 0xC000;
        const int32_t s1 = band(0x3000), s2 = band(0x6000), s3 = band(0x9000);
        const uint32_t k = WorldTick.tickCount + (uint32_t)(o->place.x >> 14) + (uint32_t)(o->place.y >> 14)
            + (uint32_t)(o->place.z >> 14);
        const auto sine = [](uint32_t angle) {
            int32_t s, c;
            math_SinCos((BinAngle)angle, &s, &c);
            return (int64_t)s;
        };
        const int64_t a1 = ((sine((7 * k) << 25) >> 11) * s0) >> 16;
        const int64_t a2 = ((sine((11 * k) << 24) >> 10) * s1) >> 16;
        const int64_t a3 = ((sine(k << 27) >> 10) * s2) >> 16;
        const int64_t a4 = ((sine((5 * k) << 24) >> 9) * s3) >> 16;
        const int64_t a5 = ((sine(k << 25) >> 12) * f) >> 16;
        const float turn = 6.283185307f / 65536.0f;
        const float* p = level->segments[1].pivot;
        Matrix4 m, r;
        math_Matrix4Translation(&m, -p[0], -p[1], -p[2]);
        math_Matrix4RotationY(&r, (float)((a1 + a4 + a5) >> 2) * turn);
        m = *math_Matrix4Multiply(&m, &r);
        math_Matrix4RotationX(&r, (float)(a2 >> 2) * turn);
        m = *math_Matrix4Multiply(&m, &r);
        math_Matrix4RotationZ(&r, (float)(a3 >> 2) * turn);
        m = *math_Matrix4Multiply(&m, &r);
        m = *math_Matrix4Multiply(&m, &s_nodes[1]);
        // Back to the pivot through node 0's turn, then a lean away from the rotor.
        const Matrix4& n0 = s_nodes[0];
        Vec3 d;
        math_FixedVecToFloat(&d, &dir);
        const float lean = (float)f * 3.0f / 65536.0f;
        for (int c = 0; c < 3; c++)
            m.m[3][c] += p[0] * n0.m[0][c] + p[1] * n0.m[1][c] + p[2] * n0.m[2][c];
        m.m[3][0] += d.x * lean;
        m.m[3][1] += d.y * lean;
        m.m[3][2] += d.z * lean;
        s_nodes[1] = m;
    }
    DrawLevel(level, s_nodes);
}

void hook_PersonControls(Dcb* o)
{
    if (!o) return;
    // No mission speaker is kept yet, so no mouth moves.
    CtrlRegValues[CTRLREG_TALK] = 0;
    int32_t death = 0xFFFF;
    const int32_t countdown = org_Countdown(o);
    if ((o->flags & DCB_NOT_ALIVE) && countdown < 248) {
        const int32_t left = countdown - 62 > 0 ? countdown - 62 : 0;
        death = (int32_t)((int64_t)left * 65536 / 186);
    }
    CtrlRegValues[CTRLREG_DEATH] = death;
    CtrlRegValues[CTRLREG_ORG_GUNPITCH] = (int32_t)(((uint32_t)o->place.pitch + 0x3FFFFFC0u) >> 15);
}

NodePlacement* hook_PersonNodes(ModelHeader* model, Dcb* o)
{
    return PersonPlacements(model, o, true);
}

void hook_PersonDraw(RenderModel* level, int32_t, Dcb* o, int32_t levelIndex)
{
    const int32_t n = SegmentsOf(level);
    if (!o || n < 0 || !o->anim) return;
    const FollowCam_t& cam = FollowCamState;
    if (o == cam.target && cam.mode == TRACKCAM_OWN_VIEW && !cine_CameraActive()) return;
    // The pilot at a helicopter's controls sits inside its closed cabin:
    // drawn, he would stand at its door.
    const Dcb* on = o->mounted_on;
    if (on && on->link == o && on->def && on->def->move_param == MOVE_PARAM_HLBN) return;
    Matrix4 attachA, attachB;
    if (person_BuildNodeMatrices(s_nodes, o, &attachA, &attachB, nullptr) != 0) return;
    s_nodesUsed = n;
    HideNodes(o, n);
    // The face target (when the face has a slot this frame) as the model's
    // character textures.
    model_FaceBindTextures(o->face);
    DrawLevel(level, s_nodes);
    model_FaceUnbindTextures();
    DrawCarried(o, attachB, levelIndex);
}

NodePlacement* hook_BfstNodes(ModelHeader* model, Dcb* o)
{
    return PersonPlacements(model, o, false);
}

void hook_BfstDraw(RenderModel* level, int32_t, Dcb* o, int32_t)
{
    const int32_t n = SegmentsOf(level);
    if (!o || n < 0) return;
    BonesAtPlacement(o, level, n);
    DrawLevel(level, s_nodes);
}
