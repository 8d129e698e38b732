// The texture manager on the recording device: cache keys and the DDS rule of
// tex_Load, the derived images, the system textures, the environment cubes by
// quality and their fills, the sun and the reset of the renderer's state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/math.h"
#include "gfx/gmat.h"
#include "gfx/imgfile.h"
#include "gfx/tex.h"
#include "platform/d3dx8/dximage.h"
#include "render/drawqueue.h"
#include "render/render.h"
#include "render/view.h"
#include "gfx/ghwstate.h"
#include "support/drawcapture.h"
#include "support/files_env.h"
#include "support/gfxtest.h"
#include "support/imgtest.h"
#include "support/testfs.h"

namespace {

// A face's direction n + a u + b r, normalised, by hand.
void Look(int face, double a, double b, double d[3])
{
    static const double normals[6][3]
        = { { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
    static const double ups[6][3]
        = { { 0, 1, 0 }, { 0, 1, 0 }, { 0, 0, -1 }, { 0, 0, 1 }, { 0, 1, 0 }, { 0, 1, 0 } };
    const double* n = normals[face];
    const double* u = ups[face];
    const double r[3] = { n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0] };
    double len = 0;
    for (int k = 0; k < 3; k++) {
        d[k] = n[k] + a * u[k] + b * r[k];
        len += d[k] * d[k];
    }
    for (int k = 0; k < 3; k++) d[k] /= std::sqrt(len);
}

LightLobe MakeLobe(float x, float y, float z, int r, int g, int b, float intensity, int exponent)
{
    const float len = std::sqrt(x * x + y * y + z * z);
    return LightLobe { x / len, y / len, z / len, (uint8_t)b, (uint8_t)g, (uint8_t)r, 0, intensity, exponent };
}

// Texel (i, j) of a face lit by the lobes: the sum of each lobe's colour
// times its intensity and its cosine to its exponent, cut at 255.
uint32_t LobeSum(int face, int i, int j, int edge, const LightLobe* lobes, int count)
{
    const double h = edge / 2;
    double d[3];
    Look(face, (h - (j + 0.5)) / h, (h - (i + 0.5)) / h, d);
    double sum[3] = { 0, 0, 0 };
    for (int n = 0; n < count; n++) {
        const LightLobe& l = lobes[n];
        const double dot = -(d[0] * l.x + d[1] * l.y + d[2] * l.z);
        if (dot <= 0) continue;
        const double w = std::pow(dot, l.exponent) * l.intensity;
        sum[0] += w * l.red;
        sum[1] += w * l.green;
        sum[2] += w * l.blue;
    }
    uint32_t want = 0xFF000000u;
    for (int k = 0; k < 3; k++) want |= (sum[k] > 255 ? 255u : (uint32_t)sum[k]) << (16 - 8 * k);
    return want;
}

class TexTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        filestest_Setup();
        dir = filestest_Dir("tex");
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        d3dtest_DefaultProfile(&profile);
        ASSERT_EQ(gfxtest_Open(&profile), 0);
        ASSERT_EQ(ghw_Init(nullptr, window, 0, 640, 480, 1, 1, 3, 0), 0);
        tex_Reset();
        render_ResetState();
    }
    void TearDown() override
    {
        tex_Reset();
        file_SetDirectoryMode(0);
        gfxtest_End();
    }
    std::string Path(const char* name) { return dir + "/" + name; }
    void WriteTga(const char* name, const std::vector<uint32_t>& px, int w, int h)
    {
        std::vector<uint8_t> f;
        ASSERT_EQ(dximg_WriteTga(px.data(), (UINT)w, (UINT)h, 32, 0, 0, &f), 0);
        ASSERT_TRUE(test_WriteFile(Path(name), std::string(f.begin(), f.end())));
    }
    void WriteDds(const char* name, uint32_t colour, int side)
    {
        std::vector<uint32_t> px((size_t)side * side, colour);
        DxImage img;
        ASSERT_EQ(dximg_FromPixels(px.data(), (UINT)side, (UINT)side, D3DFMT_DXT1, 0, &img), 0);
        std::vector<uint8_t> f;
        ASSERT_EQ(dximg_WriteDds(img, &f), 0);
        ASSERT_TRUE(test_WriteFile(Path(name), std::string(f.begin(), f.end())));
    }
    void WritePcx(const char* name, const std::vector<uint32_t>& px, int w, int h)
    {
        ImageBuffer img = {};
        ASSERT_EQ(tex_AllocImage(&img, w, h), 0);
        memcpy(img.pixels, px.data(), px.size() * 4);
        ASSERT_EQ(pcx_Write(&img, Path(name).c_str()), 0);
        tex_FreeImage(&img);
    }
    // An 8-bit PCX whose palette entry i is the grey (i, i, i).
    void WriteGreyPcx(const char* name, const std::vector<uint8_t>& idx, int w, int h)
    {
        uint32_t palette[256];
        for (uint32_t i = 0; i < 256; i++)
            palette[i] = i * 0x010101u;
        ASSERT_EQ(imgtest_WritePal8(Path(name), idx, w, h, palette), 0);
    }
    static std::vector<uint32_t> Pixels(GTexture* t)
    {
        std::vector<uint32_t> out((size_t)t->width * (size_t)t->height);
        EXPECT_EQ(gtex_ReadPixels(t, out.data(), 0), 0);
        return out;
    }
    static uint32_t CubeTexel(GEnvCube* c, int face, int x, int y)
    {
        D3DLOCKED_RECT lr;
        EXPECT_EQ(
            c->cubeTexture->LockRect((D3DCUBEMAP_FACES)face, 0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t p;
        memcpy(&p, (const uint8_t*)lr.pBits + (size_t)y * (size_t)lr.Pitch + (size_t)x * 4, 4);
        c->cubeTexture->UnlockRect((D3DCUBEMAP_FACES)face, 0);
        return p;
    }

    // How many texels of a lit cube are not the lobes' sums (the first few said).
    static int WrongLitTexels(GEnvCube* cube, const LightLobe* lobes, int count)
    {
        int wrong = 0;
        for (int face = 0; face < 6; face++)
            for (int j = 0; j < cube->width; j++)
                for (int i = 0; i < cube->width; i++) {
                    const uint32_t want = LobeSum(face, i, j, cube->width, lobes, count);
                    const uint32_t seen = CubeTexel(cube, face, i, j);
                    if (seen != want && ++wrong <= 5)
                        ADD_FAILURE() << "face " << face << " texel " << i << "," << j << std::hex << ": " << seen
                                      << " for " << want;
                }
        return wrong;
    }

    std::string dir;
    HWND window = nullptr;
    D3DRecProfile profile;
};

TEST_F(TexTest, LoadPrefersTheDdsUnlessTheTgaIsOnDiskInFolderMode)
{
    WriteTga("W.tga", std::vector<uint32_t>(16, 0xFF00FF00), 4, 4);
    WriteDds("W.dds", 0xFFFF0000, 8);
    Ghw.m_Workarounds.dxt3Usable = 1;
    std::string name = Path("W.tga");
    GTexture* t = tex_Load(name.c_str(), 0, GTEX_CLAMP);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(std::string(t->name), name + ":1");
    EXPECT_EQ(t->flags, (uint32_t)GTEX_CLAMP | 0x80100000u);
    EXPECT_EQ(t->width, 8);
    EXPECT_NE(t->contentSum, 0);
    EXPECT_EQ(tex_Load(name.c_str(), 0, 0), t); // cached by its key

    file_SetDirectoryMode(1);
    GTexture* v = tex_Load(name.c_str(), 1, 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v->name), name + ":2");
    EXPECT_EQ(v->width, 4);
    EXPECT_EQ(v->flags, (uint32_t)GTEX_ALPHA4);
    EXPECT_EQ(Pixels(v)[0], 0xFF00FF00u);
    // 16 pixels x 2 bytes of 00 FF 00 FF: the content sum of the first half.
    EXPECT_EQ(v->contentSum, 16 * 255);
}

TEST_F(TexTest, MdtNamesNeverTryTheDdsAndGetNoAlpha4)
{
    WriteTga("M.MDT", std::vector<uint32_t>(4, 0x80102030), 2, 2);
    WriteDds("M.dds", 0xFFFF0000, 8);
    std::string name = Path("M.MDT");
    GTexture* t = tex_Load(name.c_str(), 0, 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 2);
    EXPECT_EQ(t->flags, 0u);
    EXPECT_EQ(Pixels(t)[3], 0x80102030u);
    EXPECT_EQ(tex_Load(Path("none.tga").c_str(), 0, 0), nullptr);
    EXPECT_EQ(tex_Load(Path("Q.bmp").c_str(), 0, 0), nullptr); // no Q.dds, and not an image we read
    // Another extension beside a DDS still finds the DDS.
    ASSERT_NE(tex_Load(Path("M.bmp").c_str(), 0, 0), nullptr);
    std::string longName(70, 'x');
    EXPECT_EQ(tex_Load((longName + ".tga").c_str(), 0, 0), nullptr);
}

TEST_F(TexTest, DerivedImages)
{
    WritePcx("D.pcx", { 0xFFC04020, 0xFF123400 }, 2, 1);
    WriteTga("D.tga", { 0x80C04020, 0x80C04020 }, 2, 1);
    std::string pcx = Path("D.pcx"), tga = Path("D.tga");
    GTexture* d = tex_LoadDoubled(tga.c_str(), 0, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Pixels(d)[0], 0x80FF8040u);
    EXPECT_EQ(d->flags, (uint32_t)GTEX_ALPHA4);
    EXPECT_EQ(d->contentSum, 0);
    // The doubled texture shares the plain key: a later plain load returns it.
    EXPECT_EQ(tex_Load(tga.c_str(), 0, 0), d);

    GTexture* ca = tex_LoadAlphaCA(pcx.c_str(), 0, TEX_INVERT_ALPHA);
    ASSERT_NE(ca, nullptr);
    EXPECT_EQ(std::string(ca->name), pcx + ":CA:1");
    EXPECT_EQ(Pixels(ca), (std::vector<uint32_t> { 0xDFFFFFFF, 0xFFFFFFFF })); // 255 - 0x20, 255 - 0
    // The mask applies to names written with ".PCX"; others load as they are.
    WritePcx("DM.PCX", { 0xFFC04020, 0xFF123400 }, 2, 1);
    GTexture* mask = tex_LoadAlphaMask(Path("DM.PCX").c_str(), 1, 0);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(Pixels(mask), (std::vector<uint32_t> { 0x20FFFFFF, 0x00FFFFFF }));
    GTexture* plain = tex_LoadAlphaMask(pcx.c_str(), 1, 0);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(Pixels(plain), (std::vector<uint32_t> { 0xFFC04020, 0xFF123400 }));

    WriteGreyPcx("A.pcx", { 0, 90 }, 2, 1); // greys 0 and 90: alpha (3 x 90 x 85) >> 8 = 89
    GTexture* wa = tex_LoadWithAlphaFile(pcx.c_str(), Path("A.pcx").c_str(), 0, 0);
    ASSERT_NE(wa, nullptr);
    EXPECT_EQ(std::string(wa->name), pcx + "/" + Path("A.pcx") + ":1");
    EXPECT_EQ(Pixels(wa), (std::vector<uint32_t> { 0x00C04020, 0x59123400 }));
}

TEST_F(TexTest, NormalMaps)
{
    uint32_t flat[16];
    for (uint32_t& p : flat)
        p = 0x80000040;
    uint32_t out[16];
    tex_NormalMap(flat, 4, 4, 1.0f, out);
    EXPECT_EQ(out[5], 0x807F7FFFu);
    // A ramp rising along x by 2 per texel with scale 1: (-4, 0, 2) normalised.
    uint32_t ramp[16];
    for (int i = 0; i < 16; i++)
        ramp[i] = 0xFF000000u | (uint32_t)(10 + 2 * (i % 4));
    tex_NormalMap(ramp, 4, 4, 1.0f, out);
    double x = -4 / std::sqrt(20.0), z = 2 / std::sqrt(20.0);
    EXPECT_EQ(out[5] >> 16 & 255, (uint32_t)((x + 1) * 127.5));
    EXPECT_EQ(out[5] >> 8 & 255, 127u);
    EXPECT_EQ(out[5] & 255, (uint32_t)((z + 1) * 127.5));

    WritePcx("B.pcx", std::vector<uint32_t>(16, 0xFF000040), 4, 4);
    GTexture* b = tex_LoadBump(Path("B.pcx").c_str(), 0, 0, 2.0f);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->flags, (uint32_t)TEX_NORMAL_MAP);
    EXPECT_EQ(Pixels(b)[0], 0xFF7F7FFFu);
    WriteGreyPcx("H.pcx", std::vector<uint8_t>(16, 200), 4, 4);
    GTexture* ba = tex_LoadBumpAlpha(Path("plain.pcx").c_str(), Path("H.pcx").c_str(), 0, 0, 1.0f);
    ASSERT_NE(ba, nullptr);
    EXPECT_EQ(Pixels(ba)[0], 0xFF7F7FFFu);
    EXPECT_EQ(tex_LoadBumpAlpha(Path("other.pcx").c_str(), Path("none.pcx").c_str(), 0, 0, 1.0f), nullptr);
}

