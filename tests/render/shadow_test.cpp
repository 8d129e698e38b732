// Object shadows without a device: the record table, the grid sizes and the
// shared index buffer, the choice of casters that get ground patches and
// silhouettes, the patches' corners, the receivers' list and the detail level.
#include "render/shadow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/math.h"
#include "world/dcb.h"
#include "world/frustum.h"
#include "world/itemdef.h"

namespace {

const int32_t U = 0x10000;

class ShadowTest : public ::testing::Test
{
protected:
    std::vector<Dcb> objects = std::vector<Dcb>(300);
    ItemDef person {};

    void SetUp() override
    {
        math_InitSinTable();
        memset(&WorldView, 0, sizeof WorldView); // the camera at the origin, looking along +x
        shadow_Reset();
        person.kind = ITEM_PERSON;
    }
    void TearDown() override { shadow_Reset(); }
    ShadowRecord& Record(uint16_t handle) { return ShadowRecords[handle & 0x7FFF]; }
    // A caster at (x, y) units.
    Dcb* At(int i, double x, double y)
    {
        Dcb* o = &objects[(size_t)i];
        o->type_index = 1;
        o->radius = U;
        o->place.x = (int32_t)(x * U);
        o->place.y = (int32_t)(y * U);
        return o;
    }
};

TEST_F(ShadowTest, TheTableHolds256AndAnObjectKeepsItsRecord)
{
    for (int i = 0; i < SHADOW_RECORDS; i++) {
        const uint16_t h = shadow_Register(&objects[(size_t)i], 1);
        ASSERT_EQ(h, (uint16_t)(i | 0x8000)) << i;
        objects[(size_t)i].shadow = h;
    }
    EXPECT_EQ(shadow_Register(&objects[256], 1), 0) << "the 257th has no shadow";
    EXPECT_EQ(shadow_Register(&objects[7], 0), 0x8007) << "registered again: the same record";
    EXPECT_EQ(ShadowRecords[7].kind, 0);
    shadow_Unregister(&objects[7]);
    EXPECT_EQ(ShadowRecords[7].object, nullptr);
    // A handle left over from before a reset names no record of its object.
    shadow_Reset();
    const uint16_t h = shadow_Register(&objects[100], 1);
    EXPECT_EQ(h, 0x8000);
    shadow_Unregister(&objects[0]); // its old handle is 0x8000 too
    EXPECT_EQ(ShadowRecords[0].object, &objects[100]);
}

TEST_F(ShadowTest, GridSizesByKindAndShadowPicture)
{
    const struct
    {
        int32_t kind;
        float width, length;
        int32_t grid;
    } cases[] = {
        { 1, 30.0f, 30.0f, 8 }, // rendered: always 8
        { 0, 0.0f, 0.0f, 7 }, // the larger of width and length, plus 7
        { 0, 3.9f, 1.0f, 10 },
        { 0, 2.0f, 12.5f, 19 },
        { 0, 13.0f, 2.0f, 20 },
        { 0, 40.0f, 2.0f, 20 }, // at most 20
    };
    ItemDef def {};
    for (const auto& c : cases) {
        shadow_Reset();
        def.shadow_params[0] = c.width;
        def.shadow_params[1] = c.length;
        objects[0].def = &def;
        const uint16_t h = shadow_Register(&objects[0], c.kind);
        EXPECT_EQ(Record(h).gridSize, c.grid) << c.kind << " " << c.width << " " << c.length;
        EXPECT_EQ(Record(h).gridPoints, c.grid + 1);
    }
}

TEST_F(ShadowTest, TheIndexBufferHoldsEveryGridOneAfterTheOther)
{
    std::vector<uint16_t> idx(SHADOW_INDICES);
    shadow_BuildIndices(idx.data());
    EXPECT_EQ(shadow_GridStartIndex(1), 0);
    EXPECT_EQ(shadow_GridStartIndex(2), 6);
    EXPECT_EQ(shadow_GridStartIndex(3), 30);
    EXPECT_EQ(shadow_GridStartIndex(20) + 6 * 20 * 20, SHADOW_INDICES);
    // Grid 2, cell (0, 0): A = 0, B = 4, C = 3; then cell (0, 1).
    const uint16_t first[12] = { 0, 4, 3, 0, 1, 4, 1, 5, 4, 1, 2, 5 };
    EXPECT_EQ(0, memcmp(&idx[6], first, sizeof first));
    // Grid 8's last triangle ends on its last vertex, 80.
    EXPECT_EQ(idx[(size_t)shadow_GridStartIndex(9) - 1], 80);
}

TEST_F(ShadowTest, FortyEightPatchesAndTwelveSilhouettesGoToTheNearest)
{
    // Fifty people straight ahead, one unit apart, nearest last in the table.
    for (int i = 0; i < 50; i++) {
        Dcb* o = At(i, 50.0 - i, 0.0);
        o->def = &person;
        o->shadow = shadow_Register(o, 1);
    }
    shadow_Prioritise();
    int held = 0, targets = 0;
    for (int i = 0; i < 50; i++) {
        const ShadowRecord& r = ShadowRecords[i];
        held += r.patchHeld;
        targets += r.hasTarget;
        // Records 0 and 1 are the farthest: no patch.
        EXPECT_EQ(r.patchHeld, i >= 2 ? 1 : 0) << i;
        // The twelve nearest, 49 down to 38, nearest first.
        EXPECT_EQ(r.targetIndex, i >= 38 ? 49 - i : -1) << i;
    }
    EXPECT_EQ(held, SHADOW_PATCHES);
    EXPECT_EQ(targets, SHADOW_TARGETS);
    EXPECT_EQ(ShadowRecords[49].targetChanged, 1);
    shadow_Prioritise();
    EXPECT_EQ(ShadowRecords[49].targetChanged, 0) << "the same target again";
}

TEST_F(ShadowTest, CastersBehindCountFartherAndPast80UnitsGetNoPatch)
{
    // 40 units ahead counts 20; 30 behind counts 75; 81 to the side is out.
    const uint16_t ahead = shadow_Register(At(0, 40.0, 0.0), 1);
    const uint16_t behind = shadow_Register(At(1, -30.0, 0.0), 1);
    const uint16_t far = shadow_Register(At(2, 0.0, 81.0), 0);
    const uint16_t hidden = shadow_Register(At(3, 5.0, 0.0), 1);
    objects[3].flags = DCB_INACTIVE;
    shadow_Prioritise();
    EXPECT_EQ(Record(ahead).targetIndex, 0);
    EXPECT_EQ(Record(behind).targetIndex, 1);
    EXPECT_EQ(Record(far).patchHeld, 0);
    EXPECT_EQ(Record(hidden).patchHeld, 0);
    // Moved out of reach, a caster gives its patch and target back.
    objects[0].place.x = 100 * U;
    shadow_Prioritise();
    EXPECT_EQ(Record(ahead).patchHeld, 0);
    EXPECT_EQ(Record(ahead).targetIndex, -1);
    EXPECT_EQ(Record(behind).targetIndex, 0);
}

TEST_F(ShadowTest, APatchCornerIsTheGroundPointLessHalfItsGridOnTwoUnitSteps)
{
    const uint16_t h = shadow_Register(At(0, 5.3, 7.7), 1);
    ShadowRecord& r = Record(h);
    EXPECT_EQ(r.groundX, (int32_t)(5.3 * U)) << "a caster's shadow starts under it";
    shadow_Prioritise();
    ASSERT_EQ(r.patchHeld, 1);
    // 5.3 - 4 = 1.3 rounds down to 0; 7.7 + 4 = 11.7 to 10.
    EXPECT_EQ(r.cellX, 0);
    EXPECT_EQ(r.cellY, 10 * U);
    r.groundX = -(int32_t)(0.5 * U); // -4.5 rounds down to -6
    shadow_RebuildPatch(&r);
    EXPECT_EQ(r.cellX, -6 * U);
}

TEST_F(ShadowTest, ReceiversTakeRenderedShadowsBelowTheDetailLevel)
{
    // Three rendered casters at the receiver and an image one.
    uint16_t h[4];
    for (int i = 0; i < 4; i++)
        h[i] = shadow_Register(At(i, 1.0, 0.0), i == 3 ? 0 : 1);
    for (int i = 0; i < 4; i++) {
        ShadowRecord& r = Record(h[i]);
        r.Z = 1.0f;
        r.dirY = -1.0f;
        r.halfSize = 1.0f;
        r.hasTarget = i < 3;
        r.targetIndex = i < 3 ? i : -1;
    }
    Record(h[1]).indoorUnlit = 1; // in a building with no light chosen
    const FixedVec at = { 0, 0, 0 };
    ASSERT_EQ(shadow_TouchesBox(&at, 2 * U), 1);
    EXPECT_EQ(Shadows.receiverCount, 2) << "the indoor caster and the image shadow take no receiver";
    Shadows.detail = 2;
    shadow_TouchesBox(&at, 2 * U);
    EXPECT_EQ(Shadows.receiverCount, 1) << "target 2 is not below detail level 2";
    // A receiver far off the line of the light sees none.
    const FixedVec aside = { 0, 20 * U, 0 };
    EXPECT_EQ(shadow_TouchesBox(&aside, U), 0);
}

TEST_F(ShadowTest, TheDetailLevelFollowsTheBudgetWithin1And12)
{
    EXPECT_EQ(Shadows.detail, 12);
    for (int i = 0; i < 20; i++)
        shadow_AdjustDetail(20000, 10);
    EXPECT_EQ(Shadows.detail, 1);
    EXPECT_EQ(Shadows.average, 2000 - 1) << "(2000 + average) / 2 a frame, in integers";
    for (int i = 0; i < 30; i++)
        shadow_AdjustDetail(0, 0);
    EXPECT_EQ(Shadows.detail, 12);
}

} // namespace
