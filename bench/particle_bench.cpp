// 4,096 live particles updated and turned into quads (the particle system's
// CPU share of a frame: movement, ageing, curves, tint and the four
// vertices), against a plain loop that moves the same particles and writes
// camera-facing quads of one colour. Reported: both medians and the ratio.
//
// The same 4,096 particles updated and drawn through the OpenGL device at
// 1024 x 768 (headless, Mesa's llvmpipe): a frame is the update and the
// game's particle pass (part_RenderAll: emitters and particles sorted far to
// near, quads built, drawn by texture page), ended and finished on the
// device. Its plain loop moves the same particles, writes one-colour quads
// and draws them in one call. Both are timed by the processor time of the
// drawing thread (Mesa rasterises on threads of its own: that is the
// graphics card's share on a real machine, and glFinish waits for it).
// Reported: both medians in microseconds and their ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tools/shotrun.h"
#include "../tools/toolsupport.h"
#include "glbench.h"
#include "core/mathrender.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/tex.h"
#include "paired.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/platform.h"
#include "render/view.h"
#include "terrain/particles/partdraw.h"
#include "terrain/particles/partfile.h"
#include "terrain/particles/partmgr.h"
#include "terrain/particles/particle.h"

namespace {

const int kEffects = 8;
const int kPerEffect = 512; // 8 x 512 = 4,096

// A table of 256 entries (tl1 to tl32, eight a line) running evenly from
// `from` to `to`.
std::string Table(const char* id, int from, int to)
{
    std::string t = std::string("[tabledef]\n{\nid = ") + id + ";\n";
    for (int line = 0; line < 32; line++) {
        t += "tl" + std::to_string(line + 1) + " =";
        for (int k = 0; k < 8; k++) {
            const int i = line * 8 + k;
            t += (k ? ", " : " ") + std::to_string(from + (to - from) * i / 255);
        }
        t += ";\n";
    }
    return t + "}\n";
}

// A smoke stream as the stock effects have them: curves for size and
// opacity, spin, drag, a tint; NEVERAGE keeps the count steady.
const std::string kDefs = Table("fade", 255, 128) + Table("grow", 64, 176)
    + "[particledef]\n{\nid = smoke;\nflags = NEVERAGE;\nemit_maxoverride = 512;\nage = 100;\n"
      "speed = 1;\nspread = 40;\ngravity = -4;\ndrag = 30;\nroll_rot_adj = 20;\nscale = 2;\n"
      "scale_func = grow;\nalpha = 0.5;\nalpha_func = fade;\ncolor1 = 200, 200, 190;\ncolor2 = 190, 190, 185;\n"
      "color3 = 210, 205, 195;\ncolor4 = 180, 180, 175;\ngraphic1 = fxsmoke.tga;\n}\n"
      "[effectdef]\n{\nid = Effect_Smoke;\npdefs = smoke;\n}\n";

// The eight smoke streams of 512 particles each, side by side from x0 on.
bool StartParticles(benchmark::State& state, float x0, std::vector<ParticleEmitter*>* emitters)
{
    std::srand(1);
    part_Shutdown();
    part_CreateManager();
    part_RegisterEmitterClasses();
    part_ReadDefinitionBuffer(kDefs.data(), kDefs.size(), "bench.ptl");
    part_ResolveAll();
    EffectDef* def = part_FindEffectDef("Effect_Smoke");
    for (int i = 0; i < kEffects; i++) {
        const float at[3] = { x0 + (float)i * 3.0f, 0, 10 }, up[3] = { 0, 1, 0 };
        EffectInstance* fx = part_CreateEffect(def, at, up, 0);
        if (!fx || !part_ListFirst(&fx->emitters)) {
            state.SkipWithError("the effect did not start");
            return false;
        }
        ParticleEmitter* e = (ParticleEmitter*)part_ListFirst(&fx->emitters)->data;
        for (int k = 0; k < kPerEffect; k++)
            part_EmitOne(e, at, up, 0, 0, nullptr, nullptr, 0);
        emitters->push_back(e);
    }
    if (part_LiveParticleCount() != kEffects * kPerEffect) {
        state.SkipWithError("not 4,096 particles");
        return false;
    }
    return true;
}

// The plain loop: every particle moved by its velocity and written as a quad
// of its own colour along the camera's right and up axes.
void PlainQuads(std::vector<Particle>& plain, float dt, const float* right, const float* up, PartVertex* out)
{
    for (size_t i = 0; i < plain.size(); i++) {
        Particle& p = plain[i];
        for (int j = 0; j < 3; j++)
            p.position[j] += p.velocity[j] * dt;
        const float h = p.scale * 0.5f;
        PartVertex* v = out + 4 * i;
        const float cx[4] = { -h, h, h, -h }, cy[4] = { -h, -h, h, h };
        for (int k = 0; k < 4; k++)
            v[k] = PartVertex { p.position[0] + right[0] * cx[k] + up[0] * cy[k],
                p.position[1] + right[1] * cx[k] + up[1] * cy[k], p.position[2] + right[2] * cx[k] + up[2] * cy[k],
                p.colour, p.colour, (float)(k == 1 || k == 2), (float)(k >= 2) };
    }
}

void BM_ParticlesUpdateAndQuads(benchmark::State& state)
{
    std::vector<ParticleEmitter*> emitters;
    if (!StartParticles(state, 0.0f, &emitters)) return;
    PartCamera cam = { { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, -10, 1 } };
    std::vector<PartVertex> vb(4 * PART_QUAD_CAPACITY);

    // The same particles, copied, for the plain loop.
    std::vector<Particle> plain;
    for (ParticleEmitter* e : emitters)
        plain.insert(plain.end(), e->particles, e->particles + e->count);
    std::vector<PartVertex> vb2(4 * plain.size());

    const float dt = 0.016f;
    auto subject = [&] {
        part_UpdateEffects(dt);
        int32_t q = 0;
        for (ParticleEmitter* e : emitters)
            q += part_BuildQuads(e, &cam, nullptr, e->count, vb.data() + 4 * q, PART_QUAD_CAPACITY - q);
        benchmark::DoNotOptimize(q);
        benchmark::DoNotOptimize(vb.data());
    };
    auto base = [&] {
        const float right[3] = { 1, 0, 0 }, up[3] = { 0, 1, 0 };
        PlainQuads(plain, dt, right, up, vb2.data());
        benchmark::DoNotOptimize(vb2.data());
    };
    const PairedTimes t = bench_Paired(state, base, subject, true);
    bench_Report(state, t, "plain", "particles", "ratio");
    state.counters["particles"] = part_LiveParticleCount();
    part_Shutdown();
}
BENCHMARK(BM_ParticlesUpdateAndQuads)->Iterations(400)->Unit(benchmark::kMicrosecond);

const int kWidth = 1024, kHeight = 768;

// A 32 x 32 puff: white, its alpha falling from the middle to the rim, as a
// 32-bit uncompressed TGA (bottom-up, BGRA).
std::string PuffTga()
{
    const int n = 32;
    std::string t(18, '\0');
    t[2] = 2; // uncompressed true colour
    t[12] = (char)n;
    t[14] = (char)n;
    t[16] = 32;
    t[17] = 8; // 8 bits of alpha
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            const float dx = ((float)x + 0.5f) / n - 0.5f, dy = ((float)y + 0.5f) / n - 0.5f;
            const float r = 2.0f * std::sqrt(dx * dx + dy * dy);
            const int a = r >= 1.0f ? 0 : (int)(255.0f * (1.0f - r));
            t += { '\xFF', '\xFF', '\xFF', (char)a };
        }
    return t;
}

