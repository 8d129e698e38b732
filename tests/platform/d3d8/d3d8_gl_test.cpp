// The OpenGL device, headless: it must make a context here (Mesa's software
// renderer under SDL's offscreen driver), clear, present through the gamma
// ramp, read back, survive a forced loss and a second creation.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "support/gfxtest.h"

#include "platform/d3d8/d3d8test.h"
#include "platform/d3d8/d3d8testgl.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "platform/win32/win32.h"

namespace {

class GLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plat_TestReset();
        d3dtest_SetProfile(nullptr);
        d3dtest_SetBackend(D3DBACKEND_GL);
        hwnd = d3dtest_MakeWindow("D3DGLTEST", 160, 120);
        ASSERT_NE(hwnd, nullptr);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr) << "no OpenGL 3.3 core context could be made (see the reason above); "
                                   "Mesa's llvmpipe with SDL_VIDEODRIVER=offscreen is expected to give one";
    }
    void TearDown() override
    {
        if (dev)
            dev->Release();
        if (d3d)
            d3d->Release();
        d3dtest_SetBackend(D3DBACKEND_DEFAULT);
        plat_TestReset();
    }
    D3DPRESENT_PARAMETERS Params(D3DFORMAT bb = D3DFMT_X8R8G8B8, D3DMULTISAMPLE_TYPE ms = D3DMULTISAMPLE_NONE)
    {
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 48;
        pp.BackBufferFormat = bb;
        pp.BackBufferCount = 1;
        pp.MultiSampleType = ms;
        pp.SwapEffect = ms ? D3DSWAPEFFECT_DISCARD : D3DSWAPEFFECT_COPY;
        pp.hDeviceWindow = hwnd;
        pp.Windowed = TRUE;
        pp.EnableAutoDepthStencil = TRUE;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        return pp;
    }
    void Create(D3DPRESENT_PARAMETERS pp)
    {
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &dev), D3D_OK);
        ASSERT_NE(dev, nullptr);
    }
    // Pixel (x, y) of the back buffer as 0xAARRGGBB (32-bit formats).
    uint32_t BackPixel(int x, int y)
    {
        IDirect3DSurface8* bb = nullptr;
        EXPECT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
        if (!bb)
            return 0;
        D3DLOCKED_RECT lr;
        uint32_t v = 0;
        if (bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            memcpy(&v, (const uint8_t*)lr.pBits + y * lr.Pitch + x * 4, 4);
            bb->UnlockRect();
        }
        bb->Release();
        return v;
    }
    uint32_t FrontPixel(int x, int y)
    {
        IDirect3DSurface8* s = nullptr;
        EXPECT_EQ(dev->CreateImageSurface(64, 48, D3DFMT_A8R8G8B8, &s), D3D_OK);
        if (!s)
            return 0;
        uint32_t v = 0;
        D3DLOCKED_RECT lr;
        if (dev->GetFrontBuffer(s) == D3D_OK && s->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            memcpy(&v, (const uint8_t*)lr.pBits + y * lr.Pitch + x * 4, 4);
            s->UnlockRect();
        }
        s->Release();
        return v;
    }

    HWND hwnd = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
};

TEST_F(GLTest, TheAdapterIsTheDriverWithOtherVendorIds)
{
    ASSERT_EQ(d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER8 id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_NE(id.Description[0], '\0');
    EXPECT_NE(id.Driver[0], '\0');
    EXPECT_EQ(id.VendorId, 0u);
    EXPECT_EQ(id.DeviceId, 0u);
    D3DCAPS8 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.VertexShaderVersion, D3DVS_VERSION(1, 1));
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(1, 1));
    EXPECT_GE(caps.MaxSimultaneousTextures, 4u);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT3), D3D_OK);
}

