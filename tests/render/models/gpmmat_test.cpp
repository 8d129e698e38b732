// Model materials on the recording device: material flag words, the
// fallbacks for devices without T&L or pixel shaders, the pass tables per
// shader kind, the extra pass sets, the full table, the life cycle through
// the model cache, and the running game making the passes of its models.
#include "render/models/gpmmat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/gameloop.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "game/qendar.h"
#include "platform/testing.h"
#include "gfx/ghw.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "gfx/tex.h"
#include "platform/d3dx8/dximage.h"
#include "render/modelfixture.h"
#include "render/models/gpm.h"
#include "render/models/gpmfile.h"
#include "render/models/gpmshaders.h"
#include "render/models/gpmtex.h"
#include "support/files_env.h"
#include "support/gamerun.h"
#include "support/gfxtest.h"
#include "support/testfs.h"

namespace {

// Checks how model surfaces become render passes: surface fields turn into material flag words,
// and shader kinds turn into pass tables, environment reflections and shared extra sets. Most
// tests use a fixture that opens a recording device with chosen capabilities, fills one surface
// record, builds it through the segmented or skinned builder and compares the stored passes with
// rows written by hand. The cache tests instead write small models and images to disk and follow
// them through loading, device reset and release. The last test runs the real game and has a hook
// count passes during a mission, since those numbers exist only while it runs.
constexpr int8_t NO = -1;

// ---- material flag words ------------------------------------------------------------------------
TEST(SurfaceMaterialFlags, EachSurfaceFieldGivesItsBits)
{
    // Each row changes a few surface fields, so a wrong bit points to its field. The last two rows
    // differ only in whether the layer is passed: the same layer flag 0x8 adds 0x2000000 with the
    // layer and nothing without it.
    struct Case
    {
        uint8_t stage1, stage2, blend;
        uint32_t flags, layerFlags;
        int layer;
        uint32_t want;
    } cases[] = {
        // The bits, by hand: 0x600 + 0x20 + 0xB + 0x100000 (no depth writes) + 0x400000 (no culling).
        { 2, 0, 3, 0x1, 0, 0, 0x50062B },
        { 1, 1, 0, 0, 0, 0, 0x200 | 0x20 | 0x20000 },
        { 1, 2, 2, 0, 0, 0, 0x200 | 0x50 | 0x1 | 0x100000 | 0x20000 },
        { 0, 3, 4, 0x2, 0, 0, 0x2 | 0x100000 | 0x40000 },
        { 0, 3, 5, 0x4 | 0x8, 0, 0, 0x8 | 0x100000 | 0x40000 | 0x1000000 },
        { 0, 3, 1, 0, 0x8, 1, 0x20000 | 0x2000000 },
        { 0, 3, 1, 0, 0x8, 0, 0x20000 },
    };
    // One layer record serves all rows. Its flags are rewritten on each turn, even when the row
    // passes no layer, which shows that the result depends on the pointer given and not on
    // leftover state.
    ModelSurface layer {};
    for (const Case& c : cases) {
        ModelSurface s {};
        s.stage1Mode = c.stage1;
        s.stage2Mode = c.stage2;
        s.blend = c.blend;
        s.flags = c.flags;
        layer.flags = c.layerFlags;
        EXPECT_EQ(gpm_SurfaceMaterialFlags(nullptr, &s, c.layer ? &layer : nullptr), c.want)
            << (int)c.stage1 << " " << (int)c.stage2 << " " << (int)c.blend;
    }
    // The model's load flags: gpm_SetNextLoadFlags (0x40000, 0x30000F) makes
    // the blended surface an opaque, alpha-tested one.
    ModelResource res {};
    // Worked through for the first table row's surface: 0x50062B with the bits of 0x30000F cleared
    // is 0x400620, and adding 0x40000 gives 0x440620. Masking before adding matters where both
    // name the same bit; the no-culling bit 0x400000 lies outside the mask and survives.
    res.loadOrFlags = 0x40000;
    res.loadMask = ~0x30000Fu;
    ModelSurface s {};
    s.stage1Mode = 2;
    s.blend = 3;
    s.flags = 0x1;
    EXPECT_EQ(gpm_SurfaceMaterialFlags(&res, &s, nullptr), 0x440620u);
}

// ---- the recording device ----------------------------------------------------------------------
class ModelMaterials : public GfxDeviceTest
{
protected:
    void SetUp() override
    {
        GfxDeviceTest::SetUp();
        // The load mask is ANDed into the material flags, so the zero left by the member's
        // initialiser would wipe the whole word. All ones lets the surface's own bits through
        // unchanged.
        res.loadMask = ~0u;
    }
    void TearDown() override
    {
        // The skinned test installs its own lookup functions, so they are taken out here before
        // they can reach another test. Model textures and passes are then released while the
        // device still exists; the base class ends it last.
        gpm_SetShaderLookups(nullptr, nullptr);
        gpm_ReleaseTextures();
        gpm_Reset(0);
        tex_Reset();
        GfxDeviceTest::TearDown();
    }
    // The device, the capabilities gpm_Reset leaves with these flags, and
    // the shared materials and passes.
    void Open(uint32_t resetFlags = 0)
    {
        // A capability may be missing only if the reset flags asked for that. Without the two
        // checks below, a device that simply lacked pixel shaders would send the full-capability
        // tables down the fallback path and blame the wrong code.
        ASSERT_NE(gfxtest_OpenDevice(window, &profile, 640, 480), nullptr);
        tex_Reset();
        gpm_Reset(resetFlags);
        const ModelCaps* caps = gpm_Caps();
        ASSERT_TRUE(caps->hardwareTL || (resetFlags & GPM_RESET_NO_HWTL));
        ASSERT_TRUE(caps->pixelShaders || (resetFlags & GPM_RESET_NO_PIXEL_SHADERS));
        gpm_CreateSharedMaterials();
        gpm_AddSharedPasses();
    }
    // Builds surface 0 (with surface 1 as its layer when asked).
    const SurfacePassSet* Build(uint8_t kind, int layer = 0, int skinned = 0)
    {
        // The kind is written on each call because the builder may replace it with a simpler one:
        // kind 12 on a device without T&L reads back as 0. Other fields are left alone, so callers
        // clear the surface themselves when they need a fresh one.
        s[0].shaderKind = kind;
        s[0].hasSecondLayer = (uint8_t)layer;
        res.skinned = skinned;
        if (skinned)
            gpm_BuildSkinnedSurface(&res, &s[0], layer ? &s[1] : nullptr);
        else
            gpm_BuildSegmentedSurface(&res, &s[0], layer ? &s[1] : nullptr);
        // The set is looked up through the surface rather than taken from the builder's return
        // value, so the link the builder stores in the surface is tested as well.
        return gpm_SurfacePassSet(&s[0], GPM_PASSES_NORMAL);
    }
    // Both records live in the fixture, so settings such as the secondary path or the stream
    // pointer last from one Build to the next within a test until changed.
    ModelResource res {};
    ModelSurface s[2] {};
};

// The passes of one shader kind as its table gives them.
struct PassRow
{
    uint8_t kind;
    int variant; // segmented: with a second layer; skinned: on the secondary path
    // Only this many entries of the arrays below are compared. The rest of a shorter row is
    // filler, written as NO or 0.
    int count;
    int8_t ps[3];
    int8_t vs[3];
    uint8_t fog[3];
    uint8_t flagsB[3];
    int8_t slots0[4]; // of pass 0
};

void ExpectPasses(const ModelSurface* s, const SurfacePassSet* set, const PassRow& c, uint8_t flagsA)
{
    // The set and its count are checked with asserts, because the loop and the slot comparison
    // would otherwise read through a null set or past the passes it holds.
    ASSERT_NE(set, nullptr) << (int)c.kind;
    ASSERT_EQ(set->count, c.count) << (int)c.kind;
    for (int p = 0; p < c.count; p++) {
        // Passes are fetched through the accessor the draw uses, which gives null for a pass
        // without a material. A table row that matches but could not be drawn therefore still
        // fails.
        const SurfacePass* pass = gpm_SurfacePass(s, GPM_PASSES_NORMAL, p);
        ASSERT_NE(pass, nullptr) << (int)c.kind << " pass " << p;
        EXPECT_EQ(pass->pixelShader, c.ps[p]) << (int)c.kind << " pass " << p;
        EXPECT_EQ(pass->shaderId[0], c.vs[p]) << (int)c.kind << " pass " << p;
        EXPECT_EQ(pass->fogMode, c.fog[p]) << (int)c.kind << " pass " << p;
        EXPECT_EQ(pass->flagsB, c.flagsB[p]) << (int)c.kind << " pass " << p;
        EXPECT_EQ(pass->flagsA, flagsA) << (int)c.kind << " pass " << p;
    }
    // The slots go into vectors so that a mismatch prints all four values, where a plain memory
    // compare would only say that they differ.
    EXPECT_EQ(std::vector<int8_t>(set->pass[0].slots, set->pass[0].slots + 4),
        std::vector<int8_t>(c.slots0, c.slots0 + 4))
        << (int)c.kind;
}

// Runs the fallback step alone, without building passes, and checks all it may change: the kind,
// the second colour, the environment fields and whether tangent space is still wanted. Segmented
// kinds 4 and 5 turn their lost pixel shader effect into an environment mode; kind 6 just drops to
// 0.
TEST_F(ModelMaterials, DevicesWithoutPixelShadersOrTLGetSimplerKinds)
{
    struct Case
    {
        int skinned;
        uint32_t reset;
        uint8_t kind, want;
        // The surface starts with 0x12345678, so that value in a row means the fallback left the
        // colour alone. Kinds 4 and 5 are the rows where it is replaced.
        uint32_t colour; // the fallback colour afterwards
        uint8_t envMode, envParam;
    } cases[] = {
        { 0, GPM_RESET_NO_PIXEL_SHADERS, 4, 0, 0xFFC0C0C0, 0x42, 1 },
        { 0, GPM_RESET_NO_PIXEL_SHADERS, 5, 0, 0xFFFFFFFF, 1, 1 },
        { 0, GPM_RESET_NO_PIXEL_SHADERS, 6, 0, 0x12345678, 0, 0 },
        { 0, GPM_RESET_NO_PIXEL_SHADERS, 11, 8, 0x12345678, 0, 0 },
        { 0, GPM_RESET_NO_PIXEL_SHADERS, 12, 8, 0x12345678, 0, 0 },
        { 0, GPM_RESET_NO_PIXEL_SHADERS, 2, 1, 0x12345678, 0, 0 },
        { 0, GPM_RESET_NO_PIXEL_SHADERS, 32, 1, 0x12345678, 0, 0 },
        { 0, GPM_RESET_NO_PIXEL_SHADERS, 14, 14, 0x12345678, 0, 0 },
        { 0, GPM_RESET_NO_PIXEL_SHADERS, 0, 0, 0x12345678, 0, 0 },
        { 0, GPM_RESET_NO_HWTL, 2, 0, 0x12345678, 0, 0 },
        { 0, GPM_RESET_NO_HWTL, 14, 14, 0x12345678, 0, 0 },
        { 0, 0, 4, 4, 0x12345678, 0, 0 },
        { 1, GPM_RESET_NO_PIXEL_SHADERS, 16, 15, 0x12345678, 0, 0 },
        { 1, GPM_RESET_NO_PIXEL_SHADERS, 11, 8, 0x12345678, 0, 0 },
        { 1, GPM_RESET_NO_PIXEL_SHADERS, 7, 7, 0x12345678, 0, 0 },
        { 1, GPM_RESET_NO_HWTL, 16, 0, 0x12345678, 0, 0 },
        { 1, 0, 16, 16, 0x12345678, 0, 0 },
    };
    for (const Case& c : cases) {
        // Capabilities are settled when the device is opened, so each row gets a new one. What the
        // models hold goes first, while the old device can still take it back. SetUp began the
        // first device and TearDown ends the last, so the calls stay paired.
        gpm_ReleaseTextures();
        gfxtest_End();
        window = gfxtest_Begin();
        Open(c.reset);
        ModelSurface one {};
        one.flags = GPM_SURF_TANGENT_SPACE;
        one.shaderKind = c.kind;
        one.secondColour = 0x12345678;
        res.skinned = c.skinned;
        const int tangent = gpm_ApplyCapabilityFallbacks(&res, &one);
        EXPECT_EQ(one.shaderKind, c.want) << c.skinned << " " << c.reset << " " << (int)c.kind;
        EXPECT_EQ(one.secondColour, c.colour) << (int)c.kind;
        EXPECT_EQ(one.envMode, c.envMode) << (int)c.kind;
        EXPECT_EQ(one.envParam, c.envParam) << (int)c.kind;
        // Tangent space goes whenever T&L is missing, even for kind 14, which keeps its kind.
        // Without pixel shaders it goes for segmented kinds 4, 5 and 6 alone: kind 2 becomes 1 and
        // still needs it, and skinned 16 becomes 15 and does too.
        const bool tangentDropped = (c.reset & GPM_RESET_NO_HWTL)
            || (!c.skinned && (c.kind == 4 || c.kind == 5 || c.kind == 6) && c.reset);
        EXPECT_EQ(tangent, tangentDropped ? 0 : 1) << (int)c.kind;
    }
}

TEST_F(ModelMaterials, SegmentedPassTablesFollowTheShaderKind)
{
    Open();
    // Columns run as kind, second layer, pass count, pixel shaders, vertex shaders, fog modes,
    // flagsB and the slots of pass 0. In each row exactly one pass has fog mode 8, though not
    // always the first. Kinds 11 and 12 share their shaders and differ in slots: 3,0,21,2 against
    // 20,0,21,19.
    const PassRow cases[] = {
        { 1, 0, 3, { NO, NO, NO }, { GPM_VS_SEG_UP_PACKED, GPM_VS_SEG_POINT_PACKED, GPM_VS_SEG_GREY }, { 9, 10, 8 },
            { 4, 1, 0 }, { 3, 2, 0, 0 } },
        { 8, 0, 3, { NO, NO, NO }, { GPM_VS_SEG_OBJ_SUN_PACKED, GPM_VS_SEG_POINT_PACKED, GPM_VS_SEG_GREY },
            { 9, 10, 8 }, { 0, 1, 0 }, { 3, 2, 0, 0 } },
        { 2, 1, 2, { GPM_PS_PER_PIXEL_SPEC, GPM_PS_PER_PIXEL_SPEC, NO },
            { GPM_VS_SEG_SUN_HALF2, GPM_VS_SEG_POINT_HALF2, NO }, { 8, 10, 0 }, { 0, 1, 0 }, { 3, 16, 16, 2 } },
        { 4, 0, 3, { GPM_PS_BUMP_DIFFUSE, GPM_PS_ENV_BUMP_TINTED, GPM_PS_PER_PIXEL_SPEC },
            { GPM_VS_SEG_SUN_PACKED, GPM_VS_SEG_ENV_BUMP, GPM_VS_SEG_POINT_HALF }, { 8, 10, 10 }, { 0, 0, 1 },
            { 3, 1, 0, 0 } },
        { 4, 1, 3, { GPM_PS_BUMP_DIFFUSE_DETAIL, GPM_PS_ENV_BUMP_TINTED, GPM_PS_PER_PIXEL_SPEC },
            { GPM_VS_SEG_SUN_PACKED3, GPM_VS_SEG_ENV_BUMP, GPM_VS_SEG_POINT_HALF2 }, { 8, 10, 10 }, { 0, 0, 1 },
            { 3, 1, 2, 0 } },
        { 5, 0, 2, { GPM_PS_ENV_BUMP, GPM_PS_ALPHA_ONLY, NO }, { GPM_VS_SEG_ENV_BUMP, GPM_VS_SEG_ENV_BUMP, NO },
            { 9, 8, 0 }, { 0, 0, 0 }, { 3, 0, 0, 17 } },
        { 6, 0, 2, { GPM_PS_ENV_BUMP, GPM_PS_BUMP_DIFFUSE, NO }, { GPM_VS_SEG_ENV_BUMP, GPM_VS_SEG_SUN_PACKED, NO },
            { 9, 8, 0 }, { 0, 0, 0 }, { 3, 0, 0, 17 } },
        { 11, 0, 1, { GPM_PS_BUMP_LOOKUP_SPEC, NO, NO }, { GPM_VS_SEG_OBJ_SUN_HALF, NO, NO }, { 8, 0, 0 }, { 0, 0, 0 },
            { 3, 0, 21, 2 } },
        { 12, 0, 1, { GPM_PS_BUMP_LOOKUP_SPEC, NO, NO }, { GPM_VS_SEG_OBJ_SUN_HALF, NO, NO }, { 8, 0, 0 }, { 0, 0, 0 },
            { 20, 0, 21, 19 } },
        { 14, 1, 1, { NO, NO, NO }, { GPM_VS_SEG_FRESNEL, NO, NO }, { 8, 0, 0 }, { 0, 0, 0 }, { 1, 2, 0, 0 } },
        { 32, 0, 3, { NO, GPM_PS_BUMP_NORMALISED, NO },
            { GPM_VS_SEG_SUN_PACKED_FOG2, GPM_VS_SEG_SUN_HALF_NO_COLOUR, GPM_VS_SEG_GREY }, { 9, 10, 8 },
            { 0, 1, 0 }, { 3, 2, 0, 0 } },
    };
    for (const PassRow& c : cases) {
        // The previous row's surface still carries its table link and perhaps a replaced kind, so
        // it is cleared before the fields are set again.
        memset(s, 0, sizeof s);
        s[0].stage1Mode = 1;
        s[0].flags = GPM_SURF_TANGENT_SPACE | GPM_SURF_TWO_SIDED;
        // Two-sided: every pass is selected without culling.
        ExpectPasses(&s[0], Build(c.kind, c.variant), c, GPM_PASS_NO_CULL);
    }
    // Kind 1's first pass: key light off from above, on from the sun.
    Build(1);
    const SurfacePass* p0 = gpm_SurfacePass(&s[0], GPM_PASSES_NORMAL, 0);
    ASSERT_NE(p0, nullptr);
    EXPECT_EQ(p0->shaderId[1], GPM_VS_SEG_SUN_PACKED_FOG2);
    EXPECT_EQ(p0->stateBlock, GPM_BLOCK_A);
    EXPECT_EQ(p0->flagWord, 0x30000u);
    // Flag words: shader passes keep the fog bit of 0x420220; kind 5's first pass all of it; kind 4's
    // reflection adds whatever the blend; kind 32 adds the specular bit; grey passes swap the low bits.
    const uint32_t word = 0x400000 | 0x200 | 0x20 | 0x20000;
    // The rows below are written in terms of this word, so it is checked first. If the surface no
    // longer gave 0x420220, their expected values would be wrong for a reason unrelated to the
    // pass tables.
    ASSERT_EQ(gpm_SurfaceMaterialFlags(&res, &s[0], nullptr), word);
    struct Word
    {
        uint8_t kind;
        int pass;
        // In numbers, kind 4's reflection is 0x420222, as none of the bits in 0xD were set and 0x2
        // is added. Kind 32's last pass is 0x420228, where the fog bit was already there and 0x8
        // is new. Kind 14 keeps the whole word although it has a vertex shader, and kind 11 ends
        // with none of it.
        uint32_t want;
    } words[] = { { 2, 0, 0x20000 }, { 5, 0, word }, { 5, 1, 0x20000 }, { 4, 1, (word & ~0xDu) | 0x2 },
        { 32, 0, 0x30000 }, { 32, 2, (word & ~7u) | 0x20008 }, { 14, 0, word }, { 11, 0, 0 } };
    for (const Word& w : words) {
        memset(s, 0, sizeof s);
        s[0].stage1Mode = 1;
        s[0].flags = GPM_SURF_TANGENT_SPACE | GPM_SURF_TWO_SIDED;
        const SurfacePassSet* set = Build(w.kind);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->pass[w.pass].flagWord, w.want) << (int)w.kind << " pass " << w.pass;
    }
}

