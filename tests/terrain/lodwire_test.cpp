// Level 4 of an encoded LOD stream drawn from above in wireframe on the
// OpenGL device: the 256 tiles of 64 x 64 cells close up into a 16 x 16 grid
// with no gaps at their shared borders, and a tile only carries interior
// vertices where the height field needs them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/gldevice.h"
#include "terrain/lod.h"
#include "terrain/lodwrite.h"

namespace {

// 4 cells a pixel, with an 8-pixel dark margin round the map so the outer
// border lines land inside the target: tile border k (k = 0..16) is pixel
// 8 + 16 k, the far one 264.
constexpr int kSize = 272;
constexpr int kMargin = 8;
constexpr int kTilePx = 16;
constexpr int kTiles = 16;
constexpr int kFar = kMargin + kTiles * kTilePx;

// 0 at multiples of 32 cells, 16 halfway between: a product of two of these
// is bilinear over every 16 x 16 block, so the encoder fits such a tile
// exactly at a 16-cell step and not at 32.
int32_t Tent(int32_t x)
{
    return 16 - abs(x % 32 - 16);
}

bool Hilly(int32_t tileRow, int32_t tileColumn)
{
    return ((tileRow + tileColumn) & 1) != 0;
}

class LodWireTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GlTestDevice g;
        const bool opened = gltest_Open(&g, "LODWIRE", kSize, kSize);
        d3d = g.d3d;
        dev = g.dev;
        hwnd = g.hwnd;
        ASSERT_TRUE(opened);
        lod_Prepare(LOD_GRID, LOD_MIN_TILE, heights.data());
    }
    void TearDown() override
    {
        lod_Close();
        GlTestDevice g = { hwnd, d3d, dev };
        gltest_Close(&g);
    }
    // Back buffer as 0xAARRGGBB, row by row.
    std::vector<uint32_t> ReadBack() { return gltest_ReadBack(dev, kSize, kSize); }

    HWND hwnd = nullptr;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
    std::vector<uint16_t> heights = std::vector<uint16_t>(LOD_GRID * LOD_GRID, 0);
    std::vector<uint8_t> file;
};

struct WireVertex
{
    float x, y, z, rhw;
    uint32_t diffuse;
};