TEST_F(GLTest, ClearPresentReadBackAndCreateAgain)
{
    Create(Params());
    EXPECT_FALSE(d3dtest_IsRecording(dev));
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF2040C0, 1.0f, 0),
              D3D_OK);
    // Rectangles are in back-buffer pixels from the top left.
    D3DRECT r = {0, 0, 8, 4};
    ASSERT_EQ(dev->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(BackPixel(30, 30) & 0xFFFFFF, 0x2040C0u);
    EXPECT_EQ(BackPixel(7, 3) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(BackPixel(8, 3) & 0xFFFFFF, 0x2040C0u);
    EXPECT_EQ(BackPixel(7, 4) & 0xFFFFFF, 0x2040C0u);
    EXPECT_EQ(FrontPixel(7, 3) & 0xFFFFFF, 0xFF0000u);
    const void* first = d3dtest_GLContext(dev);

    // Shut down, then a new device on the same window: it takes over the
    // released device's context (no new one is made), and nothing of the
    // old device's states (the rectangle's clip) reaches its drawing.
    dev->Release();
    dev = nullptr;
    Create(Params());
    EXPECT_EQ(d3dtest_GLContext(dev), first);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(BackPixel(0, 0) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(BackPixel(30, 30) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(FrontPixel(30, 30) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(GLTest, TheGammaRampShowsInTheFrontBufferOnly)
{
    Create(Params());
    D3DGAMMARAMP ramp;
    gfxtest_CrossRamp(&ramp);
    dev->SetGammaRamp(D3DSGR_NO_CALIBRATION, &ramp);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(BackPixel(5, 5) & 0xFFFFFF, 0x204060u);
    EXPECT_EQ(FrontPixel(5, 5) & 0xFFFFFF, 0xDF4000u);
}

// The first device takes the detection's context while its present pass is
// still being linked beside it. Whether the detection ran beside the caller
// or not (or was started and left for a detection of Direct3DCreate8's own),
// and whether the device presents at once, draws first, or goes before it
// ever presents, every present (its own and those of the next device, on a
// context of its own) shows the picture, with the ramp and without it.
TEST_F(GLTest, TheDetectionContextsDevicePresentsHoweverSoonItGoes)
{
    const struct
    {
        const char* what;
        int early, leftEarly, drawFirst, releaseFirst;
    } cases[] = {
        {"presents at once", 0, 0, 0, 0},
        {"draws, then presents", 0, 0, 1, 0},
        {"goes before presenting", 0, 0, 0, 1},
        {"detected beside, presents at once", 1, 0, 0, 0},
        {"detected beside, draws, then presents", 1, 0, 1, 0},
        {"detected beside, goes before presenting", 1, 0, 0, 1},
        {"detection beside left unused", 1, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (dev)
            dev->Release();
        dev = nullptr;
        d3d->Release();
        d3dtest_RedetectGL();
        if (c.early)
            plat_StartAdapterDetection(hwnd);
        if (c.leftEarly)
            d3dtest_RedetectGL();
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DADAPTER_IDENTIFIER8 id;
        ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
        EXPECT_NE(id.Description[0], '\0');
        Create(Params());
        if (c.drawFirst) {
            // A pre-transformed triangle over the top left corner.
            struct V
            {
                float x, y, z, rhw;
                DWORD colour;
            } tri[3] = {{0, 0, 0.5f, 1, 0xFF00FF00}, {16, 0, 0.5f, 1, 0xFF00FF00}, {0, 16, 0.5f, 1, 0xFF00FF00}};
            ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0), D3D_OK);
            ASSERT_EQ(dev->BeginScene(), D3D_OK);
            dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
            dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            dev->SetRenderState(D3DRS_LIGHTING, FALSE);
            dev->SetRenderState(D3DRS_ZENABLE, FALSE);
            ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(V)), D3D_OK);
            ASSERT_EQ(dev->EndScene(), D3D_OK);
            ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            EXPECT_EQ(FrontPixel(2, 2) & 0xFFFFFF, 0x00FF00u);
            EXPECT_EQ(FrontPixel(40, 40) & 0xFFFFFF, 0x204060u);
        }
        if (c.releaseFirst) {
            ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
            dev->Release();
            dev = nullptr;
            Create(Params());
        }
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(FrontPixel(5, 5) & 0xFFFFFF, 0x204060u);
        D3DGAMMARAMP ramp;
        gfxtest_CrossRamp(&ramp);
        dev->SetGammaRamp(D3DSGR_NO_CALIBRATION, &ramp);
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(FrontPixel(5, 5) & 0xFFFFFF, 0xDF4000u);
        // A device after it, on a context of its own.
        dev->Release();
        dev = nullptr;
        Create(Params());
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(FrontPixel(5, 5) & 0xFFFFFF, 0x102030u);
    }
}

// The detection beside the start-up runs on a helper thread in the context
// the device takes over; here it is held, its work done, until something
// ends it. The device's creation must wait for the helper before it uses the
// context. The present pass is made in the first idle moment (a Sleep of
// the device's thread) or at the first present, and draws the same picture
// either way, whether the device presents or goes first. Repeated, with the
// detection beside the start-up and Direct3DCreate8's own (no helper).
TEST_F(GLTest, TheDeviceWaitsForTheDetectionHelperAndMakesItsPresentPassWhenIdle)
{
    const struct
    {
        const char* what;
        int beside, releaseFirst;
    } cases[] = {
        {"detected beside, presents", 1, 0},
        {"detected beside, goes before presenting", 1, 1},
        {"own detection, presents", 0, 0},
        {"own detection, goes before presenting", 0, 1},
    };
    struct V
    {
        float x, y, z, rhw;
        DWORD colour;
        float u, v;
    } quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                 {64, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                 {0, 48, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                 {64, 48, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
    for (int round = 0; round < 3; round++)
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(round);
            if (dev)
                dev->Release();
            dev = nullptr;
            d3d->Release();
            d3d = nullptr;
            d3dtest_RedetectGL();
            D3DTestGLHelper before, st;
            d3dtest_GLHelperState(&before);
            ASSERT_EQ(before.running, 0);
            d3dtest_HoldGLHelper(1);
            if (c.beside)
                plat_StartAdapterDetection(hwnd);
            d3d = Direct3DCreate8(D3D_SDK_VERSION);
            ASSERT_NE(d3d, nullptr);
            D3DADAPTER_IDENTIFIER8 id;
            ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
            d3dtest_GLHelperState(&st);
            EXPECT_EQ(st.running, c.beside) << "the helper is held until the device comes";
            EXPECT_EQ(st.unjoined, c.beside);
            Create(Params());
            d3dtest_GLHelperState(&st);
            EXPECT_EQ(st.running, 0);
            EXPECT_EQ(st.unjoined, 0);
            EXPECT_EQ(st.ended, before.ended + c.beside);
            EXPECT_EQ(st.endedBeside, 0);
            // Textures and programs made in the shared state, drawn.
            IDirect3DTexture8* tex = nullptr;
            ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), D3D_OK);
            D3DLOCKED_RECT lr;
            ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < 4; x++)
                    memcpy((uint8_t*)lr.pBits + y * lr.Pitch + x * 4, "\x80\xC0\x40\xFF", 4);
            tex->UnlockRect(0);
            ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
            ASSERT_EQ(dev->BeginScene(), D3D_OK);
            dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
            dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            dev->SetRenderState(D3DRS_LIGHTING, FALSE);
            dev->SetRenderState(D3DRS_ZENABLE, FALSE);
            dev->SetTexture(0, tex);
            dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
            ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
            ASSERT_EQ(dev->EndScene(), D3D_OK);
            dev->SetTexture(0, nullptr);
            tex->Release();
            EXPECT_EQ(BackPixel(10, 10) & 0xFFFFFF, 0x40C080u);
            // An idle moment in every other round: the pass is made there,
            // leaving the drawn back buffer as it was.
            if (round % 2 == 0) {
                Sleep(1);
                EXPECT_EQ(BackPixel(10, 10) & 0xFFFFFF, 0x40C080u);
            }
            if (c.releaseFirst) {
                dev->Release();
                dev = nullptr;
                Create(Params());
                ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF40C080, 1.0f, 0), D3D_OK);
            }
            ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
            EXPECT_EQ(FrontPixel(10, 10) & 0xFFFFFF, 0x40C080u);
            d3dtest_GLHelperState(&st);
            EXPECT_EQ(st.ended, before.ended + c.beside) << "one helper, ended once";
            EXPECT_EQ(st.endedBeside, 0);
        }
    d3dtest_HoldGLHelper(0);
}

