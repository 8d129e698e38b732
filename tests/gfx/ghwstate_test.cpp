// Draw settings, the render-state shadow and its flush order, clear with its
// stencil modes, fog banks, alpha test, overrides and the back-buffer
// snapshot, on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "support/gfxtest.h"

namespace {

// Checks what the ghw layer sends to Direct3D and what it keeps to itself, by comparing recorded
// device calls as text. A test opens a device with Init, takes a Mark, calls one function and
// compares Since(mark) with lines built by RS, TSS and Bits. Settings travel two ways: slots in
// Ghw.m_RenderState wait for ghw_ApplyRenderStates, while fog banks and the alpha test go to the
// device at once. Profile changes must come before Init, because the device is opened from the
// profile there.
std::string Bits(float f)
{
    uint32_t u;
    // Direct3D takes float states as raw 32-bit values, so the recorded number is the bit pattern:
    // 100.0f is 0x42C80000 and appears as 1120403456.
    memcpy(&u, &f, 4);
    return std::to_string(u);
}

std::string RS(const char* name, const std::string& value)
{
    // Values are decimal text, so a mask of all ones has to be written as 4294967295.
    return std::string("SetRenderState(") + name + "," + value + ")";
}

std::string TSS(int stage, const char* name, int value)
{
    return "SetTextureStageState(" + std::to_string(stage) + "," + name + "," + std::to_string(value) + ")";
}

class GhwStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        d3dtest_DefaultProfile(&profile);
        // These settings are global and outlive a test; without the reset a test would start with
        // the fog, colours and material of the one before.
        GhwDrawSettings = GhwSettings{};
    }
    void TearDown() override { gfxtest_End(); }
    // windowed 32-bit by default; D24S8 is the first depth format, so the
    // device has stencil bits unless the profile says otherwise.
    void Init(int windowed = 1, int code = 3, int width = 64, int height = 48)
    {
        // A failed ASSERT in here leaves only Init, not the calling test, so the test would go on
        // with dev still null.
        ASSERT_EQ(gfxtest_Open(&profile), 0);
        ASSERT_EQ(ghw_Init(nullptr, window, 0, width, height, 1, windowed, code, 0), 0);
        dev = ghw_GetDevice();
        ASSERT_NE(dev, nullptr);
    }
    std::vector<std::string> Since(size_t first)
    {
        std::vector<std::string> all = gfxtest_Calls(dev);
        // The clamp keeps the start iterator inside the list when the mark is larger than the
        // number of calls, giving an empty result.
        return std::vector<std::string>(all.begin() + (long)std::min(first, all.size()), all.end());
    }
    size_t Mark() { return d3dtest_CallCount(dev); }

    HWND window = nullptr;
    D3DRecProfile profile;
    IDirect3DDevice8* dev = nullptr;
};

// Every slot as ghw_Init leaves it (all 0, cull NONE), in flush order.
std::vector<std::string> FullFlushAfterInit(bool stencil)
{
    // ZFUNC 8 is "always" and CULLMODE 1 is "none". With stencil the list has 7 + 12 + 12 + 6 + 1
    // = 38 calls, without it 32.
    std::vector<std::string> want = {RS("ZWRITEENABLE", "0"),    RS("ZFUNC", "8"),          RS("FOGENABLE", "0"),
                                     RS("ALPHATESTENABLE", "0"), RS("SPECULARENABLE", "0"), RS("TEXTUREFACTOR", "0"),
                                     RS("CULLMODE", "1")};
    for (int s = 0; s < 4; s++)
        for (const char* n : {"MINFILTER", "MAGFILTER", "MIPFILTER"})
            want.push_back(TSS(s, n, 1));
    // Addressing follows the filters of all four stages; it is not interleaved with them stage by
    // stage.
    for (int s = 0; s < 4; s++)
        for (const char* n : {"ADDRESSU", "ADDRESSV", "ADDRESSW"})
            want.push_back(TSS(s, n, 1));
    if (stencil) {
        // Stencil mode 0: always pass, keep the stored value, full read and write masks.
        for (auto v : {RS("STENCILFUNC", "8"), RS("STENCILREF", "0"), RS("STENCILMASK", "4294967295"),
                       RS("STENCILWRITEMASK", "4294967295"), RS("STENCILFAIL", "1"), RS("STENCILPASS", "1")})
            want.push_back(v);
    }
    // The fog colour stays last whether or not the stencil block is sent.
    want.push_back(RS("FOGCOLOR", "0"));
    return want;
}

