// Segment tests over box objects on flat ground: the segment record, the
// first-hit volume sweep, the shortening traversal with its people and
// not-reported blockers, triangles with their flags and materials, the point
// in a triangle, the guarded division, the combined verdicts and the water.
#include "world/segment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "core/errlog.h"
#include "support/queryworld.h"
#include "terrain/env.h"
#include "world/coll.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

class SegmentTestF : public QueryWorldTest
{
protected:
    SegmentTest Seg(FixedVec a, FixedVec b, int32_t widening = 0)
    {
        SegmentTest s;
        EXPECT_EQ(coll_InitSegment(&s, &a, &b, widening), 0);
        return s;
    }
};

TEST_F(SegmentTestF, SegmentRecordRejectsBelowSixteenRawUnits)
{
    const struct
    {
        FixedVec end;
        int result;
        int32_t length;
        int32_t dir[3];
    } cases[] = {
        { { 15, 0, 0 }, 1, 0, { 0, 0, 0 } },
        { { 9, 12, 0 }, 1, 0, { 0, 0, 0 } }, // 15 along a diagonal
        { { 16, 0, 0 }, 0, 16, { U, 0, 0 } },
        { { 0, 0, -16 }, 0, 16, { 0, 0, -U } },
        // 3-4-5: 0.6 and 0.8 of 65536, truncated
        { { 3 * U, 4 * U, 0 }, 0, 5 * U, { 39321, 52428, 0 } },
    };
    const FixedVec origin = { 0, 0, 0 };
    for (const auto& c : cases) {
        SegmentTest s;
        memset(&s, 0x5A, sizeof s);
        EXPECT_EQ(coll_InitSegment(&s, &origin, &c.end, 7), c.result);
        EXPECT_EQ(s.length, c.length);
        for (int k = 0; k < 3; k++) EXPECT_EQ(s.direction[k], c.dir[k]);
        if (c.result) {
            EXPECT_EQ(s.widening, 0); // cleared
            EXPECT_EQ(s.excluded[0], nullptr);
        } else {
            EXPECT_EQ(s.widening, 7);
            EXPECT_EQ(s.boxMin[0], 0);
            EXPECT_EQ(s.boxMax[1], c.end.y > 0 ? c.end.y : 0);
            EXPECT_EQ(s.boxMin[2], c.end.z < 0 ? c.end.z : 0);
        }
    }
    // A segment across the whole world keeps a unit direction.
    const FixedVec w0 = { -30000 * U, 0, 0 }, w1 = { 30000 * U, 0, 0 };
    SegmentTest s;
    ASSERT_EQ(coll_InitSegment(&s, &w0, &w1, 0), 0);
    EXPECT_EQ(s.length, INT32_MAX);
    EXPECT_EQ(s.direction[0], U);
}

TEST_F(SegmentTestF, VolumeSweepReportsTheFirstObjectInArrayOrder)
{
    D(0, &crate, 10);
    D(1, &crate, 5);
    SegmentTest s = Seg(At(0), At(20));
    EXPECT_EQ(coll_SegmentVsObjects(DItems, DItemCount, &s), 0);
    EXPECT_EQ(s.hit, 1);
    EXPECT_EQ(s.hitIndex, 0); // the far one, first in the array
    EXPECT_EQ(s.hitDistance, 10 * U); // closest approach to its centre
    // Within the bounding sphere (1.5 < 1.73) but beside the box: no hit.
    SegmentTest beside = Seg(At(0, 1.5), At(20, 1.5));
    EXPECT_EQ(coll_SegmentVsObjects(DItems, DItemCount, &beside), 1);
    EXPECT_EQ(beside.hit, 0);
    // Without a definition or hidden, an object is never hit.
    DItems[0].flags |= DCB_INACTIVE;
    DItems[1].def = nullptr;
    SegmentTest none = Seg(At(0), At(20));
    EXPECT_EQ(coll_SegmentVsObjects(DItems, DItemCount, &none), 1);
}

