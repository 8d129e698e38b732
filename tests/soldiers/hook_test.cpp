// The person and generic model-kind hooks: the person control registers,
// where the draw hooks place the nodes they hand to the model drawer, the
// nodes they hide, and the people and levels they refuse. No device is open,
// so the model drawer draws nothing; the node matrices are read back.
#include "soldiers/hook.h"

#include <gtest/gtest.h>

#include "render/models/ctrlreg.h"
#include "render/models/gpmfile.h"
#include "render/objlod.h"
#include "soldiers/persondcb.h"
#include "soldiers/pose.h"
#include "soldiers/trackcam.h"
#include "world/dcb.h"
#include "world/door.h"
#include "world/itemdef.h"

namespace {

// Calls the draw, placement and control hooks on one hand-built object and reads back what they
// leave: node matrices, fixed-point placements and control registers. The fixture links a
// three-segment level to a model and the model to the object, so a test changes just the fields it
// is about before calling a hook. Nodes() reports the last draw, so a test asks again after
// drawing again. Registers, hide mask, camera state and door records are global and outlive a
// test, so SetUp and TearDown clear them between them.
class Hooks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int32_t& r : CtrlRegValues)
            r = 0;
        NodeHideMask = 0;
        FollowCamState = {};
        level.segmentCount = 3;
        level.segments = segments;
        model.lodCount = 1;
        model.lods[0] = &level;
        object.type_index = 1;
        object.model = &model;
        // One unit ahead, two to the left, three up; no turn.
        object.place.x = 0x10000;
        object.place.y = 0x20000;
        object.place.z = 0x30000;
    }
    void TearDown() override
    {
        NodeHideMask = 0;
        // A test may have aimed the camera at the fixture's object, which is destroyed after this,
        // so the target must not stay behind.
        FollowCamState = {};
        door_ClearParts();
    }
    // The node matrices of the last draw.
    const Matrix4* Nodes(int32_t* count) { return hook_LastDrawNodes(count); }
    ModelSegment segments[3] {};
    RenderModel level {};
    ModelHeader model {};
    Dcb object {};
};

// In render axes the placement above is x = -2, y = 3, z = 1 with no turn.
void ExpectAtPlacement(const Matrix4& m, float weight = 1.0f)
{
    // Translation sits in row 3. World x 1 becomes z 1, world y 2 becomes x -2 and world z 3
    // becomes y 3. Element [3][3] is the weight: 1 for a shown node, 0 for a hidden one.
    const float want[4][4] = { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { -2, 3, 1, weight } };
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(m.m[r][c], want[r][c], 1e-5f) << "element " << r << ", " << c;
}

TEST_F(Hooks, PersonControlsFadeDeathOverTheLast186Updates)
{
    struct Case
    {
        bool dead;
        int32_t countdown;
        int32_t death;
    };
    // For the dead the register is (countdown - 62) * 65536 / 186, held between 0 and 0xFFFF. At
    // 248 that is 65536, cut to 0xFFFF; at 247 it is 65183; at 62 and below, negative countdowns
    // included, it is 0. The living keep 0xFFFF even at countdown 0.
    const Case cases[] = {
        { false, 0, 0xFFFF },
        { true, 300, 0xFFFF },
        { true, 248, 0xFFFF },
        { true, 247, 185 * 65536 / 186 },
        { true, 124, 62 * 65536 / 186 },
        { true, 62, 0 },
        { true, 10, 0 },
        { true, -5, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.countdown);
        object.flags = c.dead ? (uint32_t)DCB_NOT_ALIVE : 0u;
        org_Countdown(&object) = c.countdown;
        // SetUp already zeroed this register, so a nonzero seed is needed to show that the hook
        // itself writes the 0.
        CtrlRegValues[CTRLREG_TALK] = 99;
        hook_PersonControls(&object);
        EXPECT_EQ(CtrlRegValues[CTRLREG_DEATH], c.death);
        EXPECT_EQ(CtrlRegValues[CTRLREG_TALK], 0);
    }
}

TEST_F(Hooks, PersonControlsTurnThePitchIntoTheGunRegister)
{
    const struct
    {
        uint32_t pitch;
        int32_t reg;
    } cases[] = { { 0, 0x7FFF }, { 0x40000000u, 0xFFFF }, { 0xC0000000u, 0x1FFFF }, { 0x40u, 0x8000 } };
    for (const auto& c : cases) {
        object.place.pitch = c.pitch;
        hook_PersonControls(&object);
        EXPECT_EQ(CtrlRegValues[CTRLREG_ORG_GUNPITCH], c.reg) << std::hex << c.pitch;
    }
}

