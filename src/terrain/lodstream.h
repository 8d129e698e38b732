// The terrain's level-of-detail stream as the terrain's load asks for it.
// Least form until the stream is built: the open and close are written to the
// service log and nothing is read.
#pragma once
#include <cstdint>

// grid 1024, smallest tile 64; 0 (the stand-in reads nothing).
int lod_Open(int32_t grid, int32_t smallestTile, uint16_t* heightField, const char* fileName);
void lod_Close();
