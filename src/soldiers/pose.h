// A person's body pose: the node matrices of its first level of detail from
// its skeletal animation and the orientation fields its behaviour keeps, the
// hand and head attachment matrices, its numbered user points, the
// first-person weapon's nodes and two small person services.
#pragma once
#include <cstdint>

#include "core/mathrender.h"

struct Dcb;

enum
{
    PERSON_NODES_MAX = 64,
};

// nodes: PERSON_NODES_MAX entries; each attachment output may be null.
// Returns 0, or -1 when the person has no model or too many nodes.
int32_t person_BuildNodeMatrices(Matrix4* nodes, Dcb* person, Matrix4* attachA, Matrix4* attachB, Matrix4* attachC);
