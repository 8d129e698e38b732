// The RIra device on the recording device: start-up, default states, built-in
// materials, the frame calls, device loss and reset with the hooks, gamma,
// the destruction of all objects between missions.
#include <gtest/gtest.h>

#include <algorithm>

#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "platform/testing.h"
#include "support/gfxtest.h"

namespace {

// The order in which the device-loss hooks ran. The hooks are plain functions without a context
// argument, so they share this list at file level; SetUp empties it for each test.
std::vector<std::string> g_events;

void BeforeHook()
{
    g_events.push_back("before");
}

void AfterHook()
{
    g_events.push_back("after");
}

// SetUp prepares the window and a default device profile but opens nothing, so a test can try
// calls before start-up or open Direct3D itself. Init does the usual start-up and fills dev, which
// stays null until then or until a test sets it.
class GhwTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        d3dtest_DefaultProfile(&profile);
        g_events.clear();
    }
    void TearDown() override { gfxtest_End(); }
    void Init(int width = 640, int height = 480)
    {
        ASSERT_EQ(gfxtest_Open(&profile), 0);
        ASSERT_EQ(ghw_Init(nullptr, window, 0, width, height, 1, 1, 3, 0), 0);
        dev = ghw_GetDevice();
        ASSERT_NE(dev, nullptr);
    }
    // Records, from now on, the device's calls and the hooks in one list.
    std::vector<std::string> Since(size_t first)
    {
        // The mark is a d3dtest_CallCount taken earlier, and the calls before it are dropped. The
        // clamp turns a mark beyond the end into an empty list. The hooks report to g_events.
        std::vector<std::string> all = gfxtest_Calls(dev);
        return std::vector<std::string>(all.begin() + (long)std::min(first, all.size()), all.end());
    }

    HWND window = nullptr;
    D3DRecProfile profile;
    IDirect3DDevice8* dev = nullptr;
};

TEST_F(GhwTest, CallsBeforeInitAndWithoutAWindow)
{
    EXPECT_EQ(ghw_CheckDevice(), RIRA_E_NOTINIT);
    ASSERT_EQ(gfxtest_Open(&profile), 0);
    // gfxtest_Open has already opened Direct3D, so a second opening is refused.
    EXPECT_EQ(ghw_OpenD3D(), RIRA_E_ALREADYINIT);
    EXPECT_EQ(ghw_Init(nullptr, nullptr, 0, 640, 480, 1, 1, 3, 0), RIRA_E_NOWINDOW);
    EXPECT_EQ(ghw_Init(nullptr, window, 1, 640, 480, 1, 1, 3, 0), RIRA_E_RANGE);
    // Filled with non-zero values first, so that the zeros prove ghw_GetViewportRect wrote the
    // rectangle although there is no device; the OR is 0 just when all four are.
    int32_t r[4] = {1, 2, 3, 4};
    ghw_GetViewportRect(r);
    EXPECT_EQ(r[0] | r[1] | r[2] | r[3], 0);
    EXPECT_EQ(ghw_BeginScene(), -1);
    EXPECT_EQ(ghw_ReleaseD3D(), 0);
    EXPECT_EQ(ghw_ReleaseD3D(), RIRA_E_NOTINIT);
}

