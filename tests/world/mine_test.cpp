// Minefields: mines read from the model's named nodes, set off by feet and
// wheels, and the live-mine mask of the object-state message.
#include "world/mine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/netgame.h"
#include "render/models/gpmfile.h"
#include "support/devfixture.h"
#include "support/worldfixture.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/netstate.h"

namespace {

// Item ids looked up in the test data. The vehicle test also borrows the rifleman's definition and
// changes its kind.
enum
{
    MINEFIELD = 6104,
    RIFLEMAN = 1001,
};

// A test lists the nodes first and then calls Field(), which builds a model from them and lets
// mine_Init read the mines.
class MineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(devtest_Start(), 0);
        memset(&model, 0, sizeof model);
    }
    void TearDown() override { devtest_End(); }
    // The position is relative to the field's origin, so a node at x = 1 lies at world x = 11.
    void Node(const char* name, double x, double y, double z)
    {
        ModelNode n = {};
        n.pos[0] = U(x);
        n.pos[1] = U(y);
        n.pos[2] = U(z);
        snprintf(n.name, sizeof n.name, "%s", name);
        nodes.push_back(n);
    }
    // A minefield in DITEMS slot 3 at (10, 20, 0) with the nodes given.
    Dcb* Field()
    {
        model.nodeCount = (int32_t)nodes.size();
        // Points into the vector's own storage. A node added after this could move that storage,
        // so all nodes must be in place before Field() is called.
        model.nodes = nodes.data();
        model.radius = U(30);
        Dcb* f = devtest_Put(DItems, 3, &DItemCount, MINEFIELD);
        f->model = &model;
        f->place = Orient { U(10), U(20), 0, 0, 0, 0 };
        f->radius = U(30);
        // Comes last because it reads the mines from the model and the place set above.
        mine_Init(f);
        return f;
    }
    // Counts the live rounds of one ammunition type over the whole table; each mine that goes off
    // adds one.
    int32_t RoundsOf(const char* ammo)
    {
        int32_t n = 0;
        for (int32_t slot = 0; slot < ROUND_TABLE; slot++)
            if (Dcb& e = round_GetPool()[slot]; round_IsLive(&e) && round_AmmoIndex(&e) == devtest_Ammo(ammo)) n++;
        return n;
    }
    ModelHeader model;
    std::vector<ModelNode> nodes;
};

// Sixteen nodes, of which "post" is no mine. The other 15 are one too many, so the last small one
// is dropped. Names match in either case, as "LARGE" shows.
TEST_F(MineTest, TheNamedNodesBecomeAtMostFourteenMines)
{
    Node("post", 0, 0, 0);
    Node("smlmarked", 1, 2, 0.5);
    Node("LARGE", -1, 0, 0);
    Node("lrgmarked", 0, -3, 0);
    for (int i = 0; i < 12; i++) Node("small", i, 5, 0);
    Dcb* f = Field();
    MineRecord m = mine_Get(f, 0);
    EXPECT_EQ(m.kind, MINE_SMALL_MARKED);
    EXPECT_EQ(m.x, 256) << "1.0 in 1/256 units";
    EXPECT_EQ(m.y, 512);
    EXPECT_EQ(m.z, 0) << "on the terrain, not at the node";
    EXPECT_EQ(mine_Get(f, 1).kind, MINE_LARGE);
    EXPECT_EQ(mine_Get(f, 2).kind, MINE_LARGE_MARKED);
    EXPECT_EQ(mine_Get(f, 13).kind, MINE_SMALL);
    EXPECT_EQ(mine_Get(f, 13).x, 10 * 256) << "the eleventh small node is the fourteenth mine";
    // One bit for each live mine, so fourteen mines fill the low fourteen bits.
    EXPECT_EQ(mine_LiveMask(f), 0x3FFF);
    EXPECT_EQ(mine_Get(f, 14).kind, MINE_GONE);
    // The first think depends on the slot number, so fields in different slots do not all think in
    // the same tick.
    EXPECT_EQ(f->think_timer, DCB_FIRST_DITEM + 3 + 7);
    EXPECT_NE(f->flags & 0x20000000u, 0u);
    EXPECT_EQ(mine_SmallAmmo(f), devtest_Ammo("mine_small"));
    EXPECT_EQ(mine_LargeAmmo(f), devtest_Ammo("mine_large"));
}

struct FootCase
{
    const char* what;
    uint32_t posture; // flags2
    double z; // the person's height over the mine
    bool fires;
};

// The foot hangs below the body by an amount that depends on posture: 1.0 standing, 0.5 with 0x40
// and nothing with 0x20. With 0x40 a body at 1.2 puts the foot at 0.7, which fires; at 1.3 it is
// at 0.8, which does not.
TEST_F(MineTest, AFootWithinThreeQuartersOfAMineSetsItOff)
{
    const FootCase cases[] = {
        { "standing, foot 1.0 down, at the mine", 0, 1.0, true },
        { "standing, foot 0.8 over it", 0, 1.8, false },
        { "posture 0x20: foot at body height, 0.7 over it", 0x20, 0.7, true },
        { "posture 0x20: 0.8 over it", 0x20, 0.8, false },
        { "posture 0x40: foot 0.5 down, 0.7 over it", 0x40, 1.2, true },
        { "posture 0x40: 0.8 over it", 0x40, 1.3, false },
    };
    for (const FootCase& c : cases) {
        SCOPED_TRACE(c.what);
        nodes.clear();
        Node("small", 1, 0, 0);
        // Lies at world x = 5, six units from the person, and must survive every row.
        Node("large", -5, 0, 0);
        Dcb* f = Field();
        Dcb* p = devtest_Put(OItems, 0, &OItemCount, RIFLEMAN);
        p->place = Orient { U(11), U(20), U(c.z), 0, 0, 0 };
        p->flags2 = c.posture;
        // Rounds from the row before would otherwise be counted again.
        round_ClearAll();
        mine_Think(f, DCBEV_THINK, 0);
        EXPECT_EQ(mine_Get(f, 0).kind == MINE_GONE, c.fires);
        EXPECT_EQ(RoundsOf("mine_small"), c.fires ? 1 : 0);
        EXPECT_EQ(mine_Get(f, 1).kind, MINE_LARGE);
        EXPECT_EQ(f->think_timer, 2);
    }
}

