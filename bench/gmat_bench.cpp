// Material selection and pooled drawing: frames of 10,000 small batches, each
// a material selection and a four-vertex strip through RIra's vertex pool.
// On the recording device (call log off) this is the cost of our own layer;
// on the OpenGL device it includes the device. The baseline sends the same
// draws to the device with no material selection and no pool bookkeeping:
// one Lock, Unlock and DrawPrimitive per batch.
// Run with SDL_VIDEODRIVER=offscreen. per_draw is processor time per draw.
#include <benchmark/benchmark.h>

#include <cstring>

#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/platform.h"

namespace {

constexpr int BATCHES = 10000, MATERIALS = 8;

HWND g_window;

// One device for the whole run of a backend; 0 on success.
int Open(D3DBackend backend)
{
    ghw_Shutdown();
    ghw_ReleaseD3D();
    Ghw = GhwDevice{};
    if (!g_window) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "GMATBENCH";
        RegisterClassA(&wc);
        g_window = CreateWindowExA(0, "GMATBENCH", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, nullptr, nullptr,
                                   plat_Instance(), nullptr);
    }
    if (!g_window)
        return -1;
    d3dtest_SetProfile(nullptr);
    d3dtest_SetBackend(backend);
    if (ghw_OpenD3D() != 0 || ghw_Init(nullptr, g_window, 0, 320, 240, 1, 1, 3, 0) != 0)
        return -1;
    d3dtest_RecordCalls(ghw_GetDevice(), 0);
    return 0;
}

// A small mix of looks, as a HUD or particle pass would select them.
void MakeMaterials(GMaterial** out)
{
    static const uint32_t flags[MATERIALS] = {0x80200, 0x221, 0x226, 0x228, 0x200021, 0x222, 0x602 | 0x400000,
                                              0x431 | 0x20000};
    for (int i = 0; i < MATERIALS; i++)
        out[i] = gmat_Create(nullptr, flags[i]);
}

void QuadAt(GScreenVertex* v, int i)
{
    const float x = (float)(i % 300), y = (float)(i % 200);
    const float p[4][2] = {{x, y}, {x + 8, y}, {x, y + 8}, {x + 8, y + 8}};
    for (int k = 0; k < 4; k++)
        v[k] = GScreenVertex{p[k][0], p[k][1], 0.5f, 1.0f, 0xFFFFFFFFu, 0xFF000000u, 0, 0, 0, 0};
}

void SelectAndDraw(benchmark::State& state, D3DBackend backend)
{
    if (Open(backend) != 0) {
        state.SkipWithError("no device for this backend");
        return;
    }
    GMaterial* mats[MATERIALS];
    MakeMaterials(mats);
    GScreenVertex quad[4];
    for (auto _ : state) {
        ghw_BeginScene();
        for (int i = 0; i < BATCHES; i++) {
            QuadAt(quad, i);
            gmat_Select(mats[i % MATERIALS], (uint32_t)(i & 1) << 21);
            gdraw_Primitive(D3DPT_TRIANGLESTRIP, quad, 4);
        }
        ghw_EndScene();
        ghw_Present();
    }
    state.counters["per_draw"] =
        benchmark::Counter((double)state.iterations() * BATCHES, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    ghw_Shutdown();
}

void RawDraw(benchmark::State& state, D3DBackend backend)
{
    if (Open(backend) != 0) {
        state.SkipWithError("no device for this backend");
        return;
    }
    IDirect3DDevice8* d = ghw_GetDevice();
    IDirect3DVertexBuffer8* vb = gdraw_VertexPool()->buffer;
    GScreenVertex quad[4];
    for (auto _ : state) {
        d->BeginScene();
        d->SetVertexShader(GSCREEN_FVF);
        d->SetStreamSource(0, vb, 40);
        UINT next = 0;
        for (int i = 0; i < BATCHES; i++) {
            QuadAt(quad, i);
            DWORD flags = D3DLOCK_NOOVERWRITE;
            if (next + 4 > 1600) {
                next = 0;
                flags = D3DLOCK_DISCARD;
            }
            BYTE* p = nullptr;
            if (vb->Lock(next * 40, 160, &p, flags) == D3D_OK) {
                memcpy(p, quad, sizeof(quad));
                vb->Unlock();
            }
            d->DrawPrimitive(D3DPT_TRIANGLESTRIP, next, 2);
            next += 4;
        }
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
    }
    state.counters["per_draw"] =
        benchmark::Counter((double)state.iterations() * BATCHES, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    ghw_Shutdown();
}

void BM_SelectAndDraw_Record(benchmark::State& state)
{
    SelectAndDraw(state, D3DBACKEND_RECORD);
}
void BM_RawDraw_Record(benchmark::State& state)
{
    RawDraw(state, D3DBACKEND_RECORD);
}
void BM_SelectAndDraw_GL(benchmark::State& state)
{
    SelectAndDraw(state, D3DBACKEND_GL);
}
void BM_RawDraw_GL(benchmark::State& state)
{
    RawDraw(state, D3DBACKEND_GL);
}

}  // namespace

BENCHMARK(BM_RawDraw_Record)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectAndDraw_Record)->Unit(benchmark::kMillisecond);
// Mesa's software renderer compiles a variant of its pipeline for each new
// combination of program and states during the first frames; the warm-up keeps
// that one-off cost out of the time per draw, and the longer run evens out
// the variants it still recompiles now and then.
BENCHMARK(BM_RawDraw_GL)->Unit(benchmark::kMillisecond)->MinWarmUpTime(2.0)->MinTime(3.0);
BENCHMARK(BM_SelectAndDraw_GL)->Unit(benchmark::kMillisecond)->MinWarmUpTime(2.0)->MinTime(3.0);