TEST_F(ModelMaterials, SkinnedPassTablesFollowTheShaderKind)
{
    Open();
    // Here the second column is the secondary path, not a layer. It turns kind 0 from a
    // fixed-function pass with fog mode 0 into one with a vertex shader, fog mode 8 and flagsB 2,
    // while the slots stay the same.
    const PassRow cases[] = {
        { 0, 0, 1, { NO, NO, NO }, { NO, NO, NO }, { 0, 0, 0 }, { 0, 0, 0 }, { 1, 0, 0, 0 } },
        { 0, 1, 1, { NO, NO, NO }, { GPM_VS_SKIN_SUN, NO, NO }, { 8, 0, 0 }, { 2, 0, 0 }, { 1, 0, 0, 0 } },
        { 7, 0, 1, { GPM_PS_POINT_DIFFUSE, NO, NO }, { GPM_VS_SKIN_NORMAL_HALF, NO, NO }, { 8, 0, 0 }, { 0, 0, 0 },
            { 16, 16, 16, 1 } },
        { 8, 0, 3, { NO, NO, NO }, { GPM_VS_SKIN_BONE_SUN_PACKED, GPM_VS_SKIN_BONE_POINT_PACKED, GPM_VS_SKIN_GREY },
            { 9, 10, 8 }, { 0, 1, 0 }, { 20, 1, 0, 0 } },
        { 11, 0, 3, { GPM_PS_POINT_DOT, GPM_PS_BUMP_LOOKUP_SPEC, GPM_PS_BUMP_LOOKUP_SPEC },
            { GPM_VS_SKIN_BONE_SUN_ROW, GPM_VS_SKIN_BONE_SUN_HALF, GPM_VS_SKIN_BONE_POINT_HALF }, { 8, 10, 10 },
            { 0, 0, 1 }, { 20, 16, 16, 19 } },
        { 15, 0, 3, { NO, NO, NO }, { GPM_VS_SKIN_TAN_SUN_PACKED, GPM_VS_SKIN_TAN_POINT_PACKED, GPM_VS_SKIN_GREY },
            { 9, 10, 8 }, { 0, 1, 0 }, { 3, 1, 0, 0 } },
        { 16, 0, 2, { GPM_PS_PER_PIXEL_SPEC_V1, GPM_PS_PER_PIXEL_SPEC, NO },
            { GPM_VS_SKIN_TAN_SUN_HALF_RAMP, GPM_VS_SKIN_TAN_POINT_HALF, NO }, { 8, 10, 0 }, { 0, 1, 0 },
            { 3, 16, 16, 1 } },
    };
    for (const PassRow& c : cases) {
        memset(s, 0, sizeof s);
        s[0].stage1Mode = 1;
        s[0].flags = GPM_SURF_TWO_SIDED;
        // Must be set before Build, which reads it from the model while choosing the passes.
        res.usesSecondaryPath = c.variant;
        // Culling of skinned bodies is left to their draw.
        ExpectPasses(&s[0], Build(c.kind, 0, 1), c, 0);
    }
    // The four light-count variants, and the handles of the SkinTangent set
    // once the model has a vertex stream.
    gpm_SetShaderLookups([](int32_t which, int32_t set) -> DWORD { return (DWORD)(1000 * (set + 1) + which); },
        [](int32_t which) -> DWORD { return (DWORD)(500 + which); });
    memset(s, 0, sizeof s);
    res.usesSecondaryPath = 1;
    VertexStream stream {};
    // The stream needs no contents, as its presence alone is what matters here. It is a local
    // while the model record belongs to the fixture, so the pointer is cleared again after the
    // checks.
    res.header.stream = &stream;
    Build(0, 0, 1);
    const SurfacePass* p = gpm_SurfacePass(&s[0], GPM_PASSES_NORMAL, 0);
    ASSERT_NE(p, nullptr);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(p->vertexShader[k], (DWORD)(2000 + GPM_VS_SKIN_SUN + k)) << k;
    res.header.stream = nullptr;
    // Skinned shader passes keep the fog and no-culling bits (0x420000); the first adds specular.
    s[0].flags = GPM_SURF_TWO_SIDED;
    Build(8, 0, 1);
    // 0x430000 is the two kept bits, 0x420000, plus the specular bit 0x10000. The handle checked
    // next has the base 1000, so this build asked the lookup for set 0.
    EXPECT_EQ(gpm_SurfacePassSet(&s[0], 0)->pass[0].flagWord, 0x430000u);
    EXPECT_EQ(gpm_SurfacePassSet(&s[0], 0)->pass[0].vertexShader[0], (DWORD)(1000 + GPM_VS_SKIN_BONE_SUN_PACKED));
    // Kinds 11 and 12 that fell back to 0 on a device without T&L still take the character texture.
    gpm_ReleaseTextures();
    // The T&L choice is made at opening, so this last check needs a second device. The model's
    // passes are released before the first one goes away.
    gfxtest_End();
    window = gfxtest_Begin();
    Open(GPM_RESET_NO_HWTL);
    Build(12, 0, 1);
    EXPECT_EQ(s[0].shaderKind, 0);
    // An ordinary kind 0 surface has 1 in this slot, as the first rows of the table show. Reading
    // 19 after the kind has become 0 proves that the original kind was remembered past the
    // fallback.
    EXPECT_EQ(gpm_SurfacePassSet(&s[0], 0)->pass[0].slots[0], 19);
}