TEST_F(Hooks, ATreeOutsideDownwashIsDrawnExactlyAtItsPlacement)
{
    hook_TreeDraw(&level, 0, &object, 0);
    int32_t n = 0;
    const Matrix4* nodes = Nodes(&n);
    ASSERT_EQ(n, 3);
    for (int i = 0; i < n; i++) {
        SCOPED_TRACE(i);
        ExpectAtPlacement(nodes[i]);
    }
}

TEST_F(Hooks, GenericDrawHidesMaskedNodesUnlessAThirdModelIsSet)
{
    // Bit n stands for node n, and the two masks add up: 0x2 hides node 1 and 0x4 hides node 2.
    object.part_mask = 0x2;
    NodeHideMask = 0x4;
    hook_GnrcDraw(&level, 0, &object, 0);
    int32_t n = 0;
    const Matrix4* nodes = Nodes(&n);
    ASSERT_EQ(n, 3);
    ExpectAtPlacement(nodes[0]);
    EXPECT_EQ(nodes[1].m[3][3], 0.0f);
    EXPECT_EQ(nodes[2].m[3][3], 0.0f);

    ModelHeader finalHusk {};
    object.final_husk_model = &finalHusk;
    hook_GnrcDraw(&level, 0, &object, 0);
    nodes = Nodes(&n);
    for (int i = 0; i < n; i++)
        EXPECT_EQ(nodes[i].m[3][3], 1.0f) << i;
}

// A destroyed object's husk hides the nodes it threw off (its broken parts);
// alive, or as a person, its broken parts hide nothing.
TEST_F(Hooks, AHuskHidesTheNodesItThrewOff)
{
    ItemDef def {};
    object.def = &def;
    object.broken_parts = 0x4;
    const struct
    {
        const char* name;
        uint32_t flags;
        int32_t kind;
        float node2;
    } cases[] = {
        { "husk", DCB_NOT_ALIVE | DCB_HUSK, ITEM_VEHICLE, 0.0f },
        { "alive", 0, ITEM_VEHICLE, 1.0f },
        { "person", DCB_NOT_ALIVE | DCB_HUSK, ITEM_PERSON, 1.0f },
    };
    for (const auto& c : cases) {
        object.flags = c.flags;
        def.kind = c.kind;
        hook_GnrcDraw(&level, 0, &object, 0);
        int32_t n = 0;
        const Matrix4* nodes = Nodes(&n);
        ASSERT_EQ(n, 3) << c.name;
        EXPECT_EQ(nodes[1].m[3][3], 1.0f) << c.name;
        EXPECT_EQ(nodes[2].m[3][3], c.node2) << c.name;
    }
    // def is a local of this test while the object belongs to the fixture, so the pointer is
    // dropped before def goes away.
    object.def = nullptr;
}

int s_controlRuns;
void CountingControl(Dcb*)
{
    s_controlRuns++;
}

TEST_F(Hooks, GenericDrawRunsTheItemTypesControlHookAndTheScaleAppliesToNodes)
{
    ItemDef def {};
    def.render_control = CountingControl;
    // Scales are 16.16 fixed point, so 0x20000 is 2.0 and 0x8000 is 0.5.
    def.scale = 0x20000;
    object.def = &def;
    s_controlRuns = 0;
    hook_GnrcDraw(&level, 0, &object, 0);
    EXPECT_EQ(s_controlRuns, 1);
    int32_t n = 0;
    const Matrix4* nodes = Nodes(&n);
    EXPECT_NEAR(nodes[0].m[0][0], 2.0f, 1e-5f) << "the item type's scale";
    EXPECT_NEAR(nodes[0].m[3][0], -2.0f, 1e-5f) << "the position is not scaled";

    object.scale = 0x8000; // the object's own scale comes first
    hook_GnrcDraw(&level, 0, &object, 0);
    nodes = Nodes(&n);
    // 0.5 rather than 1.0 shows that the object's scale replaces the type's 2.0 and is not
    // multiplied with it.
    EXPECT_NEAR(nodes[0].m[1][1], 0.5f, 1e-5f);
}

TEST_F(Hooks, GenericNodesArePlacementsInFixedPoint)
{
    NodePlacement* p = hook_GnrcNodes(&model, &object);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        // Unlike the draw matrices, placements keep world axes and hold the translation in column
        // 3, in 16.16. The rotation part has 22 fraction bits, so 1 << 22 is 1.0.
        EXPECT_EQ(p[i].matrix.m[0][3], 0x10000);
        EXPECT_EQ(p[i].matrix.m[1][3], 0x20000);
        EXPECT_EQ(p[i].matrix.m[2][3], 0x30000);
        EXPECT_EQ(p[i].matrix.m[0][0], 1 << 22);
        EXPECT_EQ(p[i].destroyed, 0);
    }
    EXPECT_EQ(hook_GnrcNodes(nullptr, &object), nullptr);
}