TEST_F(TexTest, SystemTexturesAreMadeOnce)
{
    int32_t materials = ghw_ObjectCount(GOBJ_MATERIAL);
    tex_CreateSystemTextures();
    GTexture* ramp = tex_GetSystemTexture(0);
    ASSERT_NE(ramp, nullptr);
    EXPECT_EQ(ramp->flags, (uint32_t)GTEX_CLAMP);
    EXPECT_EQ(Pixels(ramp)[10], 0xFF282828u);
    GTexture* clip = tex_GetSystemTexture(1);
    EXPECT_EQ(clip->flags, 0x140003u);
    std::vector<uint32_t> c = Pixels(clip);
    EXPECT_EQ(c[1], 0x007F7F7Fu);
    EXPECT_EQ(c[6], 0xFF7F7F7Fu);
    EXPECT_EQ(Pixels(tex_GetSystemTexture(2))[0], 0xFF808080u);
    GTexture* phong = tex_GetSystemTexture(3);
    EXPECT_EQ(phong->flags, 0x100001u);
    std::vector<uint32_t> ph = Pixels(phong);
    EXPECT_EQ(ph[255 * 256 + 7], 0x07FFFFFFu);
    // f = 128/255: red trunc(255 f^4), green trunc(255 f^16), blue 0.
    double f = 128.0 / 255.0;
    uint32_t r = (uint32_t)(255 * std::pow(f, 4)), g = (uint32_t)(255 * std::pow(f, 16));
    EXPECT_EQ(ph[128 * 256 + 200], 200u << 24 | r << 16 | g << 8);
    EXPECT_EQ(ghw_ObjectCount(GOBJ_MATERIAL), materials + 1);
    tex_CreateSystemTextures();
    EXPECT_EQ(tex_GetSystemTexture(0), ramp);
    EXPECT_EQ(ghw_ObjectCount(GOBJ_MATERIAL), materials + 1);
}

