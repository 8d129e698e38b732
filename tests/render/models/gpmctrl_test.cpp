// Controller evaluation and the per-segment node matrices.
#include "render/models/gpmctrl.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/models/ctrlreg.h"
#include "render/models/gpmfile.h"

namespace {

constexpr float kEps = 1e-5f;

class GpmCtrl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(CtrlRegValues, 0, sizeof CtrlRegValues);
        model_SetFrameTime(0);
        Matrix4 id;
        math_Matrix4Identity(&id);
        model_SetCameraMatrix(&id);
    }
    void TearDown() override { std::memset(CtrlRegValues, 0, sizeof CtrlRegValues); }
};

// A render model of n segments with a node table, every base matrix the
// identity.
struct Rig
{
    RenderModel m {};
    ModelSegment segs[4] {};
    RenderNode nodes[4] {};
    Matrix4 base[4];

    explicit Rig(int n)
    {
        m.segmentCount = n;
        m.segments = segs;
        m.nodes = nodes;
        for (int i = 0; i < 4; i++) {
            nodes[i].parent = (uint8_t)i;
            nodes[i].segment = (uint8_t)i;
            math_Matrix4Identity(&base[i]);
        }
    }
    const Matrix4* Build(const Matrix4* object = nullptr) { return model_BuildNodeMatrices(&m, base, object); }
};

void Apply(const Matrix4& M, float x, float y, float z, float out[3])
{
    for (int c = 0; c < 3; c++)
        out[c] = x * M.m[0][c] + y * M.m[1][c] + z * M.m[2][c] + M.m[3][c];
}

#define EXPECT_POINT(M, x, y, z, ex, ey, ez)                                                                 \
    do {                                                                                                     \
        float p_[3];                                                                                         \
        Apply(M, x, y, z, p_);                                                                               \
        EXPECT_NEAR(p_[0], ex, kEps);                                                                        \
        EXPECT_NEAR(p_[1], ey, kEps);                                                                        \
        EXPECT_NEAR(p_[2], ez, kEps);                                                                        \
    } while (0)

TEST_F(GpmCtrl, NodeValuesAndScalars)
{
    CtrlRegValues[7] = 0x10000;
    CtrlRegValues[8] = 0x8000;
    // Ramp-up waveform (kind 16 + 4): the sample at phase p is p with its low
    // byte cleared. rate 16 at t = 256 (1000 ms) gives phase 4096.
    model_SetFrameTime(1000);
    struct Case
    {
        NodeController c;
        float value; // 16.16
    } values[] = {
        { { 0, 0, 0, 100, 200 }, 0.0f },
        { { 24, 0, 0, 128, 0 }, 32768.0f },
        { { 113, 7, 0, 100, 4096 }, 4096.0f * 256 },
        { { 113, 9, 0, 100, 4096 }, 100.0f * 256 }, // register 9 holds 0
        { { 113, 8, 0, -256, 256 }, 0.0f },
        { { 20, 0, 16, 0, 256 }, 4096.0f },
        { { 20, 0x12, 0, 0, 256 }, 0x1200 }, // phase offset in 1/256 period
    };
    for (const Case& v : values)
        EXPECT_FLOAT_EQ(model_EvalNodeValue(&v.c), v.value) << (int)v.c.kind << " " << v.c.low;

    struct Scalar
    {
        NodeController c;
        uint32_t t;
        float value;
    } scalars[] = {
        { { 0, 0, 0, 0, 0 }, 0, 1.0f },
        { { 24, 0, 0, 51, 0 }, 0, 0.2f },
        { { 113, 8, 0, 0, 255 }, 0, 127.0f / 255 }, // (0x8000 * 255) >> 16
        { { 20, 0, 256, 0, 255 }, 16, 15.0f / 255 }, // phase 4096: (4096 * 255) >> 16
        { { 20, 0, 256, 0, 255 }, 256 + 16, 15.0f / 255 }, // a whole period later
    };
    for (const Scalar& s : scalars)
        EXPECT_FLOAT_EQ(model_EvalScalar(&s.c, s.t), s.value) << (int)s.c.kind << " t " << s.t;
}

TEST_F(GpmCtrl, PhaseTimeWrapsWithTheClock)
{
    model_SetFrameTime(1000);
    EXPECT_EQ(model_PhaseTime(), 256u);
    // 20,000,000 * 256 = 5,120,000,000, less 2^32 = 825,032,704.
    model_SetFrameTime(20000000);
    EXPECT_EQ(model_PhaseTime(), 825032u);
}

