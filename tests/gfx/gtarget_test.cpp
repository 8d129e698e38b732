// Render targets and environment cubes on the recording device: memory
// accounting, what selecting clears, snapshots, the formats chosen for a
// 16-bit screen, the face order of cube rendering and resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gfx/gcube.h"
#include "gfx/ghwstate.h"
#include "gfx/gtarget.h"
#include "gfx/gtex.h"
#include "support/gfxtest.h"

namespace {

// Opens a window and the recording device, creates render targets on it, and checks return codes,
// memory counts, pixels and the Direct3D calls the device wrote down. A test calls Open first,
// because there is no SetUp and the screen depth is the test's choice. To isolate one action, a
// test notes the number of recorded calls, acts, and passes that number to Calls. TearDown
// destroys the targets still listed while the device is open, and then closes everything.
class TargetTest : public ::testing::Test
{
protected:
    void Open(bool sixteen)
    {
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        D3DRecProfile profile;
        d3dtest_DefaultProfile(&profile);
        if (sixteen) {
            // A 16-bit desktop whose render targets cannot be A8R8G8B8.
            D3DRecAdapter& a = profile.adapters[0];
            a.desktop.Format = D3DFMT_R5G6B5;
            // Compacts the list in place: n never passes i, so no entry is overwritten before it
            // has been read. A list of A8R8G8B8, R5G6B5, X8R8G8B8 would end as R5G6B5 alone with n
            // = 1. It has to happen before gfxtest_Open receives the profile.
            UINT n = 0;
            for (UINT i = 0; i < a.backBufferFormatCount; i++)
                if (a.backBufferFormats[i] != D3DFMT_A8R8G8B8 && a.backBufferFormats[i] != D3DFMT_X8R8G8B8)
                    a.backBufferFormats[n++] = a.backBufferFormats[i];
            a.backBufferFormatCount = n;
        }
        // The settings are global, so they are reset before ghw_Init to keep one test's changes
        // out of the next.
        GhwDrawSettings = GhwSettings {};
        ASSERT_EQ(gfxtest_Open(&profile), 0);
        ASSERT_EQ(ghw_Init(nullptr, window, 0, 640, 480, 1, 1, sixteen ? 1 : 3, 0), 0);
        dev = ghw_GetDevice();
    }
    void TearDown() override
    {
        // Takes the head of the list each time, so the loop ends because gtarget_Destroy unlinks
        // what it is given.
        while (gtarget_First())
            gtarget_Destroy(gtarget_First());
        gfxtest_End();
    }
    // Returns the calls of one kind recorded from index `from` on. That index counts calls of all
    // kinds, while gfxtest_Calls lists one kind, so the calls of that kind before it are counted
    // and dropped: with from = 5 and two Clears among the first five, two entries are skipped.
    std::vector<std::string> Calls(size_t from, D3DRecOp op)
    {
        std::vector<std::string> all = gfxtest_Calls(dev, op), out;
        size_t skip = 0;
        for (size_t i = 0; i < from; i++)
            if (d3dtest_Call(dev, i)->op == op) skip++;
        out.assign(all.begin() + (long)skip, all.end());
        return out;
    }
    HWND window = nullptr;
    IDirect3DDevice8* dev = nullptr;
};

TEST_F(TargetTest, CreationAccountsMemory)
{
    Open(false);
    const int32_t before = ghw_GetMemory(5);
    GTarget* plain = gtarget_CreateEx(64, 32, 0);
    EXPECT_EQ(ghw_GetMemory(5) - before, 64 * 32 * 4);
    GTarget* deep = gtarget_Create(64, 32);
    // The plain target takes 64 * 32 * 4 = 8192 bytes. The deep one takes that for colour and
    // again for depth, so both together make 24576.
    EXPECT_EQ(ghw_GetMemory(5) - before, 3 * 64 * 32 * 4);
    ASSERT_NE(plain->m_pTex, nullptr);
    EXPECT_EQ(plain->depthSurface, nullptr);
    EXPECT_NE(deep->depthSurface, nullptr);
    EXPECT_EQ(gtarget_Destroy(deep), 0);
    EXPECT_EQ(gtarget_Destroy(plain), 0);
    EXPECT_EQ(ghw_GetMemory(5), before);
    EXPECT_EQ(gtarget_Destroy(nullptr), -1);
}

TEST_F(TargetTest, SelectingClearsWhatItShould)
{
    Open(false);
    GTarget* deep = gtarget_Create(32, 32);
    GTarget* plain = gtarget_CreateEx(32, 32, 0);
    // The second Clear argument holds the flags: 1 is colour, 2 is depth, 3 is both. Keeping the
    // colour leaves depth alone to clear, and a target without depth then records no Clear at all.
    // 4278190080 is 0xFF000000, and the last argument is the depth given to gtarget_Select.
    struct Case
    {
        GTarget* t;
        uint32_t colour;
        std::vector<std::string> clears;
    } cases[] = {
        { deep, GTARGET_KEEP_COLOUR, { "Clear(0,2,2882382797,0,0,0,0,0,0.25)" } },
        { deep, 0xFF000000u, { "Clear(0,3,4278190080,0,0,0,0,0,0.25)" } },
        { plain, GTARGET_KEEP_COLOUR, {} },
        { plain, 0xFF000000u, { "Clear(0,1,4278190080,0,0,0,0,0,0.25)" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        size_t mark = d3dtest_CallCount(dev);
        ASSERT_EQ(gtarget_Select(c.t, c.colour, 0.25f), 0);
        EXPECT_EQ(Calls(mark, D3DOP_Clear), c.clears);
        // Without a depth surface, selection has to turn the depth test off, and that is the one
        // render state it may set.
        if (c.t == plain) {
            EXPECT_EQ(
                Calls(mark, D3DOP_SetRenderState), std::vector<std::string> { "SetRenderState(ZENABLE,0)" });
        }
        EXPECT_EQ(gtarget_Deselect(c.t), 0);
    }
}

TEST_F(TargetTest, SaveAndRestoreBracketSelections)
{
    Open(false);
    GTarget* a = gtarget_Create(16, 16);
    GTarget* b = gtarget_Create(16, 16);
    gtarget_SaveScreen();
    ASSERT_EQ(gtarget_Select(a, 0, 1.0f), 0);
    // Marked after the selection, so that the target change made by gtarget_Select(a) is not
    // counted against the deselect.
    size_t mark = d3dtest_CallCount(dev);
    EXPECT_EQ(gtarget_Deselect(a), 0); // left to the restore
    EXPECT_TRUE(Calls(mark, D3DOP_SetRenderTarget).empty());
    ASSERT_EQ(gtarget_Select(b, 0, 1.0f), 0);
    mark = d3dtest_CallCount(dev);
    gtarget_RestoreScreen();
    // One call leads back to the screen, however many targets were selected since the save.
    EXPECT_EQ(Calls(mark, D3DOP_SetRenderTarget).size(), 1u);
    EXPECT_EQ(gtarget_IsScreenSaved(), 0);
}

TEST_F(TargetTest, ATargetWithoutTextureRefusesSelection)
{
    Open(false);
    GTarget* t = gtarget_Create(16, 16);
    // Frees the device objects but keeps the GTarget itself, so t stays a valid pointer and can
    // get its texture back later.
    gtarget_ReleaseAll();
    EXPECT_EQ(gtarget_Select(t, 0, 1.0f), -1);
    EXPECT_EQ(gtarget_Deselect(t), -1);
    EXPECT_NE(gfxtest_Log().find("GTarget::Select()   m_pTex is NULL\n"), std::string::npos);
    // A reset brings it back.
    ASSERT_EQ(ghw_ResizeDevice(window, 640, 480), 0);
    EXPECT_NE(t->m_pTex, nullptr);
    EXPECT_EQ(gtarget_Select(t, 0, 1.0f), 0);
}

TEST_F(TargetTest, SnapshotsWriteAtMostCountPixels)
{
    Open(false);
    GTarget* t = gtarget_Create(64, 64);
    ASSERT_EQ(gtarget_Select(t, 0xFF102030u, 1.0f), 0);
    // Two words more than the count of 10, so that a write past the end shows in buf[10].
    std::vector<uint32_t> buf(12, 0xDEADBEEFu);
    ASSERT_EQ(t->GetSnapshot(nullptr, buf.data(), 10, 1), 0);
    EXPECT_EQ(std::count(buf.begin(), buf.end(), 0xFF102030u), 10);
    EXPECT_EQ(buf[10], 0xDEADBEEFu);
    std::fill(buf.begin(), buf.end(), 0xDEADBEEFu);
    ASSERT_EQ(t->GetSnapshot(nullptr, buf.data(), 10, 2), 0); // other modes write nothing
    EXPECT_EQ(buf[0], 0xDEADBEEFu);
    // A null buffer and a count of zero are both errors, unlike an unknown mode, which succeeds
    // without writing.
    EXPECT_EQ(t->GetSnapshot(nullptr, nullptr, 10, 1), -1);
    EXPECT_EQ(t->GetSnapshot(nullptr, buf.data(), 0, 1), -1);
    EXPECT_NE(gfxtest_Log().find("Taking Snapshot\n"), std::string::npos);
}

TEST_F(TargetTest, OnASixteenBitScreenTargetsAreR5G6B5)
{
    Open(true);
    GTarget* t = gtarget_Create(8, 8);
    ASSERT_NE(t->m_pTex, nullptr);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(t->m_pTex->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    D3DSURFACE_DESC depth;
    ASSERT_NE(t->depthSurface, nullptr);
    ASSERT_EQ(t->depthSurface->GetDesc(&depth), D3D_OK);
    // Either format will do, since both are 16 bits deep like the colour surface.
    EXPECT_TRUE(depth.Format == D3DFMT_D16 || depth.Format == D3DFMT_D15S1);
    // White is 0xFFFF, read back as 0x00FFFFFF; black as 0.
    uint32_t px[2] = { 1, 1 };
    // R5G6B5 stores no alpha, so the top byte reads back as 0 although the clear colour had 0xFF
    // there. Full 5-bit and 6-bit channels widen to 0xFF.
    ASSERT_EQ(gtarget_Select(t, 0xFFFFFFFFu, 1.0f), 0);
    ASSERT_EQ(t->GetSnapshot(nullptr, px, 2, 1), 0);
    EXPECT_EQ(px[0], 0x00FFFFFFu);
    ASSERT_EQ(gtarget_Select(t, 0xFF000000u, 1.0f), 0);
    ASSERT_EQ(t->GetSnapshot(nullptr, px, 2, 1), 0);
    EXPECT_EQ(px[1], 0u);
}

// Lives outside the test because the callback captures nothing and so cannot reach the test's
// locals. It outlasts the test, hence the clear before use.
std::vector<int> s_faces;

TEST_F(TargetTest, CubeFacesRenderInTurn)
{
    Open(false);
    GEnvCube* cube = new GEnvCube(16);
    ASSERT_EQ(cube->CreateResources(), 0);
    s_faces.clear();
    // One call renders one face, and the cube remembers which comes next. The seventh call shows
    // the wrap from 5 back to 0.
    for (int i = 0; i < 7; i++)
        cube->RenderFaces(0, 0, 0, [](const D3DMATRIX*, int face, int edge) {
            s_faces.push_back(face);
            EXPECT_EQ(edge, 16);
        });
    EXPECT_EQ(s_faces, (std::vector<int> { 0, 1, 2, 3, 4, 5, 0 }));
    delete cube;
}

} // namespace
