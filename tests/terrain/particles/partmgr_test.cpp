// The view test of particle bounds: a view built from a view-times-projection
// matrix, spheres inside it, outside each of its six planes and straddling
// them; and the updates' test against the views drawn last, which holds back
// the emitters no view sees when their definition asks for it.
#include "terrain/particles/partmgr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "terrain/particles/partemit.h"
#include "terrain/particles/partfile.h"

namespace {

// A 90-degree view (left and right at 45 degrees, as top and bottom) with
// the near plane at 1 and the far one at 100, as the device takes it.
void Projection(float out[16])
{
    const float n = 1.0f, f = 100.0f;
    std::memset(out, 0, 16 * sizeof(float));
    out[0] = out[5] = 1.0f;
    out[10] = f / (f - n);
    out[11] = 1.0f;
    out[14] = -n * f / (f - n);
}

// view x projection, both row-major.
void Times(const float view[16], const float proj[16], float out[16])
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            out[r * 4 + c] = 0.0f;
            for (int k = 0; k < 4; k++)
                out[r * 4 + c] += view[r * 4 + k] * proj[k * 4 + c];
        }
}

// The camera at `eye` looking along +z; or, turned, along +x (right -z).
PartFrustum View(float eyeZ, bool alongX)
{
    float view[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -eyeZ, 1 };
    if (alongX) {
        const float turned[16] = { 0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1 };
        std::memcpy(view, turned, sizeof view);
    }
    float proj[16], vp[16];
    Projection(proj);
    Times(view, proj, vp);
    PartFrustum f;
    part_FrustumFromMatrix(vp, &f);
    return f;
}

struct SphereCase
{
    const char* what;
    float x, y, z, r;
    int seen;
};

TEST(PartFrustumTest, SpheresInsideOutsideEachPlaneAndStraddling)
{
    const PartFrustum f = View(0.0f, false);
    // Distances by hand: the left plane x + z >= 0 at 1/sqrt 2 a unit, the
    // near z >= 1, the far z <= 100.
    const SphereCase cases[] = {
        { "ahead", 0, 0, 10, 1, 1 },
        { "round the camera", 0, 0, 0, 2, 1 },
        { "behind", 0, 0, -10, 1, 0 },
        { "left", -20, 0, 10, 1, 0 },
        { "right", 20, 0, 10, 1, 0 },
        { "below", 0, -20, 10, 1, 0 },
        { "above", 0, 20, 10, 1, 0 },
        { "beyond the far plane", 0, 0, 110, 1, 0 },
        { "just left: 1.41 outside with radius 1", -12, 0, 10, 1, 0 },
        { "straddling the left plane (0.35 outside)", -10.5f, 0, 10, 1, 1 },
        { "straddling the top plane", 0, 10.5f, 10, 1, 1 },
        { "straddling the near plane", 0, 0, 0.5f, 1, 1 },
        { "straddling the far plane", 0, 0, 100.5f, 1, 1 },
        { "a large sphere off to the right", 30, 0, 10, 20, 1 },
    };
    for (const SphereCase& c : cases) {
        const float centre[3] = { c.x, c.y, c.z };
        EXPECT_EQ(part_SphereVisible(&f, centre, c.r), c.seen) << c.what;
    }
}

TEST(PartFrustumTest, TheViewMatrixPlacesAndTurnsIt)
{
    // The camera at z = -5: a point at z = -3 is 2 ahead, one at -7 behind.
    const PartFrustum back = View(-5.0f, false);
    const float ahead[3] = { 0, 0, -3 }, behind[3] = { 0, 0, -7 };
    EXPECT_EQ(part_SphereVisible(&back, ahead, 0.1f), 1);
    EXPECT_EQ(part_SphereVisible(&back, behind, 0.1f), 0);
    // Turned to look along +x: +x is ahead, +z to its left and -x behind.
    const PartFrustum turned = View(0.0f, true);
    const float alongX[3] = { 10, 0, 0 }, alongZ[3] = { 0, 0, 10 }, backX[3] = { -10, 0, 0 };
    EXPECT_EQ(part_SphereVisible(&turned, alongX, 1.0f), 1);
    EXPECT_EQ(part_SphereVisible(&turned, alongZ, 1.0f), 0);
    EXPECT_EQ(part_SphereVisible(&turned, backX, 1.0f), 0);
    // No projection set (all zero): nothing is culled.
    const float zero[16] = {};
    PartFrustum none;
    part_FrustumFromMatrix(zero, &none);
    EXPECT_EQ(part_SphereVisible(&none, backX, 1.0f), 1);
}

