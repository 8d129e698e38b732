// Node positions on posed models and the lights objects carry: the node
// placed by its segment (a segment out of range by segment 0), the object's
// own placement without a model, the muzzle flash made once and moved, and
// one steady light at each light point of a model.
#include "render/objlights.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/math.h"
#include "render/models/gpmctrl.h"
#include "render/models/gpmfile.h"
#include "render/view.h"
#include "support/gfxtest.h"
#include "terrain/light.h"
#include "world/dcb.h"

namespace {

// A model of two segments: segment 1 turns a quarter about the vertical
// (render +x -> -z), which takes world +x to world -y; segment 0 stays.
struct TurnedModel
{
    ModelHeader header {};
    RenderModel lod {};
    ModelSegment segs[2] {};
    RenderNode nodes[2] {};
    TurnedModel()
    {
        header.lodCount = 1;
        header.lods[0] = &lod;
        lod.segmentCount = 2;
        lod.segments = segs;
        lod.nodes = nodes;
        for (int i = 0; i < 2; i++) {
            nodes[i].parent = (uint8_t)i;
            nodes[i].segment = (uint8_t)i;
        }
        nodes[1].flags = GPM_NODE_ANIMATED | GPM_NODE_ROTATION;
        nodes[1].ctrl[0] = { 24, 0, 0, 4096, 0 };
    }
};

Dcb ObjectAt(int32_t x, int32_t y, int32_t z)
{
    Dcb o {};
    o.place.x = x;
    o.place.y = y;
    o.place.z = z;
    math_OrientToFixedMatrix(&o.transform, &o.place);
    return o;
}

ModelNode Node(int32_t segment, int32_t x, int32_t y, int32_t z)
{
    ModelNode n {};
    n.segment = segment;
    n.pos[0] = x;
    n.pos[1] = y;
    n.pos[2] = z;
    n.dir[0] = 0x10000; // forward along world x
    return n;
}

class NodePositions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model_SetFrameTime(0);
        math_Matrix4Identity(&RenderView.camera);
    }
};

TEST_F(NodePositions, WithoutAModelTheObjectsOwnPlacementComesBack)
{
    Dcb o = ObjectAt(3 << 16, -7 << 16, 1 << 16);
    o.place.yaw = 0x2000;
    o.place.pitch = 0x100;
    o.place.roll = 0x40;
    ModelNode n = Node(0, 1 << 16, 0, 0);
    Orient out {};
    FixedVec dir { 99, 99, 99 };
    model_NodeWorldPos(&out, &dir, &o, &n, nullptr);
    EXPECT_EQ(std::memcmp(&out, &o.place, sizeof out), 0);
    EXPECT_EQ(dir.x, 99) << "no direction without a model";

    FixedMatrix m;
    model_NodeWorldMatrix(&m, nullptr, &o, &n, nullptr);
    EXPECT_EQ(std::memcmp(&m, &o.transform, sizeof m), 0);
}

TEST_F(NodePositions, TheNodeIsPlacedByItsSegmentAndStraySegmentsBySegmentZero)
{
    TurnedModel model;
    const Dcb o = ObjectAt(10 << 16, 0, 0);
    struct Row
    {
        int32_t segment;
        int32_t x, y, z; // expected world position, whole units
        int32_t dx, dy; // expected direction
    } rows[] = {
        { 0, 11, 0, 2, 1, 0 },
        { 1, 10, -1, 2, 0, -1 }, // the quarter turn: +x -> -y
        { -1, 11, 0, 2, 1, 0 },
        { 2, 11, 0, 2, 1, 0 }, // past the last segment
        { 1000000, 11, 0, 2, 1, 0 },
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.segment);
        const ModelNode n = Node(r.segment, 1 << 16, 0, 2 << 16);
        Orient out {};
        FixedVec dir {};
        model_NodeWorldPos(&out, &dir, &o, &n, &model.header);
        EXPECT_NEAR(out.x, r.x << 16, 64);
        EXPECT_NEAR(out.y, r.y << 16, 64);
        EXPECT_NEAR(out.z, r.z << 16, 64);
        EXPECT_NEAR(dir.x, r.dx << 16, 64);
        EXPECT_NEAR(dir.y, r.dy << 16, 64);
        EXPECT_NEAR(dir.z, 0, 64);
    }
}

TEST_F(NodePositions, NodeMatrixTakesTheOffsetAsPositionAndTheDirectionAsForward)
{
    TurnedModel model;
    const Dcb o = ObjectAt(10 << 16, 0, 0);
    const ModelNode n = Node(-1, 1 << 16, 2 << 16, 3 << 16);
    FixedMatrix m;
    model_NodeWorldMatrix(&m, &o.transform, &o, &n, &model.header);
    EXPECT_NEAR(m.m[0][3], 11 << 16, 64);
    EXPECT_NEAR(m.m[1][3], 2 << 16, 64);
    EXPECT_NEAR(m.m[2][3], 3 << 16, 64);
    // Facing world x on an unturned segment: no rotation (1.0 is 2^22).
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            EXPECT_NEAR(m.m[r][c], r == c ? 0x400000 : 0, 64) << r << " " << c;
}