bool OpenDevice(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    static bool platform = false;
    if (!platform) {
        plat_Init(0, nullptr);
        platform = true;
    }
    static const std::string& dir = tool_ScratchDir();
    const std::string puff = PuffTga();
    if (dir.empty() || !tool_CreateHeaps(64u << 20, 2u << 20, 1u << 20)
        || !tool_WriteFile(dir + "/fxsmoke.tga", puff.data(), puff.size())) {
        state.SkipWithError("no scratch folder, heaps or texture");
        return false;
    }
    if (!glbench_OpenGhw(state, dir, "PARTICLEBENCH", kWidth, kHeight)) return false;
    tex_ResetRenderState(1000.0f);
    render_SetViewport(0, 0, kWidth, kHeight);
    // The eye at (0, 2, -10) looking along +z, as the quads' camera above
    // (this is the world-to-eye matrix).
    Matrix4 view;
    math_Matrix4Identity(&view);
    view.m[3][1] = -2.0f;
    view.m[3][2] = 10.0f;
    render_SetCamera(&view, 90.0f);
    return true;
}

void CloseDevice()
{
    part_ReleaseDevice();
    part_Shutdown();
    ghw_Shutdown();
    ghw_ReleaseD3D();
    d3dtest_SetBackend(D3DBACKEND_DEFAULT);
}

