// What the OpenGL device's benchmarks share: the platform started once, a
// hidden window of the scene size kept for the whole run, and a device on it.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "gfx/ghw.h"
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

// The game's graphics layer on the OpenGL backend: the working folder moved to
// dir (where the benchmark wrote its files), a window of the size kept for
// the whole program, and ghw_Init on it; false (and the benchmark skipped)
// when there is none.
inline bool glbench_OpenGhw(benchmark::State& state, const std::string& dir, const char* className, int width,
                            int height)
{
    std::error_code ec;
    std::filesystem::current_path(dir, ec);
    d3dtest_SetBackend(D3DBACKEND_GL);
    static HWND window = d3dtest_MakeWindow(className, width, height);
    if (!window || ghw_OpenD3D() != 0 || ghw_Init(nullptr, window, 0, width, height, 1, 1, 3, 0) != 0) {
        state.SkipWithError("no OpenGL device");
        return false;
    }
    return true;
}
