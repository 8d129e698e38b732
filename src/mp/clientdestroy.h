// A server's destroy message as a client applies it to the object it names.
#pragma once
#include <cstdint>

// The last-hit kind of the latest destroy a client applied.
extern int32_t ClientLastHitKind;

// Hit points 0; unless the object is already not alive (flag 0x4), the
// last-hit kind is kept and the object's event handler gets event 4
// (destroyed) with the argument. An index that names no object is ignored.
// Each call is logged (core/svclog.h).
void client_DestroyObject(int32_t index, int32_t lastHitKind, int32_t argument);
