// Mounting on a dedicated server with two players and on a client: a gun
// with a "UseGun" point a unit behind it, a jeep with a "control" and a
// "sit" point, the mount wire pinned by hand, the server's checks of the
// requests and the client's link sweep.
#include "weapons/mount.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/netgame.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "mission/script/wac.h"
#include "mp/client.h"
#include "mp/msgids.h"
#include "mp/server.h"
#include "render/models/gpmfile.h"
#include "soldiers/orgclass.h"
#include "soldiers/player.h"
#include "support/queryworld.h"
#include "support/queued.h"
#include "support/worldfixture.h"
#include "weapons/objwords.h"
#include "weapons/weapon.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"
#include "world/gun.h"
#include "world/itemdef.h"
#include "world/mountlink.h"

namespace {

// Converts world units to 16.16 fixed point, cutting any remainder toward zero: U(19.5) is 1277952
// and U(0.1) is 6553. The result must fit an int32_t, so arguments have to stay below 32768 in
// size.
constexpr int32_t U(double units)
{
    return (int32_t)(units * 65536.0);
}

// Everything stands on flat ground at height 0, OY south of the x axis and
// OZ above the ground.
constexpr double OY = -20, OZ = 2;

std::vector<Sent> ClientQueued()
{
    return QueuedOn(Client.channel);
}

// Empties the players' queues and the client's, so that a count taken afterwards covers only the
// step under test. Both loops release the head node until none is left; they end only because
// channel_ReleaseNode takes that node out of the pending list.
void ClearQueues()
{
    for (PlayerSlot& s : PlayerSlots)
        while (s.channel.pending.first)
            channel_ReleaseNode(s.channel.pending.first);
    while (Client.channel.pending.first)
        channel_ReleaseNode(Client.channel.pending.first);
}

// Builds the six-byte body that requests, leaves and their announcements share. The string is made
// with an explicit length because the fields can hold zero bytes. EXPECT is used since ASSERT
// returns without a value and cannot stand in a function that returns one.
std::string Request(uint16_t person, uint16_t object, uint8_t point, uint8_t kind)
{
    const MountRequest m { person, object, point, kind };
    uint8_t b[MOUNT_REQUEST_BYTES];
    EXPECT_EQ(mount_WriteRequest(&m, b, sizeof b), MOUNT_REQUEST_BYTES);
    return std::string((const char*)b, sizeof b);
}

// Borrows the string's bytes without copying them. With a temporary, as in P(Request(...)), the
// pointer is good only until the end of the calling statement, so it must not be stored.
const uint8_t* P(const std::string& s)
{
    return (const uint8_t*)s.data();
}

// The position is relative to the object that carries the model: "UseGun" at x -1 on the gun at x
// 10 comes out at world x 9.
ModelNode Node(const char* name, double x, double y, double z)
{
    ModelNode n {};
    str_Copy(n.name, sizeof n.name, name);
    n.pos[0] = U(x);
    n.pos[1] = U(y);
    n.pos[2] = U(z);
    n.segment = -1;
    return n;
}

// A fresh world for each test, with a gun, a jeep and two players in the game. Tests call the
// server's and the client's handlers directly and read the results from the links (mounted_on on
// the person, link on the object) and from the messages left in the queues. Client tests switch
// the role first with worldtest_SetRole.
class MountTest : public ::testing::Test
{
protected:
    // The objects keep plain pointers to these models and the models to these nodes, so they are
    // members: they have to live until TearDown has ended the world.
    ModelHeader gunModel {}, jeepModel {};
    ModelNode gunNodes[2] {}, jeepNodes[3] {};
    ItemDef* gunDef = nullptr;
    ItemDef* jeepDef = nullptr;
    ItemDef* personDef = nullptr;
    Dcb* gun = nullptr; // MItems[0] at (10, 0): its UseGun point at (9, 0, 1)
    Dcb* jeep = nullptr; // MItems[1] at (20, 0): control at (21, 0, 1), sit at (19, 0, 1)
    Dcb* bodyA = nullptr; // OItems[1] of player a, at (8, 0)
    Dcb* bodyB = nullptr; // OItems[2] of player b, at (8, 1)
    PlayerSlot* a = nullptr;
    PlayerSlot* b = nullptr;
    // Storage for the near lists that the bodies point to through near_first. They are filled by
    // hand, so an object added by a test is not in them unless the test puts it there.
    Dcb* nearA[4] {};
    Dcb* nearB[4] {};