TEST_F(TexTest, CubeSizesByQualityAndTheirFills)
{
    struct Case
    {
        int quality, sky, normalizer;
    } cases[] = { { 0, 64, 64 }, { 1, 128, 128 }, { 2, 256, 256 }, { 3, 128, 256 } };
    tex_SetFeatureMask(0);
    for (const Case& c : cases) {
        tex_SetTextureQuality(c.quality);
        tex_CreateEnvCubes();
        ASSERT_NE(tex_GetSkyCube(), nullptr);
        EXPECT_EQ(tex_GetSkyCube()->width, c.sky) << c.quality;
        EXPECT_EQ(tex_GetSunCube()->width, 64) << c.quality;
        EXPECT_EQ(tex_GetNormalizerCube()->width, c.normalizer) << c.quality;
    }
    EXPECT_EQ(ghw_ObjectCount(GOBJ_ENVCUBE), 3);
    EXPECT_EQ(ghw_GetMemory(4), (128 * 128 + 64 * 64 + 256 * 256) * 26);
    uint32_t centre = CubeTexel(tex_GetNormalizerCube(), 0, 128, 128);
    EXPECT_NEAR((int)(centre >> 16 & 255), 255, 1);
    EXPECT_NEAR((int)(centre >> 8 & 255), 128, 1);
    EXPECT_NEAR((int)(centre & 255), 128, 1);
    // The sky is lit from above (+Y, where lobe 1 of blue light travels down
    // from) and dark to the side away from every lobe.
    uint32_t top = CubeTexel(tex_GetSkyCube(), 2, 64, 64);
    EXPECT_GT(top & 255, 0u);
    tex_DestroyEnvCubes();
    EXPECT_EQ(ghw_ObjectCount(GOBJ_ENVCUBE), 0);
    EXPECT_EQ(ghw_GetMemory(4), 0);

    // Without hardware transform and lighting the cubes are made but not filled.
    tex_SetFeatureMask(1);
    tex_SetTextureQuality(0);
    tex_CreateEnvCubes();
    EXPECT_EQ(CubeTexel(tex_GetNormalizerCube(), 0, 32, 32), 0u);
    ModelRender.vertexBlendMode = 3;
    tex_RefillEnvCubes();
    EXPECT_EQ(ModelRender.vertexBlendMode, -1);
}