TEST_F(GhwTest, InitSetsTheDefaultStatesAndMakesTheBuiltInMaterials)
{
    ASSERT_EQ(gfxtest_Open(&profile), 0);
    ASSERT_EQ(ghw_Init(nullptr, window, 0, 640, 480, 1, 1, 3, 0), 0);
    dev = ghw_GetDevice();
    std::vector<std::string> calls = gfxtest_Calls(dev);
    // Comparison starts at the first default state, so the calls of ghw_Init before it may change
    // freely. It runs to the end of the list: a device call added after the last default state
    // fails the test.
    auto first = std::find(calls.begin(), calls.end(), "SetRenderState(DITHERENABLE,1)");
    ASSERT_NE(first, calls.end());
    std::vector<std::string> states(first, calls.end());
    // The order counts as well as the values. The numbers are Direct3D's enum values as the
    // recorder prints them: ZFUNC 4 is less-or-equal, CULLMODE 1 no culling, ALPHAFUNC 5 greater,
    // and AMBIENT is 0x88888888.
    std::vector<std::string> want = {
        "SetRenderState(DITHERENABLE,1)", "SetRenderState(SPECULARENABLE,0)",
        "SetRenderState(AMBIENT,2290649224)", "SetRenderState(COLORVERTEX,1)", "SetRenderState(CLIPPING,1)",
        "SetRenderState(LIGHTING,0)", "SetRenderState(ZFUNC,4)", "SetRenderState(CULLMODE,1)",
        "SetRenderState(ALPHAFUNC,5)", "SetRenderState(SOFTWAREVERTEXPROCESSING,0)",
    };
    // Seven calls for each of two stages, so the whole list is 10 + 2 * 7 = 24 calls.
    // TEXCOORDINDEX takes the stage's own number, which pairs stage 1 with the second coordinate
    // set.
    for (int stage = 0; stage < 2; stage++) {
        std::string s = std::to_string(stage);
        for (const char* tail : {",MINFILTER,2)", ",MAGFILTER,2)", ",MAXMIPLEVEL,0)"})
            want.push_back("SetTextureStageState(" + s + tail);
        want.push_back("SetTextureStageState(" + s + ",TEXCOORDINDEX," + s + ")");
        for (const char* tail : {",MIPFILTER,1)", ",MAXANISOTROPY,2)", ",MIPMAPLODBIAS,0)"})
            want.push_back("SetTextureStageState(" + s + tail);
    }
    EXPECT_EQ(states, want);

    // Kinds count from 1, so kind 1 is checked against flags[0] and kind 6 against flags[5]; the
    // kinds just outside, 0 and 7, give null.
    static const uint32_t flags[6] = {0x80200, 0x221, 0x226, 0x228, 0x200021, 0x222};
    for (int kind = 1; kind <= 6; kind++) {
        ASSERT_NE(ghw_GetStdMaterial(kind), nullptr);
        EXPECT_EQ(ghw_GetStdMaterial(kind)->flagWord, flags[kind - 1]);
    }
    EXPECT_EQ(ghw_GetStdMaterial(0), nullptr);
    EXPECT_EQ(ghw_GetStdMaterial(7), nullptr);
    EXPECT_EQ(gmat_GetStageCount(), 4);
    EXPECT_EQ(Ghw.m_RenderState[GHW_SLOT_CULL], (int32_t)D3DCULL_NONE);
    EXPECT_EQ(ghw_GetFogMode(), -1);
    // The two dynamic pools live in the default pool.
    EXPECT_EQ(d3dtest_LiveResources(dev, D3DPOOL_DEFAULT), 2);
    EXPECT_EQ(gdraw_VertexPool()->capacity, 1600);
    EXPECT_EQ(gdraw_IndexPool()->capacity, 8192);
    int32_t r[4];
    ghw_GetViewportRect(r);
    EXPECT_EQ(r[2], 640);
    EXPECT_EQ(r[3], 480);
}

TEST_F(GhwTest, SceneCallsKeepTheirFlag)
{
    Init();
    EXPECT_EQ(ghw_BeginScene(), 0);
    EXPECT_EQ(ghw_BeginScene(), RIRA_E_INSCENE);
    EXPECT_TRUE(ghw_InScene());
    size_t mark = d3dtest_CallCount(dev);
    // Makes one EndScene of the device fail; the mark before it limits the comparison below to
    // what ghw_EndScene sends.
    d3dtest_FailNext(dev, D3DOP_EndScene, E_FAIL, 1);
    EXPECT_EQ(ghw_EndScene(), -1);
    EXPECT_FALSE(ghw_InScene());  // cleared even though EndScene failed
    // Textures, vertex stream, indices and pixel shader are unbound before the device's EndScene,
    // in this order. The recorder adds the result to a call that failed, here E_FAIL.
    std::vector<std::string> want = {"SetTexture(0,0)", "SetTexture(1,0)",   "SetStreamSource(0,0,0)",
                                     "SetIndices(0,0)", "SetPixelShader(0)", "EndScene() -> 0x80004005"};
    EXPECT_EQ(Since(mark), want);
    // The device still has the scene open from its point of view; the next
    // BeginScene is allowed by RIra and refused by the device.
    EXPECT_EQ(ghw_BeginScene(), -1);
    // Called on the device directly, since ghw no longer counts itself in a scene and the device
    // still does. This brings the two back in step, and the next ghw_BeginScene succeeds.
    dev->EndScene();
    EXPECT_EQ(ghw_BeginScene(), 0);
    EXPECT_EQ(gdraw_VertexPool()->discardNext, 1);
    EXPECT_EQ(ghw_EndScene(), 0);
    int frame = Ghw.m_FrameCounter;
    EXPECT_EQ(ghw_Present(), 0);
    EXPECT_EQ(Ghw.m_FrameCounter, frame + 1);
    EXPECT_EQ(Ghw.m_ResendAll, 1);
}

