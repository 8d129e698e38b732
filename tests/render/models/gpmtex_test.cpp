// Model textures on the recording device: which loader a texture record
// picks, the checkered placeholder of a missing image and its size limit,
// the texture-animation matrix and the choice of a texture frame.
#include "render/models/gpmtex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/rand.h"
#include "core/str.h"
#include "gfx/ghw.h"
#include "gfx/gtex.h"
#include "gfx/tex.h"
#include "platform/d3dx8/dximage.h"
#include "render/models/ctrlreg.h"
#include "render/models/gpm.h"
#include "render/models/gpmfile.h"
#include "support/files_env.h"
#include "support/gfxtest.h"
#include "support/testfs.h"

namespace {

class ModelTextures : public GfxDeviceTest
{
protected:
    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        ASSERT_NE(gfxtest_OpenDevice(window, &profile, 640, 480), nullptr);
        tex_Reset();
        gpm_Reset(0);
        gpm_SetModelTextureDetail(0);
        gpm_SetTextureSizeFlag(1); // as at program start: no model loaded yet
        gpm_ClearTrace();
        WriteTga("col.tga", 0xFF204080);
        WriteTga("mask.tga", 0x80FFFFFF);
    }
    void TearDown() override
    {
        gpm_Reset(0);
        tex_Reset();
        GfxDeviceTest::TearDown();
    }
    void WriteTga(const char* name, uint32_t colour)
    {
        std::vector<uint32_t> px(16, colour);
        std::vector<uint8_t> f;
        ASSERT_EQ(dximg_WriteTga(px.data(), 4, 4, 32, 0, 0, &f), 0);
        ASSERT_TRUE(test_WriteFile(name, std::string(f.begin(), f.end())));
    }
    static ModelTexture Record(const char* name, const char* second, uint16_t flags, int16_t w, int16_t h)
    {
        ModelTexture t {};
        str_Copy(t.name, sizeof t.name, name);
        str_Copy(t.secondName, sizeof t.secondName, second);
        t.flags = flags;
        t.width = w;
        t.height = h;
        return t;
    }
    // The placeholder a record got: its name and size.
    static void ExpectPlaceholder(ModelTexture* t, int variant, const char* name, int32_t w, int32_t h)
    {
        GTexture* got = gpm_BindTexture(t, variant, 0);
        ASSERT_NE(got, nullptr) << name;
        EXPECT_STREQ(got->name, name);
        EXPECT_EQ(got->width, w) << name;
        EXPECT_EQ(got->height, h) << name;
    }
};

TEST_F(ModelTextures, TheRecordFlagsChooseTheImagesATextureIsMadeFrom)
{
    struct Case
    {
        const char* name;
        uint16_t flags;
        const char* key; // the texture manager's cache key of what was loaded
        const char* trace;
    } cases[] = {
        { "col.tga", 0, "col.tga:1", "'col.tga'\n" },
        // The second name alone, although the first is set and exists.
        { "col.tga", GPM_MTEX_ALPHA_ONLY, "mask.tga:1", "'mask.tga'\n" },
        { "", 0, "mask.tga:1", "'mask.tga'\n" },
        { "col.tga", GPM_MTEX_WITH_ALPHA, "col.tga/mask.tga:1", "'col.tga' + 'mask.tga'\n" },
    };
    for (const Case& c : cases) {
        tex_Reset();
        gtex_DestroyAll();
        gpm_ClearTrace();
        ModelTexture t = Record(c.name, "mask.tga", c.flags, 64, 64);
        GTexture* got = gpm_BindTexture(&t, 0, 0);
        ASSERT_NE(got, nullptr) << c.key;
        EXPECT_STREQ(got->name, c.key);
        EXPECT_EQ(t.variant0, got);
        EXPECT_EQ(t.variant1, nullptr);
        EXPECT_EQ(gpm_BindTexture(&t, 0, 0), got) << "made once";
        EXPECT_STREQ(gpm_TraceText(), c.trace);
    }
    ModelTexture t = Record("col.tga", "mask.tga", 0, 64, 64);
    GTexture* v1 = gpm_BindTexture(&t, 1, 0);
    ASSERT_NE(v1, nullptr);
    EXPECT_STREQ(v1->name, "col.tga:2");
    GTexture* bump = gpm_BindTexture(&t, 0, 1);
    ASSERT_NE(bump, nullptr);
    EXPECT_STREQ(bump->name, "col.tga:BA:1");
    EXPECT_EQ(t.bump, bump);
    EXPECT_EQ(gpm_BindTexture(&t, 2, 0), nullptr);
    EXPECT_EQ(gpm_BindTexture(nullptr, 0, 0), nullptr);
}

