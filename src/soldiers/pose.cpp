// Least form until the person pose is built: every node and attachment at the
// person's placement.
#include "soldiers/pose.h"

#include <initializer_list>

#include "core/svclog.h"
#include "world/dcb.h"

int32_t person_BuildNodeMatrices(Matrix4* nodes, Dcb* person, Matrix4* attachA, Matrix4* attachB, Matrix4* attachC)
{
    svclog_Add("person_BuildNodeMatrices");
    if (!nodes || !person) return -1;
    Matrix4 place;
    math_OrientToMatrix4(&place, &person->place);
    for (int32_t i = 0; i < PERSON_NODES_MAX; i++) nodes[i] = place;
    for (Matrix4* a : { attachA, attachB, attachC })
        if (a) *a = place;
    return 0;
}
