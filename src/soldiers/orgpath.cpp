// Stand-ins of path following: see orgpath.h.
#include "soldiers/orgpath.h"

#include "world/dcb.h"

void org_FaceTowards(Dcb*, const FixedVec*) { }

void org_ClearNavState(Dcb*) { }

int32_t org_PathMoveKind(Dcb* person, int32_t wish)
{
    if (!person || (person->flags & DCB_NOT_ALIVE)) return -1;
    return wish;
}

int32_t org_FollowNodePath(Dcb*, int32_t*)
{
    return 1;
}

int32_t org_SteerToPoint(Dcb*, const FixedVec*, int32_t, int32_t, uint16_t)
{
    return 0;
}

int32_t org_ResetMotion(Dcb*, int32_t)
{
    return 0;
}