// What reaches the window: the 64 x 48 back buffer stretched over the
// window's client area, the right way up, through the ramp only when it is set.
TEST_F(GLTest, TheWindowGetsThePictureUprightThroughTheRamp)
{
    Create(Params());
    d3dtest_KeepWindowPicture(1);
    struct Case
    {
        const char* what;
        int cross;
        uint32_t top, bottom;
    };
    // The cross ramp by hand: red 255 - r, green g, blue 0.
    const Case cases[] = {
        {"identity ramp", 0, 0xFF0000u, 0x204060u},
        {"cross ramp", 1, 0x000000u, 0xDF4000u},
        {"identity again", 0, 0xFF0000u, 0x204060u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        D3DGAMMARAMP ramp;
        if (c.cross) {
            gfxtest_CrossRamp(&ramp);
        } else {
            for (int i = 0; i < 256; i++)
                ramp.red[i] = ramp.green[i] = ramp.blue[i] = (WORD)(i * 257);
        }
        dev->SetGammaRamp(D3DSGR_NO_CALIBRATION, &ramp);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060, 1.0f, 0), D3D_OK);
        D3DRECT r = {0, 0, 64, 12}; // the top quarter
        ASSERT_EQ(dev->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        int w = 0, h = 0;
        const uint32_t* px = d3dtest_WindowPicture(&w, &h);
        ASSERT_NE(px, nullptr);
        // The window's client area: its 160 x 120 less the frame.
        ASSERT_GT(w, 100);
        ASSERT_GT(h, 80);
        EXPECT_EQ(px[5 * w + w / 2] & 0xFFFFFF, c.top);
        EXPECT_EQ(px[(h * 5 / 6) * w + w / 8] & 0xFFFFFF, c.bottom);
        EXPECT_EQ(px[(h - 1) * w + w - 1] & 0xFFFFFF, c.bottom);
        EXPECT_EQ(FrontPixel(3, 3) & 0xFFFFFF, c.top);
        EXPECT_EQ(FrontPixel(60, 40) & 0xFFFFFF, c.bottom);
        EXPECT_EQ(d3dtest_GLError(dev), 0u);
    }
    d3dtest_KeepWindowPicture(0);
}

// The front buffer is the presented picture, not what was drawn since: asked
// for once the back buffer has changed, it is refused (nothing kept it), and
// from the next present on it is kept.
TEST_F(GLTest, TheFrontBufferIsThePresentedPicture)
{
    Create(Params());
    EXPECT_EQ(FrontPixel(5, 5) & 0xFFFFFF, 0u); // black before any present
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF112233, 1.0f, 0), D3D_OK);
    EXPECT_EQ(FrontPixel(5, 5) & 0xFFFFFF, 0u);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566, 1.0f, 0), D3D_OK);
    IDirect3DSurface8* s = nullptr;
    ASSERT_EQ(dev->CreateImageSurface(64, 48, D3DFMT_A8R8G8B8, &s), D3D_OK);
    EXPECT_EQ(dev->GetFrontBuffer(s), D3DERR_NOTAVAILABLE);
    s->Release();
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF778899, 1.0f, 0), D3D_OK);
    EXPECT_EQ(FrontPixel(5, 5) & 0xFFFFFF, 0x445566u);
    EXPECT_EQ(BackPixel(5, 5) & 0xFFFFFF, 0x778899u);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(FrontPixel(5, 5) & 0xFFFFFF, 0x778899u);
}