// Every texel of a lobe-lit cube and of the normaliser against the sums
// written out directly: face f's texel (i, j) looks along n + a u + b (n x u),
// normalised, with a and b running from 1 to -1 over the rows and columns
// (at texel centres for the lobes, at texel corners for the normaliser).
// The lobes reach every exponent the game's cubes use and light that misses
// a face.
TEST_F(TexTest, CubeFillsAreTheLobeSumsAndTheNormalsTexelForTexel)
{
    const LightLobe lobes[] = { MakeLobe(0, -1, 0, 64, 64, 255, 0.3f, 1), MakeLobe(0, 1, 0, 255, 192, 0, 0.25f, 3),
        MakeLobe(-0.15f, -1.0f, -0.2f, 255, 240, 128, 1.25f, 50),
        MakeLobe(-0.5f, -1.0f, -0.65f, 255, 240, 128, 1.0f, 60), MakeLobe(0.7f, 0.2f, 0.1f, 255, 240, 160, 1.5f, 8) };
    const int edge = 32;
    GEnvCube lit(edge), normals32(edge);
    ASSERT_EQ(lit.CreateResources(), 0);
    ASSERT_EQ(normals32.CreateResources(), 0);
    lit.Fill(lobes, 5);
    normals32.FillNormalizer();
    EXPECT_EQ(WrongLitTexels(&lit, lobes, 5), 0);
    const double h = edge / 2;
    int wrong = 0, litTexels = 0;
    for (int face = 0; face < 6; face++)
        for (int j = 0; j < edge; j++)
            for (int i = 0; i < edge; i++) {
                double d[3];
                Look(face, (h - j) / h, (h - i) / h, d);
                uint32_t normal = 0xFF000000u;
                for (int k = 0; k < 3; k++) normal |= (uint32_t)(d[k] * 127.5 + 128.0) << (16 - 8 * k);
                const uint32_t seenNormal = CubeTexel(&normals32, face, i, j);
                litTexels += (CubeTexel(&lit, face, i, j) & 0xFFFFFF) != 0;
                if (seenNormal != normal && ++wrong <= 5)
                    ADD_FAILURE() << "face " << face << " texel " << i << "," << j << std::hex << ": normal "
                                  << seenNormal << " for " << normal;
            }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(litTexels, edge * edge) << "the lobes light more than a face's worth of texels";
}

