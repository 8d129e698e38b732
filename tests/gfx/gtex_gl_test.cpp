// Textures, file images and environment cubes made through our D3DX calls on
// the OpenGL device: what the recording device accepts must work here too.
// Drawing them is checked with the drawing work; here they are made, filled
// and read back. Fails with the reason when no OpenGL 3.3 context can be made.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/gtex.h"
#include "gfx/tex.h"
#include "platform/d3dx8/dximage.h"
#include "support/gfxtest.h"

namespace {

class GtexGLTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        d3dtest_SetBackend(D3DBACKEND_GL);
        ASSERT_EQ(ghw_OpenD3D(), 0)
            << "Direct3D over OpenGL did not open: no OpenGL 3.3 core context (reason on "
               "stderr); Mesa's llvmpipe under SDL_VIDEODRIVER=offscreen should give one";
        ASSERT_EQ(ghw_Init(nullptr, window, 0, 96, 64, 1, 1, 3, 0), 0);
        tex_Reset();
    }
    void TearDown() override
    {
        tex_Reset();
        gfxtest_End();
    }
    HWND window = nullptr;
};

TEST_F(GtexGLTest, PixelsFileImagesAndCubesRoundTrip)
{
    std::vector<uint32_t> px(64 * 32);
    for (size_t i = 0; i < px.size(); i++)
        px[i] = 0xFF000000u | (uint32_t)(i % 64) * 4 << 16 | (uint32_t)(i / 64) * 8;
    GTexture* t = gtex_CreateFromPixels("gl", px.data(), 64, 32, 0, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->deviceTexture, nullptr);
    std::vector<uint32_t> back(px.size());
    ASSERT_EQ(gtex_ReadPixels(t, back.data(), 0), 0);
    EXPECT_EQ(back, px);

    std::vector<uint32_t> flat(16 * 16, 0xFF00FF00u);
    DxImage img;
    ASSERT_EQ(dximg_FromPixels(flat.data(), 16, 16, D3DFMT_DXT1, 0, &img), 0);
    std::vector<uint8_t> dds;
    ASSERT_EQ(dximg_WriteDds(img, &dds), 0);
    for (int dxt3 : { 1, 0 }) {
        Ghw.m_Workarounds.dxt3Usable = dxt3;
        GTexture* d = gtex_CreateFromFileImage(
            dxt3 ? "dxt" : "converted", dds.data(), (int32_t)dds.size(), 0, GTEX_FILEFORMAT | GTEX_ALPHA4);
        ASSERT_NE(d, nullptr) << dxt3;
        std::vector<uint32_t> texels(16 * 16);
        ASSERT_EQ(gtex_ReadPixels(d, texels.data(), 0), 0);
        EXPECT_EQ(texels[255], 0xFF00FF00u) << dxt3;
    }

    tex_SetFeatureMask(0);
    tex_SetTextureQuality(0);
    tex_CreateEnvCubes();
    GEnvCube* n = tex_GetNormalizerCube();
    ASSERT_NE(n, nullptr);
    EXPECT_NE(n->cubeTexture, nullptr);
    tex_DestroyEnvCubes();
    gtex_DestroyAll();
    EXPECT_EQ(ghw_GetMemory(1), 0);
}

} // namespace
