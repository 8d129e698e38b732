// The pass-context stack (depth limit, pops owed to refused pushes), the
// sorted draw queue (far to near with ties in queue order, the 4,097th batch
// dropped, the frame reset) and the draw counters; the queue drawn on the
// recording device in its order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/ghw.h"
#include "gfx/gmat.h"
#include "gfx/tex.h"
#include "render/drawqueue.h"
#include "render/models/gpmdraw.h"
#include "render/view.h"
#include "support/gfxtest.h"

namespace {

// Checks the render pass stack, the queue of batches sorted by distance and the draw counters, all
// of them state shared by the whole program. This fixture therefore resets them around each test,
// and its tests queue empty batches that are never drawn. DrawQueueDevice builds on it with a
// recording Direct3D 8 device, a material and a model binding, so the queue can be drawn and the
// calls it made compared as text. Queuing comes first, then sorting or drawing, and a reset starts
// the next frame.
class DrawQueue : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tex_ResetPassStack();
        // A reset moves this frame's counters to the last frame's and zeroes the current ones, so
        // the second call is what clears TexCountersLast too. It also empties the queue.
        tex_ResetDrawCounters();
        tex_ResetDrawCounters();
    }
    void TearDown() override
    {
        tex_ResetPassStack();
        tex_ResetDrawCounters();
    }
    const PrimitiveBatch batch {};
    const Matrix4 at {};
};

TEST_F(DrawQueue, PushesChangeTheirWordsOfACopyAndPopsReturn)
{
    ASSERT_EQ(tex_PushPassAltSet(), 0);
    // The pointer is to the context on top at this moment, so it is fetched again after the later
    // pushes.
    const PassContext* c = tex_CurrentPass();
    EXPECT_EQ(c->excludeMask, 0x30000u);
    EXPECT_EQ(c->materialColours, 0);
    EXPECT_EQ(c->altSet, 1);
    EXPECT_EQ(c->texFrames, 1) << "the rest is copied";
    ASSERT_EQ(tex_PushPassForceTransform(), 0);
    EXPECT_EQ(tex_CurrentPass()->forceTransform, 1);
    EXPECT_EQ(tex_CurrentPass()->altSet, 1) << "pushes stack on the current context";
    Matrix4 m {};
    m.m[3][0] = 7.0f;
    ASSERT_EQ(tex_PushPassTexMatrix(&m), 0);
    c = tex_CurrentPass();
    EXPECT_EQ(c->drawNow, 1);
    EXPECT_EQ(c->thirdSet, 1);
    EXPECT_EQ(c->alphaRef, 128);
    EXPECT_EQ(TexMatrixTable[12].m[3][0], 7.0f);
    // The base context counts as one, so three pushes make a depth of 4 and three pops bring it
    // back to 1.
    EXPECT_EQ(tex_PassDepth(), 4);
    tex_PopPass();
    tex_PopPass();
    tex_PopPass();
    EXPECT_EQ(tex_PassDepth(), 1);
    EXPECT_EQ(tex_CurrentPass()->excludeMask, 0x10000u);
    // The base context can't be popped: the depth stays 1 and its values stay as they were.
    tex_PopPass(); // at the base
    EXPECT_EQ(tex_PassDepth(), 1);
    EXPECT_EQ(tex_CurrentPass()->materialColours, 1);
}

TEST_F(DrawQueue, The256thOutstandingPushIsRefusedAndItsPopOwesNothing)
{
    for (int i = 0; i < 254; i++)
        ASSERT_EQ(tex_PushPassForceTransform(), 0) << i;
    // With the base, 255 pushes fill the 256 places. The last one is of another kind than the
    // rest, so altSet tells below whether it is still in force.
    ASSERT_EQ(tex_PushPassAltSet(), 0); // the 255th
    EXPECT_EQ(tex_PassDepth(), 256);
    EXPECT_EQ(tex_PushPassTexMatrix(nullptr), -1);
    EXPECT_EQ(tex_PushPassForceTransform(), -1);
    // A granted texture matrix push would have set drawNow, so 0 shows that the refused one left
    // the current context alone.
    EXPECT_EQ(tex_CurrentPass()->drawNow, 0);
    // The two refused pushes' pops leave the 255th push in force.
    tex_PopPass();
    tex_PopPass();
    EXPECT_EQ(tex_PassDepth(), 256);
    EXPECT_EQ(tex_CurrentPass()->altSet, 1);
    // The two refused pushes have been paid for, so this third pop is the first to remove a real
    // context, the 255th push.
    tex_PopPass();
    EXPECT_EQ(tex_CurrentPass()->altSet, 0);
    EXPECT_EQ(tex_PassDepth(), 255);
}

