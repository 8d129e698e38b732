// The recording device: adapter checks from a scripted profile, the driver
// rules it enforces (scenes, loss and reset, default-pool resources, bounds),
// forced failures and the call log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8test.h"
#include "support/gfxtest.h"

namespace {

HWND FakeWindow()
{
    // The recording device never touches the window; any non-null handle will do.
    return reinterpret_cast<HWND>(uintptr_t{0x1000});
}

D3DPRESENT_PARAMETERS Windowed(UINT w, UINT h)
{
    // The braces zero every field not set below, so MultiSampleType starts as D3DMULTISAMPLE_NONE
    // and the refresh rate as 0. Tests change single fields of the result to make one setting
    // wrong or different.
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    // The copy swap effect rules out multisampling, so a test that wants samples must also switch
    // to D3DSWAPEFFECT_DISCARD.
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.hDeviceWindow = FakeWindow();
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    // This format has stencil bits. The test of Clear that needs a depth buffer without stencil
    // replaces it.
    pp.AutoDepthStencilFormat = D3DFMT_D24S8;
    return pp;
}

// Holds the profile, the Direct3D object and the device of one test. A test edits profile first,
// then calls Open for adapter checks alone or Create for a device; whatever sits in d3d and dev at
// the end is released by TearDown. A test that releases one of them itself must set the pointer to
// null.
class RecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The member has no initialiser, so this call gives it its contents before a test changes
        // single fields.
        d3dtest_DefaultProfile(&profile);
        d3dtest_SetProfile(&profile);
    }
    void TearDown() override
    {
        // The device goes before the object that created it. Both may be null, as some tests never
        // make a device or never open Direct3D.
        if (dev)
            dev->Release();
        if (d3d)
            d3d->Release();
        // Uninstalls the profile before the fixture that owns it is destroyed, so the next test
        // starts without it.
        d3dtest_SetProfile(nullptr);
    }
    // Overwrites d3d without releasing it, so a test that opens a second time must release the
    // first object beforehand.
    void Open()
    {
        // Installed again although SetUp did so already: this way the edits a test has made to the
        // profile since then are in force when the object is created.
        d3dtest_SetProfile(&profile);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        // A failed ASSERT leaves only this helper; the test body that called it goes on running.
        ASSERT_NE(d3d, nullptr);
    }
    // Takes the parameters by value, so anything CreateDevice writes into them stays in this copy
    // and the caller's structure is unchanged.
    void Create(D3DPRESENT_PARAMETERS pp, DWORD behavior = D3DCREATE_MIXED_VERTEXPROCESSING)
    {
        // Opens Direct3D only when the test has not, so a test can edit the profile and call
        // Create directly.
        if (!d3d)
            Open();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), behavior, &pp, &dev), D3D_OK);
        ASSERT_NE(dev, nullptr);
    }

    D3DRecProfile profile;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
};

TEST_F(RecordTest, AnInstalledProfileSelectsTheRecordingDevice)
{
    EXPECT_EQ(d3dtest_Backend(), D3DBACKEND_RECORD);
    // No Open is needed, since SetUp has already installed a profile. A version other than the
    // SDK's own must give no object.
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION + 1), nullptr);
    profile.noDirect3D = 1;
    d3dtest_SetProfile(&profile);
    // The version is the right one this time, so the null result comes from noDirect3D.
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION), nullptr);
}

TEST_F(RecordTest, AdapterIdentityComesFromTheProfile)
{
    profile.adapterCount = 2;
    // Starts the second adapter as a full copy, so it has formats and caps of its own and only the
    // identity fields below differ from adapter 0.
    profile.adapters[1] = profile.adapters[0];
    profile.adapters[1].identifier.VendorId = 0x10DE;
    profile.adapters[1].identifier.DeviceId = 0x101;
    profile.adapters[1].identifier.WHQLLevel = 7;
    Open();
    ASSERT_EQ(d3d->GetAdapterCount(), 2u);
    D3DADAPTER_IDENTIFIER8 id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3D_OK);
    EXPECT_EQ(id.VendorId, 0x10DEu);
    EXPECT_EQ(id.DeviceId, 0x101u);
    EXPECT_EQ(id.WHQLLevel, 7u);
    // With this flag the level reads 0 although the profile says 7: the caller asked not to have
    // it looked up.
    ASSERT_EQ(d3d->GetAdapterIdentifier(1, D3DENUM_NO_WHQL_LEVEL, &id), D3D_OK);
    EXPECT_EQ(id.WHQLLevel, 0u);
    // Two adapters have the indexes 0 and 1, so 2 is the first one out of range.
    EXPECT_EQ(d3d->GetAdapterIdentifier(2, 0, &id), D3DERR_INVALIDCALL);
    D3DCAPS8 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // The entry was copied from adapter 0, yet the caps must carry the index that was asked for.
    EXPECT_EQ(caps.AdapterOrdinal, 1u);
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(1, 1));
    EXPECT_GE(caps.MaxSimultaneousTextures, 4u);
    EXPECT_TRUE(caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP);
}