// A frame that is one whole clear shows in the window and the front buffer
// as the same frame does when the picture is drawn through the ramp: the
// twin clears a 1-pixel corner of the same colour after the whole clear, so
// its back buffer is the same, but no longer known to be of one colour.
// The ramp's 16-bit entries are uneven so that their rounding to 8 bits is
// tested; a draw, or a write through a lock, after the whole clear shows too.
TEST_F(GLTest, AOneColourFrameShowsAsTheDrawnPictureDoes)
{
    Create(Params());
    d3dtest_KeepWindowPicture(1);
    D3DGAMMARAMP ramp;
    std::mt19937 rng(7);
    for (int i = 0; i < 256; i++) {
        ramp.red[i] = (WORD)rng();
        ramp.green[i] = (WORD)(i * 257 - (i > 0 ? rng() % 200 : 0));
        ramp.blue[i] = (WORD)(65535 - i * 257);
    }
    auto shown = [&](uint32_t colour, int twin, std::vector<uint32_t>* window) {
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0), D3D_OK);
        if (twin) {
            D3DRECT corner = {0, 0, 1, 1};
            ASSERT_EQ(dev->Clear(1, &corner, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
        }
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        int w = 0, h = 0;
        const uint32_t* px = d3dtest_WindowPicture(&w, &h);
        ASSERT_NE(px, nullptr);
        window->assign(px, px + (size_t)w * h);
        window->push_back(FrontPixel(63, 47));
    };
    for (int gamma = 0; gamma < 2; gamma++) {
        if (gamma)
            dev->SetGammaRamp(D3DSGR_NO_CALIBRATION, &ramp);
        for (uint32_t colour : {0xFF000000u, 0xFFFFFFFFu, 0x00204060u, 0xFF7F8081u, 0xFF01FE33u, 0xFFC0A0E0u}) {
            SCOPED_TRACE(testing::Message() << "gamma " << gamma << " colour " << std::hex << colour);
            std::vector<uint32_t> one, drawn;
            shown(colour, 0, &one);
            shown(colour, 1, &drawn);
            ASSERT_EQ(one.size(), drawn.size());
            EXPECT_TRUE(one == drawn);
            // By hand: each channel through its entry, rounded to 8 bits.
            const WORD* entry[3] = {ramp.red, ramp.green, ramp.blue};
            uint32_t want = 0;
            for (int k = 0; k < 3; k++) {
                const uint32_t v = (colour >> (16 - 8 * k)) & 0xFF;
                const uint32_t out = gamma ? (uint32_t)(entry[k][v] / 65535.0 * 255.0 + 0.5) : v;
                want |= out << (16 - 8 * k);
            }
            EXPECT_EQ(one[one.size() / 2] & 0xFFFFFF, want);
            EXPECT_EQ(one.back() & 0xFFFFFF, want);
        }
    }
    // What comes after the whole clear is shown as well.
    dev->SetGammaRamp(D3DSGR_NO_CALIBRATION, &ramp);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(bb->LockRect(&lr, nullptr, 0), D3D_OK);
    const uint32_t white = 0xFFFFFFFF;
    memcpy((uint8_t*)lr.pBits + 47 * lr.Pitch + 63 * 4, &white, 4);
    bb->UnlockRect();
    bb->Release();
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    const uint32_t whiteShown = (uint32_t)(ramp.red[255] / 65535.0 * 255.0 + 0.5) << 16 |
                                (uint32_t)(ramp.green[255] / 65535.0 * 255.0 + 0.5) << 8 |
                                (uint32_t)(ramp.blue[255] / 65535.0 * 255.0 + 0.5);
    EXPECT_EQ(FrontPixel(63, 47) & 0xFFFFFF, whiteShown);
    EXPECT_NE(FrontPixel(0, 0) & 0xFFFFFF, whiteShown);
    struct Vertex
    {
        float x, y, z, rhw;
        D3DCOLOR colour;
    };
    // The left half drawn after a whole clear in the same frame, and in the
    // frame after one that was the clear alone.
    const Vertex quad[4] = {{0, 0, 0.5f, 1, white}, {32, 0, 0.5f, 1, white}, {0, 48, 0.5f, 1, white},
                            {32, 48, 0.5f, 1, white}};
    dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    for (int later = 0; later < 2; later++) {
        SCOPED_TRACE(later ? "drawn in the next frame" : "drawn after the clear");
        const uint32_t clear = later ? 0xFF4080C0 : 0xFF000000;
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0), D3D_OK);
        if (later)
            ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(FrontPixel(10, 10) & 0xFFFFFF, whiteShown);
        uint32_t clearShown = 0;
        const WORD* entry[3] = {ramp.red, ramp.green, ramp.blue};
        for (int k = 0; k < 3; k++)
            clearShown |= (uint32_t)(entry[k][(clear >> (16 - 8 * k)) & 0xFF] / 65535.0 * 255.0 + 0.5) << (16 - 8 * k);
        EXPECT_EQ(FrontPixel(50, 10) & 0xFFFFFF, clearShown);
        EXPECT_EQ(BackPixel(50, 10) & 0xFFFFFF, clear & 0xFFFFFF);
    }
    EXPECT_EQ(d3dtest_GLError(dev), 0u);
    d3dtest_KeepWindowPicture(0);
}

// The benchmarks' floor: a frame's OpenGL calls, captured and made again
// after the back buffer was drawn over, draw the frame's picture again (a
// textured quad from a buffer, a blended one from memory, the ramp); a frame
// that reads the window back, or deletes what it drew with, is refused.
TEST_F(GLTest, ACapturedFrameDrawsItsPictureAgain)
{
    Create(Params());
    struct Vertex
    {
        float x, y, z, rhw;
        D3DCOLOR colour;
        float u, v;
    };
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
    const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    for (int y = 0; y < 2; y++)
        memcpy((uint8_t*)lr.pBits + y * lr.Pitch, texels + 2 * y, 8);
    texture->UnlockRect(0);
    IDirect3DVertexBuffer8* vb = nullptr;
    const DWORD fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    ASSERT_EQ(dev->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED, &vb), D3D_OK);
    BYTE* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    const Vertex quad[4] = {{4, 4, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {40, 4, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                            {4, 40, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {40, 40, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
    memcpy(p, quad, sizeof quad);
    vb->Unlock();
    D3DGAMMARAMP ramp;
    gfxtest_CrossRamp(&ramp);
    dev->SetGammaRamp(D3DSGR_NO_CALIBRATION, &ramp);
    auto frame = [&] {
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204060, 1.0f, 0), D3D_OK);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        dev->SetVertexShader(fvf);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        dev->SetTexture(0, texture);
        dev->SetStreamSource(0, vb, sizeof(Vertex));
        ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        dev->SetTexture(0, nullptr);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        const Vertex over[4] = {{20, 20, 0.5f, 1, 0x80FFFFFF, 0, 0}, {60, 20, 0.5f, 1, 0x80FFFFFF, 0, 0},
                                {20, 44, 0.5f, 1, 0x80FFFFFF, 0, 0}, {60, 44, 0.5f, 1, 0x80FFFFFF, 0, 0}};
        ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, over, sizeof(Vertex)), D3D_OK);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    };
    auto picture = [&] {
        std::vector<uint32_t> px;
        for (int y = 0; y < 48; y += 2)
            for (int x = 0; x < 64; x += 2)
                px.push_back(FrontPixel(x, y) & 0xFFFFFF);
        return px;
    };
    EXPECT_EQ(d3dtest_ReplayCapture(dev), -1); // nothing captured yet
    d3dtest_HoldFrames(dev, 0);
    // The first frames make the programs (those of the first present's
    // warm-up too): frames that build them are refused.
    frame();
    ASSERT_EQ(d3dtest_CaptureFrame(dev), 0);
    EXPECT_EQ(d3dtest_CaptureFrame(dev), -1); // one at a time
    frame();
    EXPECT_EQ(d3dtest_CapturedCalls(dev), -1);
    ASSERT_EQ(d3dtest_CaptureFrame(dev), 0);
    frame();
    const std::vector<uint32_t> drawn = picture();
    ASSERT_GT(d3dtest_CapturedCalls(dev), 0);
    EXPECT_EQ(drawn[0], 0xDF4000u);                  // the clear through the ramp
    EXPECT_NE(drawn[3 * 32 + 3], drawn[16 * 32 + 16]); // the quads
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_NE(picture(), drawn);
    ASSERT_EQ(d3dtest_ReplayCapture(dev), 0);
    EXPECT_TRUE(picture() == drawn);
    EXPECT_EQ(d3dtest_GLError(dev), 0u);

    struct Refused
    {
        const char* what;
        int keepWindow, release;
    };
    for (const Refused& r : {Refused{"window read back", 1, 0}, Refused{"texture deleted", 0, 1}}) {
        SCOPED_TRACE(r.what);
        d3dtest_KeepWindowPicture(r.keepWindow);
        ASSERT_EQ(d3dtest_CaptureFrame(dev), 0);
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0), D3D_OK);
        if (r.release) {
            ASSERT_EQ(dev->BeginScene(), D3D_OK);
            dev->SetTexture(0, texture);
            dev->SetStreamSource(0, vb, sizeof(Vertex)); // the memory draw let go of it
            ASSERT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
            dev->SetTexture(0, nullptr);
            ASSERT_EQ(dev->EndScene(), D3D_OK);
            texture->Release();
            texture = nullptr;
        }
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(d3dtest_CapturedCalls(dev), -1);
        EXPECT_EQ(d3dtest_ReplayCapture(dev), -1);
        d3dtest_KeepWindowPicture(0);
    }
    if (texture)
        texture->Release();
    vb->Release();
}

