// The cloud layer: the dome's indices and vertices worked out by hand, its
// buffers and draw on the recording device, its maps from the environment,
// and the buffers given up and made again around a device reset.
#include "terrain/skylayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/str.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "gfx/imgfile.h"
#include "gfx/tex.h"
#include "render/render.h"
#include "render/view.h"
#include "support/files_env.h"
#include "support/gfxtest.h"
#include "terrain/env.h"
#include "terrain/fx.h"

namespace {

// The grid is 17 vertices by 17, so a vertex's number is k = 17 x row + column, while the quads go
// 16 to a row and a quad's six indices start at (16 x row + column) x 6. Each quad is the two
// triangles k, k+18, k+17 and k, k+1, k+18; swapping two indices within a triangle would turn its
// winding round.
TEST(SkyLayerDome, IndicesWalkSixteenBySixteenQuads)
{
    std::vector<uint16_t> idx(SKY_INDICES);
    sky_BuildIndices(idx.data());
    // The first quad (k = 0) and the last (k = 17 x 15 + 15 = 270).
    const uint16_t first[6] = { 0, 18, 17, 0, 1, 18 };
    const uint16_t last[6] = { 270, 288, 287, 270, 271, 288 };
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(idx[i], first[i]) << i;
        EXPECT_EQ(idx[SKY_INDICES - 6 + i], last[i]) << i;
    }
    // Quad (r 3, c 5): k = 56.
    const uint16_t mid[6] = { 56, 74, 73, 56, 57, 74 };
    // Quad (3, 5) starts at index (3 x 16 + 5) x 6 = 318 but at vertex 3 x 17 + 5 = 56; a stride
    // of 16 used for both, or 17 for both, fails here although the first quad would still pass.
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(idx[(3 * 16 + 5) * 6 + i], mid[i]) << i;
    uint16_t largest = 0;
    for (uint16_t v : idx)
        largest = v > largest ? v : largest;
    EXPECT_EQ(largest, 288) << "the last vertex, never past it";
    // 17 x 17 = 289 vertices of 36 bytes are 10404 bytes; 16 x 16 quads of 6 two-byte indices are
    // 3072 bytes and make 512 triangles.
    EXPECT_EQ(SKY_VERTEX_BYTES, 10404);
    EXPECT_EQ(SKY_INDEX_BYTES, 3072);
    EXPECT_EQ(SKY_TRIANGLES, 512);
}