// Follows one fallback to its end: kind 4 becomes 0 with environment mode 0x42, and that mode then
// adds a second, reflecting pass behind the plain one. The rows after it set environment modes
// directly on kind 0 to show which of them add a pass.
TEST_F(ModelMaterials, AKind4SurfaceWithoutPixelShadersReflectsTheSunCube)
{
    Open(GPM_RESET_NO_PIXEL_SHADERS);
    s[0].stage1Mode = 2;
    s[0].stage2Mode = 1;
    s[0].colourAnim.kind = 0x30;
    s[0].flags = GPM_SURF_TANGENT_SPACE;
    const SurfacePassSet* set = Build(4);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(s[0].shaderKind, 0);
    ASSERT_EQ(set->count, 2);
    const SurfacePass& plain = set->pass[0];
    EXPECT_EQ(plain.shaderId[0], NO) << "fixed function";
    EXPECT_EQ(plain.fogMode, 0);
    // The colour block by hand: byte 0 = 4 for a wave colour of kind 0x30;
    // 3 and 4 = 6 and 1 without flag bit 8; 5 = 1 (first stage textured),
    // 6 = 2 (second stage mode 1), 7 = 3, 11 = 10.
    const uint8_t block[12] = { 4, 0, 0, 6, 1, 1, 2, 3, 0, 0, 0, 10 };
    EXPECT_EQ(0, memcmp(plain.colour, block, 12));

    // Environment mode 0x42: the sun cube (kind 1), variant 2, parameter 1.
    const SurfacePass& env = set->pass[1];
    EXPECT_NE(env.material, nullptr);
    // Slot 18 goes with the modes that contain 0x40; mode 0x01 in the rows below gets slot 17
    // instead.
    EXPECT_EQ(env.slots[0], 18);
    // This is the no-depth-writes bit 0x100000 together with 0x20000. The words in the rows below
    // all contain both, with further bits depending on mode and parameter.
    EXPECT_EQ(env.flagWord, 0x120000u);
    EXPECT_EQ(env.fogMode, 2);
    const uint8_t envBlock[12] = { 0, 9, 0, 0, 0, 1, 1, 1, 0, 0, 0, 3 };
    EXPECT_EQ(0, memcmp(env.colour, envBlock, 12));

    struct Case
    {
        uint8_t mode, param;
        int count;
        int8_t slot;
        // The parameter matters as well as the mode: 0x42 with parameter 1 gave 0x120000 above,
        // while parameter 0 gives 0x120622. Modes 0x03, 0x81 and 0x00 add no pass, so their slot
        // and word are not compared.
        uint32_t word;
    } cases[] = { { 0x01, 0, 2, 17, 0x120600 }, { 0x42, 0, 2, 18, 0x120622 }, { 0x41, 3, 2, 18, 0x120000 },
        { 0x03, 0, 1, 0, 0 }, { 0x81, 0, 1, 0, 0 }, { 0x00, 0, 1, 0, 0 } };
    for (const Case& c : cases) {
        memset(s, 0, sizeof s);
        s[0].envMode = c.mode;
        s[0].envParam = c.param;
        set = Build(0);
        ASSERT_EQ(set->count, c.count) << (int)c.mode;
        if (c.count == 2) {
            EXPECT_EQ(set->pass[1].slots[0], c.slot) << (int)c.mode;
            EXPECT_EQ(set->pass[1].flagWord, c.word) << (int)c.mode;
            EXPECT_NE(set->pass[1].material, nullptr) << (int)c.mode;
        }
    }
    // A scrolling surface on the shared variant-2 reflection gets a
    // reflection of its own, so the scroll does not move every other one.
    memset(s, 0, sizeof s);
    s[0].envMode = 0x42;
    s[0].envParam = 1;
    // This scroll on the first texture axis is the sole difference from the surface built after
    // it. The order matters: the plain surface comes second, so a scroll written into the shared
    // material by mistake would show up in its texMatrix.
    s[0].animU.kind = 16;
    set = Build(0);
    ASSERT_EQ(set->count, 2);
    EXPECT_EQ(set->pass[1].ownsMaterial, 1);
    ASSERT_NE(set->pass[1].material, nullptr);
    EXPECT_EQ(set->pass[1].material->texMatrix[1], 8);
    memset(s, 0, sizeof s);
    s[0].envMode = 0x42;
    s[0].envParam = 1;
    set = Build(0);
    EXPECT_EQ(set->pass[1].ownsMaterial, 0);
    EXPECT_EQ(set->pass[1].material->texMatrix[1], 0) << "the shared one is left alone";
}