TEST_F(LodWireTest, ATopDownWireframeOfLevelFourShowsSixteenBySixteenTiles)
{
    // Every other tile (a checkerboard) carries a 4 x 4 lattice of hills,
    // 0 on its borders, so hilly and flat tiles meet on flat ground.
    for (int32_t r = 0; r < LOD_GRID; r++)
        for (int32_t c = 0; c < LOD_GRID; c++)
            if (Hilly(r / 64, c / 64)) heights[r * LOD_GRID + c] = (uint16_t)(16 * Tent(r) * Tent(c));
    ASSERT_EQ(lodwrite_Encode(heights.data(), 256, &file), 0);
    ASSERT_EQ(lod_Index(file.data(), (int32_t)file.size()), 0);
    const LodLevel* lv = lod_LevelRecord(4);
    ASSERT_TRUE(lod_LevelPresent(4));
    ASSERT_EQ(lv->tileSize, 64);
    ASSERT_EQ(lv->tileCount, kTiles * kTiles);

    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    ASSERT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
    ASSERT_EQ(dev->BeginScene(), D3D_OK);
    static LodVertex v[LODWRITE_MAX_VERTICES];
    static WireVertex w[LODWRITE_MAX_VERTICES];
    static uint16_t idx[65536];
    int32_t hillyVertices = 0, flatVertices = 0;
    for (int32_t tr = 0; tr < kTiles; tr++)
        for (int32_t tc = 0; tc < kTiles; tc++) {
            int32_t row = tr * 64, column = tc * 64, key = (column << 16) | row;
            int32_t n = lod_DecodeVertices(lv, key, v, LODWRITE_MAX_VERTICES);
            ASSERT_GE(n, 4) << tr << " " << tc;
            (Hilly(tr, tc) ? hillyVertices : flatVertices) = n;
            // Decoded positions are within the tile's 512-cell quadrant;
            // render x runs along rows (down the image), z along columns.
            for (int32_t i = 0; i < n; i++) {
                float cellColumn = (float)(column & ~511) + v[i].z, cellRow = (float)(row & ~511) + v[i].x;
                w[i] = WireVertex { kMargin + cellColumn / 4.0f, kMargin + cellRow / 4.0f, 0.5f, 1.0f,
                    0xFFFFFFFFu };
            }
            // The first list is the finest triangulation.
            ASSERT_EQ(lod_OpenStrips(lv, key), 0);
            int32_t count = 0, span = 0, kind = 0;
            ASSERT_GT(lod_DecodeStrip(lv, idx, 65536, &count, &span, &kind), 0);
            ASSERT_EQ(kind, 0);
            ASSERT_GE(count, 3);
            ASSERT_EQ(dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, (UINT)n, (UINT)(count / 3), idx,
                          D3DFMT_INDEX16, w, sizeof(WireVertex)),
                D3D_OK);
        }
    ASSERT_EQ(dev->EndScene(), D3D_OK);
    // A flat tile thins to its corners and its centre; a hilly one keeps a
    // 16-cell step inside (3 x 3 points) and, its borders being flat, only
    // its corners on them.
    EXPECT_EQ(flatVertices, 4 + 1);
    EXPECT_EQ(hillyVertices, 4 + 3 * 3);

    std::vector<uint32_t> px = ReadBack();
    d3dtest_WritePng("lod_level4_wire.png", px.data(), kSize, kSize);
    auto lit = [&](int x, int y) { return (px[(size_t)y * kSize + x] & 0xFFFFFF) != 0; };

    // Exactly the 17 border rows and 17 border columns are lit across the
    // whole map (a line's last pixel may be left off by the rasterizer's
    // end rule). A hilly tile's inner lines cover only the hilly half of a
    // row of tiles, and a flat tile's diagonal crosses a row in a pixel or
    // two: an inner line of the hilly tiles is lit over 8 x 16 + 8 x 2 + 1 =
    // 145 pixels, well short of a border's 257.
    const int span = kFar - kMargin + 1;
    for (int k = 0; k < kSize; k++) {
        int across = 0, down = 0;
        for (int i = 0; i < kSize; i++) {
            across += lit(i, k);
            down += lit(k, i);
        }
        bool border = k >= kMargin && k <= kFar && (k - kMargin) % kTilePx == 0;
        if (border) {
            EXPECT_GE(across, span - 2) << "row " << k;
            EXPECT_GE(down, span - 2) << "column " << k;
        } else {
            EXPECT_LT(across, span * 3 / 4) << "row " << k;
            EXPECT_LT(down, span * 3 / 4) << "column " << k;
        }
        if (k < kMargin - 1 || k > kFar + 1) {
            EXPECT_EQ(across, 0) << "row " << k;
            EXPECT_EQ(down, 0) << "column " << k;
        }
    }

    // Inside its border a flat tile shows only its two diagonals, the fan
    // from its centre to its corners (29 pixels of the 15 x 15 inside); a
    // hilly tile shows three inner lines each way and the lines from them
    // to its corners, well over 100.
    for (int32_t tr = 0; tr < kTiles; tr++)
        for (int32_t tc = 0; tc < kTiles; tc++) {
            int inside = 0;
            for (int y = 1; y < kTilePx; y++)
                for (int x = 1; x < kTilePx; x++)
                    inside += lit(kMargin + tc * kTilePx + x, kMargin + tr * kTilePx + y);
            if (Hilly(tr, tc)) {
                EXPECT_GE(inside, 100) << tr << " " << tc;
            } else {
                EXPECT_GE(inside, 27) << tr << " " << tc;
                EXPECT_LE(inside, 31) << tr << " " << tc;
            }
        }
}

} // namespace
