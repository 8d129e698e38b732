// Control types bound by name: the soldier's callbacks for "troop" in any
// letter case, nothing taken for "null", and the helicopter's row for a name
// no table holds.
#include "weapons/ctrltype.h"

#include <gtest/gtest.h>

#include "core/svclog.h"
#include "soldiers/troop.h"
#include "weapons/heli.h"
#include "world/itemdef.h"

namespace {

// One name to look up and what its row must give. The known flag is separate from the callbacks
// because an unknown name still gets callbacks: "pilot" and "tank" expect the same two and differ
// only in this flag.
struct BindCase
{
    const char* name;
    ItemCommandFn command;
    ItemCameraFn camera;
    bool known;
};

class ControlTypes : public ::testing::TestWithParam<BindCase>
{
};

TEST_P(ControlTypes, BindCopiesTheRowsCallbacks)
{
    const BindCase& c = GetParam();
    // Zeroed, so a callback that the bind leaves unset shows up as null.
    ItemDef def {};
    ctrltype_Bind(c.name, &def);
    EXPECT_EQ(def.control_command, c.command) << c.name;
    EXPECT_EQ(def.control_camera, c.camera) << c.name;
    ASSERT_NE(def.control_pass, nullptr) << "every row has a pass-end callback";
    // Compares two truths: the pass-end callback must be the soldier's exactly when the command
    // is. For a helicopter row this proves only that it is not the soldier's.
    EXPECT_EQ(def.control_pass == troop_PassEnd, c.command == troop_Command) << c.name;
    EXPECT_EQ(ctrltype_IsKnown(c.name) != 0, c.known) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Rows, ControlTypes,
    ::testing::Values(BindCase { "troop", troop_Command, troop_Camera, true },
        BindCase { "TROOP", troop_Command, troop_Camera, true },
        BindCase { "Troop", troop_Command, troop_Camera, true },
        BindCase { "pilot", heli_Command, heli_Camera, true },
        // An unknown name binds the helicopter's row, as does a near miss.
        BindCase { "tank", heli_Command, heli_Camera, false },
        BindCase { "troops", heli_Command, heli_Camera, false },
        BindCase { "", heli_Command, heli_Camera, false }));

TEST(ControlTypesNull, TheNullRowTakesNoCommandAndKeepsTheSoldiersCamera)
{
    ItemDef def {};
    ctrltype_Bind("Null", &def);
    // Must stop the test on failure, since the loop below calls through this pointer.
    ASSERT_NE(def.control_command, nullptr);
    EXPECT_NE(def.control_command, troop_Command);
    EXPECT_NE(def.control_command, heli_Command);
    for (int32_t id : { 0, 21, 149, 767 })
        EXPECT_EQ(def.control_command(id, 1, 2, 3, 0), 0) << id;
    // The row mixes its own command function with a shared camera, so the two callbacks can't be
    // assumed to come from one control type.
    EXPECT_EQ(def.control_camera, troop_Camera);
    EXPECT_TRUE(ctrltype_IsKnown("NULL"));
}

TEST(ControlTypesNull, ANullNameOrDefinitionIsHarmless)
{
    // Nothing to compare here: the call passes by returning.
    ctrltype_Bind("troop", nullptr);
    ItemDef def {};
    ctrltype_Bind(nullptr, &def);
    EXPECT_EQ(def.control_command, heli_Command) << "no name is an unknown name";
    EXPECT_FALSE(ctrltype_IsKnown(nullptr));
}

} // namespace
