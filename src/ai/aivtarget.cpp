// Stand-ins of the AI vehicles' targeting: see aivtarget.h.
#include "ai/aivtarget.h"

Dcb* aiveh_ChooseGroundTarget(Dcb*)
{
    return nullptr;
}

Dcb* aiveh_ChooseTarget(Dcb*)
{
    return nullptr;
}