TEST_F(GhwStateTest, TheFirstFlushOfAFrameSendsEverySlotThenOnlyChanges)
{
    Init();
    // The expected lists include the stencil block, so the test has no meaning on a depth format
    // without stencil.
    ASSERT_GT(Ghw.m_StencilBits, 0);
    // A new device sends everything once; so does every scene.
    size_t mark = Mark();
    ghw_ApplyRenderStates();
    EXPECT_EQ(Since(mark), FullFlushAfterInit(true));
    // Beginning a scene must request a full resend even though the flush above has just brought
    // the device up to date.
    ASSERT_EQ(ghw_BeginScene(), 0);
    mark = Mark();
    ghw_ApplyRenderStates();
    EXPECT_EQ(Since(mark), FullFlushAfterInit(true));
    // The flush clears the request itself; if it stayed set, the next flush would send everything
    // again.
    EXPECT_EQ(Ghw.m_ResendAll, 0);

    // Nothing changed: nothing sent.
    mark = Mark();
    ghw_ApplyRenderStates();
    EXPECT_TRUE(Since(mark).empty());

    // Three changed slots go out in flush order, not in the order they were set.
    Ghw.m_RenderState[GHW_SLOT_FOGCOLOR] = 0x11223344;
    Ghw.m_RenderState[GHW_SLOT_CLAMP0 + 2] = 1;
    Ghw.m_RenderState[GHW_SLOT_ZTEST] = 1;
    // One slot can stand for several device states. Filter value 1 means linear (2) for MIN and
    // MAG but point (1) for MIP, and clamp value 1 sets all three address directions to 3.
    Ghw.m_RenderState[GHW_SLOT_FILTER0 + 1] = 1;
    mark = Mark();
    ghw_ApplyRenderStates();
    std::vector<std::string> want = {RS("ZFUNC", "4"),
                                     TSS(1, "MINFILTER", 2),
                                     TSS(1, "MAGFILTER", 2),
                                     TSS(1, "MIPFILTER", 1),
                                     TSS(2, "ADDRESSU", 3),
                                     TSS(2, "ADDRESSV", 3),
                                     TSS(2, "ADDRESSW", 3),
                                     RS("FOGCOLOR", std::to_string(0x11223344))};
    EXPECT_EQ(Since(mark), want);

    // Present asks for everything again.
    ASSERT_EQ(ghw_EndScene(), 0);
    // The request comes from Present here, as no new scene is begun before the flush.
    ghw_Present();
    mark = Mark();
    ghw_ApplyRenderStates();
    EXPECT_EQ(Since(mark).size(), FullFlushAfterInit(true).size());
}

TEST_F(GhwStateTest, StencilModesFollowTheirTableAndNeedStencilBits)
{
    Init();
    ghw_ApplyRenderStates();
    struct Row
    {
        // Compare 8 is "always" and 2 is "less". Operations 1, 3, 4 and 5 are keep, replace,
        // increment and decrement, the last two saturating. With reference 0, "less" passes where
        // the stored stencil value is above 0, so mode 5 draws only there and changes nothing.
        int mode;
        const char* func;
        const char* op;
    } rows[] = {{1, "8", "3"}, {2, "8", "4"}, {3, "8", "5"}, {4, "2", "3"}, {5, "2", "1"}};
    for (const Row& r : rows) {
        Ghw.m_RenderState[GHW_SLOT_STENCIL] = r.mode;
        size_t mark = Mark();
        ghw_ApplyRenderStates();
        // The whole group goes out even where a value equals the previous mode's. The write mask
        // is absent because only mode 0 sends it.
        std::vector<std::string> want = {RS("STENCILFUNC", r.func), RS("STENCILREF", "0"),
                                         RS("STENCILMASK", "4294967295"), RS("STENCILFAIL", r.op),
                                         RS("STENCILPASS", r.op)};
        EXPECT_EQ(Since(mark), want) << "mode " << r.mode;
    }
    // A value outside the table sends nothing.
    Ghw.m_RenderState[GHW_SLOT_STENCIL] = 9;
    size_t mark = Mark();
    ghw_ApplyRenderStates();
    EXPECT_TRUE(Since(mark).empty());
}

