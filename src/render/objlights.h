// Named points of a model as it is posed on its object (a gun's muzzle, a
// mount point, a camera), and the lights objects carry: the lamps at the light
// points of an object's model and the short flash at a weapon's muzzle. Both
// lights live in the dynamic light table; the object keeps the handle in its
// `light` field.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;
struct ModelHeader;
struct ModelNode;

// The node's world position and the angles of its segment, and (when dir is
// given) the node direction turned into the world. Without a model or a node
// the object's own placement comes back (dir untouched). A segment of -1 or
// past the model's last segment is placed by segment 0.
void model_NodeWorldPos(Orient* out, FixedVec* dir, const Dcb* object, const ModelNode* node,
    const ModelHeader* model);
// The node's world matrix: its direction as the forward axis, posed by its
// segment on objectMatrix, its offset as the position. Without a model or a
// node it is objectMatrix itself (the object's transform when that is null).
void model_NodeWorldMatrix(FixedMatrix* out, const FixedMatrix* objectMatrix, const Dcb* object,
    const ModelNode* node, const ModelHeader* model);

// The object's flash light at position: made once (radius 1.5, 0xFFE0A0) and
// reused, held for the frame then faded over 5 ticks, lit only with the
// object's own context. value: the weapon's light word (the flash is the
// same for every weapon).
void light_PlaceObjectLight(Dcb* object, const FixedVec* position, int32_t value);
// One steady white light at each light point of the object's model, bound to
// the point's room of the object, or else to the building room the object
// stands in. The object keeps the last handle.
void light_AddModelLights(Dcb* object);
