// Stand-ins of the AI vehicles: see aiveh.h.
#include "ai/aiveh.h"

#include "world/destruct.h"

void aiveh_CrashMove(Dcb* object)
{
    if (object) destruct_TickWreck(object);
}