TEST(PartFrustumTest, ABoxIsSeenThroughTheSphereAroundIt)
{
    const float lo[3] = { -3, 0, 0 }, hi[3] = { 3, 8, 0 };
    float c[3];
    EXPECT_FLOAT_EQ(part_BoundsSphere(lo, hi, c), 5.0f);
    EXPECT_FLOAT_EQ(c[0], 0.0f);
    EXPECT_FLOAT_EQ(c[1], 4.0f);
    EXPECT_FLOAT_EQ(part_BoundsSphere(lo, lo, c), 0.01f) << "a point";
}

class PartViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        part_Shutdown();
        part_CreateManager();
        part_RegisterEmitterClasses();
    }
    void TearDown() override { part_Shutdown(); }
};

// The updates test against every view of the last frame: the water
// reflection's, the scope's and the main one; none drawn, all boxes pass.
TEST_F(PartViewsTest, UpdatesTestBoxesAgainstTheLastViewsDrawn)
{
    const float aheadLo[3] = { -1, -1, 9 }, aheadHi[3] = { 1, 1, 11 };
    const float behindLo[3] = { -1, -1, -11 }, behindHi[3] = { 1, 1, -9 };
    EXPECT_EQ(part_BoundsVisible(behindLo, behindHi), 1) << "no view drawn yet";
    const PartFrustum forward = View(0.0f, false);
    part_KeepView(&forward);
    EXPECT_EQ(part_BoundsVisible(aheadLo, aheadHi), 1);
    EXPECT_EQ(part_BoundsVisible(behindLo, behindHi), 0);
    // A view from far back (z = -30) sees the box at z = -10 too.
    const PartFrustum back = View(-30.0f, false);
    part_KeepView(&back);
    EXPECT_EQ(part_BoundsVisible(behindLo, behindHi), 1);
    // Four more views of the forward camera push the one from far back out.
    for (int i = 0; i < PART_VIEWS_KEPT; i++)
        part_KeepView(&forward);
    EXPECT_EQ(part_BoundsVisible(behindLo, behindHi), 0);
    for (int i = 0; i < 9; i++)
        part_KeepView(i == 8 ? &back : &forward);
    EXPECT_EQ(part_BoundsVisible(behindLo, behindHi), 1) << "the ring keeps the newest";
}

// An emitter whose definition holds it back while it is not seen emits
// nothing behind the camera and goes on once it is in view.
TEST_F(PartViewsTest, AnEmitterNoViewSeesIsNotUpdatedWhenItsDefinitionSaysSo)
{
    const std::string text = "[particledef]\n{\nid = p;\nflags = NOVISNOUPDATE;\nemit_rate = 50;\nage = 5;\n"
                             "speed = 0;\ngravity = 0;\ngraphic1 = a.tga;\n}\n[effectdef]\n{\nid = fx;\npdefs = p;\n}\n";
    part_ReadDefinitionBuffer(text.data(), text.size(), "t.ptl");
    part_ResolveAll();
    const float behind[3] = { 0, 0, -10 }, up[3] = { 0, 1, 0 };
    EffectInstance* fx = part_CreateEffect(part_FindEffectDef("fx"), behind, up, 1);
    ASSERT_NE(fx, nullptr);
    fx->visible = 1;
    const ParticleEmitter* e = (ParticleEmitter*)part_ListFirst(&fx->emitters)->data;
    const PartFrustum forward = View(0.0f, false);
    part_KeepView(&forward);
    for (int i = 0; i < 30; i++)
        part_UpdateEffects(0.02f);
    EXPECT_EQ(e->count, 0) << "behind the camera";
    const float ahead[3] = { 0, 0, 10 };
    part_MoveEffect(fx, ahead);
    for (int i = 0; i < 30; i++)
        part_UpdateEffects(0.02f);
    EXPECT_GT(e->count, 0) << "in view";
}

} // namespace
