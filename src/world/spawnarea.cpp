/*
 * Reports from one shared record whether spawn points exist and their bounding box.
 */
#include "world/spawnarea.h"

SpawnArea_t SpawnArea;

int32_t world_HasSpawnPoints()
{
    return SpawnArea.count > 0;
}

int32_t world_SpawnBounds(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1)
{
    // A negative count also reads as none.
    if (SpawnArea.count <= 0) return -1;
    *x0 = SpawnArea.bounds[0];
    *y0 = SpawnArea.bounds[1];
    *x1 = SpawnArea.bounds[2];
    *y1 = SpawnArea.bounds[3];
    return 0;
}