TEST_F(SegmentTestF, TraversalShortensToTheNearestBlocker)
{
    D(0, &crate, 10);
    D(1, &crate, 5);
    SegmentTest s = Seg(At(0), At(20));
    EXPECT_EQ(coll_ObjectBlocks(DItems, DItemCount, &s, 0), 0);
    EXPECT_EQ(s.hit, 1);
    EXPECT_EQ(s.hitIndex, 1);
    // The near box's face at x = 4.
    const FixedVec face = At(4);
    EXPECT_EQ(s.end[0], face.x);
    EXPECT_EQ(s.end[1], face.y);
    EXPECT_EQ(s.end[2], face.z);
    EXPECT_EQ(s.length, 4 * U);
    EXPECT_EQ(s.hitDistance, 4 * U);
    EXPECT_EQ(s.boxMax[0], face.x);
    // Nothing on the line: clear, the segment as it was.
    SegmentTest clear = Seg(At(0, 5), At(20, 5));
    EXPECT_EQ(coll_ObjectBlocks(DItems, DItemCount, &clear, 0), 1);
    EXPECT_EQ(clear.hit, 0);
    EXPECT_EQ(clear.hitDistance, 20 * U);
}

TEST_F(SegmentTestF, HusksShortenWithoutBeingReportedAndUntargetablesNeedAccepting)
{
    Dcb* far = D(0, &crate, 10);
    Dcb* husk = D(1, &crate, 5);
    husk->flags |= DCB_HUSK;
    SegmentTest s = Seg(At(0), At(20));
    EXPECT_EQ(coll_ObjectBlocks(DItems, DItemCount, &s, 0), 0);
    EXPECT_EQ(s.hit, 0);
    EXPECT_EQ(s.hitIndex, 0);
    EXPECT_EQ(s.length, 4 * U);
    EXPECT_EQ(s.hitDistance, 4 * U);
    SegmentTest accepted = Seg(At(0), At(20));
    EXPECT_EQ(coll_ObjectBlocks(DItems, DItemCount, &accepted, 1), 0);
    EXPECT_EQ(accepted.hit, 1);
    EXPECT_EQ(accepted.hitIndex, 1);

    husk->flags = DCB_NO_TARGET;
    far->flags = DCB_NO_TARGET;
    SegmentTest skipped = Seg(At(0), At(20));
    EXPECT_EQ(coll_ObjectBlocks(DItems, DItemCount, &skipped, 0), 1);
    SegmentTest taken = Seg(At(0), At(20));
    EXPECT_EQ(coll_ObjectBlocks(DItems, DItemCount, &taken, 1), 0);
    EXPECT_EQ(taken.hit, 1);
    EXPECT_EQ(taken.hitIndex, 1);
}

TEST_F(SegmentTestF, PeopleOfTheViewersSideBlockOnlyFromThreeUnitsOut)
{
    const struct
    {
        double x;
        int8_t side;
        int blocks;
    } cases[] = {
        { 2.9, 1, 0 },
        { 3.1, 1, 1 },
        { 2.9, 2, 1 },
        { 1.0, 2, 1 },
    };
    for (const auto& c : cases) {
        world_Clear();
        Dcb* viewer = P(0, 1, 0);
        P(1, c.side, c.x);
        SegmentTest s = Seg(At(0), At(10));
        s.excluded[0] = viewer;
        EXPECT_EQ(coll_ObjectBlocks(OItems, OItemCount, &s, 0), c.blocks ? 0 : 1) << c.x << " side " << (int)c.side;
        if (c.blocks) {
            EXPECT_EQ(s.hitIndex, 1);
            // A person stops the segment at its closest approach.
            EXPECT_NEAR(s.length, c.x * U, 2);
        }
    }
}

TEST_F(SegmentTestF, WideningThickensEveryObject)
{
    D(0, &crate, 5, 0, 0, &thin);
    SegmentTest narrow = Seg(At(0, 1.3), At(10, 1.3));
    EXPECT_EQ(coll_ObjectBlocks(DItems, DItemCount, &narrow, 0), 1);
    SegmentTest wide = Seg(At(0, 1.3), At(10, 1.3), U / 2);
    EXPECT_EQ(coll_ObjectBlocks(DItems, DItemCount, &wide, 0), 0);
    EXPECT_EQ(wide.hit, 1);
}

TEST_F(SegmentTestF, IndestructibleSweepPassesVehiclesAndDestructibles)
{
    D(0, &vehicle, 3)->flags |= DCB_INDESTRUCTIBLE;
    D(1, &crate, 5);
    D(2, &building, 7)->flags |= DCB_INDESTRUCTIBLE;
    SegmentTest s = Seg(At(0), At(20));
    EXPECT_EQ(coll_IndestructibleBlocks(DItems, DItemCount, &s, 0), 0);
    EXPECT_EQ(s.hitIndex, 2);
    EXPECT_EQ(s.length, 6 * U);
}

