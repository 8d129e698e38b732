// The primitives a piece of 2-D drawing sent to the recording device: kind,
// primitive count and, for draws from RIra's vertex pool, the vertices.
#pragma once
#include <cstddef>
#include <vector>

#include "gfx/gdraw.h"
#include "platform/d3d8/d3d8test.h"

struct CapturedDraw
{
    int type; // D3DPT_*
    int prims;
    bool indexed;
    std::vector<GScreenVertex> vertices; // pool draws that are not indexed
};

// Position in the device's call log, to capture from.
size_t capture_Mark();
std::vector<CapturedDraw> capture_Since(size_t mark);
// Vertices a primitive of that kind and count uses.
int capture_VertexCount(int type, int prims);

// A window and the recording device at width x height (32-bit, windowed)
// with a scene begun; draw settings cleared. 0 on success.
int capture_OpenDevice(HWND* window, struct D3DRecProfile* profile, int width, int height);
// The same with the default profile, the sine table made and the 2-D screen
// record (Screen) the whole width x height. 0 on success.
int capture_OpenScreen(HWND* window, int width, int height);
