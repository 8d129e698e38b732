// Model groups that sway in the rotor downwash of helicopters (class
// "tgrp"): the model's second node sways about its pivot while downwash
// pushes on it; the object dies with its death sound and a scorch mark.
#pragma once
#include <cstdint>

#include "render/models/gpmhooks.h"

struct ModelHeader;
struct RenderModel;

enum
{
    // One model pointer per node is kept in the object's class block; nodes
    // past these get none.
    TGRP_NODE_MODELS = 4,
};

// Init handler: for each node of the object's model (its own, else its
// definition's), the model named by the node's name up to its first blank,
// kept in node order (null when it cannot be loaded).
void tgrp_Init(Dcb* object);
// The model kept for node i, null outside the table.
ModelHeader* tgrp_NodeModel(const Dcb* object, int32_t node);
// Event handler: the server checks the hit points (every 64 ticks alive,
// 1024 dead) and, when they run out, tells the clients and runs the death
// effects; a client runs them on event 4.
void tgrp_Event(Dcb* object, int32_t event, int32_t argument);
// The sway of node 1 for a downwash push p (16.16) at phase g: angles about
// x, y and z in 1/65536 of a turn.
void tgrp_SwayAngles(int32_t push, uint32_t phase, int32_t angles[3]);
// The draw hook: every node at the object's placement, node 1 swayed when
// downwash reaches the object.
void tgrp_Pose(RenderModel* level, int32_t frustum, Dcb* object, int32_t levelIndex);
// Every node at the object's scaled placement.
NodePlacement* tgrp_NodeMatrices(ModelHeader* model, Dcb* object);