TEST_F(RecordTest, FormatChecksFollowTheProfileLists)
{
    D3DRecAdapter& a = profile.adapters[0];
    // Answers 1 when both sides of the comparison agree. R5G6B5 with D16 is true == true, so it
    // matches; R5G6B5 with D24S8 is true == false, so it does not. The adapter format is ignored.
    a.depthMatch = [](D3DFORMAT, D3DFORMAT rt, D3DFORMAT depth) {
        // 16-bit colour only with 16-bit depth, as on many cards of the time.
        return (rt == D3DFMT_R5G6B5) == (depth == D3DFMT_D16) ? 1 : 0;
    };
    // Bit n of the mask stands for n samples, so 1 << 4 allows four samples only. Two samples get
    // the error set on the next line, while D3DMULTISAMPLE_NONE passes below although its bit is
    // clear.
    a.multisampleMask = 1u << 4;
    a.multisampleError = D3DERR_INVALIDCALL;
    Open();
    // The checks run while the array is being filled, in the order written, because braces
    // evaluate their items from left to right. The log test at the end relies on that order.
    struct Case
    {
        HRESULT got, want;
    } cases[] = {
        // Windowed devices must use the desktop format.
        {d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3D_OK},
        {d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE), D3DERR_NOTAVAILABLE},
        {d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK},
        // A back buffer of another colour depth than the display.
        {d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, FALSE), D3DERR_NOTAVAILABLE},
        {d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X4R4G4B4, D3DFMT_A4R4G4B4, FALSE), D3DERR_NOTAVAILABLE},
        {d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                D3DFMT_D24S8),
         D3D_OK},
        {d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                D3DFMT_D32),
         D3DERR_NOTAVAILABLE},
        {d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT3), D3D_OK},
        {d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8P8),
         D3DERR_NOTAVAILABLE},
        {d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D16), D3D_OK},
        {d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, D3DFMT_D24S8),
         D3DERR_NOTAVAILABLE},
        {d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_4_SAMPLES), D3D_OK},
        {d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_2_SAMPLES),
         D3DERR_INVALIDCALL},
        {d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, TRUE, D3DMULTISAMPLE_NONE), D3D_OK},
        {d3d->CheckDeviceType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3DERR_INVALIDCALL},
    };
    int i = 0;
    for (const Case& c : cases)
        EXPECT_EQ((uint32_t)c.got, (uint32_t)c.want) << "case " << i++;
    // The checks are logged in call order.
    std::vector<std::string> types = gfxtest_Calls(d3d, D3DOP_CheckDeviceType);
    // Five CheckDeviceType calls open the table and one closes it. The other kinds of check are
    // filtered out by the operation passed to gfxtest_Calls.
    ASSERT_EQ(types.size(), 6u);
    // The arguments are logged as numbers: adapter 0, D3DDEVTYPE_HAL as 1, X8R8G8B8 as 22, R5G6B5
    // as 23, and TRUE as 1. A result is appended only when the call fails, here
    // D3DERR_NOTAVAILABLE.
    EXPECT_EQ(types[0], "CheckDeviceType(0,1,22,22,1)");
    EXPECT_EQ(types[1], "CheckDeviceType(0,1,23,23,1) -> 0x8876086A");
}

