// The headless OpenGL test device: see gldevice.h.
#include "support/gldevice.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3d8/d3d8test.h"
#include "platform/platform.h"
#include "platform/testing.h"

// Makes a Direct3D 8 device directly, without the graphics layer, and reads its back buffer into
// memory. gltest_Open fills the struct step by step, so after a failure it may hold a part of the
// objects; gltest_Close copes with that by checking the pointers, and also restores the default
// backend.
bool gltest_Open(GlTestDevice* g, const char* windowName, int width, int height)
{
    *g = {};
    plat_TestReset();
    d3dtest_SetProfile(nullptr);
    d3dtest_SetBackend(D3DBACKEND_GL);
    g->hwnd = d3dtest_MakeWindow(windowName, 160, 120);
    if (!g->hwnd) {
        ADD_FAILURE() << "no test window";
        return false;
    }
    g->d3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (!g->d3d) {
        ADD_FAILURE() << "no OpenGL 3.3 core context (Mesa's llvmpipe with SDL_VIDEODRIVER=offscreen is "
                         "expected to give one)";
        return false;
    }
    D3DPRESENT_PARAMETERS pp {};
    pp.BackBufferWidth = (UINT)width;
    pp.BackBufferHeight = (UINT)height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.hDeviceWindow = g->hwnd;
    pp.Windowed = TRUE;
    HRESULT hr = g->d3d->CreateDevice(0, D3DDEVTYPE_HAL, g->hwnd, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &g->dev);
    EXPECT_EQ(hr, D3D_OK) << "CreateDevice";
    return hr == D3D_OK;
}

void gltest_Close(GlTestDevice* g)
{
    // The device goes before the Direct3D object that created it.
    if (g->dev) g->dev->Release();
    if (g->d3d) g->d3d->Release();
    *g = {};
    d3dtest_SetBackend(D3DBACKEND_DEFAULT);
    plat_TestReset();
}

// width and height must not exceed the back buffer's, as the copy does not check them against the
// surface.
std::vector<uint32_t> gltest_ReadBack(IDirect3DDevice8* dev, int width, int height)
{
    std::vector<uint32_t> px((size_t)width * height, 0);
    IDirect3DSurface8* bb = nullptr;
    EXPECT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    if (!bb) return px;
    D3DLOCKED_RECT lr;
    if (bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        // Rows are copied one at a time because the surface's Pitch may be larger than width * 4,
        // while the result is packed.
        for (int y = 0; y < height; y++)
            memcpy(&px[(size_t)y * width], (const uint8_t*)lr.pBits + y * lr.Pitch, (size_t)width * 4);
        bb->UnlockRect();
    }
    // GetBackBuffer added a reference, which would otherwise keep the surface alive.
    bb->Release();
    return px;
}
