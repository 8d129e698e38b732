// Spawn points: markers by game type and team, the farthest marker in a
// network game, vehicle spawn points, respawn protection and revives.
#include "mp/spawn.h"

#include "core/bytes.h"
#include "mp/deaths.h"
#include "mp/reportcheck.h"
#include "rulesfixture.h"

namespace {

using rulestest::GameTest;
using rulestest::Queued;

class SpawnTest : public GameTest
{
};

TEST_F(SpawnTest, LocalSpawnsCycleThroughTheMarkersInPoolOrder)
{
    worldtest_SetRole(0, 1, 1); // single player: no farthest choice
    ServerGameType = GT_DM;
    const int32_t dm = Def(6095, ITEM_MARKER);
    Marker(dm, 10, 0);
    Marker(dm, 20, 0);
    Marker(dm, 30, 0);
    PlayerSlot* a = Join("ann", 1, 1);
    server_CountSpawnMarkers();
    EXPECT_EQ(spawn_MarkerCount(6095), 3);
    const int32_t expect[4] = { 10, 20, 30, 10 };
    for (int32_t want : expect) {
        server_ChooseSpawnPoint(a, 0);
        EXPECT_EQ(a->object->place.x, want << 16);
    }
}

TEST_F(SpawnTest, ANetworkSpawnTakesTheMarkerFarthestFromTheOthers)
{
    ServerGameType = GT_DM;
    const int32_t dm = Def(6095, ITEM_MARKER);
    Marker(dm, 0, 0);
    Marker(dm, 100, 0);
    Marker(dm, 50, 0);
    PlayerSlot* a = Join("ann", 1, 1);
    Join("bob", 2, 1, 90, 0);
    Join("cid", 3, 1, 10, 0);
    server_CountSpawnMarkers();
    server_ChooseSpawnPoint(a, 0);
    EXPECT_EQ(a->object->place.x, 50 << 16) << "40 units from the nearest other body";
}

TEST_F(SpawnTest, TeamMarkersAndTheEnemysVehicleSpawnPoint)
{
    ServerGameType = GT_TDM;
    const int32_t t1 = Def(6096, ITEM_MARKER), t2 = Def(6097, ITEM_MARKER);
    const int32_t truck = Def(700, ITEM_VEHICLE);
    items[truck].attrib = ITEMA_SPAWN_POINT;
    Marker(t1, -50, 0, 1);
    Marker(t2, 50, 0, 2);
    Dcb* enemyTruck = Moving(truck, 0, 80, 1);
    Dcb* ownTruck = Moving(truck, 0, -80, 2);
    PlayerSlot* b = Join("bob", 2, 2);
    server_CountSpawnMarkers();
    server_ChooseSpawnPoint(b, dcb_NetIndex(enemyTruck));
    EXPECT_EQ(b->object->place.x, 50 << 16) << "another team's spawn object falls back to the markers";
    server_ChooseSpawnPoint(b, dcb_NetIndex(ownTruck));
    EXPECT_EQ(b->object->place.y, -80 << 16);
}

TEST_F(SpawnTest, ARespawnAfterDeathAndAfterARevive)
{
    ServerGameType = GT_TDM;
    const int32_t t2 = Def(6097, ITEM_MARKER), t2second = Def(6004, ITEM_MARKER);
    Marker(t2, 40, 40, 2);
    Marker(t2second, 60, 60, 2);
    PlayerSlot* a = Join("ann", 1, 1, 0, 0);
    PlayerSlot* b = Join("bob", 2, 2, 5, 5);
    a->classId = 6; // a medic
    server_CountSpawnMarkers();
    Dcb* vb = b->object;
    // Killed by a team mate's bullet: a medic of the other side is no
    // concern here; the rule is his own victim.
    vb->damage_source = a->object;
    vb->hit_points = 0;
    server_PlayerDied(vb);
    EXPECT_EQ(b->reviveWindow, REVIVE_WINDOW);
    server_Revive(vb, a->object);
    EXPECT_EQ(rules_Slot(b)->revived, 0) << "a medic cannot revive his own victim";
    Dcb* other = &OItems[9];
    vb->damage_source = other;
    server_Revive(vb, a->object);
    ASSERT_EQ(rules_Slot(b)->revived, 1);
    EXPECT_EQ(b->respawnWait, 0);
    server_Respawn(b, 0);
    EXPECT_EQ(vb->place.x, 5 << 16) << "where he fell";
    EXPECT_EQ(vb->place.z, 0x4000) << "a quarter unit higher";
    EXPECT_EQ(b->spawnProtect, REVIVE_PROTECT);
    EXPECT_FALSE(vb->flags & DCB_NOT_ALIVE);
    // An ordinary death and respawn: full protection, and the team's second
    // marker once the team has had a death.
    vb->hit_points = 0;
    vb->damage_source = a->object;
    server_WatchPlayerDeaths();
    ASSERT_TRUE(vb->flags & DCB_NOT_ALIVE);
    rulestest::ClearQueues();
    server_Respawn(b, 0);
    EXPECT_EQ(vb->place.x, 60 << 16);
    EXPECT_EQ(b->spawnProtect, SPAWN_PROTECT);
    EXPECT_GT(vb->hit_points, 0);
    auto spawn = Queued(a->playerNumber, SC_SPAWN_PERSON);
    ASSERT_EQ(spawn.size(), 1u);
    EXPECT_EQ(le_U16((const uint8_t*)spawn[0].payload.data()), dcb_NetIndex(vb));
    EXPECT_EQ((int32_t)le_U32((const uint8_t*)spawn[0].payload.data() + 4), 60 << 16);
}

// A respawned player's game goes on reporting where he lay dead until the
// spawn reaches it: those reports neither drag the new body back there nor
// punt him as a jump; once his game says it has the new body (its spawned
// message) his reports move it again.
TEST_F(SpawnTest, ReportsRestAfterARespawnUntilThePlayersGameHasTheNewBody)
{
    ServerGameType = GT_TDM;
    const int32_t second = Def(6004, ITEM_MARKER);
    Marker(second, 60, 60, 2);
    PlayerSlot* a = Join("ann", 1, 1, 0, 0);
    PlayerSlot* b = Join("bob", 2, 2, 5, 5);
    server_CountSpawnMarkers();
    Dcb* vb = b->object;
    vb->hit_points = 0;
    vb->damage_source = a->object;
    server_WatchPlayerDeaths();
    ASSERT_TRUE(vb->flags & DCB_NOT_ALIVE);
    ServerState.frame = 5000;
    server_Respawn(b, 0);
    ASSERT_EQ(vb->place.x, 60 << 16);
    const int32_t z = vb->place.z;
    for (uint32_t stamp = 900; stamp < 905; stamp++) {
        const PositionReport dead = { 5 << 16, 5 << 16, z + (9 << 16), stamp };
        server_CheckPositionReport(b, &dead);
        ServerState.frame++;
        server_CheckMovement(b);
    }
    EXPECT_EQ(vb->place.x, 60 << 16);
    EXPECT_EQ(vb->place.y, 60 << 16);
    EXPECT_GT(vb->hit_points, 0);
    EXPECT_EQ(server_PuntCount(), 0);
    server_OnSpawned(b);
    for (uint32_t stamp = 905; stamp < 910; stamp++) {
        const PositionReport fresh = { (60 << 16) + (int32_t)(stamp - 904) * 0x2000, 60 << 16, z, stamp };
        server_CheckPositionReport(b, &fresh);
        ServerState.frame++;
        server_CheckMovement(b);
    }
    EXPECT_EQ(vb->place.x, (60 << 16) + 5 * 0x2000);
    EXPECT_GT(vb->hit_points, 0);
    EXPECT_EQ(server_PuntCount(), 0);
}

TEST_F(SpawnTest, ADeadRobotComesBackAfterSixteenSeconds)
{
    ServerGameType = GT_DM;
    GameSettings.timeout = 10;
    PlayerSlot* r = Join("robot", 4, 1);
    r->robot = 1;
    r->object->flags |= DCB_NOT_ALIVE;
    r->object->hit_points = 0;
    r->secondsDead = 15;
    server_DriveRobots();
    EXPECT_TRUE(r->object->flags & DCB_NOT_ALIVE);
    r->secondsDead = 16;
    server_DriveRobots();
    EXPECT_FALSE(r->object->flags & DCB_NOT_ALIVE);
    EXPECT_EQ(r->spawnProtect, 0) << "robots have no protection";
}

TEST_F(SpawnTest, RobotsTakeOnlyTheFreeSlots)
{
    ServerGameType = GT_TDM;
    Join("ann", 1, 1);
    Join("bob", 2, 2);
    ServerRobotsWanted = 8;
    server_AddRobots(); // 7 slots: the host's own, two players, four robots
    server_AddRobots(); // a full table sends no robot away for another
    ServerRobotsWanted = 0;
    int32_t robots = 0, players = 0;
    for (int32_t i = 1; i < ServerPlayerTable->count; i++) {
        const PlayerSlot& s = ServerPlayerTable->slots[i];
        robots += s.inUse && s.robot;
        players += s.inUse && !s.robot;
    }
    EXPECT_EQ(ServerPlayerTable->count, 7);
    EXPECT_EQ(robots, 4);
    EXPECT_EQ(players, 2);
    EXPECT_STREQ(ServerPlayerTable->slots[3].name, "Robot #3");
}

TEST_F(SpawnTest, ARobotWalksTowardTheNearestEnemyAndStopsCloseBy)
{
    ServerGameType = GT_TDM;
    PlayerSlot* r = Join("robot", 4, 1, 0, 0);
    r->robot = 1;
    Join("mate", 5, 1, 5, 0); // nearer, but on his side
    Join("far", 6, 2, 100, 0);
    Join("near", 7, 2, 0, -50);
    server_DriveRobots();
    const Dcb* body = r->object;
    EXPECT_EQ(body->place.yaw, 0xC0000000u) << "facing south, toward the nearest enemy";
    EXPECT_EQ(body->place.x, 0);
    EXPECT_EQ(body->place.y, -(65536 / 8)) << "an eighth of a unit a frame";
    // 50 units away it closes in to 20 units and stands there.
    for (int32_t i = 0; i < 400; i++)
        server_DriveRobots();
    EXPECT_EQ(body->place.y, -30 << 16);
}

} // namespace