TEST_F(GhwStateTest, ClearUsesStencilModeOneThenGoesBackToZero)
{
    Init();
    // Flushing first leaves nothing pending, so the calls recorded below belong to the clear
    // alone.
    ghw_ApplyRenderStates();
    ghw_SetClearColor(0xFF204060);
    ghw_SetClearDepth(1.0f);
    const int32_t rect[4] = {2, 3, 10, 12};
    size_t mark = Mark();
    ASSERT_EQ(ghw_Clear(rect, 2), 0);
    // Depth and stencil, not the colour.
    std::vector<std::string> want = {RS("STENCILFUNC", "8"),
                                     RS("STENCILREF", "0"),
                                     RS("STENCILMASK", "4294967295"),
                                     RS("STENCILFAIL", "3"),
                                     RS("STENCILPASS", "3"),
                                     "Clear(1,6," + std::to_string(0xFF204060u) + ",0,2,3,10,12,1)"};
    EXPECT_EQ(Since(mark), want);
    // The slot is back at 0 while the device still holds the mode 1 states; the next flush has to
    // notice that difference and send mode 0.
    EXPECT_EQ(Ghw.m_RenderState[GHW_SLOT_STENCIL], 0);
    mark = Mark();
    ghw_ApplyRenderStates();
    want = {RS("STENCILFUNC", "8"), RS("STENCILREF", "0"),  RS("STENCILMASK", "4294967295"),
            RS("STENCILWRITEMASK", "4294967295"), RS("STENCILFAIL", "1"), RS("STENCILPASS", "1")};
    EXPECT_EQ(Since(mark), want);
}

TEST_F(GhwStateTest, ClearWithoutStencilBitsSendsNoStencilState)
{
    // Leaving D16 as the only depth format forces a device without stencil bits.
    profile.adapters[0].depthFormatCount = 1;
    profile.adapters[0].depthFormats[0] = D3DFMT_D16;
    Init();
    ASSERT_EQ(Ghw.m_StencilBits, 0);
    ASSERT_EQ(ghw_BeginScene(), 0);
    size_t mark = Mark();
    ghw_ApplyRenderStates();
    EXPECT_EQ(Since(mark), FullFlushAfterInit(false));
    mark = Mark();
    ASSERT_EQ(ghw_Clear(nullptr, 7), 0);
    std::vector<std::string> calls = Since(mark);
    ASSERT_EQ(calls.size(), 1u);
    // Asked with 7, the clear passes flags 3, colour 1 plus depth 2. The stencil flag has to go,
    // because Direct3D fails a clear that names a stencil buffer when there is none.
    EXPECT_EQ(calls[0].rfind("Clear(0,3,", 0), 0u) << calls[0];
}

