// What the death overlay and the game frame read of the world's spawn points
// and of a saved game being loaded. Least form until spawn points and saved
// games are built: plain values that mission set-up (and tests) fill.
#pragma once
#include <cstdint>

struct SpawnArea_t
{
    int32_t count; // spawn points in the mission
    int32_t bounds[4]; // x0, y0, x1, y1 (16.16) of all of them
};
extern SpawnArea_t SpawnArea;
int32_t world_HasSpawnPoints();
// The bounding box of the spawn points; 0, or -1 (box untouched) without any.
int32_t world_SpawnBounds(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