TEST_F(GLTest, AForcedLossAndResetKeepWorking)
{
    Create(Params());
    d3dtest_SetCooperativeLevel(dev, D3DERR_DEVICELOST);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp = Params();
    EXPECT_EQ(dev->Reset(&pp), D3DERR_DEVICELOST);
    d3dtest_SetCooperativeLevel(dev, D3DERR_DEVICENOTRESET);
    pp.BackBufferWidth = 32;
    pp.BackBufferHeight = 16;
    ASSERT_EQ(dev->Reset(&pp), D3D_OK);
    EXPECT_EQ(dev->TestCooperativeLevel(), D3D_OK);
    D3DVIEWPORT8 vp;
    ASSERT_EQ(dev->GetViewport(&vp), D3D_OK);
    EXPECT_EQ(vp.Width, 32u);
    EXPECT_EQ(vp.Height, 16u);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(BackPixel(31, 15) & 0xFFFFFF, 0x123456u);
}

TEST_F(GLTest, MultisampledAndSixteenBitBackBuffers)
{
    Create(Params(D3DFMT_X8R8G8B8, D3DMULTISAMPLE_4_SAMPLES));
    D3DVIEWPORT8 vp = {16, 8, 16, 16, 0.0f, 1.0f};
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);  // the viewport only
    EXPECT_EQ(BackPixel(16, 8) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(BackPixel(15, 8) & 0xFFFFFF, 0u);
    EXPECT_EQ(BackPixel(16, 24) & 0xFFFFFF, 0u);
    dev->Release();
    dev = nullptr;

    // A 16-bit back buffer is read in its own format.
    D3DPRESENT_PARAMETERS pp = Params(D3DFMT_R5G6B5);
    pp.Windowed = FALSE;
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    Create(pp);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(lr.Pitch, 640 * 2);
    EXPECT_EQ(*(const uint16_t*)lr.pBits, 0xFFFF);
    bb->UnlockRect();
    bb->Release();
}

// ---- depth and stencil clears ----------------------------------------------------------

// A pre-transformed quad over back-buffer pixels x0..x1, y0..y1 at depth z.
struct QuadVertex
{
    float x, y, z, rhw;
    DWORD colour;
};

void DrawQuad(IDirect3DDevice8* dev, float x0, float y0, float x1, float y1, float z, DWORD colour)
{
    const QuadVertex v[4] = {
        {x0, y0, z, 1.0f, colour}, {x1, y0, z, 1.0f, colour}, {x0, y1, z, 1.0f, colour}, {x1, y1, z, 1.0f, colour}};
    ASSERT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(QuadVertex)), D3D_OK);
}

class GLClearTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        Create(Params());
        ASSERT_NE(dev, nullptr);
        dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
        dev->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
    }
    // The whole 64 x 48 back buffer in one colour at depth z.
    void Fill(float z, DWORD colour) { DrawQuad(dev, 0.0f, 0.0f, 64.0f, 48.0f, z, colour); }
};

// A depth clear waits through frames that never test depth; the first draw
// that does sees every clear asked for since, in order: here the whole buffer
// at 0 from the first frame and the left half at 1 from the second.
TEST_F(GLClearTest, ADepthClearWaitsForTheFirstDrawThatTestsDepth)
{
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.0f, 0), D3D_OK);
    EXPECT_EQ(d3dtest_HeldClears(dev), 1);
    Fill(0.5f, 0xFFFFFFFF);
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    EXPECT_EQ(d3dtest_HeldClears(dev), 1) << "nothing tested depth: the clear still waits";
    EXPECT_EQ(BackPixel(40, 20) & 0xFFFFFF, 0xFFFFFFu);

    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    D3DRECT left = {0, 0, 32, 48};
    ASSERT_EQ(dev->Clear(1, &left, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    EXPECT_EQ(d3dtest_HeldClears(dev), 2);
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    Fill(0.5f, 0xFFFF0000);
    EXPECT_EQ(d3dtest_HeldClears(dev), 0);
    EXPECT_EQ(BackPixel(10, 20) & 0xFFFFFF, 0xFF0000u) << "the left half was cleared to 1";
    EXPECT_EQ(BackPixel(31, 47) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(BackPixel(32, 0) & 0xFFFFFF, 0u) << "the right half kept the first clear's 0";
    EXPECT_EQ(BackPixel(63, 47) & 0xFFFFFF, 0u);
    EXPECT_EQ(d3dtest_GLError(dev), 0u);
}

// A clear of the whole buffer drops the waiting clears it covers (not those
// of the other buffer); stencil clears wait for a stencil test the same way.
TEST_F(GLClearTest, WholeClearsReplaceWaitingOnesAndStencilWaitsToo)
{
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.0f, 0), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 1), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3D_OK);
    EXPECT_EQ(d3dtest_HeldClears(dev), 2);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);

    dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    dev->SetRenderState(D3DRS_STENCILREF, 2);
    Fill(0.5f, 0xFF00FF00);
    EXPECT_EQ(d3dtest_HeldClears(dev), 0);
    EXPECT_EQ(BackPixel(20, 20) & 0xFFFFFF, 0u) << "stencil is 1, not 2";
    dev->SetRenderState(D3DRS_STENCILREF, 1);
    Fill(0.5f, 0xFF00FF00);
    EXPECT_EQ(BackPixel(20, 20) & 0xFFFFFF, 0x00FF00u);
    dev->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    Fill(0.5f, 0xFF0000FF);
    EXPECT_EQ(BackPixel(20, 20) & 0xFFFFFF, 0x0000FFu) << "depth is 1 from the last whole clear";
    EXPECT_EQ(d3dtest_GLError(dev), 0u);
}