TEST_F(GhwStateTest, FogModesSendABankOnlyWhenTheBankChanges)
{
    Init();
    ghw_ApplyRenderStates();
    ghw_SetFogColor(0xFF0000FF);
    ghw_SetFogRange(100.0f, 200.0f, 1);
    // The range alone sends nothing.
    size_t mark = Mark();
    ghw_SetFogMode(0);
    // Vertex mode 3 is linear fog. A bank goes directly to the device, whereas the colour only
    // lands in its slot and waits for a flush.
    std::vector<std::string> bankA = {RS("FOGTABLEMODE", "0"),          RS("FOGVERTEXMODE", "3"),
                                      RS("FOGSTART", Bits(100.0f)),     RS("FOGEND", Bits(200.0f)),
                                      RS("FOGDENSITY", Bits(0.0f)),     RS("RANGEFOGENABLE", "1")};
    EXPECT_EQ(Since(mark), bankA);
    EXPECT_EQ(Ghw.m_RenderState[GHW_SLOT_FOGCOLOR], (int32_t)0xFF0000FF);

    // Same bank, another colour variant: only the grey fog colour, at the flush.
    mark = Mark();
    // Mode 1 shares the first bank with mode 0, so only the colour slot changes.
    ghw_SetFogMode(1);
    EXPECT_TRUE(Since(mark).empty());
    ghw_ApplyRenderStates();
    EXPECT_EQ(Since(mark), std::vector<std::string>{RS("FOGCOLOR", std::to_string(0xFF7F7F7Fu))});

    mark = Mark();
    ghw_SetFogMode(5);
    // The second bank ends at three times the given distance, 3 x 200 = 600. All six states are
    // sent although only the end differs.
    std::vector<std::string> bankB = {RS("FOGTABLEMODE", "0"),          RS("FOGVERTEXMODE", "3"),
                                      RS("FOGSTART", Bits(100.0f)),     RS("FOGEND", Bits(600.0f)),
                                      RS("FOGDENSITY", Bits(0.0f)),     RS("RANGEFOGENABLE", "1")};
    EXPECT_EQ(Since(mark), bankB);

    struct Row
    {
        int mode;
        std::vector<std::string> sent;
        uint32_t colour;
    } rows[] = {
        {10, {RS("FOGTABLEMODE", "0"), RS("FOGVERTEXMODE", "0")}, 0xFF000000u},
        {11, {}, 0xFFFFFFFFu},
        {-1, {}, 0xFFFFFFFFu},  // no bank: nothing sent, colour kept
        {8, {RS("FOGTABLEMODE", "0"), RS("FOGVERTEXMODE", "0")}, 0xFF0000FFu},
        {12, {}, 0xFF0000FFu},
    };
    for (const Row& r : rows) {
        mark = Mark();
        ghw_SetFogMode(r.mode);
        EXPECT_EQ(Since(mark), r.sent) << "mode " << r.mode;
        EXPECT_EQ((uint32_t)Ghw.m_RenderState[GHW_SLOT_FOGCOLOR], r.colour) << "mode " << r.mode;
        EXPECT_EQ(ghw_GetFogMode(), r.mode);
    }
}

TEST_F(GhwStateTest, FogRangesFillBothBanks)
{
    // No device is opened, because the range only fills the settings. An empty range, start equal
    // to end, becomes linear fog from 1000 to 1001.
    ghw_SetFogRange(50.0f, 50.0f, 0);
    for (const GhwFogBank& b : GhwDrawSettings.fogBank) {
        EXPECT_EQ(b.vertexMode, (int32_t)D3DFOG_LINEAR);
        EXPECT_EQ(b.start, 1000.0f);
        EXPECT_EQ(b.end, 1001.0f);
        EXPECT_EQ(b.rangeFog, 0);
    }
    // Exponential fog: 1/64 left at the end (A) and at three times it (B);
    // ln 64 = 4.158883.
    ghw_SetFogRange(10.0f, 200.0f, 0);
    const GhwFogBank& a = GhwDrawSettings.fogBank[0];
    const GhwFogBank& b = GhwDrawSettings.fogBank[1];
    EXPECT_EQ(a.tableMode, (int32_t)D3DFOG_NONE);
    EXPECT_EQ(a.vertexMode, (int32_t)D3DFOG_EXP);
    // Density is ln 64 divided by the distance: 4.158883 / 200 = 0.020794, and a third of that for
    // the second bank.
    EXPECT_NEAR(a.density, 4.158883f / 200.0f, 1e-6);
    EXPECT_NEAR(b.density, 4.158883f / 600.0f, 1e-6);
    EXPECT_EQ(a.start, 1000.0f);  // untouched by the exponential form
    EXPECT_EQ(a.rangeFog, 0);
}

