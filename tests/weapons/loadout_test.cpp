// The allow values of the load-out rows that a game starts with: from a
// mission's weapon list, from the host's settings, or all allowed, with a
// weapon's variants following it.
#include "weapons/loadout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/str.h"

namespace {

class AllowedListTest : public ::testing::Test
{
protected:
    int32_t out[LOADOUT_ROWS];
    void SetUp() override
    {
        memset(LoadoutRows, 0, sizeof LoadoutRows);
        const char* names[] = { "null", "WPN_M4", "WPN_M4_GL", "WPN_M60", "WPN_KNIFE" };
        for (int i = 0; i < 5; i++)
            str_Copy(LoadoutRows[i].name, sizeof LoadoutRows[i].name, names[i]);
        LoadoutRows[1].loadout_subclasses = 1; // the grenade launcher is the M4's variant
        LoadoutRowCount = 5;
        memset(out, 0x55, sizeof out);
    }
};

TEST_F(AllowedListTest, AMissionListNamesItsRowsAndLeavesTheRestAllowed)
{
    // {name, byte} pairs; the last pair runs past the list and is not read.
    const std::string list("WPN_M4\0\x02WPN_m60\0\x00WPN_KNIFE\0", 26);
    loadout_BuildAllowedList(out, nullptr, (const uint8_t*)list.data(), (int32_t)list.size());
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 2); // the variant follows
    EXPECT_EQ(out[3], 0); // names in any case
    EXPECT_EQ(out[4], 1);
    EXPECT_EQ(out[59], 1);
}

TEST_F(AllowedListTest, HostSettingsOrEverything)
{
    int32_t source[LOADOUT_ROWS] = {};
    source[1] = 0;
    source[2] = 1;
    source[3] = 2;
    loadout_BuildAllowedList(out, source, nullptr, 0);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0); // the variant follows its weapon, not its own value
    EXPECT_EQ(out[3], 2);
    EXPECT_EQ(out[4], 0);
    loadout_BuildAllowedList(out, nullptr, nullptr, 0);
    for (int32_t v : out)
        EXPECT_EQ(v, 1);
}

} // namespace
