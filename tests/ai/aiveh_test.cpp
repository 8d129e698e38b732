// The AI vehicles' model-kind hooks: the rotor, wheel and steering registers
// the control hooks set, and the parts the aircraft's draws hide by the
// rotor's speed (the blades below the threshold, the disc above it, neither
// set at exactly it) and by the airborne and still marks.
#include "ai/aiveh.h"

#include <gtest/gtest.h>

#include "ai/aivmove.h"
#include "core/lineread.h"
#include "render/models/ctrlreg.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

class AivehHooksTest : public ::testing::Test
{
protected:
    Dcb o {};
    ItemDef* def = nullptr;
    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        // Rotor parts 1..4 on nodes 1..4, aux parts 1..4 on nodes 5..8, as
        // an item definition's lines give them.
        for (const char* text : { "begin Rotors", "rotor_parts 1 2 3 4", "aux_parts 5 6 7 8", "linked_guns 1", "end" }) {
            TokenLine t;
            ASSERT_NE(cfg_TokenizeLine(&t, text), nullptr);
            item_DefLine(&t, 1);
        }
        const int32_t i = item_IndexByName("Rotors");
        ASSERT_GE(i, 0);
        def = &ItemDefs[i];
        o.def = def;
    }
    void TearDown() override { worldtest_EndWorld(); }
};

uint32_t Nodes(std::initializer_list<int> nodes)
{
    uint32_t m = 0;
    for (int n : nodes)
        m |= 1u << n;
    return m;
}

TEST_F(AivehHooksTest, RotorPartsSwapByTheRotorsSpeed)
{
    EXPECT_EQ(def->linked_guns, 1) << "the key that makes a carrier";
    const int32_t T = AIVEH_ROTOR_SOUND;
    const struct
    {
        int32_t speed;
        bool airborne, plane;
        uint32_t hidden;
    } cases[] = {
        // helicopter: at rest on the ground the disc (parts 2, 4) and the
        // rest-marker aux part 2 are hidden
        { 0, false, false, Nodes({ 2, 4, 6 }) },
        { T - 1, false, false, Nodes({ 2, 4 }) },
        { T, false, false, 0 },
        // at speed in the air: the blades (1, 3) and the ground aux part 1
        { T + 1, true, false, Nodes({ 1, 3, 5 }) },
        { AIVEH_ROTOR_FULL, true, false, Nodes({ 1, 3, 5 }) },
        // plane: still on the ground, its propeller at rest
        { 0, false, true, Nodes({ 2, 8, 6 }) },
        { T + 1, true, true, Nodes({ 1, 7, 5 }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        aiveh_Rotor(&o)->speed = c.speed;
        o.flags = c.airborne ? DCB_AIRBORNE : 0;
        EXPECT_EQ(aiveh_SwappedParts(&o, c.plane), c.hidden);
    }
}

// A client that joins learns a vehicle's broken parts, not its part mask:
// the draw hides them while it lives; a wreck's broken parts are the pieces
// it threw off, which its husk's draw handles, so they are not added then.
TEST_F(AivehHooksTest, BrokenPartsStayHiddenWhileTheVehicleLives)
{
    o.broken_parts = Nodes({ 3, 9 });
    EXPECT_EQ(aiveh_BrokenPartsShown(&o), Nodes({ 3, 9 }));
    o.flags |= DCB_NOT_ALIVE;
    EXPECT_EQ(aiveh_BrokenPartsShown(&o), 0u);
    EXPECT_EQ(aiveh_BrokenPartsShown(nullptr), 0u);
}

TEST_F(AivehHooksTest, ControlHooksSetTheRotorWheelAndSteeringRegisters)
{
    aiveh_Rotor(&o)->angle = 0x12345678u;
    aiveh_Rotor(&o)->speed = 0x00AB0000;
    aiveh_HeloControls(&o);
    EXPECT_EQ(CtrlRegValues[CTRLREG_HELO_ROTOR], 0x1234);
    EXPECT_EQ(CtrlRegValues[CTRLREG_HELO_TAILROTOR], 0x1234) << "the tail rotor takes the same angle";

    o = Dcb {};
    o.def = def;
    aiveh_WheelAngle(&o) = (int32_t)0x9ABC0000u;
    aiveh_SteeringWord(&o) = -12 * 0x100000;
    aiveh_GroundControls(&o);
    EXPECT_EQ(CtrlRegValues[CTRLREG_VEHICLE_WHEELS], 0x9ABC);
    EXPECT_EQ(CtrlRegValues[CTRLREG_VEHICLE_STEERING], (int32_t)((uint32_t)(-12 * 0x100000) >> 16))
        << "an unsigned shift";

    o = Dcb {};
    o.def = def;
    aiveh_Rotor(&o)->angle = 0x40000000u;
    aiveh_Rotor(&o)->speed = 0x00AB0000;
    aiveh_PlaneControls(&o);
    EXPECT_EQ(CtrlRegValues[CTRLREG_HELO_ROTOR], 0x4000);
    EXPECT_EQ(CtrlRegValues[CTRLREG_VEHICLE_WHEELS], 0xAB) << "a plane's wheel register is its rotor's speed";
}

} // namespace