TEST_F(GhwTest, ALostDeviceIsResetOnceWithTheHooksAroundIt)
{
    Init();
    // The result is the before hook just installed, not the one it replaces.
    EXPECT_EQ(ghw_SetDeviceLossHooks(BeforeHook, AfterHook), BeforeHook);
    ghw_SetGamma(1.5f);
    EXPECT_EQ(ghw_CheckDevice(), 0);

    // While the device stays lost, each check gives the same answer, Present fails and neither
    // hook runs; the hooks belong to the reset, which cannot happen yet.
    d3dtest_SetCooperativeLevel(dev, D3DERR_DEVICELOST);
    EXPECT_EQ(ghw_CheckDevice(), RIRA_E_DEVICELOST);
    EXPECT_EQ(ghw_CheckDevice(), RIRA_E_DEVICELOST);
    EXPECT_EQ(ghw_Present(), -1);
    EXPECT_TRUE(g_events.empty());

    d3dtest_SetCooperativeLevel(dev, D3DERR_DEVICENOTRESET);
    size_t mark = d3dtest_CallCount(dev);
    EXPECT_EQ(ghw_CheckDevice(), -1);  // reset this frame: skip it
    EXPECT_EQ(g_events, (std::vector<std::string>{"before", "after"}));
    std::vector<std::string> calls = Since(mark);
    // Pools released before the reset, made again after it, then the reset
    // defaults and the gamma ramp.
    auto at = [&](const std::string& prefix) {
        // Gives the position of the first call that begins with the prefix, or -1 when there is
        // none; rfind with position 0 tests the start of the string alone.
        for (size_t i = 0; i < calls.size(); i++)
            if (calls[i].rfind(prefix, 0) == 0)
                return (int)i;
        return -1;
    };
    EXPECT_LT(at("Reset("), at("SetRenderState(SOFTWAREVERTEXPROCESSING,0)"));
    EXPECT_LT(at("Reset("), at("CreateVertexBuffer("));
    EXPECT_LT(at("CreateIndexBuffer("), at("SetRenderState(ZENABLE,1)"));
    EXPECT_LT(at("SetRenderState(ZENABLE,1)"), at("SetGammaRamp("));
    // The defaults sent after a reset are a shorter set than those of ghw_Init, which does send
    // MAXANISOTROPY.
    EXPECT_EQ(at("SetTextureStageState(0,MAXANISOTROPY"), -1);
    // Direct3D refuses a Reset while resources of the default pool are alive, so both dynamic
    // pools had to go before it; two live ones show that they were made again.
    EXPECT_EQ(d3dtest_LiveResources(dev, D3DPOOL_DEFAULT), 2);
    D3DGAMMARAMP ramp;
    dev->GetGammaRamp(&ramp);
    EXPECT_EQ(ramp.red[255], 65535);
    EXPECT_EQ(ramp.red[128], ghw_GetGammaRamp()->red[128]);
    // A linear ramp would hold 128 * 257 = 32896 here; gamma 1.5 gives about 23300, so a smaller
    // value shows that the game's setting survived the reset.
    EXPECT_LT(ramp.red[128], 128 * 257);  // the 1.5 ramp, applied again

    EXPECT_EQ(ghw_CheckDevice(), 0);
    EXPECT_EQ(g_events.size(), 2u);
    ghw_SetDeviceLossHooks(nullptr, nullptr);
}

TEST_F(GhwTest, AFailedResetLeavesTheDeviceToTheNextCheck)
{
    Init();
    ghw_SetDeviceLossHooks(BeforeHook, AfterHook);
    d3dtest_SetCooperativeLevel(dev, D3DERR_DEVICENOTRESET);
    d3dtest_FailNext(dev, D3DOP_Reset, D3DERR_INVALIDCALL, 1);
    EXPECT_EQ(ghw_CheckDevice(), -1);
    // The before hook has run without its after hook, and the retry runs it again. A before hook
    // must therefore stand being called twice in a row, with its resources already released.
    EXPECT_EQ(g_events, (std::vector<std::string>{"before"}));
    EXPECT_EQ(d3dtest_LiveResources(dev, D3DPOOL_DEFAULT), 0);  // pools stay released
    EXPECT_EQ(ghw_CheckDevice(), -1);  // tries again, and succeeds
    EXPECT_EQ(g_events, (std::vector<std::string>{"before", "before", "after"}));
    EXPECT_EQ(ghw_CheckDevice(), 0);
    // Any other answer of the device skips the frame without a reset.
    d3dtest_FailNext(dev, D3DOP_TestCooperativeLevel, D3DERR_DRIVERINTERNALERROR, 1);
    EXPECT_EQ(ghw_CheckDevice(), -1);
    EXPECT_EQ(g_events.size(), 3u);
}