TEST_F(DrawQueue, FarToNearWithEqualKeysInQueueOrder)
{
    // One segment's batches are queued d - k * 0.00001: later ones nearer.
    const float d = 12.5f;
    // Near 12.5 a float's steps are about 0.000001, so keys 0.00001 apart stay distinct. The three
    // equal keys of 3.0, at places 0, 4 and 6, test that ties keep their queue order.
    const float keys[] = { 3.0f, d, d - 0.00001f, 40.0f, 3.0f, d - 0.00002f, 3.0f };
    for (float k : keys)
        ASSERT_EQ(tex_QueueSurface(nullptr, nullptr, &at, nullptr, &batch, k), 0);
    // Given room for a full queue, as the sort fills in one index per queued batch; cut to the
    // seven used before the comparison.
    std::vector<int32_t> order(TEX_QUEUE_MAX);
    ASSERT_EQ(tex_SortQueue(order.data()), 7);
    order.resize(7);
    EXPECT_EQ(order, (std::vector<int32_t> { 3, 1, 2, 5, 0, 4, 6 }));
}

TEST_F(DrawQueue, The4097thBatchIsDroppedAndTheFrameResetEmptiesTheQueue)
{
    for (int i = 0; i < TEX_QUEUE_MAX; i++)
        ASSERT_EQ(tex_QueueSurface(nullptr, nullptr, &at, nullptr, &batch, (float)i), 0) << i;
    // This key is larger than those in the queue, so had the batch been kept it would sort first
    // and show up in order[0].
    EXPECT_EQ(tex_QueueSurface(nullptr, nullptr, &at, nullptr, &batch, 1e9f), -1);
    EXPECT_EQ(tex_QueueCount(), TEX_QUEUE_MAX);
    std::vector<int32_t> order(TEX_QUEUE_MAX);
    tex_SortQueue(order.data());
    // The keys rise with the index, so the last batch accepted is the farthest and leads the
    // order.
    EXPECT_EQ(order[0], TEX_QUEUE_MAX - 1) << "the dropped batch's key never sorts in";
    tex_ResetDrawCounters();
    EXPECT_EQ(tex_QueueCount(), 0);
}

TEST_F(DrawQueue, CountersMoveOnAtTheFrameAndTheShadowPassRestoresThem)
{
    // The first argument is 0 for a list and 1 for a strip, then come triangles and vertices: 4 +
    // 3 = 7 triangles, 12 + 5 = 17 vertices, two calls.
    tex_CountDraw(0, 4, 12);
    tex_CountDraw(1, 3, 5);
    uint32_t before[3];
    tex_GetDrawCounters(before);
    EXPECT_EQ(before[0], 7u);
    EXPECT_EQ(before[1], 17u);
    EXPECT_EQ(before[2], 2u) << "list and strip calls of this frame";
    tex_SaveDrawCounters();
    // Stands for the shadow pass's drawing, which must leave no trace in the counters once they
    // are restored.
    tex_CountDraw(1, 100, 100);
    tex_RestoreDrawCounters();
    uint32_t after[3];
    tex_GetDrawCounters(after);
    EXPECT_EQ(memcmp(before, after, sizeof before), 0);
    tex_ResetDrawCounters();
    EXPECT_EQ(TexCountersLast.triangles, 7u);
    EXPECT_EQ(TexCountersLast.stripCalls, 1u);
    EXPECT_EQ(TexCountersNow.vertices, 0u);
}

// The queue drawn on the recording device: one entry per batch, told apart
// by the base vertex of its SetIndices.
class DrawQueueDevice : public DrawQueue
{
protected:
    void SetUp() override
    {
        // The shared state is reset before the device exists, and TearDown goes the other way: the
        // device's objects first, the base fixture last.
        DrawQueue::SetUp();
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        d3dtest_DefaultProfile(&profile);
        dev = gfxtest_OpenDevice(window, &profile, 64, 64);
        ASSERT_NE(dev, nullptr);
        tex_ResetRenderState(1000.0f);
        // Room for 256 vertices of 32 bytes, the stride given in the binding, and below for 64
        // indices of 2 bytes.
        ASSERT_EQ(dev->CreateVertexBuffer(32 * 256, 0, 0, D3DPOOL_DEFAULT, &vb), D3D_OK);
        ASSERT_EQ(dev->CreateIndexBuffer(2 * 64, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib), D3D_OK);
        material = gmat_Create(nullptr, 0x20);
        ASSERT_NE(material, nullptr);
        set.pass[0].material = material;
        set.pass[0].colour[7] = 3;
        set.pass[0].colour[6] = 1;
        set.count = 1;
        surface.passes[0] = &set;
        surface.alpha = 255;
        // The model's share of the buffers starts at vertex 100 and index 50. The batches' own
        // offsets are added to these, and the last batch of the drawing test ends at index 50 + 11
        // + 3 = 64, just filling the index buffer.
        binding.primary = { vb, ib, 100, 50, 32, 0 };
        binding.format = 0x112;
        ASSERT_EQ(dev->BeginScene(), D3D_OK);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an assertion in SetUp has failed, so the pointers
        // start as null and are checked here.
        if (dev) dev->EndScene();
        if (vb) vb->Release();
        if (ib) ib->Release();
        gfxtest_End();
        DrawQueue::TearDown();
    }
    // The batch points at the fixture's surface rather than holding a copy, so later changes to
    // surface or set reach batches already made. A span of 5 is drawn as 6 vertices, the third
    // number in the recorded draw calls.
    PrimitiveBatch Batch(int32_t baseVertex, int32_t firstIndex, uint16_t count, int32_t strip)
    {
        PrimitiveBatch b {};
        b.surface = &surface;
        b.baseVertex = baseVertex;
        b.firstIndex = firstIndex;
        b.count = count;
        b.strip = strip;
        b.span = 5;
        return b;
    }
    HWND window = nullptr;
    D3DRecProfile profile;
    IDirect3DDevice8* dev = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    GMaterial* material = nullptr;
    SurfacePassSet set {};
    ModelSurface surface {};
    ModelBinding binding {};
};