TEST_F(ModelTextures, AMissingImageGivesTheCheckeredPlaceholder)
{
    // 4 x 4 squares: light where bit 2 of x ^ y is set.
    const uint32_t L = 0xFF505050u, D = 0xFF303030u;
    const uint32_t row0[9] = { D, D, D, D, L, L, L, L, D };
    const uint32_t row4[9] = { L, L, L, L, D, D, D, D, L };
    for (int x = 0; x < 9; x++) {
        EXPECT_EQ(gpm_PlaceholderPixel(x, 0), row0[x]) << x;
        EXPECT_EQ(gpm_PlaceholderPixel(x, 3), row0[x]) << x;
        EXPECT_EQ(gpm_PlaceholderPixel(x, 4), row4[x]) << x;
    }

    ModelTexture t = Record("nothere.tga", "", 0, 64, 32);
    ExpectPlaceholder(&t, 1, "S1W64H32", 64, 32);
    GTexture* got = (GTexture*)t.variant1;
    ASSERT_NE(got, nullptr);
    std::vector<uint32_t> px(64 * 32);
    ASSERT_EQ(gtex_ReadPixels(got, px.data(), 0), 0);
    EXPECT_EQ(px[0], D);
    EXPECT_EQ(px[4], L);
    EXPECT_EQ(px[4 * 64 + 4], D);
    EXPECT_EQ(px[31 * 64 + 63], (31 ^ 63) & 4 ? L : D);

    // No bump texture is made up for a missing image.
    EXPECT_EQ(gpm_BindTexture(&t, 0, 1), nullptr);
}

TEST_F(ModelTextures, PlaceholdersAreHeldTo256OnceAModelHasLoaded)
{
    ModelTexture before = Record("gone.tga", "", 0, 512, 300);
    ExpectPlaceholder(&before, 0, "S0W512H300", 512, 300);

    gpm_SetTextureSizeFlag(0); // what every successful model load leaves
    ASSERT_NE(gpm_PlaceholderSizeFlag(), 0);
    ModelTexture after = Record("gone.tga", "", 0, 512, 300);
    ExpectPlaceholder(&after, 0, "S0W256H256", 256, 256);
    EXPECT_EQ(after.width, 256) << "the record itself is lowered";

    // Sizes straight from a file never ask for more than 2048 a side, nor
    // for nothing.
    GTexture* huge = gpm_PlaceholderTexture(0, 32767, -5, 0);
    ASSERT_NE(huge, nullptr);
    EXPECT_STREQ(huge->name, "S0W2048H1");
}

// ---- texture animation ---------------------------------------------------------------------------
NodeController Ctrl(uint8_t kind, uint8_t param, uint16_t rate, int16_t low, int16_t high)
{
    return NodeController { kind, param, rate, low, high };
}

// u' = u m00 + v m10 + m20 and v' = u m01 + v m11 + m21.
void Apply(const D3DMATRIX& m, float u, float v, float* ou, float* ov)
{
    *ou = u * m.m[0][0] + v * m.m[1][0] + m.m[2][0];
    *ov = u * m.m[0][1] + v * m.m[1][1] + m.m[2][1];
}

