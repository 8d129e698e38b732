// A snapshot taken before the game has set any gamma reads the frame as the
// device shows it: the ramp it maps through starts straight. This program
// must never set a gamma, or the first test would no longer see the start.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "support/gfxtest.h"

namespace {

TEST(GhwSnapGL, BeforeAnyGammaTheSnapshotReadsTheFrameAsDrawn)
{
    const D3DGAMMARAMP* ramp = ghw_GetGammaRamp();
    EXPECT_EQ(ramp->red[0], 0);
    EXPECT_EQ(ramp->green[128], 128 * 257);
    EXPECT_EQ(ramp->blue[255], 65535);

    HWND window = gfxtest_Begin();
    ASSERT_NE(window, nullptr);
    d3dtest_SetBackend(D3DBACKEND_GL);
    ASSERT_EQ(ghw_OpenD3D(), 0) << "no OpenGL 3.3 core context (reason on stderr)";
    ASSERT_EQ(ghw_Init(nullptr, window, 0, 32, 16, 1, 1, 3, 0), 0);
    ASSERT_EQ(ghw_BeginScene(), 0);
    ghw_SetClearColor(0xFF3366CCu);
    ASSERT_EQ(ghw_Clear(nullptr, 1), 0);
    ghw_SetClearColor(0xFFFF8001u);
    const int32_t corner[4] = { 30, 14, 32, 16 };
    ASSERT_EQ(ghw_Clear(corner, 1), 0);
    ASSERT_EQ(ghw_EndScene(), 0);
    std::vector<uint32_t> px(32 * 16, 0xDEADBEEFu);
    ASSERT_EQ(ghw_TakeSnapshot(nullptr, px.data(), (int32_t)px.size(), 1), 0);
    EXPECT_EQ(px[0], 0x003366CCu);
    EXPECT_EQ(px[14 * 32 + 29], 0x003366CCu);
    EXPECT_EQ(px[14 * 32 + 30], 0x00FF8001u);
    EXPECT_EQ(px[15 * 32 + 31], 0x00FF8001u);
    gfxtest_End();
}

} // namespace