TEST_F(GpmCtrl, Colours)
{
    CtrlRegValues[3] = 0x8000;
    D3DCOLORVALUE c { 9, 9, 9, 0.5f };
    const ColourController constant { 24, 0, 0, 0x336699, 0xFFFFFF };
    model_EvalColour(&c, &constant, 0);
    EXPECT_FLOAT_EQ(c.r, 0.2f);
    EXPECT_FLOAT_EQ(c.g, 0.4f);
    EXPECT_FLOAT_EQ(c.b, 0.6f);
    EXPECT_FLOAT_EQ(c.a, 0.5f);

    // 114 reads a register for colours; half way from black to FF8000.
    const ColourController reg { 114, 3, 0, 0x000000, 0xFF8000 };
    EXPECT_EQ(model_EvalColour(&c, &reg, 0), &c);
    EXPECT_FLOAT_EQ(c.r, 127.0f / 255);
    EXPECT_FLOAT_EQ(c.g, 64.0f / 255);
    EXPECT_FLOAT_EQ(c.b, 0.0f);

    // Ramp waveform at 1000 ms: phase 4096, (4096 * 255) >> 16 = 15 of red.
    model_SetFrameTime(1000);
    const ColourController wave { 20, 0, 16, 0x000000, 0xFF0000 };
    model_EvalColourNow(&c, &wave);
    EXPECT_FLOAT_EQ(c.r, 15.0f / 255);

    D3DCOLORVALUE kept { 0.1f, 0.2f, 0.3f, 0.4f };
    const ColourController none { 0, 0, 0, 0xFFFFFF, 0xFFFFFF };
    model_EvalColour(&kept, &none, 0);
    EXPECT_FLOAT_EQ(kept.r, 0.1f);
    EXPECT_FLOAT_EQ(kept.b, 0.3f);

    EXPECT_EQ(model_PackColour(1.0f, 0.5f, 0.0f), 0xFF7F00u);
    EXPECT_EQ(model_PackColour(0.2f, 0.4f, 0.6f), 0x336699u);
    EXPECT_EQ(model_PackColour(1.5f, -0.2f, 1.0f), 0xFF00FFu); // held to the channel
}

TEST_F(GpmCtrl, WithoutNodesTheBaseIsUsedAsItIs)
{
    Rig r(2);
    r.m.nodes = nullptr;
    EXPECT_EQ(r.Build(), r.base);

    Matrix4 w;
    math_Matrix4Translation(&w, 1, 2, 3);
    r.base[1].m[3][3] = 0.0f;
    const Matrix4* out = r.Build(&w);
    ASSERT_EQ(out, model_NodeMatrixArray());
    EXPECT_POINT(out[0], 0, 0, 0, 1, 2, 3);
    EXPECT_POINT(out[1], 0, 0, 0, 0, 0, 0); // hidden: not moved
    EXPECT_EQ(out[1].m[3][3], 0.0f);
}

TEST_F(GpmCtrl, UniformScaleHalvesAboutThePivotWhereTheParentPutsIt)
{
    Rig r(2);
    // Node 0 stands still on a base moved 5 along x; node 1 hangs from it
    // with its pivot at (0, 1, 0) and halves.
    math_Matrix4Translation(&r.base[0], 5, 0, 0);
    r.segs[1].pivot[1] = 1.0f;
    r.nodes[1].parent = 0;
    r.nodes[1].flags = GPM_NODE_ANIMATED | GPM_NODE_UNIFORM_SCALE;
    r.nodes[1].ctrl[3] = { 24, 0, 0, 128, 0 };
    const Matrix4* out = r.Build();
    EXPECT_POINT(out[0], 0, 0, 0, 5, 0, 0);
    EXPECT_POINT(out[1], 0, 1, 0, 5, 1, 0); // the pivot
    EXPECT_POINT(out[1], 2, 3, 0, 6, 2, 0); // (2, 2) from the pivot becomes (1, 1)
    EXPECT_EQ(out[1].m[3][3], 1.0f);
}

TEST_F(GpmCtrl, RegisterRotationTurnsBetweenLowAndHigh)
{
    // Y rotation of kind 113 on register 7: low a half turn, high a quarter.
    // A quarter turn about Y takes +x to -z (left-handed).
    struct Case
    {
        int32_t reg;
        float x, z;
    } cases[] = { { 0x10000, 0, -1 }, { 0, -1, 0 } };
    for (const Case& c : cases) {
        Rig r(1);
        CtrlRegValues[7] = c.reg;
        r.nodes[0].flags = GPM_NODE_ANIMATED | GPM_NODE_ROTATION;
        r.nodes[0].ctrl[0] = { 113, 7, 0, 8192, 4096 };
        SCOPED_TRACE(c.reg);
        EXPECT_POINT(r.Build()[0], 1, 0, 0, c.x, 0, c.z);
    }
}