TEST(TexAnimMatrix, ControllersMoveTheirOwnColumn)
{
    D3DMATRIX m;
    gpm_TexAnimMatrix(&m, 12345, nullptr, nullptr);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f) << r << c;

    struct Case
    {
        NodeController u, v;
        uint32_t t; // 1/256 s
        float in[2], out[2];
    } cases[] = {
        // Kind 16 at rate 256 moves a texture width a second: half a second is half a width.
        { Ctrl(16, 0, 256, 0, 0), Ctrl(0, 0, 0, 0, 0), 128, { 0.25f, 0.5f }, { 0.75f, 0.5f } },
        { Ctrl(17, 0, 256, 0, 0), Ctrl(16, 0, 512, 0, 0), 64, { 0.0f, 0.0f }, { -0.25f, 0.5f } },
        // The parameter starts the phase 1/256 of a turn a step later: 64 steps a quarter.
        { Ctrl(16, 64, 0, 0, 0), Ctrl(0, 0, 0, 0, 0), 999, { 0.0f, 0.0f }, { 0.25f, 0.0f } },
        // A quarter turn of u and v about the centre: (1, 0.5) goes to (0.5, 0).
        { Ctrl(32, 0, 256, 0, 0), Ctrl(32, 0, 256, 0, 0), 64, { 1.0f, 0.5f }, { 0.5f, 0.0f } },
        { Ctrl(32, 0, 256, 0, 0), Ctrl(32, 0, 256, 0, 0), 64, { 0.5f, 0.5f }, { 0.5f, 0.5f } },
        { Ctrl(33, 0, 256, 0, 0), Ctrl(33, 0, 256, 0, 0), 64, { 1.0f, 0.5f }, { 0.5f, 1.0f } },
        // Register kinds: w = low/256 + (high - low)/256 x register; 114 offsets, 116 scales.
        { Ctrl(114, 7, 0, 0, 512), Ctrl(116, 7, 0, 256, 768), 0, { 0.5f, 0.5f }, { 1.5f, 1.0f } },
        { Ctrl(115, 7, 0, 0, 512), Ctrl(0, 0, 0, 0, 0), 0, { 0.0f, 0.5f }, { 0.5f, 0.5f } },
    };
    CtrlRegValues[7] = 0x8000; // 0.5
    for (const Case& c : cases) {
        gpm_TexAnimMatrix(&m, c.t, &c.u, &c.v);
        float u, v;
        Apply(m, c.in[0], c.in[1], &u, &v);
        EXPECT_NEAR(u, c.out[0], 1e-5) << (int)c.u.kind << "/" << (int)c.v.kind;
        EXPECT_NEAR(v, c.out[1], 1e-5) << (int)c.u.kind << "/" << (int)c.v.kind;
        EXPECT_EQ(m.m[2][2], 1.0f);
        EXPECT_EQ(m.m[3][3], 1.0f);
    }
    CtrlRegValues[7] = 0;
}

TEST(TexAnimMatrix, AWaveOfKind0x30GivesEveryTexelTheSameU)
{
    const NodeController u = Ctrl(0x32, 0, 256, 0, 256); // sine, 0..1
    for (uint32_t t : { 0u, 32u, 100u }) {
        D3DMATRIX m;
        gpm_TexAnimMatrix(&m, t, &u, nullptr);
        const float wave = (float)math_WaveSample(WAVE_SINE, (int32_t)((t * 256) & 0xFFFF)) / 65535.0f;
        float a, b, unused;
        Apply(m, 0.0f, 0.0f, &a, &unused);
        Apply(m, 0.9f, 0.3f, &b, &unused);
        EXPECT_NEAR(a, wave, 1e-6) << t;
        EXPECT_NEAR(b, wave, 1e-6) << t;
        EXPECT_GE(a, 0.0f);
        EXPECT_LE(a, 1.0f);
    }
}

// ---- texture frames ------------------------------------------------------------------------------
TEST(TexFrames, TheSelectorPicksAFrameOfTheRunAndNeverLeavesIt)
{
    ModelSurface s[8] {};
    RenderModel lod {};
    lod.surfaces = s;
    lod.surfaceCount = 8;
    s[1].flags = GPM_SURF_FRAME_RUN;
    s[1].frameCount = 3;
    s[1].frameSelector = 2;
    int32_t sel[GPM_TEX_FRAME_SELECTORS] = {};

    struct Case
    {
        int32_t selector;
        int want; // index into s
    } cases[] = { { 0, 1 }, { 1, 2 }, { 5, 3 }, { -1, 3 }, { -3, 1 }, { -4, 3 }, { INT32_MIN, 2 } };
    for (const Case& c : cases) {
        sel[2] = c.selector;
        EXPECT_EQ(gpm_FrameSurface(&lod, &s[1], sel), &s[c.want]) << c.selector;
    }

    // Frames of a surface with a second layer are two records apart.
    s[1].hasSecondLayer = 1;
    sel[2] = 2;
    EXPECT_EQ(gpm_FrameSurface(&lod, &s[1], sel), &s[5]);
    // A run that would reach past the array, none at all, a selector index
    // out of range or no run flag: the surface itself.
    s[1].frameCount = 4; // 1 + 2 x 3 + 1 = record 8
    EXPECT_EQ(gpm_FrameSurface(&lod, &s[1], sel), &s[1]);
    s[1].hasSecondLayer = 0;
    s[1].frameCount = 0;
    EXPECT_EQ(gpm_FrameSurface(&lod, &s[1], sel), &s[1]);
    s[1].frameCount = 3;
    for (int8_t index : { (int8_t)16, (int8_t)-1 }) {
        s[1].frameSelector = index;
        EXPECT_EQ(gpm_FrameSurface(&lod, &s[1], sel), &s[1]) << (int)index;
    }
    s[1].frameSelector = 2;
    s[1].flags = 0;
    EXPECT_EQ(gpm_FrameSurface(&lod, &s[1], sel), &s[1]);
    EXPECT_EQ(gpm_FrameSurface(&lod, nullptr, sel), nullptr);
}

} // namespace