TEST_F(Hooks, BuildingNodesFlagDestroyedParts)
{
    object.part_mask = 0x5; // bit 0 never marks the base
    NodePlacement* p = hook_BldgNodes(&model, &object);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0].destroyed, 0);
    EXPECT_EQ(p[1].destroyed, 0);
    EXPECT_NE(p[2].destroyed, 0);
    // A destroyed part is flagged but still gets its full placement.
    EXPECT_EQ(p[2].matrix.m[1][3], 0x20000);
}

TEST_F(Hooks, AnEmplacedWeaponWithoutAGunnerDrawsItsGunNodesAtTheBase)
{
    Dcb gone {};
    object.link = &gone; // a gunner who no longer mans it
    hook_EwpnDraw(&level, 0, &object, 0);
    EXPECT_EQ(object.link, nullptr) << "forgotten";
    int32_t n = 0;
    const Matrix4* nodes = Nodes(&n);
    ASSERT_EQ(n, 3);
    ExpectAtPlacement(nodes[0]);
    ExpectAtPlacement(nodes[1]);
    ExpectAtPlacement(nodes[2], 0.0f); // the muzzle flash node shows only while firing

    NodePlacement* p = hook_EwpnNodes(&model, &object);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(p[i].matrix.m[2][3], 0x30000) << i;
}

TEST_F(Hooks, DoorDrawSetsTheDoorRegistersFromItsParts)
{
    ItemDef def {};
    ((uint8_t*)&def.class_params[0])[0] = 2; // two doors
    object.def = &def;
    const int32_t first = door_AllocRecord();
    ASSERT_GE(first, 0);
    // The object stores just its first door's index, so the records of one object must be
    // consecutive.
    ASSERT_EQ(door_AllocRecord(), first + 1);
    door_Part(first)->progress = 0x4000;
    door_Part(first + 1)->progress = 0x10000;
    object.first_door = (int16_t)first;
    CtrlRegValues[CTRLREG_DOOR_00 + 2] = 77;
    hook_DoorDraw(&level, 0, &object, 0);
    EXPECT_EQ(CtrlRegValues[CTRLREG_DOOR_00], 0x4000);
    EXPECT_EQ(CtrlRegValues[CTRLREG_DOOR_00 + 1], 0x10000);
    EXPECT_EQ(CtrlRegValues[CTRLREG_DOOR_00 + 2], 77) << "only the type's doors";
}

TEST_F(Hooks, PeopleAreDrawnOnlyWithAControllerAndOutsideTheirOwnView)
{
    int32_t n = 0;
    hook_GnrcDraw(&level, 0, &object, 0); // leaves 3 nodes used
    RenderModel big = level;
    big.segmentCount = PERSON_NODES_MAX + 1;
    ModelSegment bigSegments[PERSON_NODES_MAX + 1] {};
    big.segments = bigSegments;
    // Two segments differ from the three left by the generic draw, so the count tells a refused
    // draw (still 3) from one that went through (2).
    RenderModel two = level;
    two.segmentCount = 2;

    hook_PersonDraw(&two, 0, &object, 0);
    Nodes(&n);
    EXPECT_EQ(n, 3) << "no controller: not drawn";

    // The controller stays set from here on, so the next two refusals come from the node count and
    // the camera mode alone.
    object.anim = (AnimController*)&object; // any controller will do; it is not read here
    hook_PersonDraw(&big, 0, &object, 0);
    Nodes(&n);
    EXPECT_EQ(n, 3) << "more nodes than the arrays hold: refused";

    FollowCamState.target = &object;
    FollowCamState.mode = TRACKCAM_OWN_VIEW;
    hook_PersonDraw(&two, 0, &object, 0);
    Nodes(&n);
    EXPECT_EQ(n, 3) << "the body the camera looks out of";

    FollowCamState.mode = TRACKCAM_BEHIND;
    hook_PersonDraw(&two, 0, &object, 0);
    Nodes(&n);
    EXPECT_EQ(n, 2);
}

TEST_F(Hooks, PersonModelsWithMoreThan64NodesGetNoPlacements)
{
    // The limit here is checked against the model's nodeCount, whereas the person draw goes by the
    // level's segmentCount. Exactly PERSON_NODES_MAX is still accepted.
    model.nodeCount = PERSON_NODES_MAX + 1;
    EXPECT_EQ(hook_PersonNodes(&model, &object), nullptr);
    model.nodeCount = PERSON_NODES_MAX;
    EXPECT_NE(hook_PersonNodes(&model, &object), nullptr);
}

} // namespace
