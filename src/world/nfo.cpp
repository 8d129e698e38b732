/*
 * Counts each request to dump the object list, failed writes included.
 */
#include "world/nfo.h"

#include "world/objutil.h"

static int32_t s_writes;

int world_WriteDebugNfo()
{
    s_writes++;
    return world_DumpObjects("debug.nfo");
}

int32_t world_DebugNfoWrites()
{
    return s_writes;
}