// A waiting clear belongs to the depth buffer it was asked of: switching to
// another target and back does not lose it.
TEST_F(GLClearTest, AWaitingClearSurvivesATargetSwitch)
{
    IDirect3DSurface8* back = nullptr;
    IDirect3DSurface8* depth = nullptr;
    ASSERT_EQ(dev->GetRenderTarget(&back), D3D_OK);
    ASSERT_EQ(dev->GetDepthStencilSurface(&depth), D3D_OK);
    IDirect3DTexture8* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(64, 48, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &tex), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(tex->GetSurfaceLevel(0, &level), D3D_OK);

    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.0f, 0), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(level, nullptr), D3D_OK);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF808080, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->SetRenderTarget(back, depth), D3D_OK);
    dev->SetRenderState(D3DRS_ZENABLE, TRUE);
    Fill(0.5f, 0xFFFFFFFF);
    EXPECT_EQ(BackPixel(20, 20) & 0xFFFFFF, 0u) << "depth 0 from the clear before the switch";
    EXPECT_EQ(d3dtest_GLError(dev), 0u);
    level->Release();
    tex->Release();
    depth->Release();
    back->Release();
}

// A clear of depth alone leaves every pixel's stencil as it was, whatever
// wrote it: the clears before it (of the whole buffer or a part) and draws
// that replace it. Each case runs on from the stencil the one before left.
TEST_F(GLClearTest, ADepthClearKeepsEveryStencilValue)
{
    struct Case
    {
        const char* what;
        int whole, left, drawLeft; // a stencil clear of the whole / the left half, a draw there; -1: none
        int leftValue, rightValue; // the stencil afterwards, by hand
    };
    const Case cases[] = {
        {"as made", -1, -1, -1, 0, 0},
        {"a whole clear", 7, -1, -1, 7, 7},
        {"a part cleared to another value", -1, 5, -1, 5, 7},
        {"the part cleared back", -1, 7, -1, 7, 7},
        {"a part cleared to the same value", 7, 7, -1, 7, 7},
        {"a draw replaces a part", -1, -1, 3, 3, 7},
        {"a part cleared over the drawn one", -1, 7, -1, 7, 7},
    };
    const D3DRECT left = {0, 0, 32, 48};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.whole >= 0)
            ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, (DWORD)c.whole), D3D_OK);
        if (c.left >= 0)
            ASSERT_EQ(dev->Clear(1, &left, D3DCLEAR_STENCIL, 0, 1.0f, (DWORD)c.left), D3D_OK);
        if (c.drawLeft >= 0) {
            dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
            dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
            dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
            dev->SetRenderState(D3DRS_STENCILREF, (DWORD)c.drawLeft);
            DrawQuad(dev, 0.0f, 0.0f, 32.0f, 48.0f, 0.5f, 0xFF000000);
            dev->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
            dev->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        }
        // The frame's depth clear (as every frame's), then a look at the stencil.
        ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
        dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        dev->SetRenderState(D3DRS_STENCILREF, (DWORD)c.leftValue);
        Fill(0.5f, 0xFFFF0000);
        dev->SetRenderState(D3DRS_STENCILREF, (DWORD)c.rightValue);
        Fill(0.5f, 0xFF00FF00);
        dev->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        const uint32_t l = c.leftValue == c.rightValue ? 0x00FF00u : 0xFF0000u;
        EXPECT_EQ(BackPixel(0, 0) & 0xFFFFFF, l);
        EXPECT_EQ(BackPixel(31, 47) & 0xFFFFFF, l);
        EXPECT_EQ(BackPixel(32, 0) & 0xFFFFFF, 0x00FF00u);
        EXPECT_EQ(BackPixel(63, 47) & 0xFFFFFF, 0x00FF00u);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
    }
    EXPECT_EQ(d3dtest_GLError(dev), 0u);
}

// A clear writes through every mask, but the next draw has the states'
// masks again even when no state changed in between.
TEST_F(GLClearTest, DrawsAfterAClearKeepTheWriteMasks)
{
    dev->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    Fill(0.5f, 0xFFFFFFFF);
    EXPECT_EQ(BackPixel(20, 20) & 0xFFFFFF, 0xFF0000u);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
    Fill(0.5f, 0xFFFFFFFF);
    EXPECT_EQ(BackPixel(20, 20) & 0xFFFFFF, 0xFF0000u) << "the red-only mask holds after the clear";
}

// ---- frames that repeat -------------------------------------------------------------------

// What one frame of the held-frame tests draws. Most fields stay from frame
// to frame, so that runs of equal frames come and go.
struct Recipe
{
    DWORD clear = 0xFF102030;
    int wholeClear = 1;  // else a clear of the top half only
    DWORD dynamicColour = 0xFF00FF00;
    DWORD staticQuad = 0;  // which quad of the static buffer
    DWORD upColour = 0x80FF0000;
    int lateBlend = 0;  // blending set after the draws: the next frame draws with it
    int rewriteStatic = 0;  // lock the static buffer after drawing from it
    int rewriteAround = 0;  // and before, with other colours
    int readBack = 0;  // read the back buffer before the last draw
    int writeTexture = 0;  // new texels for the textured quad
    DWORD texel = 0xFFFFFFFF;
    int stencil = 0;  // a draw tests the stencil the clear did not clear
    int bigDraw = 0;  // a blended draw of more written vertices than a held frame keeps
};