TEST_F(GhwTest, GammaRamps)
{
    ghw_SetGamma(1.0f);  // without a device only the ramp is built
    // One pointer serves the whole test: ghw_SetGamma rebuilds the same ramp in place.
    const D3DGAMMARAMP* r = ghw_GetGammaRamp();
    EXPECT_EQ(r->red[0], 0);
    EXPECT_EQ(r->red[1], 257);
    EXPECT_EQ(r->green[128], 128 * 257);
    EXPECT_EQ(r->blue[255], 65535);
    ghw_SetGamma(2.0f);
    EXPECT_EQ(r->red[255], 65535);
    // Entry i is 65535 * (i / 255) ^ gamma, cut to an integer. For i = 16 and gamma 2 that is
    // 65535 / 65025 * 256 = 258.007, stored as 258.
    EXPECT_EQ(r->red[16], (WORD)(65535.0 / (255.0 * 255.0) * 256.0));
    // Degenerate gammas give defined ramps.
    ghw_SetGamma(0.0f);
    // 0 to the power 0 is 1, so even entry 0 gets the full value.
    EXPECT_EQ(r->red[0], 65535);
    ghw_SetGamma(-1.0f);
    // A negative gamma turns the fraction over: entry 200 would be 65535 * 255 / 200 = 83557, too
    // large for a WORD, and entry 0 infinite. Both must come out as 0.
    EXPECT_EQ(r->red[0], 0);
    EXPECT_EQ(r->red[200], 0);
    std::string log = gfxtest_Log();
    EXPECT_NE(log.find("Setting Gamma to 1.000000\n"), std::string::npos);
}

TEST_F(GhwTest, DestroyAllObjectsRemakesTheBuiltInsAndKillsOldReferences)
{
    Init();
    // A seventh material beside the six built-in ones, which accounts for the counts below.
    GMaterial* mine = gmat_Create(nullptr, 0x602);
    GObjRef mineRef = ghw_MakeRef(&mine->header);
    GObjRef stdRef = ghw_MakeRef(&ghw_GetStdMaterial(1)->header);
    ASSERT_EQ(ghw_RefGet(mineRef), &mine->header);
    EXPECT_EQ(ghw_ObjectCount(GOBJ_MATERIAL), 7);
    EXPECT_EQ(Ghw.DestroyAllObjects(), 0);
    // The second call finds just the remade built-ins, destroys them and makes them anew, so
    // repeating it is harmless and the count stays at 6.
    EXPECT_EQ(Ghw.DestroyAllObjects(), 0);
    EXPECT_EQ(ghw_ObjectCount(GOBJ_MATERIAL), 6);
    // Whatever now lives at the old addresses, the old references are dead.
    EXPECT_EQ(ghw_RefGet(mineRef), nullptr);
    // Built-in material 1 exists again, but as a new object. Code that keeps a built-in material
    // across DestroyAllObjects has to fetch it again with ghw_GetStdMaterial.
    EXPECT_EQ(ghw_RefGet(stdRef), nullptr);
    EXPECT_NE(ghw_GetStdMaterial(1), nullptr);
    std::string log = gfxtest_Log();
    EXPECT_NE(log.find("Call to: Ghw.DestroyAllObjects\n7 GMaterial objects remaining\n"), std::string::npos);
    // Unlike DestroyAllObjects, shutdown does not remake the built-in materials, so the count
    // falls to 0.
    ghw_Shutdown();
    EXPECT_EQ(ghw_ObjectCount(GOBJ_MATERIAL), 0);
    EXPECT_NE(gfxtest_Log().find("All objects have been deallocated\nDestroying device....\n"), std::string::npos);
    EXPECT_EQ(ghw_GetDevice(), nullptr);
    EXPECT_EQ(ghw_CheckDevice(), RIRA_E_NOTINIT);
}