    // A failed ASSERT in here makes the framework skip the test's body but still run TearDown,
    // which therefore has to cope with a half-built fixture.
    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        math_InitSinTable();
        ASSERT_EQ(terraintest_Flat(0), 0);
        worldtest_StartSession(1000, 1, 1, 0); // a dedicated server
        // Cleared so that WSV_SEATBELT is 0; a value left set would make the server refuse the
        // leaves that the tests expect it to take.
        memset(WacSysVars, 0, sizeof WacSysVars);
        worldtest_Weapon(7, "MG_EMPLACED", 5, 0);
        // Point numbers on the wire are node indexes plus one. This node is no mount point but
        // takes number 1, so the gun's "UseGun" is point 2; on the jeep "control" is point 1 and
        // "sit" point 2. Reordering the nodes changes the numbers the tests send.
        gunNodes[0] = Node("post", 0, 0, 0);
        gunNodes[1] = Node("UseGun", -1, 0, 1);
        gunModel.nodeCount = 2;
        gunModel.nodes = gunNodes;
        jeepNodes[0] = Node("control", 1, 0, 1);
        jeepNodes[1] = Node("sit", -1, 0, 1);
        jeepNodes[2] = Node("usegun", 0, 0, 1); // not a mount point: names are exact
        jeepModel.nodeCount = 3;
        jeepModel.nodes = jeepNodes;

        personDef = item_NewDef();
        gunDef = item_NewDef();
        jeepDef = item_NewDef();
        ASSERT_TRUE(personDef && gunDef && jeepDef);
        personDef->hp = 100;
        personDef->kind = ITEM_PERSON;
        gunDef->attrib = ITEMA_WEAPON_STORE;
        gunDef->hp = 100;
        str_Copy(gunDef->primary_weapon, sizeof gunDef->primary_weapon, "MG_EMPLACED");
        jeepDef->attrib = MOUNT_PLAYER_CONTROL;
        jeepDef->hp = 100;

        // The gun must be placed before the jeep: the sweep test expects the cursor to be 0 at the
        // gun and 1 at the jeep, their places in MItems.
        gun = worldtest_PutObject(MItems, &MItemCount, gunDef, U(10), U(OY), U(OZ));
        gun->model = &gunModel;
        gun_Init(gun);
        jeep = worldtest_PutObject(MItems, &MItemCount, jeepDef, U(20), U(OY), U(OZ));
        jeep->model = &jeepModel;

        GameSettings.maxplayers = 4;
        GameSettings.dedicated = 1;
        server_Init();
        server_SetGameState(3);
        client_Init();
        a = Join("ann", 1, 8, 0);
        b = Join("bob", 2, 8, 1);
        ASSERT_TRUE(a && b);
        bodyA = a->object;
        bodyB = b->object;
        // Both players get the gun and the jeep as near objects wherever they stand, so a test can
        // move a body by setting its place alone and leave the near list as it is.
        nearA[0] = gun;
        nearA[1] = jeep;
        bodyA->near_first = nearA;
        bodyA->near_count = 2;
        nearB[0] = gun;
        nearB[1] = jeep;
        bodyB->near_first = nearB;
        bodyB->near_count = 2;
        // Drops whatever the joins and the state changes queued, so that the tests start counting
        // from nothing.
        ClearQueues();
    }
    // Also resets what a test may have left behind when an ASSERT ended it early, such as the
    // seatbelt variable or the local player's body. The item definitions go last because the
    // world's objects point to them.
    void TearDown() override
    {
        ClearQueues();
        LocalPlayer.body = nullptr;
        client_Shutdown();
        server_Shutdown();
        server_SetGameState(0);
        memset(WacSysVars, 0, sizeof WacSysVars);
        worldtest_EndSession();
        terraintest_Clear();
        worldtest_EndWorld();
        item_FreeDefs();
    }
    // Adds a player through the server, then gives him a hand-made body in OItems[body], with y
    // counted from OY. Returns null when the server has no slot for him, which SetUp checks before
    // it uses the slots.
    PlayerSlot* Join(const char* name, int32_t body, double x, double y)
    {
        JoinRecord r = {};
        r.netId = 100 + (uint32_t)body;
        r.classId = 5;
        r.name = name;
        PlayerSlot* s = server_PlayerAdd(&r);
        if (!s) return nullptr;
        server_SetSlotState(s, SLOT_IN_GAME);
        // Raises the count just far enough to cover the body's index: with body 2 the count ends
        // at 3 or stays higher.
        while (OItemCount <= body)
            OItemCount++;
        Dcb* d = &OItems[body];
        // The type index and the def pointer describe the same definition and are set together so
        // that they agree.
        d->type_index = (int32_t)(personDef - ItemDefs);
        d->def = personDef;
        d->hit_points = 100;
        d->place.x = U(x);
        d->place.y = U(y + OY);
        d->place.z = U(OZ);
        // Seats depend on this data: a body without it is refused one, as the seat test shows at
        // its end.
        dcb_AllocAiData(d);
        s->object = d;
        return s;
    }
    int32_t SlotIndex(const PlayerSlot* s) const { return (int32_t)(s - PlayerSlots); }
    uint16_t Index(const Dcb* o) const { return (uint16_t)dcb_NetIndex(o); }
    // Picks out one message id in queue order, so that unrelated messages in the same queue do not
    // disturb the counts.
    std::vector<Sent> WithId(const PlayerSlot* s, uint8_t id)
    {
        std::vector<Sent> out;
        for (const Sent& m : Queued(SlotIndex(s)))
            if (m.id == id) out.push_back(m);
        return out;
    }
};