// The dome is a cap of a sphere of radius 3840, cut where its radius is 1280 (3840^2 - 1280^2 =
// 13107200) and scaled so that the cap's top is at the wanted height. Rings are 80 units apart,
// which puts ring 8 at radius 640.
TEST(SkyLayerDome, ApexAtTheHeightRimAtZero)
{
    // Ring 8 (radius 640) by hand: (sqrt(3840^2 - 640^2) - sqrt(13107200)) /
    // (3840 - sqrt(13107200)) = (3786.2911 - 3620.3867) / 219.6133 = 0.755436.
    struct Row
    {
        float height, apex, ring8, rim;
    } rows[] = {
        { 500.0f, 500.0f, 377.718f, 0.0f },
        { 220.0f, 220.0f, 166.196f, 0.0f },
        { 0.0f, 0.0f, 0.0f, 0.0f },
    };
    // The same array serves each row, so a vertex that a build failed to write would still hold
    // the height of the row before.
    std::vector<SkyVertex> v(SKY_VERTICES);
    for (const Row& r : rows) {
        sky_BuildVertices(r.height, v.data());
        // Ring 0 is 17 vertices at one point, the apex, so each of them must have the full height.
        // Height 0 flattens the whole dome into a disc.
        for (int j = 0; j < SKY_GRID; j++) {
            EXPECT_FLOAT_EQ(v[j].y, r.apex) << r.height << " spoke " << j;
            EXPECT_NEAR(v[8 * SKY_GRID + j].y, r.ring8, 0.01f) << r.height;
            EXPECT_NEAR(v[16 * SKY_GRID + j].y, r.rim, 1e-3f) << r.height;
        }
    }
    sky_BuildVertices(500.0f, v.data());
    // Ring 16 spoke 4 is a quarter turn: x = 1280, z = 0; spoke 16 closes on spoke 0.
    const SkyVertex& q = v[16 * SKY_GRID + 4];
    EXPECT_NEAR(q.x, 1280.0f, 1e-3f);
    EXPECT_NEAR(q.z, 0.0f, 1e-3f);
    // Both texture coordinate sets come from the position: the first divides it by 480, the second
    // by 1024 (1280 / 1024 = 1.25), with u along x and v along z.
    EXPECT_NEAR(q.tu0, 1280.0f / 480.0f, 1e-5f);
    EXPECT_NEAR(q.tu1, 1.25f, 1e-5f);
    EXPECT_NEAR(q.tv1, 0.0f, 1e-5f);
    const SkyVertex& s0 = v[16 * SKY_GRID];
    // The last spoke repeats the first one's position as vertices of its own, which lets the quads
    // of column 15 close the circle without wrapping their indices.
    const SkyVertex& s16 = v[16 * SKY_GRID + 16];
    EXPECT_NEAR(s0.z, 1280.0f, 1e-3f);
    EXPECT_NEAR(s16.x, s0.x, 1e-3f);
    EXPECT_NEAR(s16.z, s0.z, 1e-3f);
    EXPECT_NEAR(s0.tv0, 1280.0f / 480.0f, 1e-5f);
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[0].z, 0.0f);
    EXPECT_EQ(q.diffuse, 0xFF606060u);
    EXPECT_EQ(q.specular, 0u);
}

