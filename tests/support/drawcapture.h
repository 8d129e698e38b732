// The primitives a piece of 2-D drawing sent to the recording device: kind,
// primitive count and, for draws from RIra's vertex pool, the vertices.
#pragma once
#include <cstddef>
#include <vector>

#include "gfx/gdraw.h"

struct CapturedDraw
{
    int type;  // D3DPT_*
    int prims;
    bool indexed;
    std::vector<GScreenVertex> vertices;  // pool draws that are not indexed
};

// Position in the device's call log, to capture from.
size_t capture_Mark();
std::vector<CapturedDraw> capture_Since(size_t mark);
// Vertices a primitive of that kind and count uses.
int capture_VertexCount(int type, int prims);
