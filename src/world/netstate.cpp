/*
 * Runs a class's state handler over a byte range and reports the bytes it used; a handler error or
 * a cursor outside the range gives -1 and leaves used unset.
 */
#include "world/netstate.h"

#include <cstring>

int32_t netstate_Run(ItemNetStateFn handler, uint8_t* start, int32_t length, Dcb* object, int32_t mode,
    int32_t value, void* peer, int32_t* used)
{
    if (!handler || length < 0 || (!start && length > 0)) return -1;
    NetStateCursor c;
    memset(&c, 0, sizeof c);
    c.start = c.cursor = start;
    c.length = length;
    c.end = start + length;
    c.object = object;
    c.mode = mode;
    c.value = value;
    c.peer = peer;
    if (handler(&c) < 0 || c.cursor < c.start || c.cursor > c.end) return -1;
    if (used) *used = (int32_t)(c.cursor - c.start);
    return 0;
}
