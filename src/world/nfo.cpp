#include "world/nfo.h"

static int32_t s_writes;

int world_WriteDebugNfo()
{
    s_writes++;
    return 0;
}

int32_t world_DebugNfoWrites()
{
    return s_writes;
}