TEST(MountWire, RequestAndLinkStateArePinnedLittleEndian)
{
    // The two bytes of each index differ, so a swapped byte order would show: 0x0102 has to come
    // out as 02 01.
    const MountRequest m { 0x0102, 0x0304, 5, 2 };
    uint8_t b[8] = {};
    ASSERT_EQ(mount_WriteRequest(&m, b, 6), 6);
    const uint8_t wantRequest[6] = { 0x02, 0x01, 0x04, 0x03, 0x05, 0x02 };
    EXPECT_EQ(memcmp(b, wantRequest, 6), 0);
    EXPECT_EQ(mount_WriteRequest(&m, b, 5), -1) << "no room";
    MountRequest r {};
    ASSERT_EQ(mount_ReadRequest(wantRequest, 6, &r), 0);
    EXPECT_EQ(r.person, 0x0102);
    EXPECT_EQ(r.object, 0x0304);
    EXPECT_EQ(r.point, 5);
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(mount_ReadRequest(wantRequest, 5, &r), -1) << "short";
    // The length must be exactly six, not merely enough. The buffer has eight bytes, so the seven
    // claimed here do exist and only the length is at fault.
    EXPECT_EQ(mount_ReadRequest(b, 7, &r), -1) << "long";
    EXPECT_EQ(mount_ReadRequest(nullptr, 6, &r), -1);

    const MountLinkState s { 0x0010, 0x0201, 0, 0xFFFF };
    ASSERT_EQ(mount_WriteLinkState(&s, b, 8), 8);
    const uint8_t wantLink[8] = { 0x10, 0x00, 0x01, 0x02, 0x00, 0x00, 0xFF, 0xFF };
    EXPECT_EQ(memcmp(b, wantLink, 8), 0);
    MountLinkState t {};
    ASSERT_EQ(mount_ReadLinkState(wantLink, 8, &t), 0);
    EXPECT_EQ(t.object, 0x10);
    EXPECT_EQ(t.mountedOn, 0x201);
    EXPECT_EQ(t.carrier, 0);
    EXPECT_EQ(t.rider, 0xFFFF);
    EXPECT_EQ(mount_ReadLinkState(wantLink, 7, &t), -1);
    EXPECT_EQ(mount_WriteLinkState(&s, b, 7), -1);
}

TEST(MountWire, PointNamesAreComparedExactly)
{
    const struct
    {
        const char* name;
        int32_t kind;
    } cases[] = { { "sit", 0 }, { "control", 1 }, { "UseGun", 2 }, { "USEGUN", -1 }, { "usegun", -1 },
        { "Sit", -1 }, { "sit ", -1 }, { "", -1 }, { nullptr, -1 } };
    for (const auto& c : cases)
        EXPECT_EQ(mount_KindOfPoint(c.name), c.kind) << (c.name ? c.name : "(null)");
}

