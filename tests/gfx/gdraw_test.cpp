// Dynamic pools and the immediate primitives on the recording device: ranges
// handed out in order, restarts with discarding locks, refusals that leave the
// pool usable, and drawing from memory when a pool cannot take a primitive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "gfx/gtex.h"
#include "support/gfxtest.h"

namespace {

// The recorder prints lock flags in decimal, so an expected string matches only when the pool
// passes exactly these combinations. Direct3D's no-overwrite flag (0x1000) promises to leave
// earlier vertices alone, the discard flag (0x2000) gives up the old contents, and both come with
// the no-system-lock flag (0x800).
const uint32_t NOOVERWRITE = 0x1000 | 0x800, DISCARD = 0x2000 | 0x800;

// Gives each test a fresh recording device and the library's own two pools. Tests take a mark, run
// a call, and compare the device calls recorded after the mark with text; `vbId` and `ibId` are
// the ids that stand for the pool buffers in that text.
class GdrawTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        d3dtest_DefaultProfile(&profile);
        // The draw settings are global and lines move the pen kept in them, so without this reset
        // one test's pen would carry over into the next.
        GhwDrawSettings = GhwSettings{};
        ASSERT_EQ(gfxtest_Open(&profile), 0);
        ASSERT_EQ(ghw_Init(nullptr, window, 0, 64, 48, 1, 1, 3, 0), 0);
        dev = ghw_GetDevice();
        ASSERT_NE(dev, nullptr);
        vp = gdraw_VertexPool();
        ip = gdraw_IndexPool();
        // The ids can only be read after `ghw_Init`, once the pools have their buffers.
        vbId = d3dtest_ResourceId(vp->buffer);
        ibId = d3dtest_ResourceId(ip->buffer);
        ASSERT_NE(vbId, 0u);
    }
    // GoogleTest calls this even when an ASSERT in `SetUp` stopped it early, so `gfxtest_End` also
    // runs after a half-finished start.
    void TearDown() override { gfxtest_End(); }
    // With the default `only` the result holds calls of every kind in order; naming an operation
    // filters out the rest, such as locks and state changes.
    std::vector<std::string> Since(size_t first, D3DRecOp only = D3DOP_NONE)
    {
        return gfxtest_CallsSince(dev, first, only);
    }
    size_t Mark() { return d3dtest_CallCount(dev); }
    // Offset and size are in bytes: 20 vertices of 40 bytes starting at vertex 10 read as offset
    // 400, size 800.
    std::string LockText(uint32_t id, uint32_t offset, uint32_t size, uint32_t flags)
    {
        return "Lock(" + std::to_string(id) + "," + std::to_string(offset) + "," + std::to_string(size) + "," +
               std::to_string(flags) + ")";
    }
    // The vertices the pool's buffer holds from `start` on.
    std::vector<GScreenVertex> PoolVertices(int32_t start, int32_t count)
    {
        // Locks the buffer directly instead of through the pool, so `next` and `locked` stay as
        // they are. The lock and unlock are still recorded, so an unfiltered `Since` has to be
        // taken before calling this. Offset 0 with size 0 means the whole buffer, and read-only
        // keeps its contents.
        BYTE* p = nullptr;
        std::vector<GScreenVertex> out((size_t)count);
        if (vp->buffer->Lock(0, 0, &p, D3DLOCK_READONLY) == D3D_OK && p) {
            memcpy(out.data(), p + start * 40, (size_t)count * 40);
            vp->buffer->Unlock();
        }
        return out;
    }

    HWND window = nullptr;
    D3DRecProfile profile;
    IDirect3DDevice8* dev = nullptr;
    VertexPool* vp = nullptr;
    IndexPool* ip = nullptr;
    uint32_t vbId = 0, ibId = 0;
};

// Position and colour depend on the index, so a byte comparison of stored vertices also catches a
// wrong order or a wrong start. Vertex 3, for example, is at (3, 6) with colour 0xFF000003.
std::vector<GScreenVertex> Quad(int n)
{
    std::vector<GScreenVertex> v((size_t)n);
    for (int i = 0; i < n; i++)
        v[(size_t)i] = GScreenVertex{(float)i, (float)(2 * i), 0.5f, 1.0f, 0xFF000000u | (uint32_t)i, 0, 0, 0, 0, 0};
    return v;
}

