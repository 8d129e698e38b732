// What people and vehicles stand on: support heights over crates and the
// terrain, ground fitting from four support heights, the push-out of spheres
// and named user points, with expected values worked out by hand on box
// models over flat ground.
#include <gtest/gtest.h>

#include <cstring>

#include "core/math.h"
#include "core/netgame.h"
#include "core/str.h"
#include "mission/event.h"
#include "render/models/gpmfile.h"
#include "soldiers/org.h"
#include "support/queryworld.h"
#include "terrain/trnquery.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/tick.h"

namespace {

// Puts one body on flat ground at 1.0, with a near list that each test fills by hand. The support
// queries take their candidates from that list, so an object that is placed but not listed carries
// nothing.
class SupportTest : public QueryWorldTest
{
protected:
    Dcb* body = nullptr;
    // Holds eight entries, and AddNear writes at near_count without checking it, so the count must
    // be below 8 before each call.
    Dcb* nearList[8] {};
    ItemDef crateDef {};
    BoxModel crateBox {};

    void SetUp() override
    {
        QueryWorldTest::SetUp();
        // Ground at 1.0 everywhere the tests stand.
        ASSERT_EQ(terraintest_Flat(1), 0);
        // Every expected height below is worked out from ground at exactly 1.0, so the setup stops
        // here if the terrain reads otherwise.
        ASSERT_EQ(polytrn_HeightAtSmooth((int32_t)(X0 * U), (int32_t)(Y0 * U)), U);
        crateDef.kind = ITEM_OBJECT;
        crateDef.attrib = ITEMA_LANDABLE;
        body = P(0, 1, 0, 0);
        body->near_first = nearList;
    }
    void AddNear(Dcb* o) { nearList[body->near_count++] = o; }
    // A box (half sizes) standing on the ground with its centre over (x, y),
    // relative to the corner the tests stand at.
    Dcb* Standing(int32_t i, BoxModel* m, double x, double y, float hx, float hy, float hz)
    {
        boxtest_Model(m, hx, hy, hz);
        // The centre goes half a height above the ground, so the bottom rests at 1.0 and the top
        // is at 1.0 + 2 * hz. With hz 0.5 the centre is at 1.5 and the top at 2.0.
        Dcb* o = boxtest_Place(MItems, i, &MItemCount, &crateDef, m, X0 + x, Y0 + y, 1.0 + hz);
        AddNear(o);
        return o;
    }
    // x and y are relative to the corner the tests stand at, but z is an absolute height, not one
    // above the ground.
    void BodyAt(double x, double y, double z)
    {
        body->place.x = (int32_t)((X0 + x) * U);
        body->place.y = (int32_t)((Y0 + y) * U);
        body->place.z = (int32_t)(z * U);
    }
};

// A crate 1.0 on a side on ground at 1.0: its top is at 2.0.
TEST_F(SupportTest, ACrateCarriesWhatStandsOnItAndTheGroundTakesOverBesideIt)
{
    Dcb* crate = Standing(0, &crateBox, 0, 0, 0.5f, 0.5f, 0.5f);
    struct Row
    {
        const char* what;
        double x, z; // the body
        int32_t dx; // the offset asked about
        uint32_t attrib; // the crate's definition
        // Nonzero accepts a crate without ITEMA_LANDABLE; zero accepts only one that has it.
        // ITEMA_POWERUP rules the crate out even when this is set.
        int32_t all;
        uint32_t flags; // the body's
        // The highest support found within reach below the body. From z 4.1 a reach of 33/16 ends
        // at 2.0375, just over the crate's top at 2.0, so that row falls back to the ground. With
        // no crate and no terrain to stand on, as indoors, the answer is 0.
        int32_t height;
        bool onCrate;
    } rows[] = {
        { "standing on it", 0, 3, 0, ITEMA_LANDABLE, 1, 0, 2 * U, true },
        { "at its edge", 0.45, 3, 0, ITEMA_LANDABLE, 1, 0, 2 * U, true },
        { "stepped off", 2, 3, 0, ITEMA_LANDABLE, 1, 0, U, false },
        { "asked about a point beside it", 0, 3, 2 * U, ITEMA_LANDABLE, 1, 0, U, false },
        { "a column of 33 sixteenths ends above it", 0, 4.1, 0, ITEMA_LANDABLE, 1, 0, U, false },
        { "attribute 0x2 never carries", 0, 3, 0, ITEMA_LANDABLE | ITEMA_POWERUP, 1, 0, U, false },
        { "not for all: only 0x200 carries", 0, 3, 0, 0, 0, 0, U, false },
        { "not for all, with 0x200", 0, 3, 0, ITEMA_LANDABLE, 0, 0, 2 * U, true },
        { "for all, without 0x200", 0, 3, 0, 0, 1, 0, 2 * U, true },
        { "indoors the terrain is no ground", 2, 3, 0, ITEMA_LANDABLE, 1, DCB_INDOORS, 0, false },
        { "indoors on it", 0, 3, 0, ITEMA_LANDABLE, 1, DCB_INDOORS, 2 * U, true },
    };
    for (const Row& r : rows) {
        // The crate was placed with this same definition, so changing it here changes the crate
        // for the row.
        crateDef.attrib = r.attrib;
        BodyAt(r.x, 0, r.z);
        body->flags = r.flags;
        // Starts as a value no row expects, so a call that left the old support in place would
        // fail, also where nullptr is expected.
        body->support = body;
        EXPECT_EQ(org_SupportHeight(body, r.dx, 0, 0, U / 16, r.all), r.height) << r.what;
        EXPECT_EQ(body->support, r.onCrate ? crate : nullptr) << r.what;
    }
}

TEST_F(SupportTest, WithoutNearObjectsOnlyTheTerrainCounts)
{
    Standing(0, &crateBox, 0, 0, 0.5f, 0.5f, 0.5f);
    // The crate still stands in the world under the body; only the list forgets it.
    body->near_count = 0;
    BodyAt(0, 0, 3);
    body->support = body;
    EXPECT_EQ(org_SupportHeight(body, 0, 0, 0, U / 16, 1), U);
    EXPECT_EQ(body->support, nullptr);
}

// Pillars 0.5 across under the sample points of a vehicle standing high
// above them; ground 1.0, so a pillar of height h has its top at 1 + h.
TEST_F(SupportTest, GroundFitSamplesFiveAndAHalfAheadAndBehindAndOneAndThreeEighthsAside)
{
    BoxModel pillar {};
    struct Row
    {
        const char* what;
        BinAngle yaw;
        double px, py, h;
        // The result is the mean of the four sampled heights: a rise of 3 ahead gives (4 + 1 + 1 +
        // 1) / 4 = 1.75. Pitch is the height ahead less that behind, times 1024; roll is left less
        // right, times 4096. The differences are limited to 10.0 and 2.5 for the angles only: the
        // cliff of 12 still enters the mean in full, (13 + 3) / 4 = 4.0.
        int32_t pitch, roll, result;
    } rows[] = {
        { "a rise ahead", 0, 5.5, 0, 3, 3 * U * 1024, 0, 7 * U / 4 },
        { "a cliff ahead is taken as 10.0", 0, 5.5, 0, 12, 10 * U * 1024, 0, 4 * U },
        { "a cliff behind", 0, -5.5, 0, 12, -10 * U * 1024, 0, 4 * U },
        { "a rise on the left", 0, 0, 1.375, 1, 0, U * 4096, 5 * U / 4 },
        { "a wall on the left is taken as 2.5", 0, 0, 1.375, 4, 0, 0x28000000, 2 * U },
        { "a rise on the right", 0, 0, -1.375, 1, 0, -U * 4096, 5 * U / 4 },
        { "turned a quarter, ahead is +y", 0x40000000, 0, 5.5, 3, 3 * U * 1024, 0, 7 * U / 4 },
        { "turned a quarter, left is -x", 0x40000000, -1.375, 0, 1, 0, U * 4096, 5 * U / 4 },
        { "nothing under the samples", 0, 3, 3, 3, 0, 0, U },
    };
    for (const Row& r : rows) {
        // Drops the previous row's pillar, which uses the same item slot and model.
        body->near_count = 0;
        Standing(0, &pillar, r.px, r.py, 0.25f, 0.25f, (float)(r.h / 2));
        BodyAt(0, 0, 20);
        body->place.yaw = r.yaw;
        // Nonzero at the start, so the rows that expect 0 show that level ground writes both
        // angles.
        int32_t pitch = 1, roll = 1;
        EXPECT_EQ(org_GroundFit(body, &pitch, &roll, 1), r.result) << r.what;
        EXPECT_EQ(pitch, r.pitch) << r.what;
        EXPECT_EQ(roll, r.roll) << r.what;
    }
}

TEST_F(SupportTest, GroundFitLiftsAModelBy240Of256OfItsFloor)
{
    BoxModel hull {};
    boxtest_Model(&hull, 2, 1, 2); // floor 2.0 under the origin
    BodyAt(0, 0, 20);
    body->model = &hull.header;
    // The lift is 2.0 * 240 / 256 = 1.875 over ground at 1.0, so 2.875. Both angle pointers may be
    // null when only the height is wanted.
    EXPECT_EQ(org_GroundFit(body, nullptr, nullptr, 1), U + 2 * U * 240 / 256);
}

// A box 2.0 on a side centred at 1.0 above the corner; spheres of 0.5.
TEST_F(SupportTest, SpheresArePushedOutOfTheLeastPenetratedFace)
{
    // The box spans 1.0 to 3.0 in height and 1.0 to each side of the corner. It is handed to the
    // query directly, so it needs no place in the near list.
    Dcb* box2 = boxtest_Place(MItems, 0, &MItemCount, &crateDef, &box, X0, Y0, 1.0 + 1.0);
    auto at = [](double x, double y, double z) {
        return FixedVec { (int32_t)((X0 + x) * U), (int32_t)((Y0 + y) * U), (int32_t)(z * U) };
    };
    struct Row
    {
        const char* what;
        int32_t count;
        FixedVec c[2];
        int touched;
        // The length is the depth in the nearest face: a centre 0.25 outside with radius 0.5 is
        // 0.25 deep. The direction runs from the sphere into the box, so moving the sphere by the
        // negative of the push separates them. Pushes of several spheres are summed, and a sum of
        // zero counts as no touch.
        int32_t push[3];
    } rows[] = {
        { "into the -x face", 1, { at(-1.25, 0, 2) }, 1, { U / 4, 0, 0 } },
        { "into the top", 1, { at(0, 0, 3.25) }, 1, { 0, 0, -U / 4 } },
        { "both faces at once cancel: no touch", 2, { at(-1.25, 0, 2), at(1.25, 0, 2) }, 0, { 0, 0, 0 } },
        { "clear of it", 1, { at(-1.75, 0, 2) }, 0, { 0, 0, 0 } },
        { "the first sphere far, the second in", 2, { at(-40, 0, 2), at(0, 1.25, 2) }, 1, { 0, -U / 4, 0 } },
    };
    const int32_t radii[2] = { U / 2, U / 2 };
    for (const Row& r : rows) {
        // Rows without a touch expect zeros, so the query has to clear the push itself.
        int32_t push[3] = { 7, 7, 7 };
        EXPECT_EQ(org_SpheresVsModel(r.c, radii, r.count, box2, push), r.touched) << r.what;
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(push[k], r.push[k]) << r.what << " axis " << k;
    }
}

TEST_F(SupportTest, AColumnTouchesAtItsFirstPointInside)
{
    Dcb* crate = Standing(0, &crateBox, 0, 0, 0.5f, 0.5f, 0.5f);
    FixedVec column[4];
    for (int k = 0; k < 4; k++)
        column[k] = { (int32_t)(X0 * U), (int32_t)(Y0 * U), 3 * U - k * U / 2 }; // 3.0, 2.5, 2.0, 1.5
    FixedVec out { 1, 1, 1 };
    // Radius 1/4: 2.0 is the first point within a quarter of the top.
    ASSERT_EQ(org_ColumnVsModel(column, U / 4, 4, crate, &out), 1);
    // The result is the column's own point, here index 2, not a spot on the crate's surface. The
    // point before it, at 2.5, is 0.5 above the top and so out of reach of the radius.
    EXPECT_EQ(out.z, 2 * U);
    EXPECT_EQ(out.x, column[2].x);
    // Only the first two points: nothing reaches the crate.
    EXPECT_EQ(org_ColumnVsModel(column, U / 4, 2, crate, &out), 0);
    // The position from the call before is cleared, not kept, when nothing touches.
    EXPECT_EQ(out.z, 0);
    EXPECT_EQ(org_ColumnVsModel(column, U / 4, 0, crate, &out), 0);
}

// Gives the body a model with two named points and one level holding one segment. The level is
// needed because a point's position is worked out through the node transforms, while its name
// alone is found without them.
class UserPointTest : public SupportTest
{
protected:
    ModelHeader model {};
    ModelNode points[2] {};
    RenderModel lod {};
    ModelSegment segment {};
    void SetUp() override
    {
        SupportTest::SetUp();
        str_Copy(points[0].name, sizeof points[0].name, "UseGun");
        points[0].pos[0] = U; // 1.0 ahead
        points[0].dir[0] = U;
        str_Copy(points[1].name, sizeof points[1].name, "E1");
        model.nodeCount = 2;
        model.nodes = points;
        lod.segmentCount = 1;
        lod.segments = &segment;
        model.lodCount = 1;
        model.lods[0] = &lod;
        body->model = &model;
        body->place = { 10 * U, 20 * U, 3 * U, 0x40000000, 0, 0 }; // facing +y
        // The transform is derived from place, so a test that moves or turns the body has to
        // rebuild it to keep the two in step.
        math_OrientToFixedMatrix(&body->transform, &body->place);
    }
};

TEST_F(UserPointTest, APointIsFoundByNameInAnyCaseAndPlacedOnTheObject)
{
    FixedVec pos {};
    BinAngle dir = 1;
    ASSERT_EQ(org_FindUserPoint(body, "usegun", &pos, &dir), 1);
    EXPECT_NEAR(pos.x, 10 * U, 2);
    // One unit ahead of (10, 20, 3) when facing +y is (10, 21, 3).
    EXPECT_NEAR(pos.y, 21 * U, 2);
    EXPECT_NEAR(pos.z, 3 * U, 2);
    // The unsigned difference read as signed makes an error to either side of the quarter turn a
    // small number, not one near a whole turn.
    EXPECT_NEAR((double)(int32_t)(dir - 0x40000000u), 0.0, 0x10000);
    EXPECT_EQ(org_FindUserPoint(body, "E1", nullptr, nullptr), 1) << "no position: only whether it exists";
}

TEST_F(UserPointTest, AMissingPointLeavesTheObjectsPosition)
{
    FixedVec pos {};
    EXPECT_EQ(org_FindUserPoint(body, "E2", &pos, nullptr), 0);
    EXPECT_EQ(pos.x, 10 * U);
    EXPECT_EQ(pos.y, 20 * U);
    // The flag alone does not switch models; the husk is searched only once husk_model is set too,
    // and then the ordinary model's points no longer count.
    body->flags |= DCB_HUSK; // no husk model: the model serves
    EXPECT_EQ(org_FindUserPoint(body, "E1", nullptr, nullptr), 1);
    ModelHeader husk {};
    body->husk_model = &husk; // the husk has no points
    EXPECT_EQ(org_FindUserPoint(body, "E1", &pos, nullptr), 0);
    body->model = nullptr;
    // Without the flag the husk model still set is ignored, so a null model leaves nothing to
    // search.
    body->flags = 0;
    EXPECT_EQ(org_FindUserPoint(body, "E1", nullptr, nullptr), 0);
    // A model without node transforms places nothing.
    body->model = &model;
    model.lodCount = 0;
    EXPECT_EQ(org_FindUserPoint(body, "E1", &pos, nullptr), 0);
    EXPECT_EQ(org_FindUserPoint(body, "E1", nullptr, nullptr), 1);
}

} // namespace

