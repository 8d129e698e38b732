// RIra on the OpenGL device, headless: start-up on the game window, a cleared
// frame presented and read back, shutdown and start-up again, a forced loss
// sorted out by the frame check. Fails with the reason when no OpenGL 3.3
// context can be made.
#include <gtest/gtest.h>

#include "gfx/ghw.h"
#include "support/gfxtest.h"

namespace {

// Each test starts with the game window and with Direct3D opened on the OpenGL backend; the device
// itself is left to the test, which calls ghw_Init with its own size.
class GhwGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        // The backend has to be picked before ghw_OpenD3D, which opens Direct3D on it.
        d3dtest_SetBackend(D3DBACKEND_GL);
        ASSERT_EQ(ghw_OpenD3D(), 0) << "Direct3D over OpenGL did not open: no OpenGL 3.3 core context (reason on "
                                       "stderr); Mesa's llvmpipe under SDL_VIDEODRIVER=offscreen should give one";
    }
    void TearDown() override { gfxtest_End(); }

    // Gives the pixel as 0xRRGGBB, without the top byte. A failed lock leaves v at 0, which reads
    // as black; the colours the tests expect are other than black.
    uint32_t BackPixel(int x, int y)
    {
        IDirect3DSurface8* bb = nullptr;
        uint32_t v = 0;
        if (ghw_GetDevice()->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb) != D3D_OK)
            return 0xDEADBEEF;
        D3DLOCKED_RECT lr;
        if (bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            // Rows lie Pitch bytes apart, which may be more than width * 4: pixel (95, 63) is at
            // 63 * Pitch + 380.
            memcpy(&v, (const uint8_t*)lr.pBits + y * lr.Pitch + x * 4, 4);
            bb->UnlockRect();
        }
        // GetBackBuffer adds a reference, and one still held would make a later Reset of the
        // device fail.
        bb->Release();
        return v & 0xFFFFFF;
    }
    // One frame cleared to a colour.
    void Frame(D3DCOLOR colour)
    {
        ASSERT_EQ(ghw_CheckDevice(), 0);
        ASSERT_EQ(ghw_BeginScene(), 0);
        ASSERT_EQ(ghw_GetDevice()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, colour,
                                         1.0f, 0),
                  D3D_OK);
        ASSERT_EQ(ghw_EndScene(), 0);
        ASSERT_EQ(ghw_Present(), 0);
    }

    HWND window = nullptr;
};

TEST_F(GhwGLTest, InitClearPresentReadBackShutDownInitAgain)
{
    ASSERT_EQ(ghw_GetAdapterCount(), 1);
    ASSERT_NE(ghw_GetAdapterName(0), nullptr);
    EXPECT_NE(gfxtest_Log().find("           0000 0000 0000\n"), std::string::npos);  // other vendor
    ASSERT_EQ(ghw_Init(nullptr, window, 0, 96, 64, 1, 1, 3, 0), 0);
    EXPECT_EQ(Ghw.m_PresentParams.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(Ghw.m_StencilBits, 8);
    ghw_SetGamma(1.0f);
    Frame(0xFF3366CC);
    EXPECT_EQ(BackPixel(0, 0), 0x3366CCu);
    EXPECT_EQ(BackPixel(95, 63), 0x3366CCu);
    ASSERT_EQ(ghw_Shutdown(), 0);
    // ghw_Shutdown leaves Direct3D open, so ghw_Init works again without another ghw_OpenD3D.
    ASSERT_EQ(ghw_Init(nullptr, window, 0, 96, 64, 1, 1, 3, 0), 0);
    Frame(0xFF00FF00);
    EXPECT_EQ(BackPixel(10, 10), 0x00FF00u);
}

TEST_F(GhwGLTest, AForcedLossIsSortedOutByTheFrameCheck)
{
    ASSERT_EQ(ghw_Init(nullptr, window, 0, 96, 64, 1, 1, 3, 0), 0);
    Frame(0xFF102030);
    d3dtest_SetCooperativeLevel(ghw_GetDevice(), D3DERR_DEVICELOST);
    EXPECT_EQ(ghw_CheckDevice(), RIRA_E_DEVICELOST);
    d3dtest_SetCooperativeLevel(ghw_GetDevice(), D3DERR_DEVICENOTRESET);
    // The check that finds the device ready for a reset does the reset and still answers -1, so
    // that the caller skips this frame; the next check, inside Frame, must answer 0.
    EXPECT_EQ(ghw_CheckDevice(), -1);
    Frame(0xFF405060);
    EXPECT_EQ(BackPixel(50, 30), 0x405060u);
}

}  // namespace