TEST_F(MountTest, TheNearestPointInReachIsFound)
{
    Dcb* object = nullptr;
    // Started at -1, which is no valid answer, so that a value the search failed to write would
    // show up below.
    int32_t kind = -1, point = -1, distance = -1;
    // A at (8, 0, 0): UseGun (9, 0, 1) is sqrt 2 away; the jeep's points are beyond 5.0.
    ASSERT_EQ(mount_FindNearest(bodyA, &object, &kind, &point, &distance), 1);
    EXPECT_EQ(object, gun);
    EXPECT_EQ(kind, MOUNT_GUN);
    EXPECT_EQ(point, 2);
    // The offset is 1 along x and 1 up: 1.41421 * 65536 = 92681.9. Cutting the fraction off
    // instead of rounding would give 92681.
    EXPECT_EQ(distance, 92682) << "sqrt(2) in 16.16, rounded";

    // At (20, 0, 1) the sit point (19, 0, 1) and the control point (21, 0, 1)
    // are equally near: the first found wins. The gun is out of reach.
    bodyA->place.x = U(20);
    // Raised to the height of the jeep's points, so that both are exactly 1.0 away and the tie is
    // real. The control point is the earlier node and so is found first.
    bodyA->place.z = U(OZ + 1);
    ASSERT_EQ(mount_FindNearest(bodyA, &object, &kind, &point, &distance), 1);
    EXPECT_EQ(object, jeep);
    EXPECT_EQ(kind, MOUNT_CONTROL);
    EXPECT_EQ(point, 1);
    // A little nearer to the seat: the strictly nearer point wins.
    bodyA->place.x = U(19.5);
    // The seat is now 0.5 away and the control point 1.5, so node order no longer decides.
    ASSERT_EQ(mount_FindNearest(bodyA, &object, &kind, &point, &distance), 1);
    EXPECT_EQ(kind, MOUNT_SEAT);
    EXPECT_EQ(point, 2);

    // An object with a rider, a dead one, and one beyond 5.0 are not offered.
    jeep->link = bodyB;
    // One rider in link takes the whole object out of the search, both of its points included. The
    // gun's point is more than 10 units away, so nothing is left to find.
    EXPECT_EQ(mount_FindNearest(bodyA, &object, &kind, &point, &distance), 0);
    jeep->link = nullptr;
    jeep->flags |= DCB_NOT_ALIVE;
    EXPECT_EQ(mount_FindNearest(bodyA, &object, &kind, &point, &distance), 0);
    jeep->flags &= ~DCB_NOT_ALIVE;
    bodyA->place.x = U(26.1);
    // All four outputs may be null when only the yes or no matters. Here 26.1 - 21 = 5.1 is out of
    // reach; at 25.99 the distance is 4.99 and the point is found again.
    EXPECT_EQ(mount_FindNearest(bodyA, nullptr, nullptr, nullptr, nullptr), 0)
        << "5.1 from the control point";
    bodyA->place.x = U(25.99);
    EXPECT_EQ(mount_FindNearest(bodyA, nullptr, nullptr, nullptr, nullptr), 1) << "just within 5.0";
}

TEST_F(MountTest, APointBehindAWallIsNotOffered)
{
    BoxModel wall {};
    boxtest_Model(&wall, 0.1f, 2, 2);
    ItemDef* wallDef = item_NewDef();
    ASSERT_NE(wallDef, nullptr);
    wallDef->kind = ITEM_BUILDING;
    // Between A (8, 0, 0) and the UseGun point (9, 0, 1).
    boxtest_Place(DItems, 0, &DItemCount, wallDef, &wall, 8.5, OY, OZ);
    // From this same spot the gun is found when no wall stands there, so the wall alone explains
    // the 0.
    EXPECT_EQ(mount_FindNearest(bodyA, nullptr, nullptr, nullptr, nullptr), 0);
    // The server refuses the same request from there.
    mount_ServerRequest(a, P(Request(Index(bodyA), Index(gun), 2, MOUNT_GUN)), MOUNT_REQUEST_BYTES);
    // Body, kind, point and distance were all in order, so the server must test the line to the
    // point itself and not rely on the client having done so.
    EXPECT_EQ(gun->link, nullptr);
    EXPECT_EQ(WithId(a, SC_MOUNT_LEAVE).size(), 1u);
}

TEST_F(MountTest, TheServerTakesARequestOnceAndAnswersTheSecondWith72)
{
    const std::string asA = Request(Index(bodyA), Index(gun), 2, MOUNT_GUN);
    mount_ServerRequest(a, P(asA), MOUNT_REQUEST_BYTES);
    EXPECT_EQ(bodyA->mounted_on, gun);
    EXPECT_EQ(gun->link, bodyA);
    // The announcement repeats the request byte for byte and goes to the asker as well, since a
    // client does not mount on its own but waits for this message.
    for (PlayerSlot* s : { a, b }) {
        const std::vector<Sent> sent = WithId(s, SC_MOUNT_ENTER);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].payload, asA);
    }
    ClearQueues();

    // B asks for the same gun: refused, told to every player, and nothing of
    // A's mount is undone on the server.
    const std::string asB = Request(Index(bodyB), Index(gun), 2, MOUNT_GUN);
    // B stands about 1.73 from the point (1 along each axis), well in reach, so the refusal comes
    // from the gun being taken.
    mount_ServerRequest(b, P(asB), MOUNT_REQUEST_BYTES);
    EXPECT_EQ(bodyB->mounted_on, nullptr);
    EXPECT_EQ(gun->link, bodyA);
    EXPECT_EQ(bodyA->mounted_on, gun);
    // The refusal is a leave message that carries B's own index. Clients clear only the links of
    // the person named, so A stays on the gun there too.
    for (PlayerSlot* s : { a, b }) {
        const std::vector<Sent> sent = WithId(s, SC_MOUNT_LEAVE);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].payload, asB);
    }
}