class ObjectLights : public ::testing::Test
{
protected:
    HWND window = nullptr;
    D3DRecProfile profile {};
    IDirect3DDevice8* dev = nullptr;
    void SetUp() override
    {
        window = gfxtest_Begin();
        ASSERT_NE(window, nullptr);
        d3dtest_DefaultProfile(&profile);
    }
    void OpenDevice()
    {
        dev = gfxtest_OpenDevice(window, &profile, 640, 480);
        ASSERT_NE(dev, nullptr);
        light_ResetTable();
    }
    void TearDown() override
    {
        light_ReleaseTable();
        light_ClearTable();
        gfxtest_End();
    }
};

TEST_F(ObjectLights, TheFlashIsMadeOnceAndMoved)
{
    Dcb o = ObjectAt(0, 0, 0);
    const FixedVec first { 1 << 16, 2 << 16, 3 << 16 }, second { 4 << 16, 5 << 16, 6 << 16 };
    // No device that draws lights: nothing is made and the next shot tries again.
    light_PlaceObjectLight(&o, &first, 0);
    EXPECT_EQ(o.light, 0);

    OpenDevice();
    light_PlaceObjectLight(&o, &first, 0);
    ASSERT_NE(o.light, 0);
    const int16_t h = o.light;
    light_PlaceObjectLight(&o, &second, 0);
    EXPECT_EQ(o.light, h);
    EXPECT_EQ(LightCount, 1);
    const DynamicLight* l = light_Entry((uint16_t)h);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->radius, 0x18000);
    // 0xFFE0A0: red 255, green 224, blue 160, each / 256.
    EXPECT_FLOAT_EQ(l->red, 255.0f / 256.0f);
    EXPECT_FLOAT_EQ(l->green, 224.0f / 256.0f);
    EXPECT_FLOAT_EQ(l->blue, 160.0f / 256.0f);
    EXPECT_EQ(l->position.x, 4 << 16);
    EXPECT_EQ(l->position.z, 6 << 16);
    EXPECT_EQ(l->type, LIGHT_HOLD);
    EXPECT_EQ(l->countdown, 5);
    EXPECT_EQ(l->building, &o);
    EXPECT_FLOAT_EQ(l->intensity, 1.0f);
}

TEST_F(ObjectLights, EachLightPointOfTheModelGetsALight)
{
    OpenDevice();
    LightPoint points[3] {};
    // Render axes: (x, y, z) = (-world y, world z, world x).
    points[0].pos[1] = 1.0f; // one unit up
    points[0].radius = 2.0f;
    points[1].pos[0] = -3.0f; // world y + 3
    points[1].radius = 0.5f;
    points[1].colour.kind = 20;
    points[2].pos[2] = 4.0f; // world x + 4
    points[2].radius = 1.0f;
    points[2].room = 3;
    LightBlock block {};
    block.count = 3;
    block.lights = points;
    ModelHeader model {};
    model.lights = &block;
    Dcb o = ObjectAt(5 << 16, 0, 0);
    o.model = &model;

    light_AddModelLights(&o);
    EXPECT_EQ(LightCount, 3);
    const DynamicLight* l = light_Entry((uint16_t)o.light);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l, &LightTable[2]) << "the object keeps the last handle";
    struct Row
    {
        int32_t x, y, z, radius;
    } rows[] = { { 5, 0, 1, 0x20000 }, { 5, 3, 0, 0x8000 }, { 9, 0, 0, 0x10000 } };
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(LightTable[i].position.x, rows[i].x << 16, 2);
        EXPECT_NEAR(LightTable[i].position.y, rows[i].y << 16, 2);
        EXPECT_NEAR(LightTable[i].position.z, rows[i].z << 16, 2);
        EXPECT_EQ(LightTable[i].radius, rows[i].radius);
        EXPECT_EQ(LightTable[i].type, LIGHT_STEADY);
        EXPECT_FLOAT_EQ(LightTable[i].red, 255.0f / 256.0f);
    }
    EXPECT_EQ(LightTable[0].colourController, nullptr);
    EXPECT_EQ(LightTable[1].colourController, &points[1].colour);
    EXPECT_EQ(LightTable[2].building, &o);
    EXPECT_EQ(LightTable[2].visibilityBit, 3);
    EXPECT_EQ(LightTable[0].building, nullptr) << "outside every building";

    // A model without light points adds nothing.
    block.count = 0;
    Dcb other = ObjectAt(0, 0, 0);
    other.model = &model;
    light_AddModelLights(&other);
    EXPECT_EQ(LightCount, 3);
    EXPECT_EQ(other.light, 0);
}

} // namespace
