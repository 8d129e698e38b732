// A headless Direct3D 8 device on OpenGL for tests that read real pixels:
// made on a window of its own with a width x height X8R8G8B8 back buffer
// (Mesa's llvmpipe under SDL_VIDEODRIVER=offscreen gives one).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/d3d8/d3d8.h"

struct GlTestDevice
{
    HWND hwnd;
    IDirect3D8* d3d;
    IDirect3DDevice8* dev;
};

// Resets the platform's test state, picks the OpenGL backend and makes the
// device; false (with test failures saying why) when it cannot.
bool gltest_Open(GlTestDevice* g, const char* windowName, int width, int height);
// Releases what gltest_Open made and puts the default backend back.
void gltest_Close(GlTestDevice* g);
// The back buffer as 0xAARRGGBB, row by row (zeros when it cannot be read).
std::vector<uint32_t> gltest_ReadBack(IDirect3DDevice8* dev, int width, int height);