TEST_F(MountTest, TheServerDropsRequestsItCannotTrust)
{
    // Puts B right below the gun's point, 1.0 away, so that distance cannot be the reason why his
    // requests for the gun fail.
    bodyB->place.x = U(9);
    bodyB->place.y = U(OY);
    // A is on the gun; B forges requests of every sort.
    ASSERT_EQ(mount_Take(bodyA, gun, MOUNT_GUN, 2, 0), 1);
    const struct
    {
        std::string body;
        int32_t length;
        const char* why;
    } cases[] = {
        { Request(Index(bodyA), Index(gun), 2, MOUNT_GUN), 6, "names another player's body" },
        { Request(Index(bodyA), Index(jeep), 1, MOUNT_CONTROL), 6, "another body, another object" },
        { Request(Index(bodyB), 0xFFFF, 2, MOUNT_GUN), 6, "object index outside the pools" },
        { Request(Index(bodyB), (uint16_t)(DCB_FIRST_MITEM + 50), 1, MOUNT_CONTROL), 6, "a free slot" },
        { Request(Index(bodyB), Index(jeep), 1, 3), 6, "unknown kind" },
        { Request(Index(bodyB), Index(bodyB), 1, MOUNT_SEAT), 6, "its own body" },
        { Request(Index(bodyB), Index(jeep), 1, MOUNT_CONTROL), 5, "short" },
    };
    // These requests are dropped without a word, unlike the well-formed but impossible ones
    // further down, which are answered with a leave. The difference matters: an answer to a forged
    // request would broadcast a leave in another player's name.
    for (const auto& c : cases) {
        mount_ServerRequest(b, P(c.body), c.length);
        EXPECT_EQ(gun->link, bodyA) << c.why;
        EXPECT_EQ(bodyA->mounted_on, gun) << c.why;
        EXPECT_EQ(bodyB->mounted_on, nullptr) << c.why;
        EXPECT_EQ(jeep->link, nullptr) << c.why;
        EXPECT_TRUE(Queued(SlotIndex(a)).empty()) << c.why << ": nothing is announced";
        // The same bytes go in as a leave. The first case would throw A off his gun if the server
        // took the person's index from the message without comparing it with the sender's body.
        mount_ServerLeave(b, P(c.body), c.length);
        EXPECT_EQ(gun->link, bodyA) << c.why;
        EXPECT_EQ(bodyA->mounted_on, gun) << c.why;
        EXPECT_TRUE(Queued(SlotIndex(a)).empty()) << c.why;
    }

    // A player not in the game yet asks for nothing.
    server_SetSlotState(b, SLOT_WORLD);
    // In the game B would get a refusal for the occupied gun; the empty queue shows that his
    // slot's state is checked before anything is answered.
    mount_ServerRequest(b, P(Request(Index(bodyB), Index(gun), 2, MOUNT_GUN)), 6);
    EXPECT_TRUE(Queued(SlotIndex(a)).empty());
    server_SetSlotState(b, SLOT_IN_GAME);

    // Its own body, but a point of another kind, a point the model lacks or
    // one out of reach: refused with 72.
    const struct
    {
        uint8_t point, kind;
        const char* why;
    } refused[] = { { 1, MOUNT_GUN, "the jeep's control point asked as a gun" },
        { 9, MOUNT_CONTROL, "no such point" }, { 0, MOUNT_CONTROL, "point 0" },
        { 1, MOUNT_CONTROL, "11 units away" } };
    // The body is B's own and the jeep is free, so only the point or the kind is wrong. Point 1 is
    // a control point and not a gun, point 9 is beyond the three nodes, and point 0 names no node
    // because numbering starts at 1.
    for (const auto& c : refused) {
        ClearQueues();
        mount_ServerRequest(b, P(Request(Index(bodyB), Index(jeep), c.point, c.kind)), 6);
        EXPECT_EQ(jeep->link, nullptr) << c.why;
        EXPECT_EQ(bodyB->mounted_on, nullptr) << c.why;
        EXPECT_EQ(WithId(a, SC_MOUNT_LEAVE).size(), 1u) << c.why;
    }
}