// ---- pools ------------------------------------------------------------------------------------------
TEST_F(GdrawTest, RangesFollowEachOtherAndRestartWhenTheyDoNotFit)
{
    int32_t start = -1;
    void* data = nullptr;
    size_t mark = Mark();
    // New pool: the first lock discards.
    ASSERT_EQ(vp->Lock(10, &start, &data), 0);
    EXPECT_EQ(start, 0);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(vp->Unlock(), 0);
    ASSERT_EQ(vp->Lock(20, &start, &data), 0);
    EXPECT_EQ(start, 10);
    ASSERT_EQ(vp->Unlock(), 0);
    // Exactly the capacity after a partial fill: back to 0, discarding.
    ASSERT_EQ(vp->Lock(1600, &start, &data), 0);
    EXPECT_EQ(start, 0);
    ASSERT_EQ(vp->Unlock(), 0);
    std::vector<std::string> want = {LockText(vbId, 0, 400, DISCARD),
                                     "Unlock(" + std::to_string(vbId) + ")",
                                     LockText(vbId, 400, 800, NOOVERWRITE),
                                     "Unlock(" + std::to_string(vbId) + ")",
                                     LockText(vbId, 0, 64000, DISCARD),
                                     "Unlock(" + std::to_string(vbId) + ")"};
    EXPECT_EQ(Since(mark), want);

    // One more than the capacity fails and leaves everything as it was.
    data = &start;
    mark = Mark();
    EXPECT_EQ(vp->Lock(1601, &start, &data), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(vp->next, 1600);
    EXPECT_TRUE(Since(mark).empty());
}

TEST_F(GdrawTest, ADoubleLockFailsAndThePoolStaysUsable)
{
    int32_t start = 0;
    void* data = nullptr;
    ASSERT_EQ(ip->Lock(100, &start, &data), 0);
    void* second = &start;
    // `next` moves when a range is locked, not when it is unlocked, so it is already 100 here. The
    // refused second lock must neither add its 5 nor end the first lock, which the successful
    // `Unlock` below confirms.
    EXPECT_EQ(ip->Lock(5, &start, &second), -1);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(ip->next, 100);
    EXPECT_EQ(ip->Unlock(), 0);
    EXPECT_EQ(ip->Unlock(), -1);  // nothing locked
    EXPECT_EQ(ip->Lock(5, &start, &data), 0);
    EXPECT_EQ(start, 100);
    EXPECT_EQ(ip->Unlock(), 0);
}

TEST_F(GdrawTest, UnlockUsedGivesBackTheUnusedTail)
{
    int32_t start = 0;
    void* data = nullptr;
    ASSERT_EQ(vp->Lock(50, &start, &data), 0);
    EXPECT_EQ(vp->UnlockUsed(50), 0);
    EXPECT_EQ(vp->next, 50);
    // Reserves vertices 50 to 89 but uses only 15, so `next` drops from 90 to 65 and the following
    // lock starts there.
    ASSERT_EQ(vp->Lock(40, &start, &data), 0);
    EXPECT_EQ(vp->UnlockUsed(15), 0);
    EXPECT_EQ(vp->next, 65);
    ASSERT_EQ(vp->Lock(1, &start, &data), 0);
    EXPECT_EQ(start, 65);
    // A failing unlock is reported after the state moved on.
    d3dtest_FailNext(dev, D3DOP_Unlock, E_FAIL, 1);
    EXPECT_EQ(vp->UnlockUsed(0), -1);
    EXPECT_EQ(vp->locked, 0);
    EXPECT_EQ(vp->next, 65);
}

TEST_F(GdrawTest, LockRestHandsOutWhatIsLeftButNeverAShortTail)
{
    int32_t start = 0, count = 0;
    void* data = nullptr;
    ASSERT_EQ(vp->Lock(1000, &start, &data), 0);
    ASSERT_EQ(vp->Unlock(), 0);
    ASSERT_EQ(vp->LockRest(&count, &start, &data), 0);
    EXPECT_EQ(start, 1000);
    EXPECT_EQ(count, 600);
    // 1000 + 590 leaves `next` at 1590. The ten vertices behind it are too short a rest to hand
    // out, so the next `LockRest` discards and offers all 1600.
    ASSERT_EQ(vp->UnlockUsed(590), 0);  // ten left
    size_t mark = Mark();
    ASSERT_EQ(vp->LockRest(&count, &start, &data), 0);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(count, 1600);
    EXPECT_EQ(Since(mark, D3DOP_Lock), std::vector<std::string>{LockText(vbId, 0, 64000, DISCARD)});
    // `LockRest` obeys the same rule as `Lock`: it is refused while a range is still locked.
    EXPECT_EQ(vp->LockRest(&count, &start, &data), -1);
    ASSERT_EQ(vp->Unlock(), 0);
}

TEST_F(GdrawTest, TheFirstLockOfASceneStartsAtZero)
{
    int32_t start = 0;
    void* data = nullptr;
    ASSERT_EQ(vp->Lock(30, &start, &data), 0);
    ASSERT_EQ(vp->Unlock(), 0);
    // 1570 vertices are still free, so only the new scene can explain why the next lock discards
    // and returns to 0 instead of continuing at 30.
    ASSERT_EQ(ghw_BeginScene(), 0);
    size_t mark = Mark();
    ASSERT_EQ(vp->Lock(30, &start, &data), 0);
    EXPECT_EQ(start, 0);
    ASSERT_EQ(vp->Unlock(), 0);
    EXPECT_EQ(Since(mark, D3DOP_Lock), std::vector<std::string>{LockText(vbId, 0, 1200, DISCARD)});
    ASSERT_EQ(ghw_EndScene(), 0);
}

TEST_F(GdrawTest, AFailedDeviceLockLeavesThePoolAsItWas)
{
    int32_t start = 0;
    void* data = nullptr;
    ASSERT_EQ(vp->Lock(30, &start, &data), 0);
    ASSERT_EQ(vp->Unlock(), 0);
    // Only the next device lock fails. The pool may advance `next` only after the device has
    // agreed; otherwise the retry would start at 40 and leave a gap.
    d3dtest_FailNext(dev, D3DOP_Lock, D3DERR_INVALIDCALL, 1);
    EXPECT_EQ(vp->Lock(10, &start, &data), -1);
    EXPECT_EQ(vp->next, 30);
    EXPECT_EQ(vp->locked, 0);
    ASSERT_EQ(vp->Lock(10, &start, &data), 0);
    EXPECT_EQ(start, 30);
    ASSERT_EQ(vp->Unlock(), 0);
}

TEST_F(GdrawTest, PoolsCountTheirBytesOnlyWhileTheyHaveABuffer)
{
    // A pool of the test's own, so that creating and releasing it leaves the shared pools alone.
    // The format 0x142 is position, diffuse colour and one texture coordinate pair: 12 + 4 + 8 =
    // 24 bytes a vertex.
    VertexPool mine;
    EXPECT_EQ(mine.Release(), -1);
    int32_t start = 0;
    void* data = nullptr;
    EXPECT_EQ(mine.Lock(1, &start, &data), -1);  // no buffer
    const int32_t before = ghw_GetMemory(8);
    ASSERT_EQ(mine.Create(0x142, 24, 100), 0);
    EXPECT_EQ(ghw_GetMemory(8), before + 2400);
    ASSERT_EQ(mine.Create(0x142, 24, 50), 0);  // again: the old buffer goes first
    // 50 x 24 = 1200. A count of 3600 here would mean the first buffer's 2400 bytes were never
    // taken off.
    EXPECT_EQ(ghw_GetMemory(8), before + 1200);
    EXPECT_EQ(mine.Release(), 0);
    EXPECT_EQ(mine.Release(), -1);
    EXPECT_EQ(ghw_GetMemory(8), before);
    d3dtest_FailNext(dev, D3DOP_CreateVertexBuffer, E_OUTOFMEMORY, 1);
    EXPECT_EQ(mine.Create(0x142, 24, 100), -1);
    EXPECT_EQ(mine.buffer, nullptr);
    EXPECT_EQ(ghw_GetMemory(8), before);
}

// ---- primitives --------------------------------------------------------------------------------------
TEST_F(GdrawTest, PrimitivesDrawFromThePoolWithTheirPrimitiveCounts)
{
    ASSERT_EQ(ghw_BeginScene(), 0);  // the device draws only inside a scene
    struct Row
    {
        int type, count;
        int prims;  // 0 = nothing drawn
    } rows[] = {{2, 5, 2}, {3, 2, 1}, {4, 5, 1}, {5, 4, 2}, {6, 5, 3}, {1, 4, 0}, {3, 1, 0}};
    for (const Row& r : rows) {
        std::vector<GScreenVertex> v = Quad(r.count);
        // The range can be predicted from `next` because the pool is fresh and the rows take 26
        // vertices in all, so it never starts over.
        const int32_t start = vp->next;
        size_t mark = Mark();
        EXPECT_EQ(gdraw_Primitive(r.type, v.data(), r.count), 0);
        std::vector<std::string> draws = Since(mark, D3DOP_DrawPrimitive);
        if (r.prims) {
            std::vector<std::string> want = {"DrawPrimitive(" + std::to_string(r.type) + "," + std::to_string(start) +
                                             "," + std::to_string(r.prims) + ")"};
            EXPECT_EQ(draws, want);
            EXPECT_EQ(Since(mark, D3DOP_SetStreamSource),
                      std::vector<std::string>{"SetStreamSource(0," + std::to_string(vbId) + ",40)"});
        } else {
            EXPECT_TRUE(draws.empty()) << "type " << r.type;
        }
        // Checked for the rows without a draw too: the vertices go into the pool and the call
        // returns 0 even when there is nothing to draw.
        std::vector<GScreenVertex> stored = PoolVertices(start, r.count);
        EXPECT_EQ(memcmp(stored.data(), v.data(), v.size() * 40), 0);
    }
}

TEST_F(GdrawTest, APrimitiveThePoolCannotTakeIsDrawnFromMemory)
{
    ASSERT_EQ(ghw_BeginScene(), 0);  // the device draws only inside a scene
    std::vector<GScreenVertex> v = Quad(1601);
    size_t mark = Mark();
    EXPECT_EQ(gdraw_Primitive(D3DPT_TRIANGLELIST, v.data(), 1601), 0);
    // 708 is 0x2C4, the vertex format of `GScreenVertex`: transformed position, diffuse, specular
    // and two texture coordinate pairs, 40 bytes together. 1601 / 3 gives 533 triangles. No lock
    // appears, since the pool refuses by itself.
    std::vector<std::string> want = {"SetVertexShader(708)", "DrawPrimitiveUP(4,533,40)"};
    EXPECT_EQ(Since(mark), want);

    // The same with the pool held by someone else.
    int32_t start = 0;
    void* data = nullptr;
    ASSERT_EQ(vp->Lock(3, &start, &data), 0);
    mark = Mark();
    EXPECT_EQ(gdraw_Primitive(D3DPT_LINESTRIP, v.data(), 3), 0);
    want = {"SetVertexShader(708)", "DrawPrimitiveUP(3,2,40)"};
    EXPECT_EQ(Since(mark), want);
    // The fallback must leave the other holder's lock in place; had it unlocked the pool, this
    // would return -1.
    ASSERT_EQ(vp->Unlock(), 0);

    // The device's answer is passed on.
    d3dtest_FailNext(dev, D3DOP_DrawPrimitiveUP, D3DERR_INVALIDCALL, 1);
    EXPECT_EQ(gdraw_Primitive(D3DPT_TRIANGLELIST, v.data(), 1601), -1);
}

TEST_F(GdrawTest, IndexedPrimitivesUseBothPoolsOrMemory)
{
    ASSERT_EQ(ghw_BeginScene(), 0);  // the device draws only inside a scene
    std::vector<GScreenVertex> v = Quad(4);
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    int32_t start = 0;
    void* data = nullptr;
    // Moves the vertex range away from 0, so the 7 below proves that the indices stay relative to
    // the caller's array and the pool offset travels as the base vertex of `SetIndices`.
    ASSERT_EQ(vp->Lock(7, &start, &data), 0);  // vertices 0-6 taken
    ASSERT_EQ(vp->Unlock(), 0);
    size_t mark = Mark();
    EXPECT_EQ(gdraw_IndexedPrimitive(D3DPT_TRIANGLELIST, v.data(), 4, idx, 6), 0);
    EXPECT_EQ(Since(mark, D3DOP_SetIndices), std::vector<std::string>{"SetIndices(" + std::to_string(ibId) + ",7)"});
    EXPECT_EQ(Since(mark, D3DOP_DrawIndexedPrimitive),
              std::vector<std::string>{"DrawIndexedPrimitive(4,0,4,0,2,7)"});

    // Too many indices: the vertex range stays taken, drawing goes through memory.
    std::vector<uint16_t> many(8193, 0);
    const int32_t vnext = vp->next;
    mark = Mark();
    EXPECT_EQ(gdraw_IndexedPrimitive(D3DPT_TRIANGLESTRIP, v.data(), 4, many.data(), 8193), 0);
    EXPECT_EQ(vp->next, vnext + 4);
    EXPECT_EQ(vp->locked, 0);
    EXPECT_EQ(ip->locked, 0);
    EXPECT_EQ(Since(mark, D3DOP_DrawIndexedPrimitiveUP),
              std::vector<std::string>{"DrawIndexedPrimitiveUP(5,0,4,8191,101,40)"});
    EXPECT_TRUE(Since(mark, D3DOP_DrawIndexedPrimitive).empty());

    // A line list is no indexed primitive here.
    mark = Mark();
    // An unsupported type is not reported as an error: the call returns 0 without an indexed draw.
    EXPECT_EQ(gdraw_IndexedPrimitive(D3DPT_LINELIST, v.data(), 4, idx, 6), 0);
    EXPECT_TRUE(Since(mark, D3DOP_DrawIndexedPrimitive).empty());
}

TEST_F(GdrawTest, LinesUseTheDrawSettingsAndMoveThePen)
{
    ASSERT_EQ(ghw_BeginScene(), 0);  // the device draws only inside a scene
    ghw_SetDrawColor(0xFF336699);
    ghw_SetDrawDepth(0.75f);
    const int32_t start = vp->next;
    size_t mark = Mark();
    const int32_t a[2] = {3, 4}, b[2] = {20, -6};
    EXPECT_EQ(gdraw_Line(a, b), 0);
    EXPECT_EQ(Since(mark, D3DOP_DrawPrimitive),
              std::vector<std::string>{"DrawPrimitive(2," + std::to_string(start) + ",1)"});
    // Built-in material 1 without depth test and write.
    EXPECT_EQ(Ghw.m_RenderState[GHW_SLOT_ZTEST], 0);
    EXPECT_EQ(Ghw.m_RenderState[GHW_SLOT_ZWRITE], 0);
    std::vector<GScreenVertex> got = PoolVertices(start, 2);
    EXPECT_EQ(got[0].x, 3.0f);
    EXPECT_EQ(got[0].y, 4.0f);
    EXPECT_EQ(got[1].x, 20.0f);
    EXPECT_EQ(got[1].y, -6.0f);
    for (const GScreenVertex& g : got) {
        EXPECT_EQ(g.z, 0.75f);
        EXPECT_EQ(g.rhw, 1.0f);
        EXPECT_EQ(g.diffuse, 0xFF336699u);
        EXPECT_EQ(g.tv0, 0.0f);
    }
    EXPECT_EQ(got[0].tu0, 0.0f);
    EXPECT_EQ(got[1].tu0, 1.0f);
    EXPECT_EQ(GhwDrawSettings.penX, 20);
    EXPECT_EQ(GhwDrawSettings.penY, -6);

    // From the pen; a line to where it stands still moves it.
    gdraw_MoveToXY(7, 8);
    EXPECT_EQ(gdraw_LineToXY(7, 8), 0);
    EXPECT_EQ(GhwDrawSettings.penX, 7);
    const int32_t c[2] = {9, 1};
    gdraw_LineTo(c);
    // The line just drawn is the last thing in the pool, so its two vertices lie directly below
    // `next`. They run from the pen at (7, 8) to (9, 1).
    std::vector<GScreenVertex> last = PoolVertices(vp->next - 2, 2);
    EXPECT_EQ(last[0].x, 7.0f);
    EXPECT_EQ(last[1].x, 9.0f);

    // A draw material is selected as it is.
    GMaterial* mine = gmat_Create(nullptr, 0x200);
    ghw_SetDrawMaterial(mine);
    gdraw_LineXY(0, 0, 1, 1);
    // The built-in material had the depth test switched off above; a caller's own material keeps
    // its setting.
    EXPECT_EQ(Ghw.m_RenderState[GHW_SLOT_ZTEST], 1);

    // With the pool busy nothing is drawn, but the pen still moves.
    int32_t s = 0;
    void* data = nullptr;
    ASSERT_EQ(vp->Lock(1, &s, &data), 0);
    mark = Mark();
    // Unlike `gdraw_Primitive`, a line has no fallback to memory, so a busy pool loses it. The pen
    // moves regardless, and a following line starts from the right place.
    gdraw_LineXY(0, 0, 30, 31);
    EXPECT_TRUE(Since(mark, D3DOP_DrawPrimitive).empty());
    EXPECT_TRUE(Since(mark, D3DOP_DrawPrimitiveUP).empty());
    EXPECT_EQ(GhwDrawSettings.penY, 31);
    ASSERT_EQ(vp->Unlock(), 0);
}

TEST_F(GdrawTest, TexturedRectanglesAreStripsOfFourVertices)
{
    ASSERT_EQ(ghw_BeginScene(), 0);  // the device draws only inside a scene
    ghw_SetDrawColor(0x80FFFFFF);
    // Both rectangles are left, top, right, bottom. The strip visits top-left, top-right,
    // bottom-left, bottom-right, so texture u follows x and v follows y, and both coordinate pairs
    // get the same values.
    const float t[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    const float s[4] = {10.0f, 20.0f, 110.0f, 70.0f};
    const int32_t start = vp->next;
    size_t mark = Mark();
    EXPECT_EQ(gdraw_TexturedRect(t, s), 0);
    EXPECT_EQ(Since(mark, D3DOP_DrawPrimitive),
              std::vector<std::string>{"DrawPrimitive(5," + std::to_string(start) + ",2)"});
    std::vector<GScreenVertex> v = PoolVertices(start, 4);
    const float want[4][4] = {{10, 20, 0.0f, 0.25f}, {110, 20, 0.5f, 0.25f}, {10, 70, 0.0f, 1.0f}, {110, 70, 0.5f, 1.0f}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(v[(size_t)i].x, want[i][0]) << i;
        EXPECT_EQ(v[(size_t)i].y, want[i][1]) << i;
        EXPECT_EQ(v[(size_t)i].tu0, want[i][2]) << i;
        EXPECT_EQ(v[(size_t)i].tv0, want[i][3]) << i;
        EXPECT_EQ(v[(size_t)i].tu1, want[i][2]) << i;
        EXPECT_EQ(v[(size_t)i].tv1, want[i][3]) << i;
        EXPECT_EQ(v[(size_t)i].diffuse, 0x80FFFFFFu);
        EXPECT_EQ(v[(size_t)i].specular, 0xFF000000u);
    }
    int32_t st = 0;
    void* data = nullptr;
    // A rectangle, unlike a line, is still drawn when the pool is held: the same strip of two
    // triangles goes through memory.
    ASSERT_EQ(vp->Lock(1, &st, &data), 0);
    mark = Mark();
    EXPECT_EQ(gdraw_TexturedRect(t, s), 0);
    EXPECT_EQ(Since(mark, D3DOP_DrawPrimitiveUP), std::vector<std::string>{"DrawPrimitiveUP(5,2,40)"});
    ASSERT_EQ(vp->Unlock(), 0);
}

}  // namespace
