// FARP pads and their menu over a helicopter whose stores are a plain array
// (the helicopter's operations stand in as FarpHeli): the layout file, the
// pad distance, the service on landing, the menu's selection rules with
// stores not offered, the store keys and presets, leaving, and the pad a
// multiplayer player used last.
#include "weapons/farp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/netgame.h"
#include "mp/gamelimits.h"
#include "soldiers/cmdqueue.h"
#include "soldiers/player.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const int32_t U = 65536;

// The helicopter as the operations see it.
struct FakeHeli
{
    int32_t kind[FARP_HARDPOINTS];
    int32_t external;
    int32_t rearms, repairs, engineStarts, gunRounds;
};
FakeHeli g_heli;

int32_t Usable()
{
    return g_heli.external ? FARP_HARDPOINTS : FARP_INTERNAL_HARDPOINTS;
}

const FarpHeliOps kOps = {
    [](Dcb*, int32_t at, int32_t kind) { g_heli.kind[at] = kind; },
    [](Dcb*) -> int32_t {
        for (int32_t i = 0; i < Usable(); i++)
            if (!g_heli.kind[i]) return i;
        return -1;
    },
    [](Dcb*, int32_t kind) -> int32_t {
        for (int32_t i = 0; i < Usable(); i++)
            if (g_heli.kind[i] == kind) return i;
        return -1;
    },
    [](Dcb*, int32_t at) { g_heli.kind[at] = 0; },
    [](Dcb*) { memset(g_heli.kind, 0, sizeof g_heli.kind); },
    [](Dcb*) { g_heli.external = !g_heli.external; },
    [](Dcb*) { g_heli.rearms++; },
    [](Dcb*, FarpLoadout* out) { memcpy(out->kind, g_heli.kind, sizeof g_heli.kind); },
    [](Dcb*, const FarpLoadout* l) {
        memcpy(g_heli.kind, l->kind, sizeof g_heli.kind);
        g_heli.external = 0;
        for (int32_t i = FARP_INTERNAL_HARDPOINTS; i < FARP_HARDPOINTS; i++) g_heli.external |= l->kind[i] != 0;
    },
    nullptr,
    nullptr,
    [](Dcb*) { g_heli.repairs++; },
    [](Dcb*) { g_heli.engineStarts++; },
    [](Dcb*, int32_t rounds) { g_heli.gunRounds = rounds; },
    [](Dcb*, int32_t kinds[FARP_HARDPOINTS]) -> int32_t {
        memcpy(kinds, g_heli.kind, sizeof g_heli.kind);
        return g_heli.external;
    },
    nullptr,
};

class FarpTest : public ::testing::Test
{
protected:
    Dcb* body = nullptr;
    Dcb* heli = nullptr;
    Dcb* pads[2] = {};

    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        worldtest_SetRole(0, 1, 1);
        ASSERT_NE(item_NewDef(), nullptr);
        ItemDef* person = item_NewDef();
        person->kind = ITEM_PERSON;
        person->hp = 100;
        ItemDef* padDef = item_NewDef();
        padDef->id = FARP_PAD_ITEM;
        padDef->kind = ITEM_OBJECT;
        ItemDef* heliDef = item_NewDef();
        heliDef->kind = ITEM_VEHICLE;
        body = worldtest_PutObject(OItems, &OItemCount, person, 0, 0, 0);
        heli = worldtest_PutObject(MItems, &MItemCount, heliDef, 0, 0, 0);
        // Pads 12 units across: half diagonal 8.5, reach 96.0.
        pads[0] = worldtest_PutObject(DItems, &DItemCount, padDef, 0, 0, 0);
        pads[1] = worldtest_PutObject(DItems, &DItemCount, padDef, 300 * U, 0, 0);
        for (Dcb* p : pads) p->radius = 8 * U + U / 2;
        LocalPlayer.body = body;
        body->mounted_on = heli;
        g_heli = FakeHeli {};
        FarpHeli = kOps;
        FarpServerServices = { 1, 1, 1, 1, 1 };
        FarpGunRoundsSetting = 0;
        memset(&FarpMenu, 0, sizeof FarpMenu);
        CmdInput.categoryFilter = 0;
        farp_Init();
    }
    void TearDown() override
    {
        FarpHeli = FarpHeliOps {};
        memset(&FarpMenu, 0, sizeof FarpMenu);
        CmdInput.categoryFilter = 0;
        NetGame = 0;
        worldtest_SetRole(0, 0, 0);
        worldtest_EndWorld();
    }
    int Command(int32_t id)
    {
        return farp_MenuCommand(id, 0, 0, 0, 0);
    }
    int32_t Count(int32_t kind)
    {
        int32_t n = 0;
        for (int32_t k : g_heli.kind) n += k == kind;
        return n;
    }
};

