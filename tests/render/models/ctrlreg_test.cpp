// Control-register names and values.
#include "render/models/ctrlreg.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CtrlReg, NamesAreFoundInAnyCase)
{
    // A name that is not found gives 0, which is also the index of LOD_FRAC, so the result alone
    // cannot tell the two apart. The whole name must match: "HELO" and "HELO_ROTOR " with its
    // trailing space both fall back to 0.
    struct Case
    {
        const char* name;
        int32_t index;
    } cases[] = {
        { "helo_rotor", 45 },
        { "HELO_ROTOR", 45 },
        { "Helo_TailRotor", 46 },
        { "LOD_FRAC", 0 },
        { "lod_fade_in", 1 },
        { "DOOR_00", 15 },
        { "door_15", 30 },
        { "UPL_INTENSITY", 31 },
        { "LIGHTSWITCH3", 35 },
        { "ORG_GUNPITCH", 14 },
        { "OBJECT_DESTROY", 62 },
        { "object_destroy05", 67 },
        { "VEHICLE_SPECIAL2", 69 },
        { "HELO_ROTOR ", 0 },
        { "HELO", 0 },
        { "", 0 },
        { "no_such_register", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(model_FindCtrlReg(c.name), c.index) << c.name;
    EXPECT_EQ(model_FindCtrlReg(nullptr), 0);
}

TEST(CtrlReg, TableHasSeventyNamesThenAnEmptySlot)
{
    // Looking each name up again proves the names unique: if two slots held one name, the lookup
    // would give the same index for both and one of them would fail here.
    for (int i = 0; i < CTRLREG_NAMED; i++) {
        ASSERT_NE(CtrlRegNameTable[i][0], 0) << i;
        EXPECT_EQ(model_FindCtrlReg(CtrlRegNameTable[i]), i) << CtrlRegNameTable[i] << ": names are unique";
    }
    EXPECT_EQ(CtrlRegNameTable[CTRLREG_NAMED][0], 0);
    EXPECT_STREQ(CtrlRegNameTable[CTRLREG_HELO_GUNPITCH], "HELO_GUNPITCH");
    EXPECT_STREQ(CtrlRegNameTable[CTRLREG_VEHICLE_STEERING], "VEHICLE_STEERING");
}

TEST(CtrlReg, ValuesStartAtZeroAndKeepWhatWasWritten)
{
    for (int32_t v : CtrlRegValues)
        EXPECT_EQ(v, 0);
    CtrlRegValues[CTRLREG_HELO_ROTOR] = 0x8000;
    // Index 200 lies past the named registers, so the reset is checked on an unnamed slot too.
    CtrlRegValues[200] = -1;
    model_ResetCtrlRegs();
    EXPECT_EQ(CtrlRegValues[CTRLREG_HELO_ROTOR], 0x8000) << "the debris pass does not disturb later draws";
    EXPECT_EQ(CtrlRegValues[200], -1);
}

} // namespace
