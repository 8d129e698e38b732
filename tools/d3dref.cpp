// d3dref: draws the Direct3D layer's reference scenes and the frames of RIra's
// six built-in materials on the OpenGL device and writes them as PNG files
// into a folder (the stored images of the tests), or with --check compares
// them with the files there and writes NAME.diff.png beside each one that
// differs by more than the tolerance. RIra writes its log "ghw.txt" into the
// working folder on the way.
//   d3dref [--check] [--tolerance N] FOLDER
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/support/gmatscene.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/platform.h"

namespace {

const UINT n = D3DTEST_SCENE_SIZE;

// Writes or checks one drawn image; 0, or 1 when it failed.
int Store(const char* folder, const char* name, int check, int tolerance, const std::vector<uint32_t>& got)
{
    std::vector<uint32_t> want(n * n), diff(n * n);
    std::string path = std::string(folder) + "/" + name + ".png";
    if (!check) {
        if (d3dtest_WritePng(path.c_str(), got.data(), n, n) != 0) {
            fprintf(stderr, "%s: cannot write %s\n", name, path.c_str());
            return 1;
        }
        printf("%s: wrote %s\n", name, path.c_str());
        return 0;
    }
    if (d3dtest_ReadPng(path.c_str(), want.data(), n, n) != 0) {
        fprintf(stderr, "%s: cannot read %s\n", name, path.c_str());
        return 1;
    }
    int worst = 0;
    int bad = d3dtest_CompareImages(got.data(), want.data(), n, n, tolerance, diff.data(), &worst);
    if (bad) {
        std::string diffPath = std::string(folder) + "/" + name + ".diff.png";
        d3dtest_WritePng(diffPath.c_str(), diff.data(), n, n);
        printf("%s: %d pixels differ (largest %d), see %s\n", name, bad, worst, diffPath.c_str());
        return 1;
    }
    printf("%s: matches (largest difference %d)\n", name, worst);
    return 0;
}

// The built-in materials' frames through RIra on the same window.
int Materials(HWND hwnd, const char* folder, int check, int tolerance)
{
    if (ghw_OpenD3D() != 0 || ghw_Init(nullptr, hwnd, 0, (int)n, (int)n, 1, 1, 3, 0) != 0) {
        fprintf(stderr, "d3dref: RIra did not start on the OpenGL device\n");
        ghw_ReleaseD3D();
        return 1;
    }
    ghw_SetGamma(1.0f);
    int failed = 0;
    std::vector<uint32_t> got(n * n);
    for (int kind = 1; kind <= GMATSCENE_KINDS; kind++) {
        const char* name = gmatscene_Name(kind);
        if (gmatscene_Draw(kind) != 0 || d3dtest_ReadBackBuffer(ghw_GetDevice(), got.data()) != 0) {
            fprintf(stderr, "%s: drawing failed\n", name);
            failed++;
        } else {
            failed += Store(folder, name, check, tolerance, got);
        }
    }
    ghw_Shutdown();
    ghw_ReleaseD3D();
    return failed;
}

}  // namespace

int main(int argc, char** argv)
{
    int check = 0, tolerance = 2;
    const char* folder = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--check") == 0)
            check = 1;
        else if (strcmp(argv[i], "--tolerance") == 0 && i + 1 < argc)
            tolerance = atoi(argv[++i]);
        else
            folder = argv[i];
    }
    if (!folder) {
        fprintf(stderr, "usage: d3dref [--check] [--tolerance N] FOLDER\n");
        return 2;
    }
    if (plat_Init(argc, argv) != 0) {
        fprintf(stderr, "d3dref: the platform layer did not start\n");
        return 1;
    }
    d3dtest_SetBackend(D3DBACKEND_GL);
    HWND hwnd = d3dtest_MakeWindow("D3DREF", D3DTEST_SCENE_SIZE, D3DTEST_SCENE_SIZE);
    IDirect3D8* d3d = hwnd ? Direct3DCreate8(D3D_SDK_VERSION) : nullptr;
    if (!d3d) {
        fprintf(stderr, "d3dref: no OpenGL device (try SDL_VIDEODRIVER=offscreen)\n");
        plat_Shutdown();
        return 1;
    }
    std::vector<uint32_t> got(n * n);
    int failed = 0;
    for (int i = 0; i < d3dtest_SceneCount(); i++) {
        const char* name = d3dtest_SceneName(i);
        IDirect3DDevice8* dev = nullptr;
        HRESULT hr = d3dtest_CreateSceneDevice(d3d, hwnd, &dev);
        if (!hr)
            hr = d3dtest_DrawScene(dev, i);
        if (hr || d3dtest_ReadBackBuffer(dev, got.data()) != 0) {
            fprintf(stderr, "%s: drawing failed (0x%08X)\n", name, (unsigned)hr);
            failed++;
        } else {
            failed += Store(folder, name, check, tolerance, got);
        }
        if (dev)
            dev->Release();
    }
    d3d->Release();
    failed += Materials(hwnd, folder, check, tolerance);
    DestroyWindow(hwnd);
    plat_Shutdown();
    return failed ? 1 : 0;
}
