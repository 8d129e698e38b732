// Line-of-sight and nearest-hit queries over box objects on flat ground with
// a ridge: terrain first (skipped indoors and under the ground), what never
// blocks (mounts, carried things, loads on the viewer), the near list and
// its kinds, blasts, the nearest object or person and the hit point.
#include "world/sight.h"

#include <gtest/gtest.h>

#include "render/models/gpmfile.h"

#include "soldiers/player.h"
#include "support/queryworld.h"
#include "terrain/env.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/tick.h"

namespace {

class SightTest : public QueryWorldTest
{
protected:
    Dcb* a = nullptr;
    Dcb* b = nullptr;
    FixedVec pa {}, pb {};
    void SetUp() override
    {
        QueryWorldTest::SetUp();
        a = P(0, 1, 0);
        b = P(1, 2, 20);
        pa = At(0);
        pb = At(20);
        WorldTick.nearUsed = 0;
    }
    // a's near list: the given objects, in order.
    void Near(std::initializer_list<Dcb*> objects)
    {
        a->near_first = &WorldTick.nearArray[WorldTick.nearUsed];
        a->near_count = 0;
        for (Dcb* o : objects) {
            WorldTick.nearArray[WorldTick.nearUsed++] = o;
            a->near_count++;
        }
    }
};

TEST_F(SightTest, TerrainFirstThenStaticAndMovingObjects)
{
    EXPECT_EQ(coll_LineOfSight(a, b, &pa, &pb, 0), 1);
    D(0, &crate, 10);
    EXPECT_EQ(coll_LineOfSight(a, b, &pa, &pb, 0), 0);
    world_Clear();
    a = P(0, 1, 0);
    b = P(1, 2, 20);
    M(0, &crate, 10);
    EXPECT_EQ(coll_LineOfSight(a, b, &pa, &pb, 0), 0);
    // Closer than 16 raw units: always clear.
    const FixedVec near = { pa.x + 15, pa.y, pa.z };
    const FixedVec inBox = At(10);
    const FixedVec inBox2 = { inBox.x + 15, inBox.y, inBox.z };
    EXPECT_EQ(coll_LineOfSight(a, b, &inBox, &inBox2, 0), 1);
    EXPECT_EQ(coll_LineOfSight(a, b, &pa, &near, 0), 1);
    world_Clear();
    a = P(0, 1, 0);
    b = P(1, 2, 20);
    ASSERT_EQ(terraintest_Wall(0, 1023, 104, 115, 60), 0);
    EXPECT_EQ(coll_LineOfSight(a, b, &pa, &pb, 0), 0);
    // Two objects indoors see each other through the ground; one is not enough.
    a->flags |= DCB_INDOORS;
    EXPECT_EQ(coll_LineOfSight(a, b, &pa, &pb, 0), 0);
    b->flags |= DCB_INDOORS;
    EXPECT_EQ(coll_LineOfSight(a, b, &pa, &pb, 0), 1);
    // Without the objects, the heights decide: a point under the ground
    // skips the terrain; two points above it do not.
    EXPECT_EQ(coll_LineOfSight(nullptr, nullptr, &pa, &pb, 0), 0);
    const FixedVec under = { pa.x, pa.y, -U };
    EXPECT_EQ(coll_LineOfSight(nullptr, b, &under, &pb, 0), 1);
}

TEST_F(SightTest, MountsAndCarriedThingsNeverBlock)
{
    Dcb* truck = M(0, &vehicle, 10);
    EXPECT_EQ(coll_LineOfSight(a, b, &pa, &pb, 0), 0);
    a->mounted_on = truck; // the viewer rides it
    EXPECT_EQ(coll_LineOfSight(a, b, &pa, &pb, 0), 1);
    a->mounted_on = nullptr;
    a->carried = truck; // rides nothing: what it carries is left out
    EXPECT_EQ(coll_LineOfSight(a, b, &pa, &pb, 0), 1);
    Dcb* gun = M(1, &vehicle, 30);
    a->mounted_on = gun; // riding something else: the carried thing blocks
    EXPECT_EQ(coll_LineOfSight(a, b, &pa, &pb, 0), 0);
    a->mounted_on = nullptr;
    a->carried = nullptr;
    b->mounted_on = truck;
    EXPECT_EQ(coll_LineOfSight(a, b, &pa, &pb, 0), 1);
}

TEST_F(SightTest, LoweringWidensEveryObject)
{
    D(0, &crate, 10, 1.3, 0, &thin);
    EXPECT_EQ(coll_LineOfSight(a, b, &pa, &pb, 0), 1);
    EXPECT_EQ(coll_LineOfSight(a, b, &pa, &pb, U / 2), 0);
}

TEST_F(SightTest, NearListSeesBuildingsUnlessAllKindsAreAsked)
{
    Dcb* house = D(0, &building, 10);
    Dcb* crateOnLine = D(1, &crate, 5);
    Dcb* blocker = a;
    // Only the near list counts: an object off the list is passed.
    Near({});
    EXPECT_EQ(coll_LineOfSightNear(a, b, &pa, &pb, 0, 1, &blocker), 1);
    EXPECT_EQ(blocker, nullptr);
    Near({ crateOnLine, house });
    EXPECT_EQ(coll_LineOfSightNear(a, b, &pa, &pb, 0, 0, &blocker), 0);
    EXPECT_EQ(blocker, house); // the crate is no building
    EXPECT_EQ(coll_LineOfSightNear(a, b, &pa, &pb, 0, 1, &blocker), 0);
    EXPECT_EQ(blocker, crateOnLine);
    // A load resting on the viewer never blocks it.
    crateOnLine->support = a;
    EXPECT_EQ(coll_LineOfSightNear(a, b, &pa, &pb, 0, 1, &blocker), 0);
    EXPECT_EQ(blocker, house);
    // Untargetable things block only when all kinds are asked.
    house->flags |= DCB_NO_TARGET;
    EXPECT_EQ(coll_LineOfSightNear(a, b, &pa, &pb, 0, 0, nullptr), 1);
    EXPECT_EQ(coll_LineOfSightNear(a, b, &pa, &pb, 0, 1, nullptr), 0);
}

TEST_F(SightTest, NearQueriesWithoutAFirstObjectOrWithABadListHaveNoList)
{
    D(0, &building, 10)->flags |= DCB_INDESTRUCTIBLE;
    Dcb* blocker = a;
    EXPECT_EQ(coll_LineOfSightNear(nullptr, b, &pa, &pb, 0, 1, &blocker), 1);
    EXPECT_EQ(blocker, nullptr);
    // A blast without a near list sweeps the indestructible statics.
    EXPECT_EQ(coll_BlastLineOfSight(nullptr, b, &pa, &pb, 0), 0);
    // A list that does not lie in the near array is no list.
    Dcb* stray[2] = { &DItems[0], &DItems[0] };
    a->near_first = stray;
    a->near_count = 2;
    EXPECT_EQ(coll_LineOfSightNear(a, b, &pa, &pb, 0, 1, nullptr), 1);
    a->near_first = &WorldTick.nearArray[NEAR_ARRAY_SIZE - 1];
    a->near_count = 2;
    EXPECT_EQ(coll_LineOfSightNear(a, b, &pa, &pb, 0, 1, nullptr), 1);
}

TEST_F(SightTest, BlastsAreStoppedOnlyByIndestructibleThingsThatAreNotVehicles)
{
    Dcb* wall = D(0, &building, 10);
    EXPECT_EQ(coll_BlastLineOfSight(a, b, &pa, &pb, 0), 1); // destructible
    wall->flags |= DCB_INDESTRUCTIBLE;
    EXPECT_EQ(coll_BlastLineOfSight(a, b, &pa, &pb, 0), 0);
    // With a near list only its members count.
    Dcb* tank = M(0, &vehicle, 5);
    tank->flags |= DCB_INDESTRUCTIBLE;
    Near({ tank });
    EXPECT_EQ(coll_BlastLineOfSight(a, b, &pa, &pb, 0), 1);
    Dcb* rock = M(1, &crate, 6);
    rock->flags |= DCB_INDESTRUCTIBLE | DCB_NO_TARGET;
    Near({ tank, rock });
    EXPECT_EQ(coll_BlastLineOfSight(a, b, &pa, &pb, 0), 0);
}

TEST_F(SightTest, ObjectsSeeBetweenTheirAimPoints)
{
    EXPECT_EQ(coll_ObjectsCanSee(a, b), 1);
    D(0, &crate, 10);
    EXPECT_EQ(coll_ObjectsCanSee(a, b), 0);
    EXPECT_EQ(coll_ObjectsCanSee(a, nullptr), 0);
}

TEST_F(SightTest, NearestObjectOrPersonMovesTheEnd)
{
    D(0, &building, 10);
    M(0, &crate, 5);
    FixedVec end = At(20);
    EXPECT_EQ(coll_SegmentNearestObject(a, &pa, &end, 0), &MItems[0]);
    EXPECT_EQ(end.x, At(4).x);
    EXPECT_EQ(coll_SegmentNearestTarget(a, &pa, &end), &MItems[0]);
    // A person before the crate wins; one behind it does not.
    Dcb* guard = P(2, 2, 2);
    static ModelHeader body; // rounds find people by their body model
    guard->model = &body;
    end = At(20);
    EXPECT_EQ(coll_SegmentNearestObject(a, &pa, &end, 0), guard);
    EXPECT_LT(end.x, At(2).x);
    EXPECT_GT(end.x, pa.x);
    guard->place.x = At(8).x;
    end = At(20);
    EXPECT_EQ(coll_SegmentNearestObject(a, &pa, &end, 0), &MItems[0]);
    // Nothing on the line: null, the end unchanged; too short: null.
    FixedVec side = At(20, 6);
    const FixedVec startSide = At(0, 6);
    EXPECT_EQ(coll_SegmentNearestObject(a, &startSide, &side, 0), nullptr);
    EXPECT_EQ(side.x, At(20, 6).x);
    FixedVec tiny = { pa.x + 15, pa.y, pa.z };
    EXPECT_EQ(coll_SegmentNearestObject(a, &pa, &tiny, 1), nullptr);
}

TEST_F(SightTest, TriangleVariantReportsTheNearestAndLeavesTheEnd)
{
    D(0, &building, 10, 0.3);
    M(0, &crate, 5, 0.3);
    GameOptionBits = GAMEOPT_TRIANGLE_HITS;
    const FixedVec s = At(0, 0.3, 0.2);
    FixedVec end = At(20, 0.3, 0.2);
    EXPECT_EQ(coll_SegmentNearestObject(a, &s, &end, 0), &MItems[0]);
    EXPECT_EQ(end.x, At(20).x);
    EXPECT_EQ(coll_PolygonSegmentNearest(a, &s, &end), &MItems[0]);
    world_Clear();
    a = P(0, 1, 0);
    EXPECT_EQ(coll_PolygonSegmentNearest(a, &s, &end), nullptr);
}

TEST_F(SightTest, HitPointAndPeopleHit)
{
    D(0, &building, 10);
    FixedVec end = At(20);
    EXPECT_EQ(coll_SegmentHitPoint(a, &pa, &end), 1);
    EXPECT_GT(end.x, pa.x);
    EXPECT_LT(end.x, At(10).x);
    FixedVec clear = At(20, 6);
    const FixedVec from = At(0, 6);
    EXPECT_EQ(coll_SegmentHitPoint(a, &from, &clear), 0);
    EXPECT_EQ(clear.x, At(20, 6).x);

    // A person must lie nearer than the end.
    end = At(20);
    EXPECT_EQ(coll_SegmentHitsPerson(a, &pa, &end), nullptr);
    end = At(25);
    EXPECT_EQ(coll_SegmentHitsPerson(a, &pa, &end), b);
    EXPECT_EQ(end.x, pb.x);
    Dcb* near = P(2, 2, 6);
    end = At(20);
    EXPECT_EQ(coll_SegmentHitsPerson(a, &pa, &end), near);
    near->flags |= DCB_NOT_ALIVE;
    end = At(20);
    EXPECT_EQ(coll_SegmentHitsPerson(a, &pa, &end), nullptr);
    EXPECT_EQ(end.x, At(20).x);
}

} // namespace