TEST_F(FarpTest, TheLayoutFileGivesTheBoxPicturesPositionsAndColours)
{
    filestest_Setup();
    const std::string path = filestest_Dir("farp") + "/farppos.def";
    ASSERT_TRUE(test_WriteFile(path, "FARPPOSX 232.9\r\nfarpsizey 420\r\ndisplaypiece 0 farpbg.pcx\r\n"
                                     "displaypiece 9 toofar.pcx\r\niconpos 16 8 176\r\nARMHP 13 224 80\r\n"
                                     "ARMHP 14 1 1\r\nFARPCOLOR 200 100 50\r\nhighlight 0 255 0\r\n"
                                     "HardPointcount 236 120\r\nnonsense 1 2 3\r\n"));
    ASSERT_EQ(farp_LoadLayout(path.c_str(), 0), 0);
    EXPECT_EQ(FarpPos.x, 232); // decimal reals truncated
    EXPECT_EQ(FarpPos.h, 420);
    EXPECT_STREQ(FarpPos.piece[0], "farpbg.pcx");
    EXPECT_EQ(FarpPos.pos[16][0], 8);
    EXPECT_EQ(FarpPos.pos[16][1], 176);
    EXPECT_EQ(FarpPos.armhp[13][0], 224);
    EXPECT_EQ(FarpPos.colour, 0xFFC86432u);
    EXPECT_EQ(FarpPos.highlight, 0xFF00FF00u);
    EXPECT_EQ(FarpPos.count[3][0], 236);
    EXPECT_EQ(FarpMenu.open, 0);
}

TEST_F(FarpTest, PadDistanceIsRelativeToTheReachAndOnlyForTheLocalPlayer)
{
    // 9 whole units of 96.0: 6144, the edge of "on the pad".
    heli->place.x = 9 * U;
    EXPECT_EQ(farp_PadDistance(heli), 6144);
    heli->place.x = 48 * U;
    EXPECT_EQ(farp_PadDistance(heli), 32768);
    // The body itself counts when it is the local player's.
    body->place.x = 0;
    EXPECT_EQ(farp_PadDistance(body), 0);
    body->mounted_on = nullptr;
    EXPECT_EQ(farp_PadDistance(heli), FARP_NO_PAD);
    EXPECT_EQ(farp_IsFarpObject(pads[0]), 1);
    EXPECT_EQ(farp_IsFarpObject(heli), 0);
}

TEST_F(FarpTest, LandingServesOnceAndTheMenuOpensWithTheStoresSaved)
{
    g_heli.kind[0] = FARP_HYDRA;
    farp_ServiceOnLanding(heli);
    EXPECT_EQ(g_heli.gunRounds, 500);
    EXPECT_EQ(g_heli.repairs, 1);
    EXPECT_EQ(g_heli.rearms, 1);
    EXPECT_EQ(FarpServiceFlag, 1);
    FarpGunRoundsSetting = -1;
    farp_CheckPad(heli); // on the pad with the engine off: the menu
    EXPECT_EQ(g_heli.gunRounds, 999);
    ASSERT_EQ(FarpMenu.open, 1);
    EXPECT_EQ(FarpMenu.selection, 0);
    EXPECT_EQ(CmdInput.categoryFilter, FARP_COMMAND_FILTER);
    EXPECT_EQ(FarpMenu.savedFlag, 1);
    EXPECT_EQ(FarpMenu.saved.kind[0], FARP_HYDRA);
    EXPECT_EQ(farp_OpenMenu(heli), 1); // already open: nothing again
    EXPECT_EQ(g_heli.rearms, 2);
    // Every command is swallowed, fire (a command without a menu use) too.
    EXPECT_EQ(Command(100), 1);
    // Escape from selection 0 leaves with the saved stores and starts the engine.
    g_heli.kind[1] = FARP_STINGER;
    EXPECT_EQ(Command(337), 1);
    EXPECT_EQ(FarpMenu.open, 0);
    EXPECT_EQ(CmdInput.categoryFilter, 0);
    EXPECT_EQ(g_heli.kind[1], FARP_NONE);
    EXPECT_EQ(g_heli.engineStarts, 1);
    EXPECT_EQ(Command(100), 0) << "closed: commands pass";
}

TEST_F(FarpTest, SelectionSkipsWhatIsNotOfferedBothWays)
{
    FarpServerServices.hellfire = 0;
    farp_OpenMenu(heli);
    struct Case
    {
        int32_t command, from, to;
    };
    // Without Hellfire: 3 (Hellfire), 5 (preset A) and 6 (preset B) are
    // never stopped on; 7 wraps to 0 and 0 back to 7.
    const Case cases[] = { { 335, 0, 1 }, { 335, 2, 4 }, { 335, 4, 7 }, { 335, 7, 0 }, { 336, 0, 7 },
        { 336, 7, 4 }, { 336, 4, 2 }, { 336, 1, 0 } };
    for (const Case& c : cases) {
        FarpMenu.selection = c.from;
        Command(c.command);
        EXPECT_EQ(FarpMenu.selection, c.to) << c.command << " from " << c.from;
    }
    for (int32_t option : { 3, 5, 6 }) EXPECT_EQ(farp_OptionAvailable(option), 0) << option;
    // The Hellfire key does nothing; preset B's key neither.
    FarpMenu.selection = 1;
    Command(340);
    Command(343);
    EXPECT_EQ(FarpMenu.selection, 1);
    EXPECT_EQ(Count(FARP_HELLFIRE), 0);
}

TEST_F(FarpTest, StoreKeysSelectThenLoadAndClearRemovesEveryOneOfTheKind)
{
    farp_OpenMenu(heli);
    Command(339); // Stinger: selects 2
    EXPECT_EQ(FarpMenu.selection, 2);
    EXPECT_EQ(Count(FARP_STINGER), 0);
    Command(339);
    Command(339);
    Command(333); // more
    EXPECT_EQ(Count(FARP_STINGER), 3);
    Command(332); // less
    EXPECT_EQ(Count(FARP_STINGER), 2);
    Command(338); // Hydra: selects 1, then one pod
    Command(338);
    EXPECT_EQ(Count(FARP_HYDRA), 1);
    FarpMenu.selection = 2;
    Command(344);
    EXPECT_EQ(Count(FARP_STINGER), 0);
    EXPECT_EQ(Count(FARP_HYDRA), 1);
    // A full bay takes no more: six internal hardpoints.
    for (int32_t i = 0; i < 8; i++) Command(333);
    EXPECT_EQ(Count(FARP_STINGER), 5);
    // The external stores key selects 4, then fits them: eight more places.
    Command(341);
    Command(341);
    EXPECT_EQ(g_heli.external, 1);
    FarpMenu.selection = 2;
    Command(333);
    EXPECT_EQ(Count(FARP_STINGER), 6);
}

TEST_F(FarpTest, PresetsAndAcceptKeepTheStoresChosen)
{
    farp_OpenMenu(heli);
    Command(343); // preset B's key: selects 6
    Command(343); // and loads it
    for (int32_t i = 0; i < FARP_HARDPOINTS; i++) EXPECT_EQ(g_heli.kind[i], FarpPresetB.kind[i]) << i;
    Command(342);
    Command(342); // preset A
    for (int32_t i = 0; i < FARP_HARDPOINTS; i++) EXPECT_EQ(g_heli.kind[i], FarpPresetA.kind[i]) << i;
    FarpMenu.selection = FARP_ACCEPT;
    Command(334);
    EXPECT_EQ(FarpMenu.open, 0);
    EXPECT_EQ(FarpMenu.saved.kind[4], FARP_HELLFIRE); // saved after closing
    EXPECT_EQ(g_heli.engineStarts, 1);
}

TEST_F(FarpTest, ADeadHelicopterClosesTheMenuAndCommandsPass)
{
    farp_OpenMenu(heli);
    heli->flags |= DCB_NOT_ALIVE;
    EXPECT_EQ(Command(330), 0);
    EXPECT_EQ(FarpMenu.open, 0);
    EXPECT_EQ(CmdInput.categoryFilter, 0);
    EXPECT_EQ(g_heli.engineStarts, 0);
}

TEST_F(FarpTest, AMultiplayerPlayerCannotUseThePadHeLeftUntilAnotherIsUsed)
{
    heli->place.x = 2 * U;
    // Single player: taking off keeps the pad.
    farp_MarkPadUsed(heli);
    EXPECT_EQ(farp_IsFarpObject(pads[0]), 1);
    EXPECT_EQ(farp_PadDistance(heli), 2 * U * 65536LL / (96 * U));
    worldtest_SetRole(1, 1, 1);
    NetGameType = 1;
    farp_MarkPadUsed(heli);
    EXPECT_EQ(FarpMenu.usedPad, pads[0]);
    EXPECT_EQ(farp_IsFarpObject(pads[0]), 0);
    // The other pad, 298 units off, is the nearest FARP now.
    EXPECT_EQ(farp_PadDistance(heli), (int32_t)(298LL * U * 65536 / (96 * U)));
    // Taking off from the other pad frees the first.
    heli->place.x = 300 * U;
    farp_MarkPadUsed(heli);
    EXPECT_EQ(FarpMenu.usedPad, pads[1]);
    EXPECT_EQ(farp_IsFarpObject(pads[0]), 1);
    NetGameType = 0;
}

} // namespace
