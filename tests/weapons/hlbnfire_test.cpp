// The helicopter's hardpoints: which one fires, the services a FARP uses,
// and the think's calls to the FARP. Values by hand from the store rules.
#include <gtest/gtest.h>

#include <cstring>

#include "core/gamestate.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/player.h"
#include "weapons/hlbn.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

class HlbnStores : public ::testing::Test
{
protected:
    ItemDef def {};
    Dcb heli {};
    HeloState* s = nullptr;

    void SetUp() override
    {
        memset(HeloStates, 0, sizeof HeloStates);
        HeloRules = HeloWeaponRules { 1, 1, 1, 1, 1 };
        def.move_param = MOVE_PARAM_HLBN;
        def.hp = 400;
        heli.type_index = 1;
        heli.def = &def;
        s = hlbn_State(&heli);
        ASSERT_NE(s, nullptr);
        s->flags = HLBN_BAY_FITTED | HLBN_STORES_FITTED;
    }
};

TEST_F(HlbnStores, MissilesLeaveFromTheHeavierSideFirst)
{
    // Two air-to-air missiles on 9 (right wing) and two on 6 (left wing):
    // equal weights (4 + 2 x 2 each side) choose the right wing; after that
    // shot the left is heavier.
    s->hardpoints[9] = 0x21;
    s->hardpoints[6] = 0x21;
    EXPECT_EQ(hlbn_PickHardpoint(s, 1), 9);
    s->hardpoints[9] = 0x11;
    EXPECT_EQ(hlbn_PickHardpoint(s, 1), 6);
    EXPECT_EQ(hlbn_PickHardpoint(s, 3), -1) << "no rockets";
    // Rockets in the bay only: the right side's last on equal weights.
    memset(s->hardpoints, 0, sizeof s->hardpoints);
    s->hardpoints[0] = s->hardpoints[1] = s->hardpoints[4] = s->hardpoints[5] = 0x43;
    EXPECT_EQ(hlbn_PickHardpoint(s, 3), 5);
    s->gunRounds = 0;
    EXPECT_EQ(hlbn_PickHardpoint(s, HLBN_KIND_GUN), -1) << "an empty gun";
}

// A pull on a bay store with the doors shut opens them, and the local
// pilot's pull is held: the trigger comes again next pass until the doors
// stand open and the store leaves. Another machine's copy only opens them.
TEST_F(HlbnStores, APullOnABayStoreOpensTheBayAndIsHeldUntilItFires)
{
    Dcb pilot {};
    s->hardpoints[0] = 0x43;
    s->weaponKind = HLBN_KIND_ROCKETS;
    s->bay = 0xFFFF;
    CmdInjectedQueue.count = 0;
    hlbn_Fire(&heli);
    EXPECT_TRUE(s->flags & HLBN_BAY_OPEN);
    EXPECT_EQ(CmdInjectedQueue.count, 0) << "not the local pilot's";

    s->flags &= ~HLBN_BAY_OPEN;
    LocalPlayer.body = &pilot;
    pilot.mounted_on = &heli;
    heli.link = &pilot;
    CommandTick = 40;
    hlbn_Fire(&heli);
    EXPECT_TRUE(s->flags & HLBN_BAY_OPEN);
    ASSERT_EQ(CmdInjectedQueue.count, 1);
    EXPECT_EQ(CmdInjectedQueue.cells[0].id, (uint32_t)HLBN_FIRE_COMMAND);
    EXPECT_EQ(CmdInjectedQueue.cells[0].tick, 41) << "the next pass";
    EXPECT_EQ(s->hardpoints[0], 0x43) << "nothing left yet";
    LocalPlayer.body = nullptr;
    CmdInjectedQueue.count = 0;
}

TEST_F(HlbnStores, SetStoreLoadsOnlyWhereItMayHang)
{
    struct Case
    {
        uint32_t flags;
        int32_t type, position, result;
        uint8_t stored;
    };
    const Case cases[] = {
        { HLBN_BAY_FITTED, 3, 0, 0, 0x43 }, { 0, 3, 0, 1, 0 }, // no bay
        { HLBN_BAY_FITTED, 5, 8, 1, 0 }, // wings not fitted
        { HLBN_STORES_FITTED, 5, 8, 0, 0x15 }, { HLBN_STORES_FITTED, 1, 13, 0, 0x21 },
        { HLBN_STORES_FITTED | HLBN_BAY_FITTED, 1, 14, 1, 0 }, // past the last position
        { HLBN_STORES_FITTED | HLBN_BAY_FITTED, 2, 7, 1, 0 }, // no such store
    };
    for (const Case& c : cases) {
        memset(s->hardpoints, 0, sizeof s->hardpoints);
        s->flags = c.flags;
        EXPECT_EQ(hlbn_SetStore(&heli, c.type, c.position), c.result) << c.type << " at " << c.position;
        if (c.position < HLBN_HARDPOINTS) EXPECT_EQ(s->hardpoints[c.position], c.stored) << c.type;
    }
    s->gunRounds = 3;
    EXPECT_EQ(hlbn_SetStore(&heli, HLBN_KIND_GUN, 99), 0);
    EXPECT_EQ(s->gunRounds, 500);
}