TEST_F(MountTest, LeavingClearsOnlyTheLinksOfThatPerson)
{
    ASSERT_EQ(mount_Take(bodyA, gun, MOUNT_GUN, 2, 0), 1);
    // A leave of B (who holds nothing) leaves A on the gun, on the server and
    // on every client.
    mount_ServerLeave(b, P(Request(Index(bodyB), Index(gun), 0, MOUNT_GUN)), 6);
    EXPECT_EQ(gun->link, bodyA);
    EXPECT_TRUE(Queued(SlotIndex(a)).empty()) << "nothing was left";
    // The client's handler has to make the same comparison as the server: a leave names a person,
    // and the object's link is cleared only if it holds that person. The gun and the vehicle kinds
    // are both tried.
    mount_OnLeft(nullptr, P(Request(Index(bodyB), Index(gun), 0, MOUNT_GUN)), 6);
    EXPECT_EQ(gun->link, bodyA);
    EXPECT_EQ(bodyA->mounted_on, gun);
    mount_OnLeft(nullptr, P(Request(Index(bodyB), Index(gun), 0, MOUNT_CONTROL)), 6);
    EXPECT_EQ(gun->link, bodyA) << "a vehicle leave of another person either";

    // While the mission holds people in their seats, no leave is taken.
    WacSysVars[WSV_SEATBELT] = 1;
    mount_ServerLeave(a, P(Request(Index(bodyA), Index(gun), 0, MOUNT_GUN)), 6);
    EXPECT_EQ(gun->link, bodyA);
    WacSysVars[WSV_SEATBELT] = 0;

    mount_ServerLeave(a, P(Request(Index(bodyA), Index(gun), 0, MOUNT_GUN)), 6);
    EXPECT_EQ(gun->link, nullptr);
    EXPECT_EQ(bodyA->mounted_on, nullptr);
    // The queues were not cleared in this test, so a count of one also shows that B's empty leave
    // and the leave under the seatbelt sent him nothing.
    EXPECT_EQ(WithId(b, SC_MOUNT_LEAVE).size(), 1u);

    // The vehicle: a driver's leave clears both sides.
    ASSERT_EQ(mount_Take(bodyA, jeep, MOUNT_CONTROL, 1, 0), 1);
    // The take just before worked from about 13 units away (x 8 to 21), so mount_Take does not
    // check reach; mount_ServerRequest has to. What it does refuse is an object that is already
    // held, even by the same person.
    EXPECT_EQ(mount_Take(bodyB, jeep, MOUNT_CONTROL, 1, 0), 0) << "the jeep has a driver";
    EXPECT_EQ(mount_Take(bodyA, jeep, MOUNT_CONTROL, 1, 0), 0) << "he drives it already";
    EXPECT_EQ(mount_Drop(bodyB, jeep, MOUNT_CONTROL), 0);
    EXPECT_EQ(jeep->link, bodyA);
    EXPECT_EQ(mount_Drop(bodyA, jeep, MOUNT_CONTROL), 1);
    EXPECT_EQ(jeep->link, nullptr);
    EXPECT_EQ(bodyA->mounted_on, nullptr);
}

TEST_F(MountTest, SeatsAreHeldOnePersonAPointAndKeptWhileAirborne)
{
    // A person standing at the seat point keeps a second one off it.
    bodyA->place = Orient {};
    // Exactly on the "sit" point: 20 - 1 along x and one unit above the jeep's origin.
    bodyA->place.x = U(19);
    bodyA->place.y = U(OY);
    bodyA->place.z = U(OZ + 1);
    EXPECT_EQ(org_CanExitAt(bodyB, jeep, 2), 0);
    bodyA->place.x = U(19.25);
    // A result of 1 is more than an answer: the call has seated B, as the next check shows.
    // Calling it merely to ask would therefore change the world.
    EXPECT_EQ(org_CanExitAt(bodyB, jeep, 2), 1) << "0.25 away is outside the span";
    EXPECT_EQ(org_GetSeatVehicle(bodyB), jeep);
    EXPECT_EQ(org_CanExitAt(bodyB, jeep, 2), 0) << "already seated";
    EXPECT_EQ(org_DetachFromVehicle(bodyB, gun), 0) << "not that vehicle";
    EXPECT_EQ(org_GetSeatVehicle(bodyB), jeep);

    // The server refuses the leave while the vehicle flies more than 4.0 up.
    jeep->place.z = U(4.5);
    mount_ServerLeave(b, P(Request(Index(bodyB), Index(jeep), 0, MOUNT_SEAT)), 6);
    EXPECT_EQ(org_GetSeatVehicle(bodyB), jeep);
    // Exactly 4.0 is not more than 4.0, so this leave is taken. The single message counted below
    // also shows that the refused leave at 4.5 announced nothing.
    jeep->place.z = U(4);
    mount_ServerLeave(b, P(Request(Index(bodyB), Index(jeep), 0, MOUNT_SEAT)), 6);
    EXPECT_EQ(org_GetSeatVehicle(bodyB), nullptr);
    EXPECT_EQ(WithId(a, SC_MOUNT_LEAVE).size(), 1u);

    // Without AI data nobody sits.
    bodyA->ai_data = nullptr;
    EXPECT_EQ(org_CanExitAt(bodyA, jeep, 1), 0);
}

TEST_F(MountTest, TheLinkQueryIsAnsweredToTheAskerOnly)
{
    ASSERT_EQ(mount_Take(bodyA, gun, MOUNT_GUN, 2, 0), 1);
    uint8_t q[2];
    le_PutU16(q, Index(gun));
    // The query is just the object's index, two bytes, low byte first.
    mount_ServerLinkQuery(b, q, 2);
    EXPECT_TRUE(Queued(SlotIndex(a)).empty());
    const std::vector<Sent> sent = WithId(b, SC_MOUNT_STATE);
    ASSERT_EQ(sent.size(), 1u);
    // gun index, not mounted, no carrier, rider A + 1.
    const uint16_t g = Index(gun), r = (uint16_t)(Index(bodyA) + 1);
    const uint8_t want[8] = { (uint8_t)g, (uint8_t)(g >> 8), 0, 0, 0, 0, (uint8_t)r, (uint8_t)(r >> 8) };
    EXPECT_EQ(sent[0].payload, std::string((const char*)want, 8));
    ClearQueues();
    // DCB_TOTAL is the first index past the pools, the closest one that has to be rejected.
    for (uint16_t bad : { (uint16_t)DCB_TOTAL, (uint16_t)0xFFFF }) {
        le_PutU16(q, bad);
        mount_ServerLinkQuery(b, q, 2);
    }
    mount_ServerLinkQuery(b, q, 3);
    mount_ServerLinkQuery(b, q, 1);
    EXPECT_TRUE(Queued(SlotIndex(b)).empty());
}

TEST_F(MountTest, AJoiningClientSweepsTheMountablesOneAnswerAtATime)
{
    worldtest_SetRole(1, 0, 0);
    // The last argument forces the mount, the way a client applies what the server has decided.
    ASSERT_EQ(mount_Take(bodyA, gun, MOUNT_GUN, 2, 1), 1);
    ClearQueues();
    mount_StartSweep();
    // The gun and its rider first.
    std::vector<Sent> asked = ClientQueued();
    // A mountable with a rider costs two questions, one for each side of the link, because either
    // side may be out of date on a client that has just joined.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].id, CS_MOUNT_STATE);
    EXPECT_EQ(le_U16(P(asked[0].payload)), Index(gun));
    EXPECT_EQ(le_U16(P(asked[1].payload)), Index(bodyA));
    EXPECT_EQ(mount_SweepCursor(), 0);
    ClearQueues();

    // The server says B drives the jeep: the links follow and the sweep moves on.
    const MountLinkState s { Index(bodyB), (uint16_t)(Index(jeep) + 1), 0, 0 };
    uint8_t body[8];
    mount_WriteLinkState(&s, body, 8);
    mount_OnLinkState(nullptr, body, 8);
    EXPECT_EQ(bodyB->mounted_on, jeep);
    asked = ClientQueued();
    // Only B's side is set by this answer. The jeep's link is still empty, so the handler asks
    // about the jeep to settle the mismatch, and the sweep, moving on, asks about it as its next
    // mountable.
    ASSERT_EQ(asked.size(), 2u) << "the jeep's rider is not B here, and the sweep asks about the jeep";
    EXPECT_EQ(le_U16(P(asked[0].payload)), Index(jeep));
    EXPECT_EQ(le_U16(P(asked[1].payload)), Index(jeep));
    EXPECT_EQ(mount_SweepCursor(), 1);
    ClearQueues();
    const MountLinkState j { Index(jeep), 0, 0, (uint16_t)(Index(bodyB) + 1) };
    mount_WriteLinkState(&j, body, 8);
    mount_OnLinkState(nullptr, body, 8);
    EXPECT_EQ(jeep->link, bodyB);
    EXPECT_TRUE(ClientQueued().empty()) << "consistent now, and nothing left to sweep";
    // The jeep was the last mountable, so the cursor leaves the range of indexes and later answers
    // no longer drive a sweep.
    EXPECT_EQ(mount_SweepCursor(), MOUNT_SWEEP_NONE);

    // A state naming objects outside the pools leaves the links alone.
    const MountLinkState bad { 0xFFFF, 1, 1, 1 };
    // The other fields hold 1, which stands for index 0 and is valid, so the object's index alone
    // must be enough to reject the state.
    mount_WriteLinkState(&bad, body, 8);
    mount_OnLinkState(nullptr, body, 8);
    EXPECT_EQ(jeep->link, bodyB);
}