void BM_ParticlesUpdateAndDrawGl(benchmark::State& state)
{
    std::vector<ParticleEmitter*> emitters;
    if (!OpenDevice(state) || !StartParticles(state, -10.5f, &emitters)) {
        CloseDevice();
        return;
    }
    part_BuildPages();
    part_RestoreDevice(); // the particles' own buffers, as mission start makes them
    IDirect3DDevice8* dev = ghw_GetDevice();
    std::vector<Particle> plain;
    for (ParticleEmitter* e : emitters)
        plain.insert(plain.end(), e->particles, e->particles + e->count);
    const int32_t quads = (int32_t)plain.size();
    std::vector<PartVertex> vb((size_t)quads * 4);
    std::vector<uint16_t> ib((size_t)quads * 6);
    for (int32_t q = 0; q < quads; q++)
        part_QuadIndices(q, &ib[(size_t)q * 6]);
    const Matrix4& c = RenderView.camera;
    const float dt = 0.016f;
    auto frame = [&](auto draw) {
        ghw_BeginScene();
        ghw_SetClearColor(0xFF404858u);
        ghw_Clear(nullptr, 3);
        draw();
        ghw_EndScene();
        d3dtest_Finish(dev);
    };
    auto subject = [&] {
        frame([&] {
            part_UpdateEffects(dt);
            part_RenderAll();
        });
    };
    auto base = [&] {
        frame([&] {
            PlainQuads(plain, dt, c.m[0], c.m[1], vb.data());
            gmat_Select(ghw_GetStdMaterial(2), 0x10500000);
            dev->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
            dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, (UINT)(4 * quads), (UINT)(2 * quads), ib.data(),
                D3DFMT_INDEX16, vb.data(), sizeof(PartVertex));
        });
    };
    const PairedTimes t = bench_Paired(state, base, subject, true);
    if (const char* shot = std::getenv("KVQ_BENCH_SHOT")) {
        // The last frame of each, to look at: the particles' and the plain one.
        std::vector<uint32_t> px;
        int32_t w = 0, h = 0;
        subject();
        if (shotrun_ReadBackBuffer(&px, &w, &h))
            d3dtest_WritePng((std::string(shot) + ".particles.png").c_str(), px.data(), (UINT)w, (UINT)h);
        base();
        if (shotrun_ReadBackBuffer(&px, &w, &h))
            d3dtest_WritePng((std::string(shot) + ".plain.png").c_str(), px.data(), (UINT)w, (UINT)h);
    }
    bench_Report(state, t, "plain", "particles", "ratio");
    state.counters["particles"] = part_LiveParticleCount();
    state.counters["draws"] = ParticleManager ? ParticleManager->drawCalls : 0;
    state.counters["quads"] = ParticleManager ? ParticleManager->quadsDrawn : 0;
    CloseDevice();
}
BENCHMARK(BM_ParticlesUpdateAndDrawGl)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace
