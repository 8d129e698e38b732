// Writes a terrain's LOD stream (lod.h) from its height field: five levels
// of 1, 4, 16, 64 and 256 tiles, each tile a regular grid thinned while the
// height error allows (at most 33 x 33 vertices) inside a border of edge
// points that every tile sharing a piece of edge keeps alike, with eight
// triangle lists from the whole grid down to its centre point (the edge
// points stay in all of them).
#pragma once
#include <cstdint>
#include <vector>

enum
{
    LODWRITE_LEVELS = 5,
    // The most a tile can have: 31 x 31 inside and a point every second
    // cell along the 1024-cell edges of level 0. Tiles of levels 2-4 stay
    // within 1,473, 44 slots of a level's cache under 65,535 vertices.
    LODWRITE_MAX_VERTICES = 3009,
    LODWRITE_EDGE_STEP = 2, // the finest step between edge points, in cells
    LODWRITE_RUN = 16, // indices a group
};

// LSB-first field writer appending to a byte vector.
struct LodBitWriter
{
    std::vector<uint8_t>* out;
    int32_t bit; // bits used in the last byte, 0 when it is full or absent
};
void lodwrite_Put(LodBitWriter* w, uint32_t value, int32_t width);
void lodwrite_AlignByte(LodBitWriter* w);
void lodwrite_AlignDword(LodBitWriter* w);

// tolerance: the largest height error (in samples, 256 a unit) a thinned
// grid may leave between its vertices. 0, or -1 without a height field.
int lodwrite_Encode(const uint16_t* heightField, int32_t tolerance, std::vector<uint8_t>* out);
// The same written to a file through a temporary name. 0, or -1.
int lodwrite_WriteFile(const uint16_t* heightField, int32_t tolerance, const char* fileName);