TEST_F(MountTest, TheUseActionAsksOnlyWhileTheWeaponRests)
{
    worldtest_SetRole(1, 0, 0);
    // Requests go out only for the body set here; the last part of the test tries another one.
    LocalPlayer.body = bodyA;
    WeaponSlot slot {};
    objw_Of(bodyA)->currentSlot = &slot;
    const struct
    {
        int32_t state;
        size_t sent;
    } cases[] = { { WA_IDLE, 1 }, { WA_EMPTYIDLE, 1 }, { WA_EMPTY, 1 }, { WA_FIRE, 0 }, { WA_RELOAD, 0 },
        { WA_SWITCHTO, 0 } };
    // The action depends on the current slot's state: the three resting states let one request
    // out, while firing, reloading and switching hold it back.
    for (const auto& c : cases) {
        ClearQueues();
        slot.state = c.state;
        mount_Use(bodyA);
        const std::vector<Sent> sent = ClientQueued();
        ASSERT_EQ(sent.size(), c.sent) << "state " << c.state;
        if (c.sent) {
            EXPECT_EQ(sent[0].id, CS_MOUNT_REQUEST);
            // The request carries what mount_FindNearest finds from this spot: the gun, its point
            // 2 and its kind.
            EXPECT_EQ(sent[0].payload, Request(Index(bodyA), Index(gun), 2, MOUNT_GUN));
        }
        EXPECT_EQ(bodyA->mounted_on, nullptr) << "a client changes nothing itself";
    }
    // Mounted: the use action asks to leave, unless the seatbelt holds him.
    ClearQueues();
    slot.state = WA_IDLE;
    ASSERT_EQ(mount_Take(bodyA, gun, MOUNT_GUN, 2, 1), 1);
    WacSysVars[WSV_SEATBELT] = 1;
    mount_Use(bodyA);
    EXPECT_TRUE(ClientQueued().empty());
    WacSysVars[WSV_SEATBELT] = 0;
    objw_Of(bodyA)->currentSlot = &slot;
    mount_Use(bodyA);
    std::vector<Sent> sent = ClientQueued();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, CS_MOUNT_LEAVE);
    // A leave names no point, so that byte is 0.
    EXPECT_EQ(sent[0].payload, Request(Index(bodyA), Index(gun), 0, MOUNT_GUN));
    // Another body never asks in this player's name.
    ClearQueues();
    // Neither call may send: the first is for a body that is not the local player's, the second
    // has the right body but a kind that does not exist.
    mount_RequestLeave(bodyB, gun, MOUNT_GUN);
    mount_RequestLeave(bodyA, gun, 3);
    EXPECT_TRUE(ClientQueued().empty());
    // The slot is a local variable, so the body must let go of it before the test returns.
    objw_Of(bodyA)->currentSlot = nullptr;
}

TEST_F(MountTest, TheClientPerformsWhatTheServerAnnounces)
{
    worldtest_SetRole(1, 0, 0);
    mount_OnMounted(nullptr, P(Request(Index(bodyA), Index(gun), 2, MOUNT_GUN)), 6);
    EXPECT_EQ(gun->link, bodyA) << "forced on the client";
    mount_OnMounted(nullptr, P(Request(Index(bodyB), Index(jeep), 1, MOUNT_CONTROL)), 6);
    EXPECT_EQ(jeep->link, bodyB);
    // Three bad announcements in a row: an unknown kind, a person outside the pools and a body cut
    // to four bytes. None may disturb the two mounts made above.
    mount_OnMounted(nullptr, P(Request(Index(bodyB), Index(jeep), 1, 7)), 6);
    mount_OnMounted(nullptr, P(Request(0xFFFF, Index(jeep), 1, MOUNT_CONTROL)), 6);
    mount_OnMounted(nullptr, P(Request(Index(bodyA), Index(gun), 2, MOUNT_GUN)), 4);
    mount_OnLeft(nullptr, P(Request(Index(bodyB), Index(jeep), 0, MOUNT_CONTROL)), 6);
    EXPECT_EQ(jeep->link, nullptr);
    EXPECT_EQ(bodyB->mounted_on, nullptr);
    // B's leave took only his own link away; A's mount on the gun came through it and the bad
    // messages.
    EXPECT_EQ(gun->link, bodyA);
}

} // namespace