TEST_F(HlbnStores, RearmToggleSaveAndRestore)
{
    s->hardpoints[2] = 0x13; // one rocket left
    s->hardpoints[10] = 0x05; // an empty anti-tank rack
    s->gunRounds = 10;
    s->flares = 0;
    hlbn_Rearm(&heli);
    EXPECT_EQ(s->hardpoints[2], 0x43);
    EXPECT_EQ(s->hardpoints[10], 0x15);
    EXPECT_EQ(s->gunRounds, 500);
    EXPECT_EQ(s->flares, 200);

    EXPECT_EQ(hlbn_ToggleStores(&heli, 1), 0) << "off";
    EXPECT_EQ(s->hardpoints[10], 0x05) << "the type kept, its count gone";
    EXPECT_EQ(hlbn_FindStore(&heli, 5), -1) << "the wings are not searched without them";
    hlbn_Rearm(&heli);
    EXPECT_TRUE(s->flags & HLBN_STORES_FITTED) << "a wing type left fits the stores again";

    int32_t types[HLBN_HARDPOINTS];
    hlbn_SaveLoadout(&heli, types);
    EXPECT_EQ(types[2], 3);
    EXPECT_EQ(types[10], 5);
    hlbn_ClearStores(&heli);
    s->flags &= ~HLBN_STORES_FITTED;
    hlbn_RestoreLoadout(&heli, types);
    EXPECT_EQ(s->hardpoints[2], 0x43);
    EXPECT_EQ(s->hardpoints[10], 0x15);
    EXPECT_TRUE(s->flags & HLBN_STORES_FITTED);
    EXPECT_EQ(hlbn_FindStore(&heli, 5), 10);
    EXPECT_EQ(hlbn_FreeHardpoint(&heli), 0);
}

TEST_F(HlbnStores, TheWeaponRulesEmptyWhatTheGameForbids)
{
    hlbn_DefaultLoadout(&heli);
    HeloRules = HeloWeaponRules { 0, 1, 0, 1, 0 };
    hlbn_ApplyWeaponRules(&heli);
    EXPECT_EQ(s->gunRounds, 0);
    EXPECT_FALSE(s->flags & HLBN_STORES_FITTED);
    for (int p = 6; p < HLBN_HARDPOINTS; p++)
        EXPECT_EQ(s->hardpoints[p], 0) << p;
    EXPECT_EQ(s->hardpoints[0], 0x43) << "rockets stay";
    hlbn_ClearStores(&heli);
    hlbn_FillAllowedStores(&heli);
    EXPECT_EQ(s->hardpoints[0], 0x43) << "air-to-air forbidden: rockets fill";
}

int g_entered, g_left, g_served;
int32_t OnPad(Dcb*)
{
    return 100;
}

TEST_F(HlbnStores, TheThinkEntersAndLeavesTheFarpPad)
{
    HeloFarp = HeloFarpHooks { OnPad, [](Dcb*) { g_served++; }, [](Dcb*) { g_entered++; },
        [](Dcb*) { g_left++; } };
    g_entered = g_left = g_served = 0;
    s->flags = HLBN_GEAR_DOWN | HLBN_LANDED | HLBN_ENGINE_ON;
    hlbn_Think(&heli);
    hlbn_Think(&heli);
    EXPECT_EQ(g_entered, 1) << "landed slow with the gear down on the pad: entered once";
    EXPECT_TRUE(s->flags & HLBN_AT_FARP_PAD);
    EXPECT_EQ(g_served, 0) << "the engine runs";
    s->flags &= ~HLBN_ENGINE_ON;
    hlbn_Think(&heli);
    EXPECT_EQ(g_served, 1);
    s->flags &= ~HLBN_LANDED;
    hlbn_Think(&heli);
    EXPECT_EQ(g_left, 1) << "lifting off leaves it";
    EXPECT_FALSE(s->flags & HLBN_AT_FARP_PAD);
    HeloFarp = HeloFarpHooks {};
}

} // namespace