TEST_F(SegmentTestF, TrianglesHitFirstOrNearestAndHonourTheirFlags)
{
    D(0, &crate, 10);
    D(1, &crate, 5);
    // Off the faces' diagonals, so the point lies inside one triangle.
    const FixedVec a = At(0, 0.3, 0.2), b = At(20, 0.3, 0.2);
    SegmentTest first = Seg(a, b);
    EXPECT_EQ(coll_RayVsSphereModel(DItems, DItemCount, &first), 0);
    EXPECT_EQ(first.hitIndex, 0);
    EXPECT_EQ(first.hitDistance, 9 * U); // the far box's near face
    EXPECT_EQ(first.hitNode, 0);
    EXPECT_EQ(first.hitPolygon, 0);
    SegmentTest nearest = Seg(a, b);
    EXPECT_EQ(coll_SegmentVsSphereModel(DItems, DItemCount, &nearest), 4 * U);
    EXPECT_EQ(nearest.hitIndex, 1);

    // Faces flagged never-hit are passed through.
    BoxModel never {}, glassy {};
    boxtest_Model(&never, 1, 1, 1);
    boxtest_Model(&glassy, 1, 1, 1);
    for (CollisionFace& f : never.coll.faces) f.flags = SEG_FACE_NEVER;
    for (CollisionFace& f : glassy.coll.faces) f.material = SEG_MATERIAL_GLASS;
    D(0, &crate, 10, 0, 0, &never);
    D(1, &crate, 5, 0, 0, &never);
    SegmentTest none = Seg(a, b);
    EXPECT_EQ(coll_SegmentVsSphereModel(DItems, DItemCount, &none), 0);
    EXPECT_EQ(coll_RayVsSphereModel(DItems, DItemCount, &none), 1);
    // Glass counts only with a second exclusion.
    D(1, &crate, 5, 0, 0, &glassy);
    SegmentTest glass = Seg(a, b);
    EXPECT_EQ(coll_SegmentVsSphereModel(DItems, DItemCount, &glass), 0);
    glass.excluded[1] = &MItems[7];
    EXPECT_EQ(coll_SegmentVsSphereModel(DItems, DItemCount, &glass), 4 * U);
    EXPECT_EQ(glass.hitMaterial, SEG_MATERIAL_GLASS);
}

TEST_F(SegmentTestF, PointInTriangleByProjection)
{
    // 1/256 units: a unit right triangle in x-y and one in y-z.
    CollisionVertex v[6] = { { 0, 0, 0, {} }, { 256, 0, 0, {} }, { 0, 256, 0, {} }, { 0, 0, 0, {} }, { 0, 256, 0, {} },
        { 0, 0, 256, {} } };
    CollisionFace xy {}, yz {};
    xy.vertex[0] = 0, xy.vertex[1] = 1, xy.vertex[2] = 2;
    yz.vertex[0] = 3, yz.vertex[1] = 4, yz.vertex[2] = 5;
    const struct
    {
        const CollisionFace* face;
        double x, y, z;
        uint32_t projection;
        int inside;
    } cases[] = {
        { &xy, 0.25, 0.25, 0, SEG_PROJECT_XY, 1 },
        { &xy, 0.25, 0.25, 9, 0, 1 }, // no flag: x-y
        { &xy, 0.75, 0.75, 0, SEG_PROJECT_XY, 0 },
        { &xy, -0.1, 0.5, 0, SEG_PROJECT_XY, 0 },
        { &xy, 1.5, 0.1, 0, SEG_PROJECT_XY, 0 },
        { &xy, 0.25, 0.25, 0, SEG_PROJECT_XZ, 0 }, // edge-on
        { &yz, 7, 0.25, 0.25, SEG_PROJECT_YZ, 1 },
        { &yz, 7, 0.8, 0.8, SEG_PROJECT_YZ, 0 },
    };
    for (const auto& c : cases) {
        const int32_t p[3] = { (int32_t)(c.x * U), (int32_t)(c.y * U), (int32_t)(c.z * U) };
        EXPECT_EQ(coll_PointInPolygon(p, c.face, v, c.projection), c.inside) << c.x << " " << c.y << " " << c.z;
    }
}

TEST_F(SegmentTestF, OverflowingTriangleDivisionIsLoggedAndTakesTheFarDistance)
{
    ErrLogEnabled = 1;
    std::remove("_errlog.txt");
    boxtest_Place(DItems, 0, &DItemCount, &crate, &box, 0, 0.3, 0.2);
    SegmentTest s;
    const FixedVec a = { -30000 * U, (int32_t)(0.3 * U), (int32_t)(0.2 * U) };
    const FixedVec b = { 30000 * U, a.y, a.z };
    ASSERT_EQ(coll_InitSegment(&s, &a, &b, 0), 0);
    EXPECT_EQ(coll_RayVsSphereModel(DItems, DItemCount, &s), 0);
    EXPECT_EQ(s.hitDistance, 0x40000000);
    ErrLogEnabled = 0;
    std::ifstream f("_errlog.txt");
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_NE(text.str().find("Check Divide Error: "), std::string::npos) << text.str();
}

