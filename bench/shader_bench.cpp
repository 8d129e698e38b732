// The same scene drawn through a vs.1.1 program and through the fixed-function
// vertex stage on the OpenGL device, headless on the software renderer: 1,000
// objects a frame of 100 triangles each, every object with its own matrix
// (a world transform for the fixed-function path, four constants of the
// combined matrix for the shader, as the game's model drawing loads them).
// The ratio of the two rates (shader / fixed function) is the figure that
// matters; 0.9 or more is the aim.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "glbench.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/d3dx8/d3dx8.h"
#include "platform/platform.h"

namespace {

const int kObjects = 1000, kTriangles = 100;

struct Vertex  // XYZ | DIFFUSE
{
    float x, y, z;
    D3DCOLOR c;
};

const char* kProgram =
    "vs.1.1\n"
    "dp4 oPos.x, v0, c0\n"
    "dp4 oPos.y, v0, c1\n"
    "dp4 oPos.z, v0, c2\n"
    "dp4 oPos.w, v0, c3\n"
    "mov oD0, v5\n";

struct Bench
{
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    DWORD shader = 0;
    std::vector<D3DMATRIX> worlds;

    bool Open(benchmark::State& state)
    {
        if (!glbench_Open(state, &d3d, &dev))
            return false;
        // Small triangles in a unit square at z = 0.5.
        std::vector<Vertex> v;
        for (int t = 0; t < kTriangles; t++) {
            float x = (float)(t % 10) * 0.1f - 0.5f, y = (float)(t / 10) * 0.1f - 0.5f;
            D3DCOLOR c = 0xFF000000u | (uint32_t)(t * 2654435761u >> 8);
            v.push_back({x, y, 0.5f, c});
            v.push_back({x + 0.05f, y, 0.5f, c});
            v.push_back({x, y + 0.05f, 0.5f, c});
        }
        UINT bytes = (UINT)(v.size() * sizeof(Vertex));
        dev->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &vb);
        BYTE* p = nullptr;
        if (!vb || vb->Lock(0, 0, &p, 0) != D3D_OK) {
            state.SkipWithError("no vertex buffer");
            return false;
        }
        memcpy(p, v.data(), bytes);
        vb->Unlock();
        ID3DXBuffer* code = nullptr;
        const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(5, D3DVSDT_D3DCOLOR),
                              D3DVSD_END()};
        if (D3DXAssembleShader(kProgram, (UINT)strlen(kProgram), 0, nullptr, &code, nullptr) != D3D_OK ||
            dev->CreateVertexShader(decl, (const DWORD*)code->GetBufferPointer(), &shader, 0) != D3D_OK) {
            if (code)
                code->Release();
            state.SkipWithError("no vertex shader");
            return false;
        }
        code->Release();
        // Each object moved a little; view and projection the identity.
        for (int i = 0; i < kObjects; i++) {
            D3DMATRIX m{};
            m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1;
            m.m[3][0] = (float)(i % 7) * 0.05f - 0.15f;
            m.m[3][1] = (float)(i % 5) * 0.05f - 0.1f;
            worlds.push_back(m);
        }
        D3DMATRIX id{};
        id.m[0][0] = id.m[1][1] = id.m[2][2] = id.m[3][3] = 1;
        dev->SetTransform(D3DTS_VIEW, &id);
        dev->SetTransform(D3DTS_PROJECTION, &id);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetStreamSource(0, vb, sizeof(Vertex));
        return true;
    }

    void Frame(int useShader)
    {
        dev->BeginScene();
        dev->SetVertexShader(useShader ? shader : D3DFVF_XYZ | D3DFVF_DIFFUSE);
        for (int i = 0; i < kObjects; i++) {
            if (useShader) {
                // The rows dp4 reads: the transpose of the row-vector matrix.
                float c[4][4];
                for (int r = 0; r < 4; r++)
                    for (int k = 0; k < 4; k++)
                        c[r][k] = worlds[(size_t)i].m[k][r];
                dev->SetVertexShaderConstant(0, c, 4);
            } else {
                dev->SetTransform(D3DTS_WORLD, &worlds[(size_t)i]);
            }
            dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, kTriangles);
        }
        dev->EndScene();
        d3dtest_Finish(dev);
    }

    ~Bench()
    {
        if (dev && shader)
            dev->DeleteVertexShader(shader);
        if (vb)
            vb->Release();
        if (dev)
            dev->Release();
        if (d3d)
            d3d->Release();
        d3dtest_SetBackend(D3DBACKEND_DEFAULT);
    }
};

void BM_VertexShaderFrames(benchmark::State& state)
{
    Bench b;
    if (!b.Open(state))
        return;
    for (auto _ : state)
        b.Frame(1);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_VertexShaderFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FixedFunctionFrames(benchmark::State& state)
{
    Bench b;
    if (!b.Open(state))
        return;
    for (auto _ : state)
        b.Frame(0);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_FixedFunctionFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
