// The object code's hooks a model and an item type carry, bound from their
// four-character kind tags when they are loaded (soldiers/anim.h): a draw
// hook draws one level of an object's model, a control hook sets the control
// registers for an object before it is drawn or posed, a node-transform hook
// gives one placement per model node.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct ModelHeader;
struct RenderModel;

// One node's placement from a node-transform hook: the matrix, three words
// copied along with it, and a flag that is non-zero for a destroyed part.
struct NodePlacement
{
    FixedMatrix matrix;
    int32_t carried[3];
    int32_t destroyed;
};

// level: the RenderModel of the level drawn; frustum: the visibility result
// (the hooks do not use it); levelIndex: 0..3.
typedef void (*ModelDrawHook)(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
typedef void (*ModelControlHook)(Dcb* object);
// The shared placement array, one entry per node, valid until the next call.
typedef NodePlacement* (*ModelNodesHook)(ModelHeader* model, Dcb* object);
