// Stand-ins of the object utilities: see objutil.h.
#include "world/objutil.h"

int32_t dcb_PickDeathAnim(const Dcb*, int32_t, int32_t quadrant, int32_t)
{
    return 178 + (quadrant & 3);
}