TEST_F(GpmCtrl, ReversedFlagTurnsZXYInsteadOfYXZ)
{
    // Quarter turns about Y and X. Y then X: +x -> -z -> +y. X then Y: +x
    // stays, then -> -z.
    struct Case
    {
        uint32_t flags;
        float x, y, z;
    } cases[] = { { 0, 0, 1, 0 }, { MODEL_NODE_ZXY, 0, 0, -1 } };
    for (const Case& c : cases) {
        Rig r(1);
        r.nodes[0].flags = GPM_NODE_ANIMATED | GPM_NODE_ROTATION | c.flags;
        r.nodes[0].ctrl[0] = { 24, 0, 0, 4096, 0 };
        r.nodes[0].ctrl[1] = { 24, 0, 0, 4096, 0 };
        SCOPED_TRACE(c.flags);
        EXPECT_POINT(r.Build()[0], 1, 0, 0, c.x, c.y, c.z);
    }
}

TEST_F(GpmCtrl, FrameMatrixTurnsInItsOwnFrame)
{
    // Frame 1 is a quarter turn about Z (+x -> +y). A quarter turn about Y
    // inside it is a quarter turn about X outside: +y -> +z, and +x, on the
    // axis, stays.
    NodeMatrix table[2] {};
    Matrix4 f;
    math_Matrix4RotationZ(&f, 1.5707963f);
    std::memcpy(table[1].m, f.m, sizeof table[1].m);
    Rig r(1);
    r.m.matrices = table;
    r.nodes[0].frameMatrix = 1;
    r.nodes[0].flags = GPM_NODE_ANIMATED | GPM_NODE_ROTATION;
    r.nodes[0].ctrl[0] = { 24, 0, 0, 4096, 0 };
    const Matrix4* out = r.Build();
    EXPECT_POINT(out[0], 0, 1, 0, 0, 0, 1);
    EXPECT_POINT(out[0], 1, 0, 0, 1, 0, 0);
}

TEST_F(GpmCtrl, SpinFollowsTheClock)
{
    // A float of 1.0 (0x3F800000) at 12: one turn a second about Y.
    Rig r(1);
    r.nodes[0].flags = GPM_NODE_ANIMATED | MODEL_NODE_SPIN;
    r.nodes[0].ctrl[0] = { 0x00, 0x00, 0x3F80, 0, 0 };
    model_SetFrameTime(250);
    EXPECT_POINT(r.Build()[0], 1, 0, 0, 0, 0, -1);
    model_SetFrameTime(10500); // ten and a half turns
    EXPECT_POINT(r.Build()[0], 1, 0, 0, -1, 0, 0);
}

TEST_F(GpmCtrl, HiddenSegmentsStayHiddenAndUnmoved)
{
    Rig r(2);
    r.base[1].m[3][3] = 0.0f;
    r.nodes[0].segment = 1; // takes its weight from segment 1's base
    r.nodes[0].flags = GPM_NODE_ANIMATED | GPM_NODE_UNIFORM_SCALE;
    r.nodes[0].ctrl[3] = { 24, 0, 0, 512, 0 };
    Matrix4 w;
    math_Matrix4Translation(&w, 7, 0, 0);
    const Matrix4* out = r.Build(&w);
    EXPECT_EQ(out[0].m[3][3], 0.0f);
    EXPECT_POINT(out[0], 1, 0, 0, 2, 0, 0); // scaled, not carried by the object
    EXPECT_EQ(out[1].m[3][3], 0.0f);
}

TEST_F(GpmCtrl, CameraFacingNodesCopyTheCamera)
{
    // The camera turned a quarter about Y and standing at (10, 0, 0).
    Matrix4 cam;
    math_Matrix4RotationY(&cam, 1.5707963f);
    cam.m[3][0] = 10;
    model_SetCameraMatrix(&cam);
    Rig r(2);
    math_Matrix4Translation(&r.base[0], 1, 2, 3);
    math_Matrix4Translation(&r.base[1], 1, 2, 3);
    r.segs[1].pivot[0] = 1.0f;
    r.nodes[0].flags = GPM_NODE_ANIMATED | MODEL_NODE_FACE_CAMERA;
    r.nodes[1].flags = GPM_NODE_ANIMATED | MODEL_NODE_FACE_CAMERA_UPRIGHT;
    const Matrix4* out = r.Build();
    // Facing: the camera's rotation placed on the segment's origin.
    EXPECT_POINT(out[0], 0, 0, 0, 1, 2, 3);
    EXPECT_POINT(out[0], 1, 0, 0, 1, 2, 2);
    // Upright: the pivot lands on Q = (2, 2, 3); the up row is (0, 1, 0) and
    // the third row is (-r.z, 0, r.x) for the first row r = (0, 0, -1).
    EXPECT_POINT(out[1], 1, 0, 0, 2, 2, 3);
    EXPECT_POINT(out[1], 0, 1, 0, 2, 3, 4);
    EXPECT_POINT(out[1], 0, 0, 1, 3, 2, 4);
}

} // namespace