class SkyLayerTest : public GfxDeviceTest
{
protected:
    IDirect3DDevice8* dev = nullptr;
    std::string dir;
    void SetUp() override
    {
        // The base SetUp has to come before the device is opened, which takes its window and
        // profile; the texture, render and environment state is then reset so that no test sees
        // the maps or settings of an earlier one.
        filestest_Setup();
        dir = filestest_Dir("sky");
        GfxDeviceTest::SetUp();
        dev = gfxtest_OpenDevice(window, &profile, 64, 48);
        ASSERT_NE(dev, nullptr);
        tex_Reset();
        render_ResetState();
        env_SetDefaults();
        sky_Init();
    }
    void TearDown() override
    {
        // The layer's textures and buffers go first, before the texture list is reset and the base
        // class takes down its own part.
        sky_ReleaseTextures();
        sky_ReleaseBuffers();
        tex_Reset();
        GfxDeviceTest::TearDown();
    }
    // A 2 x 2 PCX in the test folder; its name as the environment keeps it.
    std::string WriteMap(const char* name, uint32_t colour)
    {
        ImageBuffer img = {};
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_EQ(tex_AllocImage(&img, 2, 2), 0);
        for (int i = 0; i < 4; i++)
            img.pixels[i] = colour;
        std::string path = dir + "/" + name;
        EXPECT_EQ(pcx_Write(&img, path.c_str()), 0);
        tex_FreeImage(&img);
        return path;
    }
    void Maps(const std::string& one, const std::string& two)
    {
        str_Copy(EnvSettings.skyMap1, ENV_NAME, one.c_str());
        str_Copy(EnvSettings.skyMap2, ENV_NAME, two.c_str());
    }
    std::vector<std::string> Since(size_t first, D3DRecOp op = D3DOP_NONE)
    {
        return gfxtest_CallsSince(dev, first, op);
    }
    static bool Has(const std::vector<std::string>& calls, const std::string& prefix)
    {
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

TEST_F(SkyLayerTest, MaterialFollowsTheMapsThatLoad)
{
    const std::string a = WriteMap("a.pcx", 0xFF808080), b = WriteMap("b.pcx", 0xFF404040);
    Maps(a, b);
    sky_LoadTextures();
    ASSERT_NE(Sky.material, nullptr);
    EXPECT_EQ(Sky.material->textures[0], Sky.texture1);
    EXPECT_EQ(Sky.material->textures[1], Sky.texture2);
    EXPECT_EQ(Sky.material->flagWord, 0x20600u);
    EXPECT_EQ(Sky.material->lightingOn, 1);

    Maps(a, dir + "/none.pcx"); // no second map: one texture
    sky_LoadTextures();
    ASSERT_NE(Sky.material, nullptr);
    // The second texture of the load before must be gone too, not merely left out of the material.
    EXPECT_EQ(Sky.texture2, nullptr);
    EXPECT_EQ(Sky.material->textures[1], nullptr);

    Maps(dir + "/none.pcx", b); // no first map: no layer at all
    sky_LoadTextures();
    EXPECT_EQ(Sky.material, nullptr);
    // The buffers are made so that the missing material is the only thing that can stop the draw.
    sky_CreateBuffers();
    const size_t n = d3dtest_CallCount(dev);
    sky_Draw();
    EXPECT_FALSE(Has(Since(n), "DrawIndexedPrimitive"));

    sky_ReleaseTextures();
    EXPECT_EQ(Sky.texture1, nullptr);
    EXPECT_EQ(Sky.texture2, nullptr);

    // Both maps one file: one cached texture, destroyed once.
    Maps(a, a);
    sky_LoadTextures();
    ASSERT_NE(Sky.material, nullptr);
    EXPECT_EQ(Sky.texture1, Sky.texture2);
    sky_LoadTextures(); // loading again gives the old ones up first
    ASSERT_NE(Sky.texture1, nullptr);
    EXPECT_TRUE(gtex_IsValid(Sky.texture1));
    // The name is copied because the texture that holds it is destroyed before the lookup.
    const std::string key = Sky.texture1->name;
    // A second, unrelated texture: with both Sky pointers on one texture, a release that destroyed
    // it twice could hit something else.
    GTexture* other = gtex_CreateFromPixels("other", (const uint32_t*)"\xFF\xFF\xFF\xFF", 1, 1, 0, 0);
    sky_ReleaseTextures();
    EXPECT_EQ(gtex_FindByName(key.c_str()), nullptr);
    EXPECT_TRUE(gtex_IsValid(other)) << "nothing else was destroyed in its place";
}

TEST_F(SkyLayerTest, BuffersHoldTheDomeAndTheDrawTakesAllOfIt)
{
    const size_t before = d3dtest_CallCount(dev);
    sky_CreateBuffers();
    sky_SetHeight(500.0f);
    const std::vector<std::string> made = Since(before);
    ASSERT_NE(Sky.vertexBuffer, nullptr);
    ASSERT_NE(Sky.indexBuffer, nullptr);
    // Write-only (8), 16-bit indices (101) or format 0x2C2 (706), the default pool (0).
    const std::string ib = std::to_string(d3dtest_ResourceId(Sky.indexBuffer));
    const std::string vb = std::to_string(d3dtest_ResourceId(Sky.vertexBuffer));
    EXPECT_TRUE(Has(made, "CreateIndexBuffer(" + ib + ",3072,8,101,0)"));
    EXPECT_TRUE(Has(made, "CreateVertexBuffer(" + vb + ",10404,8,706,0)"));

    // What the device holds: the apex at 500, the rim at 0, the last index 288.
    BYTE* data = nullptr;
    ASSERT_EQ(Sky.vertexBuffer->Lock(0, SKY_VERTEX_BYTES, &data, D3DLOCK_READONLY), D3D_OK);
    SkyVertex apex, rim;
    memcpy(&apex, data, sizeof apex);
    // Vertex 16 x 17 = 272, the first of the outermost ring, at byte 9792.
    memcpy(&rim, data + 16 * SKY_GRID * SKY_VERTEX_SIZE, sizeof rim);
    Sky.vertexBuffer->Unlock();
    EXPECT_FLOAT_EQ(apex.y, 500.0f);
    EXPECT_NEAR(rim.y, 0.0f, 1e-3f);
    ASSERT_EQ(Sky.indexBuffer->Lock(0, SKY_INDEX_BYTES, &data, D3DLOCK_READONLY), D3D_OK);
    uint16_t lastIndex;
    memcpy(&lastIndex, data + SKY_INDEX_BYTES - 2, 2);
    Sky.indexBuffer->Unlock();
    EXPECT_EQ(lastIndex, 288);

    uint32_t px[4] = { 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF };
    // The texture and material are put into Sky by hand, without map files; TearDown gives them up
    // like loaded ones.
    Sky.texture1 = gtex_CreateFromPixels("cloud", px, 2, 2, 0, 0);
    Sky.material = gmat_Create(Sky.texture1, 0x20600);
    ASSERT_NE(Sky.material, nullptr);
    EnvSettings.cloud.current = 0x336699;
    EnvSettings.skyScroll = 5 << 12;
    math_Matrix4Identity(&RenderView.camera);
    // Row 3 of the matrix holds the position, and the camera's height of 40 should come out as 10
    // in the world matrix.
    RenderView.camera.m[3][0] = 10.0f;
    RenderView.camera.m[3][1] = 40.0f;
    RenderView.camera.m[3][2] = -6.0f;
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    const size_t n = d3dtest_CallCount(dev);
    sky_Draw();
    const std::vector<std::string> calls = Since(n);
    dev->EndScene();
    std::string all;
    for (const std::string& c : calls)
        all += c + "\n";
    EXPECT_TRUE(Has(calls, "SetStreamSource(0," + vb + ",36)")) << all;
    EXPECT_TRUE(Has(calls, "SetIndices(" + ib + ",0)")) << all;
    EXPECT_TRUE(Has(calls, "SetVertexShader(706)")) << all;
    // 289 vertices, 512 triangles of a list (4), and the draw succeeds.
    EXPECT_NE(all.find("DrawIndexedPrimitive(4,0,289,0,512,0)\n"), std::string::npos) << all;
    // 16777215 is 0xFFFFFF: full white ambient light, so that the material's ambient colour comes
    // through unscaled.
    EXPECT_TRUE(Has(calls, "SetRenderState(AMBIENT,16777215)")) << all;
    // The material: black diffuse at full alpha, the cloud colour as ambient.
    D3DMATERIAL8 mat;
    ASSERT_EQ(dev->GetMaterial(&mat), D3D_OK);
    EXPECT_FLOAT_EQ(mat.Diffuse.r, 0.0f);
    EXPECT_FLOAT_EQ(mat.Diffuse.a, 1.0f);
    EXPECT_FLOAT_EQ(mat.Ambient.r, 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(mat.Ambient.g, 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(mat.Ambient.b, 0x99 / 255.0f);
    // The dome follows the camera, a quarter of its height.
    D3DMATRIX world;
    ASSERT_EQ(dev->GetTransform(D3DTS_WORLD, &world), D3D_OK);
    EXPECT_FLOAT_EQ(world.m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(world.m[3][1], 10.0f);
    EXPECT_FLOAT_EQ(world.m[3][2], -6.0f);
    // Scroll 5 << 12: stage 0 by 20 x 2^-20 in u and v, stage 1 by 10 x 2^-20 and -5 x 2^-20.
    D3DMATRIX t0, t1;
    ASSERT_EQ(dev->GetTransform(D3DTS_TEXTURE0, &t0), D3D_OK);
    ASSERT_EQ(dev->GetTransform(D3DTS_TEXTURE1, &t1), D3D_OK);
    // For two-dimensional coordinates the texture matrix takes its offset from the third row,
    // hence m[2] and not m[3]. The scroll 5 x 2^12 is 20 x 2^10, and 20 x 2^-20 is that divided by
    // 2^30.
    EXPECT_FLOAT_EQ(t0.m[2][0], 20.0f / 1048576.0f);
    EXPECT_FLOAT_EQ(t0.m[2][1], 20.0f / 1048576.0f);
    EXPECT_FLOAT_EQ(t1.m[2][0], 10.0f / 1048576.0f);
    EXPECT_FLOAT_EQ(t1.m[2][1], -5.0f / 1048576.0f);
}

TEST_F(SkyLayerTest, FoggedDrawUsesTheSkyFogColourThenGivesTheFogColourBack)
{
    EnvSettings.skyFog.current = 0xFF102030;
    EnvSettings.fog.current = 0xFF405060;
    sky_CreateBuffers();
    uint32_t px[4] = { 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF };
    Sky.texture1 = gtex_CreateFromPixels("cloud", px, 2, 2, 0, 0);
    Sky.material = gmat_Create(Sky.texture1, 0x20600);
    const size_t n = d3dtest_CallCount(dev);
    sky_DrawFogged();
    const std::vector<std::string> calls = Since(n);
    // Both start at the call count, meaning not found. The first fog colour call and the last draw
    // are kept. A missing fog call fails the first comparison, and a missing draw, which could
    // pass it, fails the second.
    size_t fog = calls.size(), draw = calls.size();
    for (size_t i = 0; i < calls.size(); i++) {
        if (calls[i].rfind("SetRenderState(FOGCOLOR," + std::to_string(0xFF102030u), 0) == 0 && fog == calls.size())
            fog = i;
        if (calls[i].rfind("DrawIndexedPrimitive", 0) == 0) draw = i;
    }
    EXPECT_LT(fog, draw) << "the dome is fogged with the sky-fog colour";
    ASSERT_LT(draw, calls.size());
    EXPECT_EQ(GhwDrawSettings.fogColor, 0xFF405060u);
}

TEST_F(SkyLayerTest, DeviceResetGivesUpTheBuffersAndRefillsThemAtTheHeight)
{
    sky_CreateBuffers();
    sky_SetHeight(220.0f);
    const int live = d3dtest_LiveResources(dev, D3DPOOL_DEFAULT);
    sky_ReleaseBuffers();
    // One vertex buffer and one index buffer less in the default pool, whose resources must be
    // released before a Direct3D 8 device can be reset.
    EXPECT_EQ(d3dtest_LiveResources(dev, D3DPOOL_DEFAULT), live - 2);
    sky_CreateBuffers();
    // The buffers were made again just before, so this checks that the effects' own release
    // reaches them.
    fx_ReleaseDeviceObjects();
    EXPECT_EQ(Sky.vertexBuffer, nullptr);
    EXPECT_EQ(Sky.indexBuffer, nullptr);
    sky_SetHeight(300.0f); // a height change while the device is away only waits
    fx_RestoreDeviceObjects();
    ASSERT_NE(Sky.vertexBuffer, nullptr);
    ASSERT_NE(Sky.indexBuffer, nullptr);
    BYTE* data = nullptr;
    ASSERT_EQ(Sky.vertexBuffer->Lock(0, SKY_VERTEX_BYTES, &data, D3DLOCK_READONLY), D3D_OK);
    SkyVertex apex;
    memcpy(&apex, data, sizeof apex);
    Sky.vertexBuffer->Unlock();
    // 300 and not 220: the height set while there were no buffers was kept and used for the
    // refill.
    EXPECT_FLOAT_EQ(apex.y, 300.0f);

    // Without a vertex buffer the layer is not drawn.
    d3dtest_FailNext(dev, D3DOP_CreateVertexBuffer, D3DERR_OUTOFVIDEOMEMORY, 1);
    // The buffers from the restore still exist here, so a null pointer afterwards shows that the
    // old one was not kept when making the new one failed.
    sky_CreateBuffers();
    EXPECT_EQ(Sky.vertexBuffer, nullptr);
    uint32_t px[4] = { 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF };
    Sky.texture1 = gtex_CreateFromPixels("cloud", px, 2, 2, 0, 0);
    // Texture and material are both present, which leaves the missing vertex buffer as the reason
    // for no draw.
    Sky.material = gmat_Create(Sky.texture1, 0x20600);
    const size_t n = d3dtest_CallCount(dev);
    sky_Draw();
    EXPECT_FALSE(Has(Since(n), "DrawIndexedPrimitive"));
}

} // namespace