namespace {

// People on flat ground: the looker of side 1, team 3, unit 7.
class FindTargetTest : public QueryWorldTest
{
protected:
    Dcb* looker = nullptr;
    void SetUp() override
    {
        QueryWorldTest::SetUp();
        WorldTick.tickCount = 1000;
        // Facts are noted only where this is set. It is a global, as are the tick and the facts,
        // so TearDown puts them back for the tests that follow.
        LocalServer = 1;
        event_ClearFacts();
        looker = P(0, 1, 0);
        looker->team = 3;
        looker->unit = 7;
    }
    void TearDown() override
    {
        LocalServer = 0;
        WorldTick.tickCount = 0;
        event_ClearFacts();
        QueryWorldTest::TearDown();
    }
    // Team 5 and unit 9 differ from the looker's 3 and 7, so a fact noted with the two sides
    // swapped would not pass for the right one.
    Dcb* Enemy(double x, int8_t side = 2)
    {
        Dcb* e = P(1, side, x);
        e->team = 5;
        e->unit = 9;
        return e;
    }
};

TEST_F(FindTargetTest, APersonFindsAnEnemyInRangeAndTheServerNotesIt)
{
    Dcb* enemy = Enemy(10);
    EXPECT_EQ(org_FindTarget(looker, 5 * U), nullptr) << "out of range";
    // A search that finds nobody notes nothing.
    EXPECT_EQ(event_GroupGroupFact(FACT_SPOTS, 3, 5), 0);
    ASSERT_EQ(org_FindTarget(looker, 20 * U), enemy);
    // One successful search notes both kinds for each pairing of the looker's team or unit with
    // the enemy's, eight facts in all, but no hit.
    for (int kind : { FACT_SPOTS, FACT_ENGAGES }) {
        EXPECT_EQ(event_GroupGroupFact(kind, 3, 5), 1) << kind;
        EXPECT_EQ(event_UnitGroupFact(kind, 7, 5), 1) << kind;
        EXPECT_EQ(event_GroupUnitFact(kind, 3, 9), 1) << kind;
        EXPECT_EQ(event_UnitUnitFact(kind, 7, 9), 1) << kind;
    }
    EXPECT_EQ(event_GroupGroupFact(FACT_HITS, 3, 5), 0);
}

TEST_F(FindTargetTest, PassivePeopleFriendsAndClientsNoteNothing)
{
    Enemy(10, 1);
    EXPECT_EQ(org_FindTarget(looker, 20 * U), nullptr) << "the same side";
    Dcb* enemy = Enemy(10);
    ItemAiData ai {};
    ai.options = ORG_AI_PASSIVE;
    looker->ai_data = &ai;
    EXPECT_EQ(org_FindTarget(looker, 20 * U), nullptr) << "passive";
    looker->ai_data = nullptr;
    LocalServer = 0;
    EXPECT_EQ(org_FindTarget(looker, 20 * U), enemy) << "a client finds it too";
    // The friend had team 5 as well, so this also shows that the two failed searches made as the
    // server noted nothing.
    EXPECT_EQ(event_GroupGroupFact(FACT_SPOTS, 3, 5), 0) << "but only the server notes it";
    EXPECT_EQ(org_FindTarget(nullptr, 20 * U), nullptr);
}

} // namespace