TEST_F(GhwStateTest, AlphaTestReferenceSignPicksTheCompare)
{
    ghw_SetAlphaTest(-5);  // no device: nothing, no crash
    Init();
    struct Row
    {
        // A negative value means "pass when alpha is at most its magnitude" (compare 4); zero and
        // above means "pass when alpha is greater" (compare 5). The magnitude of INT32_MIN does
        // not fit a signed 32-bit number, so it is expected as unsigned 2147483648.
        int32_t value;
        const char* func;
        const char* ref;
    } rows[] = {{-128, "4", "128"}, {0, "5", "0"}, {200, "5", "200"}, {INT32_MIN, "4", "2147483648"}};
    for (const Row& r : rows) {
        size_t mark = Mark();
        ghw_SetAlphaTest(r.value);
        std::vector<std::string> want = {RS("ALPHAFUNC", r.func), RS("ALPHAREF", r.ref)};
        EXPECT_EQ(Since(mark), want) << r.value;
    }
}

TEST_F(GhwStateTest, SettersStoreTheirValues)
{
    EXPECT_EQ(ghw_SetTextureFactor(0x80FF00FF), 0x80FF00FFu);
    ghw_SetDrawColor(0xFF112233);
    ghw_SetDrawDepth(0.25f);
    EXPECT_EQ(GhwDrawSettings.textureFactor, 0x80FF00FFu);
    EXPECT_EQ(GhwDrawSettings.drawColor, 0xFF112233u);
    EXPECT_EQ(GhwDrawSettings.drawDepth, 0.25f);
    // The address is only compared here, never read through.
    GMaterial* fake = reinterpret_cast<GMaterial*>(0x1000);
    // The material setter returns the previous material, null after the reset in SetUp, while the
    // texture factor setter returns the value just given.
    EXPECT_EQ(ghw_SetDrawMaterial(fake), nullptr);
    EXPECT_EQ(ghw_SetDrawMaterial(nullptr), fake);

    // Slots count from 1 and are stored at slot - 1, so slot 1 is index 0; both 0 and 7 are out of
    // range.
    for (int slot : {0, 7, -1})
        EXPECT_EQ(ghw_SetOverride(slot, 1), -1);
    EXPECT_EQ(ghw_SetOverride(1, 3), 0);
    EXPECT_EQ(Ghw.m_OverrideOn[0], 1);
    EXPECT_EQ(Ghw.m_Override[0], 3);
    // A negative value switches the override off. It also leaves the global Ghw without an
    // override for later tests.
    EXPECT_EQ(ghw_SetOverride(1, -1), 0);
    EXPECT_EQ(Ghw.m_OverrideOn[0], 0);
}

TEST_F(GhwStateTest, StatisticsReadTheMemoryCategories)
{
    Init();
    // The two pools: 1600 x 40 bytes and 8192 x 2 bytes.
    EXPECT_EQ(ghw_GetStat(5), 64000);
    EXPECT_EQ(ghw_GetStat(6), 16384);
    EXPECT_EQ(ghw_GetStat(1), 0);
    EXPECT_EQ(ghw_GetStat(3), 0);
    // An unknown number gives 0, the same as an empty category, so callers cannot tell the two
    // apart.
    EXPECT_EQ(ghw_GetStat(99), 0);
}

