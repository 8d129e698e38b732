// The model-kind hooks of the person and generic object kinds, bound through
// the tables of soldiers/anim.h: a draw hook draws one level of an object's
// model, a control hook sets control registers before a draw or a pose, a
// node-transform hook gives one placement per node for hit tests,
// attachment points and mounted guns.
//
// The draw scratch (node matrices) and the node placement array are shared:
// a result is valid until the next hook call, and the hooks are not
// reentrant (main thread only).
#pragma once
#include <cstdint>

#include "core/mathrender.h"
#include "render/models/gpmhooks.h"

struct Dcb;
struct ModelHeader;
struct RenderModel;

enum
{
    // Entries of the shared node arrays; a level with more segments is
    // not drawn and a model with more nodes gets no placements.
    HOOK_NODES_MAX = 64,
};

// The shared empty control hook.
void hook_NoControls(Dcb* object);

void hook_GnrcDraw(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
NodePlacement* hook_GnrcNodes(ModelHeader* model, Dcb* object);
void hook_BldgDraw(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
NodePlacement* hook_BldgNodes(ModelHeader* model, Dcb* object);
void hook_EwpnDraw(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
NodePlacement* hook_EwpnNodes(ModelHeader* model, Dcb* object);
void hook_Pwp0Draw(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
void hook_DoorDraw(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
NodePlacement* hook_DoorNodes(ModelHeader* model, Dcb* object);
void hook_TreeDraw(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
NodePlacement* hook_TreeNodes(ModelHeader* model, Dcb* object);
void hook_PersonDraw(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
// TALK, DEATH and ORG_GUNPITCH of a person.
void hook_PersonControls(Dcb* object);
NodePlacement* hook_PersonNodes(ModelHeader* model, Dcb* object);
void hook_BfstDraw(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
NodePlacement* hook_BfstNodes(ModelHeader* model, Dcb* object);

// The node matrices the last draw hook handed to the model drawer (tests and
// the shadow pass read them back); *count = the entries used.
const Matrix4* hook_LastDrawNodes(int32_t* count);
