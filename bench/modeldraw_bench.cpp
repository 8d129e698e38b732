// A frame of models as a mission draws them, on the OpenGL device, headless
// on the software renderer: 64 palette-skinned soldiers (12 bones, 576
// triangles, drawn by model_Draw and model_DrawAlpha with their bones turned
// every frame) and 200 static crates (108 triangles) through model_Draw, then
// the sorted queue. Mesa's share is measured in the same run: the same number
// of draws and triangles written straight in OpenGL on the device's context.
// Counters: frame_ms and mesa_ms, our_share = (frame - mesa) / frame, and
// frame_vs_mesa = frame / mesa. One benchmark per profile: vertex-shader
// skinning, and software skinning with the fixed-function pipeline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tools/toolsupport.h"
#include "glbench.h"
#include "core/bytebuf.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/tex.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/platform.h"
#include "render/drawqueue.h"
#include "render/models/gpm.h"
#include "render/models/gpmbuild.h"
#include "render/models/gpmdraw.h"
#include "render/view.h"

namespace {

// Builds two models in memory, writes them to the scratch folder and loads them back through the
// game's own loader, then times whole frames of them. Run drives it all: Open prepares device,
// models, camera and lights, one untimed DrawFrame supplies the draw and triangle counts, and
// those counts size the OpenGL baseline that alternates with the timed frames. Scene carries the
// device, the models and the matrices between these steps. Close must follow Open whether or not
// Open succeeded.
const int kSoldiers = 64, kStatics = 200, kBones = 12, kSize = 320;

// A soldier: a column of kBones tubes of 8 sides, one bone each, in one
// batch whose palette names every bone.
std::string SoldierBytes()
{
    // Twelve tubes need 13 rings of 8 vertices, 104 in all, since neighbouring tubes share a ring.
    const int rings = kBones + 1, around = 8;
    std::vector<ModelVertexP> v((size_t)rings * around);
    for (int r = 0; r < rings; r++)
        for (int a = 0; a < around; a++) {
            ModelVertexP& p = v[(size_t)(r * around + a)];
            const float t = (float)a * 6.2831853f / around;
            p.pos[0] = 0.25f * std::cos(t);
            p.pos[1] = 0.15f * (float)r;
            p.pos[2] = 0.25f * std::sin(t);
            p.normal[0] = std::cos(t);
            p.normal[2] = std::sin(t);
            p.uv0[0] = (float)a / around;
            p.uv0[1] = (float)r / kBones;
            p.weight[0] = 1.0f;
            // Ring r follows bone r with full weight, so a tube's lower ring moves with its own
            // bone and its upper ring with the next one. Ring 12 has no bone of its own and takes
            // bone 11, which keeps the index inside the palette.
            p.bone[0] = (uint8_t)(r < kBones ? r : kBones - 1);
        }
    std::vector<uint16_t> idx;
    for (int r = 0; r < kBones; r++)
        for (int a = 0; a < around; a++) {
            // The modulo closes the tube: for r = 0 and a = 7, p0 is 7 and p1 is 0, and the ring
            // above gives q0 = 15 and q1 = 8.
            const uint16_t p0 = (uint16_t)(r * around + a), p1 = (uint16_t)(r * around + (a + 1) % around);
            const uint16_t q0 = (uint16_t)(p0 + around), q1 = (uint16_t)(p1 + around);
            // Both windings of every quad: 4 triangles.
            for (uint16_t i : { p0, p1, q1, p0, q1, q0, q1, p1, p0, q0, q1, p0 })
                idx.push_back(i);
        }
    ModelSurface surface {};
    surface.stage1Mode = 2;
    surface.alpha = 255;
    ModelTexture texture {};
    memcpy(texture.name, "soldier.tga", 12);
    texture.width = texture.height = 64;
    PrimitiveBatch batch {};
    batch.surface = &surface;
    batch.count = (uint16_t)idx.size();
    batch.span = (int32_t)v.size();
    batch.indices = idx.data();
    batch.paletteSize = kBones;
    // An identity palette, so the bone numbers stored in the vertices are also the segment
    // numbers.
    for (int i = 0; i < kBones; i++)
        batch.palette[i] = (uint8_t)i;
    PrimitiveGroup group {};
    group.first = &batch;
    group.firstCount = 1;
    SkinBlock skin {};
    skin.groups = &group;
    skin.groupCount = 1;
    std::vector<ModelSegment> segments(kBones);
    RenderModel lod {};
    lod.segmentCount = kBones;
    lod.segments = segments.data();
    lod.surfaceCount = 1;
    lod.surfaces = &surface;
    lod.layoutFlags = GPM_LOD_SKINNED;
    lod.skin = &skin;
    static ModelResource res;
    // The object is static, so it is cleared on each call. The pointers set below lead to locals
    // of this function, so its contents may be used only until the function returns.
    res = ModelResource {};
    res.header.magic[0] = 'G';
    res.header.magic[1] = 'P';
    res.header.kind = 'P';
    res.header.format = 2;
    res.header.version = 0x103;
    res.header.lodCount = 1;
    res.header.lods[0] = &lod;
    res.header.vertices = v.data();
    res.header.vertexCount = (int32_t)v.size();
    res.textures = &texture;
    res.textureCount = 1;
    ByteBuffer b;
    bytebuf_Init(&b);
    std::string out;
    // The bytes are copied out before the buffer is released. If writing fails the string stays
    // empty, which Open takes as failure.
    if (gpm_WriteModel(&res, &b) == 0)
        out.assign((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    return out;
}

// A crate: a unit box with each face split 3 x 3 (108 triangles).
std::string CrateBytes()
{
    std::vector<GpmSourceVertex> v;
    std::vector<uint32_t> idx;
    for (int f = 0; f < 6; f++) {
        // Faces come in pairs per axis, the odd one on the positive side: f = 3 gives axis 1 and
        // sign +1, the face at y = +0.5.
        const int axis = f / 2;
        const float sign = (f & 1) ? 1.0f : -1.0f;
        // Faces share no vertices, because normals differ at the edges: 16 for each face, 96 in
        // all.
        const uint32_t first = (uint32_t)v.size();
        for (int j = 0; j <= 3; j++)
            for (int i = 0; i <= 3; i++) {
                GpmSourceVertex p {};
                const float u = (float)i / 3 - 0.5f, w = (float)j / 3 - 0.5f;
                p.pos[axis] = 0.5f * sign;
                // Taking the other two axes in cyclic order makes u cross w point along +axis on
                // every face, which the winding choice below relies on.
                p.pos[(axis + 1) % 3] = u;
                p.pos[(axis + 2) % 3] = w;
                p.normal[axis] = sign;
                p.uv[0] = u + 0.5f;
                p.uv[1] = w + 0.5f;
                v.push_back(p);
            }
        for (int j = 0; j < 3; j++)
            for (int i = 0; i < 3; i++) {
                // Rows are 4 vertices wide: on face 1 (first = 16), j = 1 and i = 2 give a = 22, b
                // = 23, c = 26, d = 27.
                const uint32_t a = first + (uint32_t)(j * 4 + i), b = a + 1, c = a + 4, d = c + 1;
                // The order a, b, d has its normal along +axis, so negative faces swap two corners
                // to keep their triangles facing outwards.
                if (sign > 0)
                    idx.insert(idx.end(), { a, b, d, a, d, c });
                else
                    idx.insert(idx.end(), { a, d, b, a, c, d });
            }
    }
    GpmSourceMesh mesh { "CRATE", v.data(), (int32_t)v.size(), idx.data(), (int32_t)idx.size(), "crate.tga" };
    GpmSourceLod lod { &mesh, 1 };
    GpmModelSource src { &lod, 1 };
    ByteBuffer b;
    bytebuf_Init(&b);
    std::string out;
    if (gpm_BuildSegmented(&src, &b, nullptr, 0) == 0)
        out.assign((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b));
    bytebuf_Release(&b);
    return out;
}

// The model pointers are borrowed from the headers that gpm_LoadModel returns, so they must not be
// used after Close. The bones lie in one flat array, 12 matrices a soldier, soldier k starting at
// k * 12.
struct Scene
{
    IDirect3DDevice8* dev = nullptr;
    const RenderModel* soldier = nullptr;
    const RenderModel* crate = nullptr;
    std::vector<Matrix4> crates;
    std::vector<Matrix4> bones;
    int frame = 0;
};

bool Open(benchmark::State& state, Scene* s, uint32_t features)
{
    // The last argument 0 keeps a driver already set in the environment. It has to come before
    // plat_Init to have an effect there.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    // The platform is started once per process, while the rest of Open runs again each time a
    // benchmark function is entered.
    static bool platform = false;
    if (!platform) {
        plat_Init(0, nullptr);
        platform = true;
    }
    static const std::string& dir = tool_ScratchDir();
    if (dir.empty() || !tool_CreateHeaps(96u << 20, 2u << 20, 1u << 20)) {
        state.SkipWithError("no scratch folder or heaps");
        return false;
    }
    const std::string soldier = SoldierBytes(), crate = CrateBytes();
    if (soldier.empty() || crate.empty()
        || !tool_WriteFile(dir + "/soldier.3di", soldier.data(), soldier.size())
        || !tool_WriteFile(dir + "/crate.3di", crate.data(), crate.size())) {
        state.SkipWithError("the models could not be written");
        return false;
    }
    if (!glbench_OpenGhw(state, dir, "MODELDRAWBENCH", kSize, kSize)) return false;
    s->dev = ghw_GetDevice();
    // The same mask goes to gpm_Reset below, so that texture and model code work to one profile.
    tex_SetFeatureMask(features);
    tex_ResetRenderState(1000.0f);
    tex_CreateSystemTextures();
    tex_CreateEnvCubes();
    gpm_Reset(features);
    ModelHeader* hs = gpm_LoadModel("soldier.3di", nullptr);
    ModelHeader* hc = gpm_LoadModel("crate.3di", nullptr);
    if (!hs || !hc) {
        state.SkipWithError("the models do not load");
        return false;
    }
    gpm_FinishLoading();
    gpm_CreateBuffers();
    s->soldier = hs->lods[0];
    s->crate = hc->lods[0];
    s->crates.resize(kStatics);
    for (int i = 0; i < kStatics; i++) {
        math_Matrix4Identity(&s->crates[(size_t)i]);
        // Rows of 20 crates, ten deep: crate 45 stands at x = -5, z = 8.
        s->crates[(size_t)i].m[3][0] = (float)(i % 20) - 10.0f;
        s->crates[(size_t)i].m[3][1] = -1.5f;
        s->crates[(size_t)i].m[3][2] = 6.0f + (float)(i / 20);
    }
    s->bones.resize((size_t)kSoldiers * kBones);
    render_SetViewport(0, 0, kSize, kSize);
    Matrix4 view;
    math_Matrix4Identity(&view);
    view.m[3][1] = -1.0f;
    render_SetCamera(&view, 90.0f);
    render_SetFog(500.0f, 1000.0f, 1);
    SceneLightSet l {};
    l.keyOn = 1;
    l.key[0] = l.key[1] = l.key[2] = 0.8f;
    l.sky[0] = l.sky[1] = l.sky[2] = 0.4f;
    l.ground[0] = l.ground[1] = l.ground[2] = 0.2f;
    l.hemisphere = 1.0f;
    render_SetSceneLights(&l);
    return true;
}

// Models and textures go before the device. Run also calls this when Open stopped part-way, so a
// new step here must cope with things that were never created.
void Close()
{
    gpm_Exit();
    tex_DestroyEnvCubes();
    ghw_Shutdown();
    ghw_ReleaseD3D();
    d3dtest_SetBackend(D3DBACKEND_DEFAULT);
}

void DrawFrame(Scene* s)
{
    ghw_BeginScene();
    ghw_SetClearColor(0xFF404858u);
    ghw_Clear(nullptr, 3);
    // Reset at the start of each frame, so that afterwards the counters describe that frame alone,
    // as Run needs.
    tex_ResetDrawCounters();
    for (int i = 0; i < kStatics; i++) {
        model_Draw(s->crate, &s->crates[(size_t)i]);
        model_DrawAlpha(s->crate, &s->crates[(size_t)i]);
    }
    // Each soldier's bones sway a little, differently each frame.
    for (int k = 0; k < kSoldiers; k++) {
        Matrix4* b = &s->bones[(size_t)k * kBones];
        for (int j = 0; j < kBones; j++) {
            // The swing grows along the column: bone 0 stays still and bone 11 turns by at most
            // 0.22 radians. Adding k to the frame number puts each soldier at a different phase.
            math_Matrix4RotationZ(&b[j], 0.02f * (float)j * std::sin(0.1f * (float)(s->frame + k)));
            b[j].m[3][0] = (float)(k % 16) - 7.5f;
            b[j].m[3][1] = -1.5f;
            b[j].m[3][2] = 3.0f + (float)(k / 16);
        }
        model_Draw(s->soldier, b);
        model_DrawAlpha(s->soldier, b);
    }
    // Comes after every model and before the scene ends, so that what this frame queued is drawn
    // in it.
    tex_DrawSortedQueue();
    ghw_EndScene();
    // Run stops its clock after this returns, so its cost counts towards the frame.
    d3dtest_Finish(s->dev);
    s->frame++;
}

// Passed to the baseline as raw bytes with sizeof as the stride, so field order and size matter:
// four floats and a 32-bit colour, 20 bytes.
struct TLVertex
{
    float x, y, z, rhw;
    D3DCOLOR c;
};

// Mesa's own work of a frame: its draws and triangles straight in OpenGL,
// triangles of a pixel or two (as the device benchmark draws) spread over the
// target, so that the baseline is mostly Mesa's per-draw and per-vertex work.
std::vector<TLVertex> MesaVertices(int triangles)
{
    std::vector<TLVertex> v;
    // Makes twice the triangles of one draw: 108 gives 216 triangles, or 648 vertices.
    for (int t = 0; t < triangles * 2; t++) {
        // Positions stay within 0 to 311, so the 2-pixel legs remain inside the 320-pixel target.
        const float x = (float)(t * 7 % (kSize - 8)), y = (float)(t * 13 % (kSize - 8));
        // The unsigned product wraps, and its upper 24 bits become the colour under a full alpha.
        const D3DCOLOR c = 0xFF000000u | (uint32_t)(t * 2654435761u >> 8);
        v.push_back({ x, y, 0.5f, 1, c });
        v.push_back({ x + 2, y, 0.5f, 1, c });
        v.push_back({ x, y + 2, 0.5f, 1, c });
    }
    return v;
}

double Since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Run(benchmark::State& state, uint32_t features)
{
    Scene s;
    if (!Open(state, &s, features)) {
        Close();
        return;
    }
    DrawFrame(&s); // textures and programs made once
    const int draws = (int)(TexCountersNow.listCalls + TexCountersNow.stripCalls);
    const uint32_t triangles = TexCountersNow.triangles;
    // A whole-number average: 30,000 triangles in 264 draws would give 113. The fallback of 1
    // avoids dividing by zero when nothing was drawn.
    const int perDraw = draws ? (int)(triangles / (uint32_t)draws) : 1;
    const std::vector<TLVertex> v = MesaVertices(perDraw);
    const UINT bytes = (UINT)(v.size() * sizeof(TLVertex));
    // An untimed first pass, so that first-use costs stay out of the baseline's time.
    d3dtest_DirectDraws(s.dev, v.data(), bytes, sizeof(TLVertex), draws, perDraw, 8);
    // The baseline runs between the frames, so that both see the same load.
    double frame = 0, mesa = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        DrawFrame(&s);
        frame += Since(t0);
        // The library's own time then covers only the frame, while the baseline is timed by hand.
        state.PauseTiming();
        t0 = std::chrono::steady_clock::now();
        d3dtest_DirectDraws(s.dev, v.data(), bytes, sizeof(TLVertex), draws, perDraw, 8);
        mesa += Since(t0);
        state.ResumeTiming();
    }
    const double n = state.iterations() ? (double)state.iterations() : 1.0;
    frame /= n;
    mesa /= n;
    state.counters["draws"] = draws;
    state.counters["triangles"] = triangles;
    state.counters["frame_ms"] = frame * 1e3;
    state.counters["mesa_ms"] = mesa * 1e3;
    // With a frame of 10 ms and a baseline of 6 ms this is 0.4, and the ratio below about 1.67. It
    // turns negative if the baseline takes longer.
    state.counters["our_share"] = frame > 0 ? (frame - mesa) / frame : 0;
    state.counters["frame_vs_mesa"] = mesa > 0 ? frame / mesa : 0;
    Close();
}

void BM_ModelFrameShaders(benchmark::State& state)
{
    Run(state, 0);
}
BENCHMARK(BM_ModelFrameShaders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModelFrameFixedFunction(benchmark::State& state)
{
    Run(state, GPM_RESET_NO_VERTEX_SHADERS | GPM_RESET_NO_INDEXED_BLENDING | GPM_RESET_NO_PIXEL_SHADERS);
}
BENCHMARK(BM_ModelFrameFixedFunction)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
