// What the OpenGL device's benchmarks share: the platform started once, a
// hidden window of the scene size kept for the whole run, and a device on it.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/d3d8/d3d8test.h"
#include "platform/platform.h"

// Opens Direct3D and a scene device on the OpenGL backend; false (and the
// benchmark skipped) when there is none.
inline bool glbench_Open(benchmark::State& state, IDirect3D8** d3d, IDirect3DDevice8** dev)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    static int inited = 0;
    if (!inited) {
        plat_Init(0, nullptr);
        inited = 1;
    }
    d3dtest_SetBackend(D3DBACKEND_GL);
    static HWND window = d3dtest_MakeWindow("GLBENCH", D3DTEST_SCENE_SIZE, D3DTEST_SCENE_SIZE);
    *d3d = window ? Direct3DCreate8(D3D_SDK_VERSION) : nullptr;
    if (!*d3d || d3dtest_CreateSceneDevice(*d3d, window, dev) != D3D_OK) {
        state.SkipWithError("no OpenGL device");
        return false;
    }
    return true;
}