TEST_F(RecordTest, CreateDeviceChecksItsParameters)
{
    Open();
    IDirect3DDevice8* d = nullptr;
    D3DPRESENT_PARAMETERS pp = Windowed(640, 480);
    pp.MultiSampleType = D3DMULTISAMPLE_2_SAMPLES;  // multisampling wants the discard swap effect
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &d),
              D3DERR_INVALIDCALL);
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_R5G6B5;  // not the desktop's
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &d),
              D3DERR_INVALIDCALL);
    // Starts again from valid parameters, so the sample count and the format of the earlier steps
    // cannot be what refuses the next call.
    pp = Windowed(640, 480);
    pp.Windowed = FALSE;
    pp.BackBufferWidth = 700;  // no such display mode
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &d),
              D3DERR_INVALIDCALL);
    // Three refused calls must have left the output pointer as it was.
    EXPECT_EQ(d, nullptr);
    profile.adapters[0].refusedBehavior = D3DCREATE_MIXED_VERTEXPROCESSING;
    // The changed profile is meant for a new Direct3D object. The old one is released and its
    // pointer cleared first, because Open overwrites d3d.
    d3d->Release();
    d3d = nullptr;
    Open();
    pp = Windowed(640, 480);
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &d),
              D3DERR_NOTAVAILABLE);
    // The same adapter accepts software processing, so the refusal above concerned the behaviour
    // flag and not the parameters. The device goes into dev, which TearDown releases.
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, FakeWindow(), D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev),
              D3D_OK);
    DWORD svp = 0;
    dev->GetRenderState(D3DRS_SOFTWAREVERTEXPROCESSING, &svp);
    // No state was set by the test: a device created for software processing must report TRUE by
    // itself.
    EXPECT_EQ(svp, (DWORD)TRUE);
}

// A scripted list longer than its array is read only as far as the array goes.
TEST_F(RecordTest, FormatCountsBeyondTheListsAreCut)
{
    // Uses every adapter slot so that the overlong count can sit in the last one. Reading 100000
    // formats from there would run past the whole adapters array, not just into the next adapter.
    profile.adapterCount = D3DREC_MAX_ADAPTERS;
    for (UINT i = 1; i < D3DREC_MAX_ADAPTERS; i++)
        profile.adapters[i] = profile.adapters[0];
    profile.adapters[D3DREC_MAX_ADAPTERS - 1].displayFormatCount = 100000;
    Open();
    D3DPRESENT_PARAMETERS pp = Windowed(640, 480);
    pp.Windowed = FALSE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_P8;  // no display format takes it: every listed one is tried
    IDirect3DDevice8* d = nullptr;
    EXPECT_EQ(d3d->CreateDevice(D3DREC_MAX_ADAPTERS - 1, D3DDEVTYPE_HAL, FakeWindow(),
                                D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &d),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(d, nullptr);
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    // The formats really in the list still work, so the count is cut to the array and the adapter
    // is not refused as a whole.
    ASSERT_EQ(d3d->CreateDevice(D3DREC_MAX_ADAPTERS - 1, D3DDEVTYPE_HAL, FakeWindow(),
                                D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &dev),
              D3D_OK);
}

TEST_F(RecordTest, ScenesPresentAndDrawingFollowTheDriverRules)
{
    Create(Windowed(320, 240));
    // No scene is open yet, so there is nothing to end.
    EXPECT_EQ(dev->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(dev->BeginScene(), D3DERR_INVALIDCALL);
    // Presenting is refused while a scene is open. This call must not raise the present count
    // checked at the end.
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    // One triangle of three vertices with four floats each: D3DFVF_XYZRHW is 4 * 4 = 16 bytes, the
    // stride passed to the draws.
    float v[3 * 4] = {};
    dev->SetVertexShader(D3DFVF_XYZRHW);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 16), D3D_OK);
    EXPECT_EQ(dev->EndScene(), D3D_OK);
    // The same draw that worked a moment ago, so only the closed scene can be the reason for the
    // refusal.
    EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, 16), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Present was called twice, but only the one outside the scene succeeded and counts.
    EXPECT_EQ(d3dtest_PresentCount(dev), 1u);
}