struct TexQuadVertex
{
    float x, y, z, rhw;
    DWORD colour;
    float u, v;
};

class GLHoldTest : public GLTest
{
protected:
    struct Run
    {
        std::vector<std::vector<uint32_t>> pictures;  // the window after each present
        std::vector<uint32_t> readBacks;
        uint64_t matched = 0;
        uint64_t exposedMatched = ~0ull;  // of the frame after the window was uncovered
    };
    int exposeBefore = 0;  // Draw: one more frame after the window is uncovered
    enum { BIG_VERTICES = 15000 };  // 300,000 bytes
    IDirect3DVertexBuffer8* big = nullptr;

    static void Quad(QuadVertex* v, float x0, float y0, float x1, float y1, DWORD colour)
    {
        const QuadVertex q[4] = {{x0, y0, 0.5f, 1.0f, colour}, {x1, y0, 0.5f, 1.0f, colour},
                                 {x0, y1, 0.5f, 1.0f, colour}, {x1, y1, 0.5f, 1.0f, colour}};
        memcpy(v, q, sizeof q);
    }

    void Frame(const Recipe& r, IDirect3DVertexBuffer8* dynamic, IDirect3DVertexBuffer8* fixed,
               IDirect3DTexture8* texture, Run* run)
    {
        BYTE* p = nullptr;
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
        D3DRECT top = {0, 0, 64, 24};
        ASSERT_EQ(dev->Clear(r.wholeClear ? 0 : 1, r.wholeClear ? nullptr : &top,
                             D3DCLEAR_TARGET | (r.wholeClear ? (DWORD)D3DCLEAR_ZBUFFER : 0u), r.clear, 1.0f, 0),
                  D3D_OK);
        dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        dev->SetTexture(0, nullptr);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        if (r.bigDraw) {
            // One translucent quad among degenerate triangles.
            ASSERT_EQ(big->Lock(0, 0, &p, D3DLOCK_DISCARD), D3D_OK);
            memset(p, 0, BIG_VERTICES * sizeof(QuadVertex));
            QuadVertex q[4];
            Quad(q, 2, 2, 40, 40, 0x80FFFFFF);
            const int order[6] = {0, 1, 2, 2, 1, 3};
            for (int i = 0; i < 6; i++)
                memcpy(p + i * sizeof(QuadVertex), &q[order[i]], sizeof(QuadVertex));
            big->Unlock();
            dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            dev->SetStreamSource(0, big, sizeof(QuadVertex));
            EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, BIG_VERTICES / 3), D3D_OK);
        }
        // Two quads written into the dynamic buffer as the 2-D layer does.
        ASSERT_EQ(dynamic->Lock(0, 4 * sizeof(QuadVertex), &p, D3DLOCK_DISCARD), D3D_OK);
        Quad((QuadVertex*)p, 4, 4, 30, 20, r.dynamicColour);
        dynamic->Unlock();
        dev->SetStreamSource(0, dynamic, sizeof(QuadVertex));
        EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        ASSERT_EQ(dynamic->Lock(4 * sizeof(QuadVertex), 4 * sizeof(QuadVertex), &p, D3DLOCK_NOOVERWRITE), D3D_OK);
        Quad((QuadVertex*)p, 20, 10, 50, 30, r.dynamicColour ^ 0x00FFFF00);
        dynamic->Unlock();
        EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2), D3D_OK);
        // The buffer starts over: the first quad's vertices are written again.
        ASSERT_EQ(dynamic->Lock(0, 4 * sizeof(QuadVertex), &p, D3DLOCK_DISCARD), D3D_OK);
        Quad((QuadVertex*)p, 34, 36, 60, 47, r.dynamicColour ^ 0x00FF00FF);
        dynamic->Unlock();
        EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
        auto rewrite = [&](DWORD times) {
            ASSERT_EQ(fixed->Lock(0, 0, &p, 0), D3D_OK);
            for (DWORD q = 0; q < 4; q++)
                Quad((QuadVertex*)p + 4 * q, 8.0f * q, 30, 8.0f * q + 20, 46, 0xFF000000u | (r.clear * (q + times)));
            fixed->Unlock();
        };
        if (r.rewriteAround)
            rewrite(3);  // drawn in this frame only
        dev->SetStreamSource(0, fixed, sizeof(QuadVertex));
        EXPECT_EQ(dev->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4 * r.staticQuad, 2), D3D_OK);
        if (r.rewriteStatic || r.rewriteAround)
            rewrite(7);  // the next frames draw these colours
        if (r.stencil) {
            dev->SetRenderState(D3DRS_STENCILENABLE, TRUE);
            dev->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
            dev->SetRenderState(D3DRS_STENCILREF, 0);
        }
        QuadVertex up[4];
        Quad(up, 10, 2, 60, 40, r.upColour);
        EXPECT_EQ(dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, up, sizeof(QuadVertex)), D3D_OK);
        dev->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        if (r.writeTexture) {
            D3DLOCKED_RECT lr;
            ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
            for (int y = 0; y < 2; y++)
                for (int x = 0; x < 2; x++)
                    memcpy((uint8_t*)lr.pBits + y * lr.Pitch + x * 4, &r.texel, 4);
            texture->UnlockRect(0);
        }
        if (r.readBack)
            run->readBacks.push_back(BackPixel(25, 12));
        dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        dev->SetTexture(0, texture);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        const TexQuadVertex tq[4] = {{40, 20, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {62, 20, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                                     {40, 46, 0.5f, 1, 0xFFFFFFFF, 0, 1}, {62, 46, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
        const WORD order[6] = {0, 1, 2, 2, 1, 3};
        EXPECT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, order, D3DFMT_INDEX16, tq,
                                              sizeof(TexQuadVertex)),
                  D3D_OK);
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, r.lateBlend);
        ASSERT_EQ(dev->EndScene(), D3D_OK);
        ASSERT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        int w = 0, h = 0;
        const uint32_t* px = d3dtest_WindowPicture(&w, &h);
        ASSERT_NE(px, nullptr);
        run->pictures.emplace_back(px, px + (size_t)w * h);
    }

    // The recipes drawn on a new device, frames held back or not.
    void Draw(const std::vector<Recipe>& recipes, int hold, Run* run)
    {
        Create(Params());
        ASSERT_NE(dev, nullptr);
        d3dtest_HoldFrames(dev, hold);
        d3dtest_KeepWindowPicture(1);
        IDirect3DVertexBuffer8 *dynamic = nullptr, *fixed = nullptr;
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(dev->CreateVertexBuffer(16 * sizeof(QuadVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                          D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &dynamic),
                  D3D_OK);
        ASSERT_EQ(dev->CreateVertexBuffer(16 * sizeof(QuadVertex), D3DUSAGE_WRITEONLY, D3DFVF_XYZRHW | D3DFVF_DIFFUSE,
                                          D3DPOOL_MANAGED, &fixed),
                  D3D_OK);
        ASSERT_EQ(dev->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
        ASSERT_EQ(dev->CreateVertexBuffer(BIG_VERTICES * sizeof(QuadVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                          D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &big),
                  D3D_OK);
        BYTE* p = nullptr;
        ASSERT_EQ(fixed->Lock(0, 0, &p, 0), D3D_OK);
        for (int q = 0; q < 4; q++)
            Quad((QuadVertex*)p + 4 * q, 8.0f * q, 30, 8.0f * q + 20, 46, 0xFF203040u * (q + 1));
        fixed->Unlock();
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        for (const Recipe& r : recipes) {
            Frame(r, dynamic, fixed, texture, run);
            if (HasFatalFailure())
                break;
        }
        if (exposeBefore > 0 && exposeBefore <= (int)recipes.size()) {
            const uint64_t before = d3dtest_FramesMatched(dev);
            plat_TestExpose(hwnd);
            Frame(recipes.back(), dynamic, fixed, texture, run);
            run->exposedMatched = d3dtest_FramesMatched(dev) - before;
        }
        run->matched = d3dtest_FramesMatched(dev);
        d3dtest_KeepWindowPicture(0);
        texture->Release();
        big->Release();
        big = nullptr;
        fixed->Release();
        dynamic->Release();
        EXPECT_EQ(d3dtest_GLError(dev), 0u);
        dev->Release();
        dev = nullptr;
    }
};

// Random runs of frames, each drawn with frames held back and without: the
// window shows the same picture after every present, and back-buffer reads
// in the middle of a frame see the same pixels. Runs of equal frames are
// long enough that the device draws some of them only once.
TEST_F(GLHoldTest, TheWindowShowsWhatEveryFrameDraws)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::vector<Recipe> recipes;
        Recipe r;
        for (int i = 0; i < 80; i++) {
            const unsigned pick = rng() % 32;
            Recipe n = r;
            // These last one frame.
            n.rewriteStatic = n.rewriteAround = n.readBack = n.writeTexture = n.stencil = n.bigDraw = 0;
            n.wholeClear = 1;
            switch (pick) {
            case 0: n.clear = 0xFF000000u | (rng() & 0xFFFFFF); break;
            case 1: n.wholeClear = 0; break;
            case 2: n.dynamicColour = 0x80000000u | (rng() & 0xFFFFFF); break;
            case 3: n.staticQuad = rng() % 4; break;
            case 4: n.upColour = (rng() & 0xFF000000u) | 0x00FF8040u; break;
            case 5: n.lateBlend = !n.lateBlend; break;
            case 6:
                // Drawn after all when a later draw changes.
                n.rewriteStatic = 1;
                n.upColour ^= 0x0000FF00u;
                break;
            case 7: n.readBack = 1; break;
            case 8:
                n.writeTexture = 1;
                n.texel = 0xFF000000u | (rng() & 0xFFFFFF);
                break;
            case 9: n.stencil = 1; break;
            case 11: n.bigDraw = 1; break;
            case 10:
                n.rewriteAround = 1;
                n.upColour ^= 0x0000FF00u;
                break;
            default: break;  // the same frame again
            }
            recipes.push_back(n);
            r = n;
        }
        Run held, drawn;
        Draw(recipes, 1, &held);
        ASSERT_FALSE(HasFatalFailure());
        Draw(recipes, 0, &drawn);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(held.pictures.size(), recipes.size());
        ASSERT_EQ(drawn.pictures.size(), recipes.size());
        for (size_t i = 0; i < recipes.size(); i++)
            ASSERT_TRUE(held.pictures[i] == drawn.pictures[i]) << "frame " << i;
        EXPECT_EQ(held.readBacks, drawn.readBacks);
        EXPECT_EQ(drawn.matched, 0u);
        EXPECT_GT(held.matched, 10u) << "runs of equal frames were drawn every time";
        EXPECT_LT(held.matched, recipes.size() - 20);
    }
}

// A frame that repeats is drawn twice and then kept as shown, unless the
// window was uncovered since; a frame that does not start with a clear of the
// whole back buffer, whose draws test a stencil it did not clear, or that
// reads the back buffer is drawn every time.
TEST_F(GLHoldTest, OnlyFramesThatStartFromAWholeClearAreKept)
{
    struct Case
    {
        const char* what;
        Recipe recipe;
        uint64_t matched;  // of 6 equal frames
    };
    Recipe whole, part, stencil, readBack;
    part.wholeClear = 0;
    stencil.stencil = 1;
    readBack.readBack = 1;
    const Case cases[] = {
        // The first frame follows the device's creation; the second and
        // third are equal, so the fourth to sixth are held and match.
        {"a whole clear", whole, 3},
        {"a clear of the top half", part, 0},
        {"an uncleared stencil", stencil, 0},
        {"a back-buffer read", readBack, 0},
    };
    exposeBefore = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run run;
        Draw(std::vector<Recipe>(6, c.recipe), 1, &run);
        ASSERT_FALSE(HasFatalFailure());
        // The window was uncovered: the next frame is drawn.
        EXPECT_EQ(run.exposedMatched, 0u);
        EXPECT_EQ(run.matched, c.matched);
    }
}

}  // namespace
