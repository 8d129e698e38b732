// Node positions and the lights objects carry: see objlights.h.
#include "render/objlights.h"

#include "core/mathrender.h"
#include "render/lightsel.h"
#include "render/models/gpmctrl.h"
#include "render/models/gpmfile.h"
#include "terrain/light.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/itemdef.h"

// The node's segment matrix for an object whose every segment starts at
// objectMatrix. A segment the model does not have (or -1) is segment 0.
static void SegmentMatrix(Matrix4* out, const FixedMatrix* objectMatrix, const ModelNode* node,
    const ModelHeader* model)
{
    static Matrix4 base[MODEL_NODE_MATRICES];
    Matrix4 world;
    math_FixedMatrixToFloat(&world, objectMatrix);
    const RenderModel* rm = model->lodCount > 0 ? model->lods[0] : nullptr;
    int32_t segments = rm ? rm->segmentCount : 0;
    if (segments > MODEL_NODE_MATRICES) segments = MODEL_NODE_MATRICES;
    int32_t segment = node->segment;
    if (segment < 0 || segment >= segments) segment = 0;
    if (!rm || segments <= 0) {
        *out = world;
        return;
    }
    for (int32_t i = 0; i < segments; i++)
        base[i] = world;
    const Matrix4* N = model_BuildNodeMatrices(rm, base, nullptr);
    *out = N[segment];
}

void model_NodeWorldPos(Orient* out, FixedVec* dir, const Dcb* object, const ModelNode* node,
    const ModelHeader* model)
{
    if (!out || !object) return;
    if (!model || !node) {
        *out = object->place;
        return;
    }
    Matrix4 seg;
    SegmentMatrix(&seg, &object->transform, node, model);
    FixedMatrix F;
    math_FloatMatrixToFixed(&F, &seg);
    F.m[3][3] = 0x10000;
    math_FixedMatrixToAngles(out, &F);
    const FixedVec offset { node->pos[0], node->pos[1], node->pos[2] };
    FixedVec p;
    math_TransformPoint(&F, &offset, &p);
    out->x = p.x;
    out->y = p.y;
    out->z = p.z;
    if (dir) {
        const FixedVec d { node->dir[0], node->dir[1], node->dir[2] };
        math_RotateVector(&F, &d, dir);
    }
}

void model_NodeWorldMatrix(FixedMatrix* out, const FixedMatrix* objectMatrix, const Dcb* object,
    const ModelNode* node, const ModelHeader* model)
{
    if (!out) return;
    if (!objectMatrix) {
        if (!object) return;
        objectMatrix = &object->transform;
    }
    if (!model || !node) {
        *out = *objectMatrix;
        return;
    }
    Matrix4 seg;
    SegmentMatrix(&seg, objectMatrix, node, model);
    const float unit = 1.0f / 65536.0f;
    const Vec3 offset { -(float)node->pos[1] * unit, (float)node->pos[2] * unit, (float)node->pos[0] * unit };
    Vec4 p;
    math_Vec3Transform4(&seg, &offset, &p);
    // The direction goes in as (y, z, x) without the offset's sign on y: the
    // model files carry their node directions that way.
    const Vec3 direction { (float)node->dir[1] * unit, (float)node->dir[2] * unit, (float)node->dir[0] * unit };
    Matrix4 m = *math_Matrix4Multiply(math_Matrix4FromDirection(&direction), &seg);
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
    m.m[3][2] = p.z;
    m.m[3][3] = 1.0f;
    math_FloatMatrixToFixed(out, &m);
}

void light_PlaceObjectLight(Dcb* object, const FixedVec* position, int32_t)
{
    if (!object || !position) return;
    int32_t h = (uint16_t)object->light;
    if (h == 0) {
        // With the table full or lights off the handle stays 0 and the next shot tries again.
        h = light_Add(position, 0x18000, 0xFFE0A0, LIGHT_ONE_FRAME, -1);
        if (h == 0) return;
        object->light = (int16_t)(uint16_t)h;
    }
    light_SetFade(h, LIGHT_HOLD, 5);
    light_SetBuilding(h, object, 0);
    light_SetPosition(h, position);
    light_SetIntensity(h, 1.0f);
}

// The building and room the object stands in, from the first cover word
// (building index in bits 20 and up, room in bits 12-16); null outside.
static Dcb* CoveringBuilding(const Dcb* object, int32_t* room)
{
    uint32_t entries[REGION_ENTRIES] = {};
    int32_t count = 0;
    const FixedVec at { object->place.x, object->place.y, object->place.z };
    world_BuildingCoverAt(&at, entries, &count);
    const uint32_t e = entries[0];
    const int32_t index = (int32_t)(e >> 20);
    if (e == 0 || !DItems || index >= DItemCount) return nullptr;
    *room = (int32_t)((e >> 12) & 0x1F);
    return &DItems[index];
}

void light_AddModelLights(Dcb* object)
{
    if (!object || !object->model) return;
    const LightBlock* block = object->model->lights;
    if (!block || block->count <= 0 || !block->lights) return;
    Dcb* building = nullptr;
    int32_t room = 0;
    if (!object->def || object->def->kind != ITEM_BUILDING) building = CoveringBuilding(object, &room);
    Matrix4 placement;
    math_OrientToMatrix4(&placement, &object->place);
    for (int32_t i = 0; i < block->count; i++) {
        const LightPoint& e = block->lights[i];
        const Vec3 local { e.pos[0], e.pos[1], e.pos[2] };
        Vec4 w;
        math_Vec3Transform4(&placement, &local, &w);
        const Vec3 world { w.x, w.y, w.z };
        FixedVec at;
        math_FloatVecToFixed(&at, &world);
        const int32_t h = light_Add(&at, math_TruncSat((double)e.radius * 65536.0), 0xFFFFFFFF, LIGHT_STEADY, -1);
        // A full table or lights off give 0, which the setters ignore.
        if (e.colour.kind != 0) light_SetColourController(h, &e.colour);
        if (e.room != 0)
            light_SetBuilding(h, object, e.room);
        else if (building)
            light_SetBuilding(h, building, room);
        object->light = (int16_t)(uint16_t)h;
    }
}
