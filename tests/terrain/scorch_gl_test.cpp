// Scorch marks painted into a tile picture on the OpenGL device
// (D3DBACKEND_GL), with the game's own mark pictures: the terrain takes the
// whole picture's square and multiplies the ground by twice its colour, so
// a mark must darken only its round blot and leave the rest of its square,
// and the tile round it, the colour the ground had.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/gtarget.h"
#include "gfx/gtex.h"
#include "support/gfxtest.h"
#include "terrain/scorch.h"
#include "terrain/tilecache.h"
#include "terrain/trnstate.h"

namespace {

const int S = 128; // the tile picture's size
const uint32_t kGround = 0xFF40A040u;

class ScorchGL : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        ASSERT_NE(gfxtest_OpenGlDevice(window, D3DTEST_SCENE_SIZE, D3DTEST_SCENE_SIZE), nullptr);
    }
    void TearDown() override
    {
        tilecache_ReleaseTargets();
        for (GTexture*& t : Terrain.scorchTex)
            if (t) gtex_Destroy(t), t = nullptr;
        if (Terrain.colorTexWhole) gtex_Destroy(Terrain.colorTexWhole);
        Terrain.colorTexWhole = nullptr;
        scorch_Clear();
        gfxtest_End();
    }
    HWND window = nullptr;
};

GTexture* LoadPicture(const char* name)
{
    const std::string path = std::string(KVQ_TOOLS_DIR) + "/../data/stage/resource/" + name;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    std::vector<char> bytes(1 << 20);
    const size_t n = fread(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return gtex_CreateFromFileImage(name, bytes.data(), (int32_t)n, 0, 0);
}

// The tile's composed picture, a quarter at a time drawn 1:1 onto the back
// buffer (the size the read-back takes) and read back.
std::vector<uint32_t> ReadTile(GTarget* target)
{
    const int B = D3DTEST_SCENE_SIZE;
    std::vector<uint32_t> tile((size_t)S * S), px((size_t)B * B);
    static GMaterial* show = nullptr;
    if (!show || !gmat_IsLive(show)) show = gmat_Create(nullptr, 0x620);
    for (int oy = 0; oy < S; oy += B)
        for (int ox = 0; ox < S; ox += B) {
            if (ghw_BeginScene() != 0) return {};
            ghw_SetClearColor(0xFF0000FFu);
            ghw_SetClearDepth(1.0f);
            ghw_Clear(nullptr, 3);
            gmat_Select(show, 0x700000);
            gtarget_SetTexture(target, 0);
            ghw_SetDrawColor(0xFF808080u);
            ghw_SetDrawDepth(0.5f);
            const float tex[4] = { (float)ox / S, (float)oy / S, (float)(ox + B) / S, (float)(oy + B) / S };
            const float scr[4] = { -0.5f, -0.5f, B - 0.5f, B - 0.5f };
            gdraw_TexturedRect(tex, scr);
            ghw_EndScene();
            if (d3dtest_ReadBackBuffer(ghw_GetDevice(), px.data()) != 0) return {};
            for (int y = 0; y < B; y++)
                for (int x = 0; x < B; x++)
                    tile[(size_t)(oy + y) * S + ox + x] = px[(size_t)y * B + x];
        }
    return tile;
}

int Channel(uint32_t c, int shift)
{
    return (int)(c >> shift & 0xFF);
}

TEST_F(ScorchGL, AMarkDarkensOnlyItsBlotAndTheGroundRoundItKeepsItsColour)
{
    polytrn_ClearState(&Terrain);
    Terrain.tileTextureSize = S;
    Terrain.largeTargetSize = 256;
    Terrain.textureDoubling = 1; // the OpenGL device modulates by twice the colour
    TileCache = TileCacheState {};
    tilecache_CreateTargets();
    const std::vector<uint32_t> ground(16 * 16, kGround);
    Terrain.colorTexWhole = gtex_CreateFromPixels("scorchground", ground.data(), 16, 16, 0, 0);
    ASSERT_NE(Terrain.colorTexWhole, nullptr);
    const char* const pictures[3] = { "trscrch1.tga", "trscrch2.tga", "trscrch3.tga" };
    for (int slot = 0; slot < 3; slot++) {
        SCOPED_TRACE(pictures[slot]);
        Terrain.scorchTex[slot] = LoadPicture(pictures[slot]);
        ASSERT_NE(Terrain.scorchTex[slot], nullptr) << "build the kvq_data target first";
        // The level 4 tile of world x 576-640, y -64 to 0 at 127 / 64 pixels
        // a unit; a mark 32 units square in its middle covers pixels 31.75
        // to 95.25 both ways.
        tilecache_MarkAllEmpty();
        scorch_Clear();
        polytrn_AddScorchMark(slot, 608 << 16, -32 << 16, 16 << 16, 16 << 16);
        const int32_t i = tilecache_Compose(4, 64 << 16, 0, 512, 1);
        ASSERT_GE(i, 0);
        const std::vector<uint32_t> px = ReadTile(TileCache.entries[i].target);
        ASSERT_EQ(px.size(), (size_t)S * S);
        EXPECT_EQ(d3dtest_GLError(ghw_GetDevice()), 0u);
        const struct
        {
            int x, y;
            const char* where;
        } untouched[] = {
            { 8, 8, "the tile's corner" },
            { 20, 64, "left of the mark" },
            { 110, 64, "right of the mark" },
            { 64, 120, "below the mark" },
            // inside the mark's square, outside its round blot
            { 34, 34, "the square's top left" },
            { 93, 34, "the square's top right" },
            { 34, 93, "the square's bottom left" },
            { 93, 93, "the square's bottom right" },
        };
        for (const auto& u : untouched)
            EXPECT_TRUE(gfxtest_NearRgb(px[(size_t)u.y * S + u.x], kGround, 4)) << u.where;
        // the blot's middle: a burnt pit, well under half the ground's light
        const uint32_t mid = px[(size_t)64 * S + 64];
        for (int shift : { 16, 8, 0 })
            EXPECT_LT(Channel(mid, shift), Channel(kGround, shift) / 2) << std::hex << mid;
        // and it fades out: darker in the middle than half way to the edge
        const uint32_t half = px[(size_t)64 * S + 80];
        EXPECT_LT(Channel(mid, 8), Channel(half, 8)) << std::hex << mid << " " << half;
        EXPECT_LT(Channel(half, 8), Channel(kGround, 8)) << std::hex << half;
    }
}

} // namespace