// The alternative and third sets are shared entries, not copies made for each surface, so the rows
// compare pointers. That tells two sets apart even if their passes were to look alike.
TEST_F(ModelMaterials, ExtraPassSetsFollowBlendAndKind)
{
    Open();
    const SurfacePassSet* shine = gpm_SharedPassEntry(GPM_SHARED_SHINE);
    const SurfacePassSet* base = gpm_SharedPassEntry(GPM_SHARED_BASE);
    const SurfacePassSet* blended = gpm_SharedPassEntry(GPM_SHARED_BLENDED);
    const SurfacePassSet* tested = gpm_SharedPassEntry(GPM_SHARED_ALPHA_TESTED);
    const SurfacePassSet* projected = gpm_SharedPassEntry(GPM_SHARED_PROJECTED);
    const SurfacePassSet* projectedSkin = gpm_SharedPassEntry(GPM_SHARED_PROJECTED_SKINNED);
    for (const SurfacePassSet* e : { shine, base, blended, tested, projected, projectedSkin }) {
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->count, 1);
        EXPECT_NE(e->pass[0].material, nullptr);
    }
    EXPECT_EQ(projected->pass[0].shaderId[0], GPM_VS_SEG_PROJECTED);
    EXPECT_EQ(projected->pass[0].material, projectedSkin->pass[0].material);
    // Same layout as the plain pass of the kind 4 test, with byte 0 at 0 instead of 4 because no
    // wave colour is involved, and byte 6 at 1 instead of 2.
    const uint8_t block[12] = { 0, 0, 0, 6, 1, 1, 1, 3, 0, 0, 0, 10 };
    EXPECT_EQ(0, memcmp(base->pass[0].colour, block, 12));

    struct Case
    {
        uint8_t kind;
        int skinned;
        uint8_t blend;
        uint32_t flags;
        // Flag 0x2 on blend 1 drops the shine and swaps base for the alpha-tested set. Tangent
        // space or a shader kind such as 2 selects the projected set. For skinned kind 8 the third
        // set is base even with blend 2, where a segmented kind 0 gets the blended one.
        const SurfacePassSet *alt, *third;
    } cases[] = {
        { 0, 0, 1, 0, shine, base },
        { 0, 0, 1, 0x2, nullptr, tested },
        { 0, 0, 2, 0, nullptr, blended },
        { 0, 0, 0, 0, nullptr, nullptr },
        { 0, 0, 3, 0, nullptr, nullptr },
        { 0, 0, 1, GPM_SURF_TANGENT_SPACE, projected, base },
        { 2, 0, 1, 0, projected, base },
        { 0, 1, 1, 0, shine, base },
        { 8, 1, 2, 0, projectedSkin, base },
    };
    for (const Case& c : cases) {
        memset(s, 0, sizeof s);
        s[0].blend = c.blend;
        s[0].flags = c.flags;
        Build(c.kind, 0, c.skinned);
        EXPECT_EQ(gpm_SurfacePassSet(&s[0], GPM_PASSES_ALTERNATIVE), c.alt) << (int)c.kind << " " << (int)c.blend;
        EXPECT_EQ(gpm_SurfacePassSet(&s[0], GPM_PASSES_THIRD), c.third) << (int)c.kind << " " << (int)c.blend;
    }
}