TEST_F(RecordTest, LossAndResetFollowTheDriverRules)
{
    Create(Windowed(320, 240));
    IDirect3DVertexBuffer8* vb = nullptr;
    // The default pool matters here: its resources must all be gone before a reset can succeed.
    ASSERT_EQ(dev->CreateVertexBuffer(400, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &vb), D3D_OK);
    // The binding holds its own reference to the buffer, which keeps it alive after the caller's
    // Release further down.
    dev->SetStreamSource(0, vb, 40);

    d3dtest_SetCooperativeLevel(dev, D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp = Windowed(320, 240);
    // A lost device cannot be reset yet. The application has to wait until the level becomes
    // D3DERR_DEVICENOTRESET.
    EXPECT_EQ(dev->Reset(&pp), D3DERR_DEVICELOST);

    d3dtest_SetCooperativeLevel(dev, D3DERR_DEVICENOTRESET);
    // Released by the caller but still bound: the buffer lives and blocks the reset.
    vb->Release();
    EXPECT_EQ(d3dtest_LiveResources(dev, D3DPOOL_DEFAULT), 1);
    EXPECT_EQ(dev->Reset(&pp), D3DERR_INVALIDCALL);
    // Unbinding drops the last reference and destroys the buffer, so vb must not be used from here
    // on.
    dev->SetStreamSource(0, nullptr, 0);
    EXPECT_EQ(d3dtest_LiveResources(dev, D3DPOOL_DEFAULT), 0);
    // Sets a value other than the default, so that the check after the reset can tell a restored
    // state from an untouched one.
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    // The successful reset itself brings the level back to D3D_OK; the test does not set it.
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    // A reset brings the states back to their defaults.
    DWORD zfunc = 0;
    dev->GetRenderState(D3DRS_ZFUNC, &zfunc);
    EXPECT_EQ(zfunc, (DWORD)D3DCMP_LESSEQUAL);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(RecordTest, ForcedFailuresAnswerOnceEachAndAreLogged)
{
    Create(Windowed(320, 240));
    // Drops what device creation logged, so the expected list can begin with BeginScene.
    d3dtest_ClearCalls(dev);
    // The count of 1 makes only the next EndScene fail; the one after it gets its normal answer.
    d3dtest_FailNext(dev, D3DOP_EndScene, E_FAIL, 1);
    dev->BeginScene();
    EXPECT_EQ(dev->EndScene(), E_FAIL);
    EXPECT_EQ(dev->EndScene(), D3D_OK);  // the scene stayed open: the forced answer did nothing
    // This is already the default value, yet the call must appear in the log: setting a state to
    // what it holds is recorded too.
    dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    dev->SetTextureStageState(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    D3DRECT r = {1, 2, 30, 40};
    dev->Clear(1, &r, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 1.0f, 0);
    // The Clear entry reads: one rectangle, flags 3 (target 1 plus depth 2), colour 0xFF00FF00 in
    // decimal, stencil 0, the rectangle 1,2,30,40, and last the depth 1. The EndScene that was
    // forced to fail carries E_FAIL.
    std::vector<std::string> want = {
        "BeginScene()",
        "EndScene() -> 0x80004005",
        "EndScene()",
        "SetRenderState(ZFUNC,4)",
        "SetTextureStageState(1,MINFILTER,2)",
        "Clear(1,3,4278255360,0,1,2,30,40,1)",
    };
    EXPECT_EQ(gfxtest_Calls(dev), want);
}

TEST_F(RecordTest, ClearChecksTheDepthBufferAndWritesTheMemoryBackBuffer)
{
    D3DPRESENT_PARAMETERS pp = Windowed(8, 4);
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    Create(pp);
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);  // D16 has no stencil
    // Depth must lie between 0 and 1.
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 2.0f, 0), D3DERR_INVALIDCALL);
    // A count of 1 with no rectangles is contradictory and is refused.
    EXPECT_EQ(dev->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), D3D_OK);
    // A rectangle reaching past the viewport is cut to it.
    D3DVIEWPORT8 vp = {0, 0, 6, 4, 0.0f, 1.0f};
    ASSERT_EQ(dev->SetViewport(&vp), D3D_OK);
    // Right and bottom edges are exclusive. The viewport is 6 wide, so x from 4 to 100 becomes 4
    // to 6, and y from 1 to 2 is a single row: just the pixels (4,1) and (5,1) turn white.
    D3DRECT r = {4, 1, 100, 2};
    ASSERT_EQ(dev->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);

    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Pitch counts bytes, so the row offset is added to a byte pointer before the cast to 32-bit
    // pixels.
    auto px = [&](int x, int y) { return ((const uint32_t*)((const uint8_t*)lr.pBits + y * lr.Pitch))[x]; };
    EXPECT_EQ(px(0, 0), 0xFF102030u);
    EXPECT_EQ(px(4, 1), 0xFFFFFFFFu);
    EXPECT_EQ(px(5, 1), 0xFFFFFFFFu);
    // Inside the rectangle as passed but outside the viewport, so it keeps the first clear's
    // colour. The pixel (4,2) below is just under the rectangle.
    EXPECT_EQ(px(6, 1), 0xFF102030u);
    EXPECT_EQ(px(4, 2), 0xFF102030u);
    EXPECT_EQ(bb->LockRect(&lr, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    bb->UnlockRect();
    // The right edge 9 exceeds the width of 8. A lock is refused in this case, where Clear cuts
    // its rectangle. The surface was unlocked first, so an open lock cannot be the cause.
    RECT outside = {4, 0, 9, 1};
    EXPECT_EQ(bb->LockRect(&lr, &outside, 0), D3DERR_INVALIDCALL);
    bb->Release();
}

// Each rectangle takes the colour packed for the target's format, the later
// one over the earlier where they overlap, and nothing outside them changes.
// Opaque blue, opaque red and green with alpha 0 in each 16-bit format, by
// hand: 5 or 6 top bits of each channel, the top alpha bit in bit 15.
TEST_F(RecordTest, ClearFillsOverlappingRectanglesOfASixteenBitTarget)
{
    struct Case
    {
        D3DFORMAT format;
        uint16_t blue, red, green;
    };
    // In the two 15-bit formats opaque red is 0x8000 | 0x7C00 = 0xFC00, while green with alpha 0
    // leaves bit 15 clear. X1R5G5B5 expects the same values as A1R5G5B5, so its unused bit takes
    // the alpha bit too.
    const Case cases[] = {
        {D3DFMT_R5G6B5, 0x001F, 0xF800, 0x07E0},
        {D3DFMT_X1R5G5B5, 0x801F, 0xFC00, 0x03E0},
        {D3DFMT_A1R5G5B5, 0x801F, 0xFC00, 0x03E0},
    };
    // The red rectangle is 7 pixels wide (an odd count) and the green one
    // reaches past the target, which the viewport cuts.
    const char* const want[4] = {"BBBBBBBB", "BRRRRRRR", "GGGRRRRR", "GGGBBBBB"};
    Create(Windowed(8, 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        IDirect3DSurface8* rt = nullptr;
        // The TRUE asks for a lockable target, which reading the pixels back needs.
        ASSERT_EQ(dev->CreateRenderTarget(8, 4, c.format, D3DMULTISAMPLE_NONE, TRUE, &rt), D3D_OK);
        ASSERT_EQ(dev->SetRenderTarget(rt, nullptr), D3D_OK);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0), D3D_OK);
        // Red covers x 1 to 7 and y 1 to 2. Green covers x 0 to 2 from y 2 down and is cut at y 4.
        // They overlap at x 1 and 2 of row 2, where green must win, giving GGGRRRRR.
        const D3DRECT rects[2] = {{1, 1, 8, 3}, {0, 2, 3, 40}};
        ASSERT_EQ(dev->Clear(1, &rects[0], D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev->Clear(1, &rects[1], D3DCLEAR_TARGET, 0x0000FF00, 1.0f, 0), D3D_OK);
        D3DLOCKED_RECT lr;
        ASSERT_EQ(rt->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 8; x++) {
                // Each pixel takes two bytes, stored low byte first, and is put together from them
                // below.
                const uint8_t* p = (const uint8_t*)lr.pBits + y * lr.Pitch + x * 2;
                const char w = want[y][x];
                EXPECT_EQ(p[0] | p[1] << 8, w == 'B' ? c.blue : w == 'R' ? c.red : c.green)
                    << "pixel " << x << "," << y;
            }
        rt->UnlockRect();
        // The surface is still the device's render target here; the next round's SetRenderTarget
        // replaces it.
        rt->Release();
    }
}

TEST_F(RecordTest, TheFrontBufferIsTheBackBufferThroughTheGammaRamp)
{
    Create(Windowed(4, 2));
    D3DGAMMARAMP ramp;
    gfxtest_CrossRamp(&ramp);
    dev->SetGammaRamp(D3DSGR_NO_CALIBRATION, &ramp);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
    IDirect3DSurface8* front = nullptr;
    ASSERT_EQ(dev->CreateImageSurface(4, 2, D3DFMT_A8R8G8B8, &front), D3D_OK);
    // Nothing has been presented, so the result is worked out from the back buffer as it stands.
    // The destination is an A8R8G8B8 surface of the same size.
    ASSERT_EQ(dev->GetFrontBuffer(front), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(front->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Each channel goes through its own curve: red 0x20 becomes 0xDF (255 - 32), green 0x40 stays,
    // and blue 0x60 becomes 0. Swapped channels would therefore show.
    EXPECT_EQ(*(const uint32_t*)lr.pBits, 0xFFDF4000u);
    front->UnlockRect();
    front->Release();
}

TEST_F(RecordTest, ResourcesKeepTheirBoundsAndOutliveTheirDevice)
{
    Create(Windowed(64, 64));
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(dev->CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    BYTE* p = nullptr;
    // 60 + 8 = 68 goes past the 64 bytes of the buffer. The refused lock must leave the pointer
    // null.
    EXPECT_EQ(vb->Lock(60, 8, &p, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(p, nullptr);
    // Size 0 locks the whole buffer. While it is held a second lock is refused, and one Unlock
    // ends it, so another has nothing to undo.
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    EXPECT_EQ(vb->Lock(0, 4, &p, 0), D3DERR_INVALIDCALL);
    vb->Unlock();
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);

    IDirect3DTexture8* tex = nullptr;
    // Level count 0 asks for the full chain. The longer side halves from 64 through 32, 16, 8, 4
    // and 2 to 1, which makes seven levels.
    ASSERT_EQ(dev->CreateTexture(64, 32, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &tex), D3D_OK);
    EXPECT_EQ(tex->GetLevelCount(), 7u);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    EXPECT_EQ(lr.Pitch, 16 * 8);  // 16 blocks of 8 bytes a row
    tex->UnlockRect(0);
    // DXT1 stores blocks of 4 by 4 pixels. This rectangle has the size of a block, but its edges
    // at 2 and 6 fall inside blocks.
    RECT unaligned = {2, 0, 6, 4};
    EXPECT_EQ(tex->LockRect(0, &lr, &unaligned, 0), D3DERR_INVALIDCALL);
    tex->Release();
    EXPECT_EQ(dev->CreateTexture(4096, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3DERR_INVALIDCALL);

    // A device released first leaves its resources safe to release.
    dev->Release();
    // Keeps TearDown from releasing the device a second time.
    dev = nullptr;
    IDirect3DDevice8* owner = nullptr;
    // The buffer outlives its device and must report that it has none, without reaching for the
    // destroyed one.
    EXPECT_EQ(vb->GetDevice(&owner), D3DERR_INVALIDCALL);
    vb->Release();
    ASSERT_EQ(d3dtest_ResourceId(nullptr), 0u);
}

TEST_F(RecordTest, ShaderHandlesAndConstants)
{
    Create(Windowed(64, 64));
    const DWORD decl[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    const DWORD vs[] = {D3DVS_VERSION(1, 1), 0x0000FFFF};
    const DWORD vs2[] = {D3DVS_VERSION(2, 0), 0x0000FFFF};
    DWORD h = 0;
    ASSERT_EQ(dev->CreateVertexShader(decl, vs, &h, 0), D3D_OK);
    EXPECT_EQ(h & 1u, 1u);  // never taken for a vertex format
    EXPECT_EQ(dev->CreateVertexShader(decl, vs2, &h, 0), D3DERR_INVALIDCALL);
    // The handle from the first creation still works, so the refused creation above did not
    // overwrite it.
    EXPECT_EQ(dev->SetVertexShader(h), D3D_OK);
    EXPECT_EQ(dev->DeleteVertexShader(h), D3D_OK);
    // Starts at 1 so that the 0 below must have been written by the call. Deleting the bound
    // shader also unbinds it.
    DWORD cur = 1;
    dev->GetVertexShader(&cur);
    EXPECT_EQ(cur, 0u);
    EXPECT_EQ(dev->SetVertexShader(h), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->DeleteVertexShader(h), D3DERR_INVALIDCALL);
    float c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Vertex constants run from 0 to 95, so one register at 95 fits and two do not. Pixel
    // constants run from 0 to 7, so two starting at 7 are refused as well.
    EXPECT_EQ(dev->SetVertexShaderConstant(95, c, 1), D3D_OK);
    EXPECT_EQ(dev->SetVertexShaderConstant(95, c, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->SetPixelShaderConstant(7, c, 2), D3DERR_INVALIDCALL);
    const DWORD ps[] = {D3DPS_VERSION(1, 1), 0x0000FFFF};
    ASSERT_EQ(dev->CreatePixelShader(ps, &h), D3D_OK);
    EXPECT_EQ(dev->SetPixelShader(h), D3D_OK);
    EXPECT_EQ(dev->SetPixelShader(h + 100), D3DERR_INVALIDCALL);
    // Functions are checked whole here too: c96 and an unknown opcode are refused.
    const DWORD c96[] = {D3DVS_VERSION(1, 1), 0x00000001, 0xD00F0000, 0xA0E40060, 0x0000FFFF};
    const DWORD op[] = {D3DPS_VERSION(1, 1), 0x00000033, 0x0000FFFF};
    // The low byte 0x60 of the source token is register 96, one past the last. The accepted
    // function mov further down differs only in that token, which names register 0.
    EXPECT_EQ(dev->CreateVertexShader(decl, c96, &h, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->CreatePixelShader(op, &h), D3DERR_INVALIDCALL);
    // Creation (handle, declaration and function lengths), constants (register,
    // count and the first register's values) and handles are in the log.
    const DWORD mov[] = {D3DVS_VERSION(1, 1), 0x00000001, 0xD00F0000, 0xA0E40000, 0x0000FFFF};
    d3dtest_ClearCalls(dev);
    ASSERT_EQ(dev->CreateVertexShader(decl, mov, &h, 0), D3D_OK);
    ASSERT_EQ(dev->SetVertexShaderConstant(4, c, 2), D3D_OK);
    ASSERT_EQ(dev->SetVertexShader(h), D3D_OK);
    ASSERT_EQ(d3dtest_CallCount(dev), 3u);
    const D3DRecCall* create = d3dtest_Call(dev, 0);
    EXPECT_EQ(create->op, D3DOP_CreateVertexShader);
    // The lengths count tokens, end tokens included: three in decl and five in mov.
    EXPECT_EQ(create->a[0], h);
    EXPECT_EQ(create->a[1], 3u);
    EXPECT_EQ(create->a[2], 5u);
    const D3DRecCall* constants = d3dtest_Call(dev, 1);
    EXPECT_EQ(constants->a[0], 4u);
    EXPECT_EQ(constants->a[1], 2u);
    // Two registers were set, but only the four floats of the first are kept in the call record;
    // the last of them is c[3], 4.0.
    ASSERT_EQ(constants->floatCount, 4);
    EXPECT_EQ(constants->f[3], 4.0f);
    EXPECT_EQ(d3dtest_Call(dev, 2)->a[0], h);
}

// The recording device keeps texture palettes as the OpenGL device does and
// logs the two setters: the number, and entry 0 as 0xAARRGGBB.
TEST_F(RecordTest, TexturePalettesAreKeptAndRecorded)
{
    Create(Windowed(64, 64));
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_P8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DSURFACE_DESC d;
    ASSERT_EQ(t->GetLevelDesc(0, &d), D3D_OK);
    EXPECT_EQ(d.Format, D3DFMT_P8);
    t->Release();
    d3dtest_ClearCalls(dev);
    PALETTEENTRY pal[256] = {}, back[256];
    // The entry's fourth byte serves as alpha, so red 0x12, green 0x34, blue 0x56 and 0x80 are
    // logged as 0x80123456.
    pal[0] = {0x12, 0x34, 0x56, 0x80};
    // Filling the last entry lets the comparison below show that all 256 entries are kept, though
    // the log holds only entry 0.
    pal[255] = {1, 2, 3, 4};
    EXPECT_EQ(dev->SetPaletteEntries(2, pal), D3D_OK);
    EXPECT_EQ(dev->SetCurrentTexturePalette(2), D3D_OK);
    EXPECT_EQ(dev->SetCurrentTexturePalette(65536), D3DERR_INVALIDCALL);
    d3dtest_FailNext(dev, D3DOP_SetPaletteEntries, E_FAIL, 1);
    EXPECT_EQ(dev->SetPaletteEntries(9, pal), E_FAIL);
    // The forced failure is logged with 0 for the entry, although pal[0] is not 0.
    std::vector<std::string> want = {
        "SetPaletteEntries(2,2148676694)",  // 0x80123456
        "SetCurrentTexturePalette(2)",
        "SetCurrentTexturePalette(65536) -> 0x8876086C",
        "SetPaletteEntries(9,0) -> 0x80004005",
    };
    EXPECT_EQ(gfxtest_Calls(dev), want);
    ASSERT_EQ(dev->GetPaletteEntries(2, back), D3D_OK);
    EXPECT_EQ(memcmp(back, pal, sizeof(pal)), 0);
    EXPECT_EQ(dev->GetPaletteEntries(9, back), D3DERR_INVALIDCALL);  // the forced failure kept nothing
    UINT current = 0;
    ASSERT_EQ(dev->GetCurrentTexturePalette(&current), D3D_OK);
    // The refused 65536 did not replace the palette chosen before it.
    EXPECT_EQ(current, 2u);
}

TEST_F(RecordTest, ValidateDeviceFollowsTheScriptedRule)
{
    // Must be set before Create, which installs the profile. The rule looks at the device's
    // current source blend and reports one pass even when it refuses.
    profile.validate = [](IDirect3DDevice8* d, DWORD* passes, void*) -> HRESULT {
        DWORD src = 0;
        d->GetRenderState(D3DRS_SRCBLEND, &src);
        *passes = 1;
        return src == D3DBLEND_ONE ? D3D_OK : D3DERR_UNSUPPORTEDALPHAARG;
    };
    Create(Windowed(64, 64));
    DWORD passes = 9;
    // Passes without any state being set, as D3DBLEND_ONE is the default source blend.
    EXPECT_EQ(dev->ValidateDevice(&passes), D3D_OK);
    EXPECT_EQ(passes, 1u);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    EXPECT_EQ(dev->ValidateDevice(&passes), D3DERR_UNSUPPORTEDALPHAARG);
    // The rule wrote 1 here too, so the device itself sets the count to 0 when validation fails.
    EXPECT_EQ(passes, 0u);
}


// Every new surface starts zeroed, also where its memory was a released
// surface's that was written all over (the memory is calloc's, never written
// when the surface is made). Small sizes come from the heap's free lists,
// large ones from fresh pages or from blocks handed back earlier.
TEST_F(RecordTest, NewSurfacesStartZeroedOnReusedMemory)
{
    Create(Windowed(64, 64));
    const struct
    {
        // At four bytes a pixel these take 64 bytes, 8 KB, 1 MB and 4 MB.
        UINT w, h;
    } sizes[] = {{4, 4}, {64, 32}, {512, 512}, {1024, 1024}};
    for (const auto& size : sizes) {
        // The first round dirties the memory and releases it, which gives the later rounds a
        // chance to be handed the same block.
        for (int round = 0; round < 3; round++) {
            IDirect3DSurface8* s = nullptr;
            ASSERT_EQ(dev->CreateImageSurface(size.w, size.h, D3DFMT_A8R8G8B8, &s), D3D_OK);
            D3DLOCKED_RECT lr;
            ASSERT_EQ(s->LockRect(&lr, nullptr, 0), D3D_OK);
            size_t nonZero = 0;
            for (UINT y = 0; y < size.h; y++) {
                uint8_t* row = (uint8_t*)lr.pBits + (size_t)y * lr.Pitch;
                for (UINT x = 0; x < size.w * 4; x++)
                    nonZero += row[x] != 0;
                // Written only after the row has been counted, so the check sees the memory as the
                // surface was created with it.
                memset(row, 0xAB, (size_t)size.w * 4);
            }
            EXPECT_EQ(nonZero, 0u) << size.w << "x" << size.h << " round " << round;
            s->UnlockRect();
            s->Release();
        }
    }
    // A back buffer made again by a reset starts black too.
    D3DPRESENT_PARAMETERS pp = Windowed(64, 64);
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(bb->LockRect(&lr, nullptr, 0), D3D_OK);
    memset(lr.pBits, 0xCD, (size_t)lr.Pitch * 64);
    bb->UnlockRect();
    // References to the back buffer have to be given up before a reset.
    bb->Release();
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    ASSERT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const uint8_t* p = (const uint8_t*)lr.pBits;
    size_t nonZero = 0;
    // Goes over the whole pitch of each of the 64 rows, so any padding is checked too.
    for (size_t i = 0; i < (size_t)lr.Pitch * 64; i++)
        nonZero += p[i] != 0;
    EXPECT_EQ(nonZero, 0u);
    bb->UnlockRect();
    bb->Release();
}

}  // namespace