// ---- snapshot ---------------------------------------------------------------------------------
TEST_F(GhwStateTest, SnapshotReadsTheTargetThroughTheGammaRamp)
{
    Init();
    ghw_SetGamma(2.0f);  // ramp entry for 128 has high byte 64; 255 stays 255
    ghw_SetClearColor(0xFFFFFFFF);
    ASSERT_EQ(ghw_Clear(nullptr, 1), 0);
    ghw_SetClearColor(0xFF80FF00);
    // Left, top, right, bottom with the last two exclusive: 4 x 3, or 12 pixels.
    const int32_t inner[4] = {4, 2, 8, 5};
    ASSERT_EQ(ghw_Clear(inner, 1), 0);

    uint32_t px[64];
    // The filler shows which entries the snapshot left alone.
    memset(px, 0xAB, sizeof(px));
    EXPECT_EQ(ghw_TakeSnapshot(inner, px, 64, 1), 0);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(px[i], 0x0040FF00u) << i;
    EXPECT_EQ(px[12], 0xABABABABu);

    // A rectangle across the edge of the white area: row by row, left to right.
    const int32_t edge[4] = {2, 1, 5, 3};
    EXPECT_EQ(ghw_TakeSnapshot(edge, px, 64, 1), 0);
    const uint32_t W = 0x00FFFFFF, G = 0x0040FF00;
    // The rectangle is 3 wide and 2 high. Row 1 lies above the inner area and is all white; in row
    // 2 only x = 4 reaches into it. The top byte comes back as 0 although the clear colour had
    // alpha 255.
    const uint32_t want[6] = {W, W, W, W, W, G};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(px[i], want[i]) << i;

    // The capacity stops the copy in the middle of a row.
    memset(px, 0xAB, sizeof(px));
    // Room for 3 pixels in a row of 4 still counts as success.
    EXPECT_EQ(ghw_TakeSnapshot(inner, px, 3, 1), 0);
    EXPECT_EQ(px[2], G);
    EXPECT_EQ(px[3], 0xABABABABu);

    // Other modes copy nothing; no array or no room fails.
    EXPECT_EQ(ghw_TakeSnapshot(inner, px + 10, 3, 0), 0);
    EXPECT_EQ(px[10], 0xABABABABu);
    EXPECT_EQ(ghw_TakeSnapshot(inner, nullptr, 3, 1), -1);
    EXPECT_EQ(ghw_TakeSnapshot(inner, px, 0, 1), -1);
    EXPECT_NE(gfxtest_Log().find("Taking Snapshot\n"), std::string::npos);
}

TEST_F(GhwStateTest, SnapshotWithoutRectangleCoversTheViewportAndClipsRectangles)
{
    Init();
    // The gamma ramp can outlive a device, so it is made straight again; a ramp left from gamma
    // 2.0 would darken the colours expected here.
    ghw_SetGamma(1.0f);
    ghw_SetClearColor(0xFF123456);
    ASSERT_EQ(ghw_Clear(nullptr, 1), 0);
    // The extra element shows whether the copy runs past the 64 x 48 pixels.
    std::vector<uint32_t> px(64 * 48 + 1, 0);
    EXPECT_EQ(ghw_TakeSnapshot(nullptr, px.data(), (int32_t)px.size(), 1), 0);
    EXPECT_EQ(px[0], 0x00123456u);
    EXPECT_EQ(px[64 * 48 - 1], 0x00123456u);
    EXPECT_EQ(px[64 * 48], 0u);
    // A rectangle past the surface reads only what is there.
    std::fill(px.begin(), px.end(), 0u);
    // Clipped to 64 x 48 this leaves 4 x 2 pixels, stored without gaps, so index 7 is the last one
    // written.
    const int32_t past[4] = {60, 46, 1000, 1000};
    EXPECT_EQ(ghw_TakeSnapshot(past, px.data(), (int32_t)px.size(), 1), 0);
    EXPECT_EQ(px[7], 0x00123456u);
    EXPECT_EQ(px[8], 0u);
}

TEST_F(GhwStateTest, SnapshotWidensSixteenBitPixels)
{
    Init(0, 1, 640, 480);  // full screen, 16 bits: R5G6B5
    ASSERT_EQ(d3dtest_PresentParams(dev)->BackBufferFormat, D3DFMT_R5G6B5);
    ghw_SetGamma(1.0f);
    ghw_SetClearColor(0xFFFFFFFF);
    ASSERT_EQ(ghw_Clear(nullptr, 1), 0);
    uint32_t px[4] = {0, 0, 0, 0};
    const int32_t r[4] = {0, 0, 2, 2};
    EXPECT_EQ(ghw_TakeSnapshot(r, px, 4, 1), 0);
    // Five and six bit channels must widen to the full range; shifting alone would turn white into
    // 0x00F8FCF8.
    for (uint32_t p : px)
        EXPECT_EQ(p, 0x00FFFFFFu);
}

}  // namespace