TEST_F(DrawQueueDevice, EntriesDrawFarToNearWithTheirOwnMatricesAndCounts)
{
    // The three batches use adjoining index ranges: 0 to 5, 6 to 10 and 11 to 13. Near and tie get
    // the same key, so tie must be drawn after near.
    const PrimitiveBatch near = Batch(1, 0, 6, 0), far = Batch(2, 6, 5, 1), tie = Batch(3, 11, 3, 0);
    Matrix4 m {};
    m.m[3][3] = 1.0f;
    m.m[3][0] = 2.0f;
    ASSERT_EQ(tex_QueueSurface(nullptr, nullptr, &m, &binding, &near, 5.0f), 0);
    m.m[3][0] = 3.0f;
    ASSERT_EQ(tex_QueueSurface(nullptr, nullptr, &m, &binding, &far, 9.0f), 0);
    m.m[3][0] = 4.0f;
    ASSERT_EQ(tex_QueueSurface(nullptr, nullptr, &m, &binding, &tie, 5.0f), 0);
    // Marks the end of the setup's calls, so only those made by drawing the queue are compared.
    const size_t first = d3dtest_CallCount(dev);
    tex_DrawSortedQueue();
    EXPECT_EQ(tex_QueueCount(), 0);
    EXPECT_EQ(tex_PassDepth(), 1) << "the queue's own push is popped";
    // Pool base vertex 100 plus the batch's; start index = pool base 50 + first
    // index; a strip (5) of 5 indices is 3 triangles, lists (4) a third of theirs.
    EXPECT_EQ(gfxtest_CallsSince(dev, first, D3DOP_SetIndices),
        (std::vector<std::string> { "SetIndices(" + std::to_string(d3dtest_ResourceId(ib)) + ",102)",
            "SetIndices(" + std::to_string(d3dtest_ResourceId(ib)) + ",101)",
            "SetIndices(" + std::to_string(d3dtest_ResourceId(ib)) + ",103)" }));
    EXPECT_EQ(gfxtest_CallsSince(dev, first, D3DOP_DrawIndexedPrimitive),
        (std::vector<std::string> { "DrawIndexedPrimitive(5,0,6,56,3,102)",
            "DrawIndexedPrimitive(4,0,6,50,2,101)", "DrawIndexedPrimitive(4,0,6,61,1,103)" }));
    int worlds = 0;
    // d3dtest_Call gives null past the last recorded call, which ends the loop.
    for (size_t i = first; const D3DRecCall* c = d3dtest_Call(dev, i); i++)
        worlds += c->op == D3DOP_SetTransform && c->a[0] == D3DTS_WORLD;
    EXPECT_EQ(worlds, 3) << "each entry draws with its own node matrix";
    // The strip gives 5 - 2 = 3 triangles and the lists 6 / 3 = 2 and 3 / 3 = 1, so 6 in all.
    EXPECT_EQ(TexCountersNow.triangles, 6u);
    EXPECT_EQ(TexCountersNow.stripCalls, 1u);
    EXPECT_EQ(TexCountersNow.listCalls, 2u);
}

TEST_F(DrawQueueDevice, AnEntryWithoutAMaterialOrPassTableDrawsNothing)
{
    const PrimitiveBatch b = Batch(1, 0, 6, 0);
    ASSERT_EQ(tex_QueueSurface(nullptr, nullptr, &at, &binding, &b, 1.0f), 0);
    // Cleared after the batch was queued: the material is looked up through the surface when the
    // queue is drawn, so the entry already waiting is affected.
    set.pass[0].material = nullptr;
    ModelSurface bare {};
    PrimitiveBatch b2 = b;
    b2.surface = &bare;
    ASSERT_EQ(tex_QueueSurface(nullptr, nullptr, &at, &binding, &b2, 2.0f), 0);
    const size_t first = d3dtest_CallCount(dev);
    tex_DrawSortedQueue();
    EXPECT_TRUE(gfxtest_CallsSince(dev, first, D3DOP_DrawIndexedPrimitive).empty());
    // Entries that draw nothing are still taken off the queue.
    EXPECT_EQ(tex_QueueCount(), 0);
}

} // namespace