// Fills are kept and made again only from other inputs: the same lobes on
// another cube, a lobe changed in one field, another edge, and the first
// lobes again once more fills than are kept came between.
TEST_F(TexTest, CubeFillsOfOtherLobesOrEdgesAreWorkedOutAgain)
{
    LightLobe lobes[] = { MakeLobe(0, -1, 0, 64, 128, 255, 0.15f, 1), MakeLobe(0.3f, -1, 0.2f, 255, 240, 160, 1.5f, 8) };
    struct Case
    {
        const char* what;
        int edge;
        void (*change)(LightLobe*);
    };
    const Case cases[] = {
        { "the first fill", 16, nullptr },
        { "the same lobes on another cube", 16, nullptr },
        { "another colour", 16, [](LightLobe* l) { l[1].red = 10; } },
        { "another intensity", 16, [](LightLobe* l) { l[1].intensity = 0.5f; } },
        { "another exponent", 16, [](LightLobe* l) { l[1].exponent = 2; } },
        { "another direction", 16, [](LightLobe* l) { l[1] = MakeLobe(-0.3f, -1, 0.2f, 255, 240, 160, 1.5f, 8); } },
        { "a smaller edge", 8, nullptr },
        { "a larger edge", 24, nullptr },
        { "the first lobes again, after more fills than are kept", 16, nullptr },
    };
    const LightLobe first[2] = { lobes[0], lobes[1] };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LightLobe use[2] = { first[0], first[1] };
        if (c.change) c.change(use);
        GEnvCube cube(c.edge), normals(c.edge);
        ASSERT_EQ(cube.CreateResources(), 0);
        ASSERT_EQ(normals.CreateResources(), 0);
        cube.Fill(use, 2);
        EXPECT_EQ(WrongLitTexels(&cube, use, 2), 0);
        normals.FillNormalizer();
        // The centre of the +X face points along +X whatever the edge.
        EXPECT_EQ(CubeTexel(&normals, 0, c.edge / 2, c.edge / 2) & 0xFF0000u, 0xFF0000u);
    }
}

