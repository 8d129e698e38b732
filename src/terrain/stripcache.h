// The terrain's strip buffers as the terrain's load, life cycle and device
// loss ask for them. Least form until they are built: the lock pairs and the
// detail density are kept, the buffer calls are written to the service log.
#pragma once
#include <cstdint>

// {x lock, y lock} of the four quadrants: top-left, top-right, bottom-left,
// bottom-right.
extern int32_t StripLocks[4][2];
extern int32_t StripDetailDensity;
void stripcache_SetLocks(const int32_t* topLeft, const int32_t* topRight, const int32_t* bottomLeft,
    const int32_t* bottomRight);
void stripcache_SetDetailDensity(int32_t density);
void stripcache_CreateAll();
void stripcache_ReleaseAll();
void stripcache_RecreateAll();