TEST_F(MineTest, AVehicleSetsOffTheLargeMineUnderItsWheels)
{
    Node("lrgmarked", 0, 3, 0);
    Dcb* f = Field();
    int32_t vehicleType = devtest_Item(RIFLEMAN);
    // Changed before the object is placed, so the object is a vehicle from the start.
    ItemDefs[vehicleType].kind = ITEM_VEHICLE;
    Dcb* v = devtest_Put(MItems, 0, &MItemCount, RIFLEMAN);
    v->place = Orient { U(10.3), U(23), U(4), 0, 0, 0 }; // contact point 0.5 over the ground
    mine_Think(f, DCBEV_THINK, 0);
    EXPECT_EQ(mine_LiveMask(f), 0);
    EXPECT_EQ(RoundsOf("mine_large"), 1);
}

TEST_F(MineTest, AnEmptyFieldRemovesItselfAndAClientOnlyWaits)
{
    Node("small", 0, 0, 0);
    Dcb* f = Field();
    // As a client the field does not test for feet, although this person stands right on the mine,
    // and looks again only after 62 ticks, one second.
    worldtest_SetRole(1, 0, 0);
    Dcb* p = devtest_Put(OItems, 0, &OItemCount, RIFLEMAN);
    p->place = Orient { U(10), U(20), U(1), 0, 0, 0 };
    mine_Think(f, DCBEV_THINK, 0);
    EXPECT_EQ(f->think_timer, 62);
    EXPECT_EQ(mine_LiveMask(f), 1) << "only the server sets mines off";
    MineRecord m = mine_Get(f, 0);
    m.kind = MINE_GONE;
    // mine_Get returned a copy, so the change counts only once it is written back.
    mine_Set(f, 0, &m);
    mine_Think(f, DCBEV_THINK, 0);
    // A field with no mines left removes itself even on a client.
    EXPECT_EQ(f->type_index, 0);

    worldtest_SetRole(0, 1, 1);
    nodes.clear();
    f = Field();
    mine_Think(f, DCBEV_THINK, 0);
    EXPECT_EQ(f->type_index, 0) << "no mine nodes: gone at its first think";
    // No model is attached this time, so both the set-up and the first think have to manage
    // without one.
    f = devtest_Put(DItems, 3, &DItemCount, MINEFIELD);
    mine_Init(f);
    mine_Think(f, DCBEV_THINK, 0);
    EXPECT_EQ(f->type_index, 0) << "no model";
}

// The handler's result, or the bytes it used.
int32_t State(Dcb* o, int32_t mode, int32_t value, uint8_t* bytes, int32_t length)
{
    int32_t used = 0;
    return netstate_Run(mine_NetState, bytes, length, o, mode, value, nullptr, &used) != 0 ? -1 : used;
}

// Mines 0 and 2 are live, which gives the mask 0x0005, sent as two bytes with the low one first.
TEST_F(MineTest, TheStateMessageCarriesTheLiveMineMask)
{
    Node("small", 0, 0, 0);
    Node("small", 1, 0, 0);
    Node("large", 2, 0, 0);
    Dcb* f = Field();
    MineRecord gone = mine_Get(f, 1);
    gone.kind = MINE_GONE;
    mine_Set(f, 1, &gone);
    uint8_t out[4] = { 0xAA, 0xAA, 0xAA, 0xAA };
    EXPECT_EQ(State(f, NETSTATE_SERVER_PACK, MINE_STATE_A, out, 4), 2);
    EXPECT_EQ(out[0], 0x05);
    EXPECT_EQ(out[1], 0x00);
    // The fill value is still there, so nothing was written past the two bytes reported.
    EXPECT_EQ(out[2], 0xAA);
    EXPECT_EQ(State(f, NETSTATE_SERVER_PACK, MINE_STATE_B, out, 1), -1) << "no room";

    uint8_t in[2] = { 0x04, 0xC0 }; // mine 2 and two bits past the last mine
    EXPECT_EQ(State(f, NETSTATE_CLIENT_UNPACK, MINE_STATE_B, in, 1), -1);
    EXPECT_EQ(mine_LiveMask(f), 0x05) << "a short body changes nothing";
    // A state number the handler does not know is refused, and so is packing on the client: only
    // the server sends this mask.
    EXPECT_EQ(State(f, NETSTATE_CLIENT_UNPACK, 10, in, 2), -1);
    EXPECT_EQ(State(f, NETSTATE_CLIENT_PACK, MINE_STATE_A, in, 2), -1);
    EXPECT_EQ(State(f, NETSTATE_CLIENT_UNPACK, MINE_STATE_A, in, 2), 2);
    // The bytes give 0xC004; the two top bits belong to no mine and are dropped. Mine 0 goes
    // because its bit is clear, and only mine 2 remains.
    EXPECT_EQ(mine_LiveMask(f), 0x04);
}

} // namespace
