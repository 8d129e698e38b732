// Draw-call cost of the OpenGL device against the same work written straight
// in OpenGL, both headless on the software renderer: 10,000 draws of 100 small
// triangles a frame, switching blending every 10 draws. The ratio of the two
// rates (device / direct) is the figure that matters; 0.7 or more is the aim.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "glbench.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/platform.h"

namespace {

const int kDraws = 10000, kTriangles = 100, kEvery = 10;

struct TLVertex
{
    float x, y, z, rhw;
    D3DCOLOR c;
};

struct Bench
{
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    std::vector<TLVertex> vertices;

    bool Open(benchmark::State& state)
    {
        if (!glbench_Open(state, &d3d, &dev))
            return false;
        // 2000 triangles of a pixel or two each, spread over the target;
        // the draws walk through them 300 vertices at a time.
        for (int t = 0; t < 2000; t++) {
            float x = (float)(t * 7 % 60), y = (float)(t * 13 % 60);
            D3DCOLOR c = 0x80000000u | (uint32_t)(t * 2654435761u >> 8);
            vertices.push_back({x, y, 0.5f, 1, c});
            vertices.push_back({x + 2, y, 0.5f, 1, c});
            vertices.push_back({x, y + 2, 0.5f, 1, c});
        }
        UINT bytes = (UINT)(vertices.size() * sizeof(TLVertex));
        dev->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &vb);
        BYTE* p = nullptr;
        if (!vb || vb->Lock(0, 0, &p, 0) != D3D_OK) {
            state.SkipWithError("no vertex buffer");
            return false;
        }
        memcpy(p, vertices.data(), bytes);
        vb->Unlock();
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        dev->SetStreamSource(0, vb, sizeof(TLVertex));
        return true;
    }

    ~Bench()
    {
        if (vb)
            vb->Release();
        if (dev)
            dev->Release();
        if (d3d)
            d3d->Release();
        d3dtest_SetBackend(D3DBACKEND_DEFAULT);
    }
};

void BM_DeviceDraws(benchmark::State& state)
{
    Bench b;
    if (!b.Open(state))
        return;
    UINT total = (UINT)b.vertices.size(), per = kTriangles * 3;
    for (auto _ : state) {
        b.dev->BeginScene();
        for (int i = 0; i < kDraws; i++) {
            if (i % kEvery == 0)
                b.dev->SetRenderState(D3DRS_ALPHABLENDENABLE, (i / kEvery) & 1);
            b.dev->DrawPrimitive(D3DPT_TRIANGLELIST, (UINT)(i * per) % (total - per + 1), kTriangles);
        }
        b.dev->EndScene();
        d3dtest_Finish(b.dev);
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_DeviceDraws)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectGLDraws(benchmark::State& state)
{
    Bench b;
    if (!b.Open(state))
        return;
    UINT bytes = (UINT)(b.vertices.size() * sizeof(TLVertex));
    for (auto _ : state)
        d3dtest_DirectDraws(b.dev, b.vertices.data(), bytes, sizeof(TLVertex), kDraws, kTriangles, kEvery);
    state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_DirectGLDraws)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