TEST_F(SegmentTestF, WaterCrossingBothWaysButNeverFromTheLevel)
{
    EnvSettings.waterHeight = 10 * U;
    const struct
    {
        double z0, x1, z1;
        int result;
        double distance; // units
    } cases[] = {
        { 20, 0, 0, 0, 10 },
        { 0, 0, 20, 0, 10 }, // rising: still a positive distance
        { 10, 0, 0, 1, 0 }, // starts on the level
        { 20, 0, 15, 1, 0 },
        { 20, 40, 0, 0, 22.3607 }, // 10 / sin of the slope (20 / 44.72)
    };
    for (const auto& c : cases) {
        SegmentTest s;
        const FixedVec a = { 0, 0, (int32_t)(c.z0 * U) }, b = { (int32_t)(c.x1 * U), 0, (int32_t)(c.z1 * U) };
        ASSERT_EQ(coll_InitSegment(&s, &a, &b, 0), 0);
        EXPECT_EQ(coll_SegmentWaterCrossing(&s), c.result) << c.z0 << " " << c.z1;
        if (c.result == 0) {
            EXPECT_NEAR(s.hitDistance / 65536.0, c.distance, 0.001);
        }
    }
    // Long and nearly flat: the direction's z is 0; the crossing is taken
    // from the share of the height change (halfway here).
    SegmentTest flat;
    const FixedVec a = { 0, 0, 10 * U + 1 }, b = { 30000 * U, 0, 10 * U - 1 };
    ASSERT_EQ(coll_InitSegment(&flat, &a, &b, 0), 0);
    ASSERT_EQ(flat.direction[2], 0);
    EXPECT_EQ(coll_SegmentWaterCrossing(&flat), 0);
    EXPECT_NEAR(flat.hitDistance / 65536.0, 15000, 1);
}

TEST_F(SegmentTestF, CombinedVerdictsBetweenTwoPoints)
{
    Dcb* a = P(0, 1, 0);
    Dcb* b = P(1, 2, 20);
    const FixedVec pa = At(0), pb = At(20);
    EXPECT_EQ(coll_RayVsObject(a, &pa, b, &pa), 1); // no length
    EXPECT_EQ(coll_RayVsObject(a, &pa, b, &pb), 1);
    D(0, &crate, 10, 0.3, 0.2);
    EXPECT_EQ(coll_RayVsObject(a, &pa, b, &pb), -9 * U);
    // What b carries is left out with b.
    b->carried = &DItems[0];
    EXPECT_EQ(coll_RayVsObject(a, &pa, b, &pb), 1);
    EXPECT_EQ(coll_RayVsObjectNoTerrain(a, &pa, b, &pb), -9 * U);
    b->carried = nullptr;
    world_Clear();
    a = P(0, 1, 0);
    b = P(1, 2, 20);
    // Water at or above an end: clear under water.
    EnvSettings.waterHeight = (int32_t)(Z0 * U);
    EXPECT_EQ(coll_RayVsObject(a, &pa, b, &pb), 2);
    EnvSettings.waterHeight = 0;
    ViewDistance = 19 * U;
    EXPECT_EQ(coll_RayVsObject(a, &pa, b, &pb), 0);
    EXPECT_EQ(coll_RayVsObjectNoTerrain(a, &pa, b, &pb), 1);
    ViewDistance = 0x7FFFFFFF;
    const FixedVec f0 = At(-400), f1 = At(400);
    EXPECT_EQ(coll_RayVsObjectNoTerrain(a, &f0, b, &f1), 0); // 800 units
    // A ridge across the line: the terrain blocks unless an end is indoors.
    ASSERT_EQ(terraintest_Wall(0, 1023, 104, 115, 60), 0);
    EXPECT_EQ(coll_RayVsObject(a, &pa, b, &pb), 3);
    EXPECT_EQ(coll_RayVsObjectNoTerrain(a, &pa, b, &pb), 1);
    b->flags |= DCB_INDOORS;
    EXPECT_EQ(coll_RayVsObject(a, &pa, b, &pb), 1);
}

} // namespace