// Covers the ways a pass lookup can come back empty. The accessor must answer null for each of
// them, because a caller stepping through passes relies on that and not on the count alone.
TEST_F(ModelMaterials, PassesWithoutMaterialOrEntryAreNone)
{
    Open();
    // A kind no table has: two passes, neither drawn.
    const SurfacePassSet* set = Build(3);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, 2);
    EXPECT_EQ(gpm_SurfacePass(&s[0], GPM_PASSES_NORMAL, 0), nullptr);
    EXPECT_EQ(gpm_SurfacePass(&s[0], GPM_PASSES_NORMAL, 1), nullptr);
    // Past the passes, an unknown set, no set at all, no surface.
    Build(0);
    EXPECT_NE(gpm_SurfacePass(&s[0], GPM_PASSES_NORMAL, 0), nullptr);
    // Kind 0 has a single pass here, so index 1 is the first one past the end; -1 and the larger
    // values test both sides of the range.
    for (int p : { -1, 1, 4, 100 })
        EXPECT_EQ(gpm_SurfacePass(&s[0], GPM_PASSES_NORMAL, p), nullptr) << p;
    EXPECT_EQ(gpm_SurfacePass(&s[0], 3, 0), nullptr);
    EXPECT_EQ(gpm_SurfacePass(&s[0], GPM_PASSES_ALTERNATIVE, 0), nullptr) << "blend 0 has no alternative";
    EXPECT_EQ(gpm_SurfacePass(nullptr, 0, 0), nullptr);

    // A full table: the surface gets no entry and keeps no material.
    while (gpm_SurfaceTableCount() < GPM_SURFACE_ENTRIES)
        Build(0);
    s[0].stage1Mode = 2;
    // The surface still had a valid set from the last successful build. Null from the lookup
    // afterwards shows that the failed build cleared the old link instead of leaving the surface
    // on passes made for its earlier state.
    EXPECT_EQ(gpm_BuildSegmentedSurface(&res, &s[0], nullptr), nullptr);
    EXPECT_EQ(gpm_SurfacePassSet(&s[0], GPM_PASSES_NORMAL), nullptr);
    EXPECT_EQ(gpm_SurfacePass(&s[0], GPM_PASSES_NORMAL, 0), nullptr);
    EXPECT_EQ(gpm_SurfaceTableCount(), GPM_SURFACE_ENTRIES);
}