TEST_F(GhwTest, ResizeShutdownAndInitAgain)
{
    Init();
    ghw_SetDeviceLossHooks(BeforeHook, AfterHook);
    ASSERT_EQ(ghw_ResizeDevice(window, 800, 600), 0);
    // A resize goes through the same pair of hooks as a lost device, so resources released and
    // remade there are covered for both.
    EXPECT_EQ(g_events, (std::vector<std::string>{"before", "after"}));
    int32_t r[4];
    ghw_GetViewportRect(r);
    EXPECT_EQ(r[2], 800);
    EXPECT_EQ(r[3], 600);
    EXPECT_EQ(d3dtest_PresentParams(dev)->BackBufferWidth, 800u);
    ghw_SetDeviceLossHooks(nullptr, nullptr);

    EXPECT_EQ(ghw_SetPresentWindow(nullptr), 0);
    EXPECT_EQ(ghw_SetPresentWindow(window), 0);
    // Null is accepted as a present window, but a handle that belongs to no window is refused.
    EXPECT_EQ(ghw_SetPresentWindow(reinterpret_cast<HWND>(uintptr_t{0x4321})), RIRA_E_NOWINDOW);

    EXPECT_EQ(ghw_Shutdown(), 0);
    ASSERT_EQ(ghw_Init(nullptr, window, 0, 640, 480, 1, 1, 3, 0), 0);
    // Six and not twelve: the first set of built-ins went with the shutdown.
    EXPECT_EQ(ghw_ObjectCount(GOBJ_MATERIAL), 6);
    EXPECT_EQ(ghw_Init(nullptr, window, 0, 640, 480, 1, 1, 3, 0), RIRA_E_ALREADYINIT);
}

TEST_F(GhwTest, FullScreenInitMakesThePopupWindowTheModeSize)
{
    ASSERT_EQ(gfxtest_Open(&profile), 0);
    ASSERT_EQ(ghw_Init(nullptr, window, 0, 800, 600, 1, 0, 3, 0), 0);
    // The style is WS_POPUP, WS_VISIBLE and WS_SYSMENU together. Without a border or caption the
    // window rectangle below equals the display mode.
    EXPECT_EQ((DWORD)GetWindowLongA(window, GWL_STYLE), 0x90080000u);
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 600);
}

}  // namespace

namespace {

TEST(GhwEntryTable, VersionThreeFillsTheTableOthersRefuse)
{
    plat_TestClearMessageBoxes();
    RIraApi table;
    // The address of an unrelated function marks each slot, so a slot that ghw_CheckVersion did
    // not write can be told from one it filled. It is compared and not called through the table.
    const RIraEntry mark = reinterpret_cast<RIraEntry>(&plat_TestClearMessageBoxes);
    for (RIraEntry& e : table.entry)
        e = mark;
    ghw_CheckVersion(&table, 2);
    ASSERT_EQ(plat_TestMessageBoxCount(), 1);
    EXPECT_STREQ(plat_TestMessageBoxes()[0].text, "Mismatched RIra version!");
    EXPECT_STREQ(plat_TestMessageBoxes()[0].caption, "RIra2");
    for (RIraEntry e : table.entry)
        EXPECT_EQ(e, mark);

    ghw_CheckVersion(&table, 3);
    EXPECT_EQ(plat_TestMessageBoxCount(), 1);
    for (int i = 0; i < RIRA_API_ENTRIES; i++) {
        // These three slots are left as the caller had them, so a caller must not call through
        // them unless it put something there itself.
        if (i == 13 || i == 22 || i == 24)
            EXPECT_EQ(table.entry[i], mark) << i;
        else
            EXPECT_NE(table.entry[i], mark) << i;
    }
    // Callers reach functions by slot number alone, so the positions are part of the interface:
    // moving an entry breaks them without a compile error.
    EXPECT_EQ(table.entry[0], reinterpret_cast<RIraEntry>(&ghw_Init));
    EXPECT_EQ(table.entry[4], reinterpret_cast<RIraEntry>(&ghw_GetCaps));
    EXPECT_EQ(table.entry[35], reinterpret_cast<RIraEntry>(&ghw_Clear));
    EXPECT_EQ(table.entry[48], reinterpret_cast<RIraEntry>(&ghw_SetFogRange));
    // Entry 1 does nothing and answers 0.
    EXPECT_EQ(reinterpret_cast<int (*)()>(table.entry[1])(), 0);
}

}  // namespace