TEST_F(TexTest, CubesSurviveADeviceResetAndAreRefilled)
{
    tex_SetFeatureMask(0);
    tex_SetTextureQuality(0);
    tex_CreateEnvCubes();
    ghw_SetDeviceLossHooks(nullptr, tex_RefillEnvCubes);
    ASSERT_EQ(ghw_ResizeDevice(window, 640, 480), 0); // fails while default-pool cubes are held
    GEnvCube* n = tex_GetNormalizerCube();
    ASSERT_NE(n->cubeTexture, nullptr);
    EXPECT_NEAR((int)(CubeTexel(n, 0, 32, 32) >> 16 & 255), 255, 1);
    EXPECT_EQ(CubeTexel(tex_GetSkyCube(), 2, 32, 32), 0u); // the sky waits for the terrain's refill
    ghw_SetDeviceLossHooks(nullptr, nullptr);
}

TEST_F(TexTest, SunDirectionAndRenderStateReset)
{
    math_InitSinTable();
    float sun[3];
    tex_GetSunDirection(sun);
    EXPECT_FLOAT_EQ(sun[0], -0.17364502f);
    // Just under 225 degrees, scaled by cos 10: about (0.6964, -0.6964).
    EXPECT_NEAR(sun[1], 0.6964, 0.001);
    EXPECT_NEAR(sun[2], -0.6964, 0.001);
    int32_t fixed[3];
    tex_GetSunDirectionFixed(fixed);
    EXPECT_NEAR(fixed[0], -45637, 40);
    EXPECT_EQ(fixed[1], 11380);
    EXPECT_NEAR(fixed[2], 45637, 40);
    EXPECT_EQ(fixed[0], (int32_t)std::lround(sun[2] * 65536.0f));

    TexMatrixTable[1].m[0][1] = 5;
    ModelRender.vsConstants[3] = 2;
    tex_PushPassAltSet(); // the reset drops pushed contexts
    tex_ResetRenderState(0.5f);
    EXPECT_EQ(RenderView.farPlane, 1.0f);
    EXPECT_FLOAT_EQ(RenderView.nearPlane, 0.2f);
    EXPECT_EQ(tex_PassDepth(), 1);
    const PassContext* base = tex_CurrentPass();
    EXPECT_EQ(base->excludeMask, 0x10000u);
    EXPECT_EQ(base->requireMask, 0u);
    EXPECT_EQ(base->texFrames + base->materialSelect + base->alphaTests + base->texAnim + base->materialColours, 5);
    EXPECT_EQ(base->materialOverride, nullptr);
    EXPECT_EQ(ModelRender.vsConstants[3], 0.0f);
    EXPECT_EQ(ModelRender.vsConstants[39], 1.0f);
    EXPECT_EQ(TexMatrixTable[1].m[0][1], 0.0f);
    EXPECT_EQ(TexMatrixTable[1].m[3][3], 1.0f);
    EXPECT_EQ(MaterialColourTable[1][0], 1.0f);
    EXPECT_EQ(MaterialColourTable[0][3], 0.0f);
    EXPECT_EQ(MaterialScalarTable[0], 0.0f);
    EXPECT_EQ(MaterialScalarTable[1], 1.0f);
    EXPECT_EQ(RenderView.globalAlpha, 1.0f);
    tex_ResetRenderState(1024.0f);
    EXPECT_EQ(RenderView.farPlane, 1024.0f);
    tex_SetFeatureMask(2 | 8);
    EXPECT_EQ(tex_GetCaps()->word[GHWCAP_HWVS], 0);
    EXPECT_EQ(tex_GetCaps()->word[GHWCAP_PALSKIN], 0);
    EXPECT_NE(tex_GetCaps()->word[GHWCAP_CUBEMAP], 0);
}

} // namespace