// ---- the model cache ----------------------------------------------------------------------------
// A cube model with surfaces: 0 textured from "cube.tga", 1 textured from a
// missing image, 2 untextured kind 0 with a second layer (record 3); one
// projector of "proj.tga" (the second name of surface 0's texture).
std::string TexturedCube(const char* image = "cube.tga")
{
    ModelSource src;
    src.Init('M');
    SetVerticesM(src, CubeVertices());
    RenderModel* lod = AddLod(src, 0, 1, 4);
    AddGroup(src, lod, 0, { { 0, 1, 2 } });
    ModelTexture* tex = src.Array<ModelTexture>(2);
    // The first image name is a parameter so that two models can be told apart by that texture
    // while sharing everything else.
    str_Copy(tex[0].name, sizeof tex[0].name, image);
    tex[0].id = 0;
    tex[0].width = tex[0].height = 4;
    str_Copy(tex[1].name, sizeof tex[1].name, "nothere.tga");
    tex[1].id = 1;
    // Both sizes are above 256, so the placeholder's name, S0W256H256, shows that width and height
    // were each limited.
    tex[1].width = 512;
    tex[1].height = 300;
    src.res.textures = tex;
    src.res.textureCount = 2;
    ModelSurface* surf = lod->surfaces;
    for (int i = 0; i < 4; i++) {
        // Every texture scheme gets the same index, so the result does not depend on which scheme
        // is active. Surfaces 2 and 3 get -1, meaning no texture.
        for (int8_t& id : surf[i].schemeTexture)
            id = (int8_t)(i < 2 ? i : -1);
        surf[i].secondTexture = -1;
        surf[i].stage1Mode = i < 2 ? 2 : 1;
    }
    // The layer is the record straight after the surface, so surface 3 is used up by this one and
    // must get no passes of its own.
    surf[2].hasSecondLayer = 1;
    // A projector casting the second image of surface 0's texture.
    str_Copy(tex[0].secondName, sizeof tex[0].secondName, "proj.tga");
    lod->projectorCount = 1;
    lod->projectors = src.Array<Projector>(1);
    lod->projectors[0].surface = &surf[0];
    return src.Bytes();
}

TEST_F(ModelMaterials, TheCacheMakesReleasesAndRemakesThePasses)
{
    Open();
    gpm_ReleaseTextures(); // the cache makes its own shared passes
    // Counted after the release, so that the same release at the end of the test must come back to
    // exactly this number. Anything above it would be a material left behind.
    const int32_t baseline = ghw_ObjectCount(GOBJ_MATERIAL);
    std::vector<uint32_t> px(16, 0xFF112233);
    std::vector<uint8_t> f;
    ASSERT_EQ(dximg_WriteTga(px.data(), 4, 4, 32, 0, 0, &f), 0);
    ASSERT_TRUE(test_WriteFile("cube.tga", std::string(f.begin(), f.end())));
    ASSERT_TRUE(test_WriteFile("proj.tga", std::string(f.begin(), f.end())));
    const std::string model = TexturedCube();
    ASSERT_FALSE(model.empty());
    ASSERT_TRUE(test_WriteFile("cube.3di", model));

    ModelHeader* h = gpm_LoadModel("cube", nullptr);
    ASSERT_NE(h, nullptr) << gpm_TraceText();
    ModelResource* r = gpm_ResourceOf(h);
    // Loading alone makes no textures or passes; this call does, for the models loaded so far. The
    // checks that follow need it.
    gpm_FinishLoading();
    ModelSurface* surf = h->lods[0]->surfaces;
    ASSERT_EQ(h->lods[0]->surfaceCount, 4);

    GTexture* cube = gtex_FindByName("cube.tga:1");
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(surf[0].slotTextures[0], cube);
    EXPECT_EQ(surf[0].slotTextures[1], cube) << "no layer: the base texture again";
    EXPECT_EQ(surf[0].slotCodes[0], 1);
    EXPECT_EQ(surf[0].slotCodes[2], 3);
    GTexture* missing = (GTexture*)surf[1].slotTextures[0];
    ASSERT_NE(missing, nullptr);
    EXPECT_STREQ(missing->name, "S0W256H256") << "a model has loaded: the placeholder is held to 256";
    EXPECT_EQ(surf[2].slotTextures[0], nullptr) << "untextured";
    EXPECT_NE(gpm_SurfacePassSet(&surf[2], 0), nullptr);
    EXPECT_EQ(gpm_SurfacePassSet(&surf[3], 0), nullptr) << "a layer has no passes of its own";
    EXPECT_NE(r->textureSum, 0u);
    // Each surface texture counts once, although surface 0 binds cube in two slots. The
    // projector's image is not part of the sum.
    EXPECT_EQ(r->textureSum, (uint32_t)cube->contentSum + (uint32_t)missing->contentSum);
    const uint32_t* sums;
    int32_t n;
    gpm_GetModelChecksums(&sums, &n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(sums[0], r->vertexSum + r->textureSum);
    // Surfaces 0, 1 and 2 take an entry each. Surface 3 is a layer and takes none.
    EXPECT_EQ(gpm_SurfaceTableCount(), GPM_SHARED_COUNT + 3);

    // The projector's clamped one-level texture and its two materials.
    const Projector& pr = h->lods[0]->projectors[0];
    GTexture* proj = gtex_FindByName("proj.tga:1");
    ASSERT_NE(proj, nullptr);
    EXPECT_EQ(pr.texture, proj);
    EXPECT_EQ(proj->flags & 0x40001u, 0x40001u);
    ASSERT_NE(pr.material0, nullptr);
    ASSERT_NE(pr.material1, nullptr);
    EXPECT_EQ(((GMaterial*)pr.material0)->flagWord, 0x406u);
    EXPECT_EQ(((GMaterial*)pr.material1)->flagWord, 0x632u);

    // What modeltool plan prints of a surface's passes.
    char text[512];
    ASSERT_GT(gpm_FormatPassSet(gpm_SurfacePassSet(&surf[0], 0), text, sizeof text), 0);
    // The word follows from the surface's fields: stage 1 mode 2 gives 0x600, an untouched second
    // stage 0x20 and blend 0 the bit 0x20000, together 0x20620.
    EXPECT_STREQ(text, "pass 0: material flags 0x20620 slots 1,0,0,0 ps - vs - fog 0 flagsB 0\n");
    // Ten bytes cannot hold the line, and the formatter reports that as -1 instead of a shortened
    // text.
    EXPECT_EQ(gpm_FormatPassSet(gpm_SurfacePassSet(&surf[0], 0), text, 10), -1);

    // The draw puts the surface's textures into the slot table.
    TexSlotTable[1] = TexSlotTable[2] = TexSlotTable[3] = nullptr;
    gpm_SetSurfaceTextures(&surf[0]);
    EXPECT_EQ(TexSlotTable[1], cube);
    EXPECT_EQ(TexSlotTable[2], cube);
    EXPECT_EQ(TexSlotTable[3], nullptr);

    // A device reset rebuilds the passes and the shared materials in place
    // of the old ones; the sums stay.
    const int32_t materials = ghw_ObjectCount(GOBJ_MATERIAL);
    EXPECT_GT(materials, baseline);
    const uint32_t sum = r->textureSum;
    gpm_OnDeviceLost();
    gpm_OnDeviceRestore();
    EXPECT_EQ(ghw_ObjectCount(GOBJ_MATERIAL), materials) << "nothing made twice";
    ASSERT_NE(gpm_SurfacePass(&surf[0], 0, 0), nullptr);
    // A non-null pointer is not enough after a reset, since it could still name the destroyed
    // material. This asks whether the object is alive.
    EXPECT_TRUE(gmat_IsLive(gpm_SurfacePass(&surf[0], 0, 0)->material));
    EXPECT_EQ(gpm_SurfaceTableCount(), GPM_SHARED_COUNT + 3);
    EXPECT_EQ(r->textureSum, sum);

    // Mission end destroys every pass material and empties the table.
    gpm_ReleaseTextures();
    EXPECT_EQ(ghw_ObjectCount(GOBJ_MATERIAL), baseline);
    EXPECT_EQ(gpm_SurfaceTableCount(), 0);
    EXPECT_EQ(gpm_SurfacePassSet(&surf[0], 0), nullptr);
    // The reference still reads the loaded model's own record, so it sees the pointers being
    // cleared. The release empties what the model refers to but leaves the model loaded, and
    // gpm_Exit therefore comes after these checks.
    EXPECT_EQ(pr.texture, nullptr);
    EXPECT_EQ(pr.material0, nullptr);
    EXPECT_EQ(gtex_FindByName("proj.tga:1"), nullptr);
    gpm_Exit();
}

// A model loaded after the mission's textures were made (an item enabled
// late) has none; a device reset must not make them for it, or the reset
// leaves the managed pool one texture bigger, kept to the mission's end.
TEST_F(ModelMaterials, ARestoreRemakesOnlyTheTexturesTheMissionHad)
{
    Open();
    std::vector<uint32_t> px(16, 0xFF445566);
    std::vector<uint8_t> f;
    ASSERT_EQ(dximg_WriteTga(px.data(), 4, 4, 32, 0, 0, &f), 0);
    for (const char* name : { "cube.tga", "proj.tga", "late.tga" })
        ASSERT_TRUE(test_WriteFile(name, std::string(f.begin(), f.end())));
    ASSERT_TRUE(test_WriteFile("cube.3di", TexturedCube()));
    ASSERT_TRUE(test_WriteFile("late.3di", TexturedCube("late.tga")));

    ModelHeader* early = gpm_LoadModel("cube", nullptr);
    ASSERT_NE(early, nullptr) << gpm_TraceText();
    gpm_FinishLoading();
    // Loaded after gpm_FinishLoading on purpose. That leaves the model in the cache without
    // textures, the state a restore must preserve.
    ModelHeader* late = gpm_LoadModel("late", nullptr);
    ASSERT_NE(late, nullptr) << gpm_TraceText();
    ASSERT_NE(gtex_FindByName("cube.tga:1"), nullptr);
    EXPECT_EQ(gtex_FindByName("late.tga:1"), nullptr);
    const int32_t textures = ghw_ObjectCount(GOBJ_TEXTURE);

    // Two rounds, because the first restore could wrongly mark the late model as having textures,
    // and the extra one would then appear at the next reset.
    for (int reset = 0; reset < 2; reset++) {
        gpm_OnDeviceLost();
        gpm_OnDeviceRestore();
        EXPECT_EQ(ghw_ObjectCount(GOBJ_TEXTURE), textures) << "reset " << reset << ": nothing new";
        EXPECT_EQ(gtex_FindByName("late.tga:1"), nullptr) << "reset " << reset;
        EXPECT_EQ(late->lods[0]->surfaces[0].slotTextures[0], nullptr);
        // Looked up again in each round, as the restore may have made a new texture object and a
        // pointer kept from before would prove nothing.
        EXPECT_EQ(early->lods[0]->surfaces[0].slotTextures[0], gtex_FindByName("cube.tga:1"))
            << "the mission's own model is bound again";
    }
    // The next mission's loading makes the late model's textures with the rest.
    gpm_FinishLoading();
    EXPECT_NE(gtex_FindByName("late.tga:1"), nullptr);
    gpm_ReleaseTextures();
    gpm_Exit();
}

// ---- the running game ---------------------------------------------------------------------------
struct Seen
{
    // Counts frames spent in the game loop state, starting at 1 for the first. The figures below
    // it are gathered once, on frame 2, and stay 0 if the mission ends sooner.
    int32_t gameFrames;
    int32_t menuFrames;
    int32_t models;
    int32_t surfaces; // surfaces of loaded models with a pass set
    int32_t drawable; // of those, with a first pass the draw would use
    int32_t tableCount;
    int32_t sharedMade;
};
// The frame hook adds up its findings here, while the test reads the result it gets back from
// gamerun_Run.
Seen g_seen;

// Drives the run from inside. In the mission it takes its measurements on frame 2 and asks to
// leave; back in the main menu it waits until the third frame there and then quits the game.
void LookAtTheModels()
{
    if (StateStack.current != &GameLoopState) {
        // The menu may also be current before the mission begins, so its frames count only once a
        // game frame has been seen. Comparing with exactly 3 makes the quit request a single one.
        if (g_seen.gameFrames > 0 && StateStack.current == &MainMenuState && ++g_seen.menuFrames == 3)
            frontend_RequestQuit();
        return;
    }
    const int32_t f = ++g_seen.gameFrames;
    if (f == 2) {
        g_seen.models = gpm_ModelCount();
        // Walks all loaded models, their detail levels and surfaces. A level can be null, hence
        // the test of lod in the inner loop's condition. Each comparison adds 0 or 1, so drawable
        // can fall short of surfaces when a pass set exists but its first pass has no material.
        for (ModelResource* r = gpm_FirstModel(); r; r = r->next)
            for (RenderModel* lod : r->header.lods)
                for (int32_t i = 0; lod && i < lod->surfaceCount; i++) {
                    g_seen.surfaces += gpm_SurfacePassSet(&lod->surfaces[i], 0) != nullptr;
                    g_seen.drawable += gpm_SurfacePass(&lod->surfaces[i], 0, 0) != nullptr;
                }
        g_seen.tableCount = gpm_SurfaceTableCount();
        for (int k = 0; k < GPM_SHARED_COUNT; k++)
            g_seen.sharedMade += gpm_SharedPassEntry(k) && gpm_SharedPassEntry(k)->pass[0].material;
    }
    gamerun_QuitMission(f, 3);
    gamerun_QuitMission(f, 2000);
}

class ModelMaterialsInGame : public GameRunTest
{
};

TEST_F(ModelMaterialsInGame, TheStarterMissionsWeaponModelsGetTheirPasses)
{
    Seen seen = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, LookAtTheModels, g_seen, &seen, "mat.run"));
    // Fewer than two frames would leave all figures at 0, and the equality of drawable and
    // surfaces would then hold without proving anything. The check for more than zero surfaces
    // below closes the same gap for a mission without models.
    ASSERT_GE(seen.gameFrames, 2) << "the mission did not run";
    EXPECT_GE(seen.models, 3) << "the rifle, the pistol and the grenade";
    EXPECT_GT(seen.surfaces, 0);
    EXPECT_EQ(seen.drawable, seen.surfaces) << "every weapon surface has a material to draw with";
    // Each surface with a pass set owns one entry. The alternative and third sets point at shared
    // entries and so add nothing to the count.
    EXPECT_EQ(seen.tableCount, GPM_SHARED_COUNT + seen.surfaces);
    EXPECT_EQ(seen.sharedMade, GPM_SHARED_COUNT);
}

} // namespace