namespace {

TEST_F(TexTest, ResetSetsTheClearDepthJustInFrontOfTheFarPlane)
{
    GhwDrawSettings.clearDepth = 1.0f;
    tex_ResetRenderState(1024);
    uint32_t bits;
    memcpy(&bits, &GhwDrawSettings.clearDepth, 4);
    EXPECT_EQ(bits, 0x3F7FFE00u);
}

TEST_F(TexTest, FogModeResetSendsTheFogAgain)
{
    ghw_SetFogMode(0);
    IDirect3DDevice8* dev = ghw_GetDevice();
    size_t before = gfxtest_Calls(dev, D3DOP_SetRenderState).size();
    ghw_SetFogMode(0);  // unchanged: nothing is sent
    EXPECT_EQ(gfxtest_Calls(dev, D3DOP_SetRenderState).size(), before);
    tex_ResetFogMode();
    EXPECT_EQ(ghw_GetFogMode(), 0);
    EXPECT_GT(gfxtest_Calls(dev, D3DOP_SetRenderState).size(), before);
}

TEST_F(TexTest, DarkeningMultipliesTheRectangle)
{
    IDirect3DDevice8* dev = ghw_GetDevice();
    ASSERT_EQ(ghw_BeginScene(), 0);
    size_t mark = d3dtest_CallCount(dev);
    tex_DarkenScreen(64, 32);
    std::vector<std::string> blends;
    for (size_t i = mark; i < d3dtest_CallCount(dev); i++) {
        const D3DRecCall* c = d3dtest_Call(dev, i);
        if (c->op == D3DOP_SetRenderState && (c->a[0] == D3DRS_SRCBLEND || c->a[0] == D3DRS_DESTBLEND))
            blends.push_back(std::to_string(c->a[0]) + "=" + std::to_string(c->a[1]));
    }
    // Destination colour times 0x60 first, the usual alpha blend after.
    const std::vector<std::string> want = {"19=9", "20=1", "19=5", "20=6"};
    ASSERT_GE(blends.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(blends.end() - 4, blends.end()), want);
    auto draws = capture_Since(mark);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, D3DPT_TRIANGLESTRIP);
    ASSERT_EQ(draws[0].vertices.size(), 4u);
    EXPECT_FLOAT_EQ(draws[0].vertices[3].x, 64);
    EXPECT_FLOAT_EQ(draws[0].vertices[3].y, 32);
    EXPECT_FLOAT_EQ(draws[0].vertices[3].rhw, 0.5f);
    EXPECT_EQ(draws[0].vertices[0].diffuse, 0xFF606060u);
}

}  // namespace
