// AI team tasks on a small graph: a room (group 1, a room that takes an
// automatic entry) east of an entry node, with three room positions, and a
// hall (group 2) that is no room. The player leads two riflemen on team
// orders; the people's nodes are set as path following leaves them.
//
//   out (0,0) -- door (4,0, entry into 1) -- in (6,0) -- A (7,1), B (8,-1), C (10,2)
//                                          \-- hall (6,10), group 2
#include "ai/teamtask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/ainode.h"
#include "ai/aiteam.h"
#include "ai/brain.h"
#include "ai/task.h"
#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/math.h"
#include "mission/script/teammsg.h"
#include "soldiers/player.h"
#include "soldiers/pose.h"
#include "support/files_env.h"
#include "support/testfs.h"
#include "support/worldfixture.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

const int32_t U = 65536;

enum : uint16_t
{
    OUT,
    DOOR,
    IN,
    POS_A,
    POS_B,
    POS_C,
    HALL,
};

AINode Node(double x, double y, uint8_t group, uint8_t kind = 0)
{
    AINode n = {};
    n.x = (int32_t)(x * U);
    n.y = (int32_t)(y * U);
    n.radius = 16;
    n.group = group;
    n.kind = kind;
    for (uint16_t& l : n.links)
        l = 0xFFFF;
    return n;
}

void Link(std::vector<AINode>& g, int a, int b)
{
    for (int k = 0; k < 2; k++) {
        AINode& n = g[(size_t)(k ? b : a)];
        n.links[n.linkCount++] = (uint16_t)(k ? a : b);
    }
}

class TeamTaskTest : public ::testing::Test
{
protected:
    ItemDef* soldierDef = nullptr;
    Dcb *body = nullptr, *r1 = nullptr, *r2 = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        worldtest_SetRole(0, 1, 1);
        math_InitSinTable();
        filestest_Setup();
        ainode_MissionStart();
        script_ClearTeamMessages();
        soldierDef = item_NewDef();
        soldierDef->hp = 100;

        std::vector<AINode> g
            = { Node(0, 0, 0), Node(4, 0, 0, AINODEK_ENTRY), Node(6, 0, 1), Node(7, 1, 1, AINODEK_ROOM),
                  Node(8, -1, 1, AINODEK_ROOM), Node(10, 2, 1, AINODEK_ROOM), Node(6, 10, 2) };
        g[DOOR].linkedGroup = 1;
        Link(g, OUT, DOOR);
        Link(g, DOOR, IN);
        Link(g, IN, POS_A);
        Link(g, IN, POS_B);
        Link(g, POS_A, POS_C);
        Link(g, DOOR, HALL);
        uint32_t flags[3] = { 0, AIGROUP_ROOM | AIGROUP_AUTO_ATTACK, 0 };
        ByteBuffer b;
        bytebuf_Init(&b);
        ASSERT_EQ(ainfile_WriteNai2(&b, g.data(), (int32_t)g.size(), flags, 3), 0);
        const std::string path = filestest_Dir("teamtask") + "/g.ain";
        ASSERT_TRUE(
            test_WriteFile(path, std::string((const char*)bytebuf_GetData(&b), (size_t)bytebuf_GetSize(&b))));
        bytebuf_Release(&b);
        ASSERT_EQ(ainode_LoadFile(path.c_str()), 1);

        body = Person(1, 0, 0, true, 0);
        LocalPlayer.body = body;
        r1 = Person(2, 0, 1, false, 126);
        r2 = Person(3, 0, -1, false, 126);
    }
    void TearDown() override
    {
        LocalPlayer.body = nullptr;
        world_Clear();
        ainode_Shutdown();
        ainode_MissionEnd();
        worldtest_EndWorld();
    }
    Dcb* Person(int32_t id, double x, double y, bool playerBody, int32_t order)
    {
        Dcb* o = worldtest_PutObject(OItems, &OItemCount, soldierDef, (int32_t)(x * U), (int32_t)(y * U), 0);
        o->mission_id = id;
        o->team = 1;
        if (playerBody) o->flags |= DCB_PLAYER_BODY;
        EXPECT_TRUE(dcb_AllocAiData(o));
        o->ai_data->nav_node[0] = o->ai_data->nav_node[1] = -1;
        if (order) {
            o->ai_data->path_group = order;
            AIBrain* b = (AIBrain*)o->ai_data->brain;
            aiteam_RemoveMember(b->team, b);
            aiteam_AddMember(aiteam_GetOrCreate(1), b);
        }
        return o;
    }
    static void OnNode(Dcb* o, uint16_t from, uint16_t to)
    {
        o->ai_data->nav_node[1] = (int16_t)from;
        o->ai_data->nav_node[0] = (int16_t)to;
        const AINode* n = ainode_Node(to);
        o->place.x = n->x;
        o->place.y = n->y;
    }
    static AIBrain* Brain(Dcb* o) { return (AIBrain*)o->ai_data->brain; }
    static AITeam* Team() { return aiteam_Find(1); }
    static uint8_t TaskType() { return Team()->task ? Team()->task->Type() : 0; }
};

TEST_F(TeamTaskTest, ALeaderSteppingIntoARoomStartsTheAttackAndElsewhereTheFileGoesOn)
{
    OnNode(body, OUT, DOOR);
    aiteam_Step(Team());
    EXPECT_EQ(TaskType(), AITEAMTASK_FOLLOW_LEADER);
    EXPECT_FLOAT_EQ(aiteam_RoomAttackScore(Team(), false), 0.0f);

    OnNode(body, DOOR, HALL); // a group that is no room
    EXPECT_FLOAT_EQ(aiteam_RoomAttackScore(Team(), false), 0.0f);
    aiteam_Step(Team());
    EXPECT_EQ(TaskType(), AITEAMTASK_FOLLOW_LEADER);

    OnNode(body, DOOR, IN);
    EXPECT_FLOAT_EQ(aiteam_RoomAttackScore(Team(), false), 0.75f);
    aiteam_Step(Team());
    ASSERT_EQ(TaskType(), AITEAMTASK_ATTACK_ROOM) << "0.75 beats following's 0.2";
    EXPECT_EQ(Brain(r1)->task, nullptr) << "the old task's follow orders went with it";
    EXPECT_FLOAT_EQ(aiteam_RoomAttackScore(Team(), true), 1.0f);
}

// Entered at `in` facing east: A (7,1) is nearest the entry, B (8,-1) next.
// Bearings to the leader: from A 225 degrees (top byte 160, off the heading
// by 96), from B 153.4 (byte 109, off by 109): B is not nearer the heading,
// so odd slots take A and even slots B.
TEST_F(TeamTaskTest, TheAttackSendsTheSlotsToAlternatePositionsAndEndsWhenTheLeaderLeaves)
{
    OnNode(body, DOOR, IN);
    dcb_Heading(body) = 0;
    aiteam_Step(Team()); // chosen, state 3
    aiteam_Step(Team()); // positions handed out
    AIRoomView v;
    ASSERT_TRUE(aiteamtask_RoomView(Team()->task, &v));
    EXPECT_EQ(v.state, AIROOM_MOVE);
    EXPECT_EQ(v.room, 1);
    EXPECT_EQ(v.entryNode, IN);
    EXPECT_EQ(v.target[0], POS_B);
    EXPECT_EQ(v.target[1], POS_A);
    EXPECT_EQ(v.target[2], POS_B);
    EXPECT_EQ(aitask_Type(Brain(r1)->task), AITASK_GOTO);
    EXPECT_EQ(aitask_Type(Brain(r2)->task), AITASK_GOTO);
    EXPECT_TRUE(r1->flags & AI_FLAG_NO_SELF_ENGAGE) << "on the way in they do not stop to fight";
    EXPECT_EQ(Brain(body)->task, nullptr) << "the player is never sent";

    // A rifleman at his position takes the next free one near it; with
    // every one of the three nearest taken he settles there and guards.
    OnNode(r1, IN, POS_A);
    aiteam_Step(Team());
    ASSERT_TRUE(aiteamtask_RoomView(Team()->task, &v));
    EXPECT_EQ(v.target[1], POS_C) << "A's nearest free position";
    OnNode(r1, POS_A, POS_C);
    aiteam_Step(Team());
    ASSERT_TRUE(aiteamtask_RoomView(Team()->task, &v));
    EXPECT_TRUE(v.settled & 2);
    aiteam_Step(Team());
    EXPECT_EQ(aitask_Type(Brain(r1)->task), AITASK_GUARD);

    // The leader walking out before the room is held ends the attack.
    OnNode(body, IN, DOOR);
    aiteam_Step(Team());
    EXPECT_NE(TaskType(), AITEAMTASK_ATTACK_ROOM);
}

// At the entry of a room that takes an automatic entry the player is offered
// it once; a team of one cannot throw the flash-bang, so the entry ends at
// once, and the room is not offered again.
TEST_F(TeamTaskTest, AnAutomaticEntryIsOfferedAtTheDoorAndNeedsAThrower)
{
    aiteam_RemoveMember(Team(), Brain(r1));
    aiteam_RemoveMember(Team(), Brain(r2));
    OnNode(body, OUT, DOOR);
    aiteam_CheckAutoRoom(Team());
    EXPECT_TRUE(aiteam_AutoRoomPending());
    EXPECT_EQ(aiteam_PendingAutoRoom(), 1);
    ASSERT_GE(script_TeamMessage(0)->lifetime, 1);
    EXPECT_EQ(script_TeamMessage(0)->code, AIMSG_ROOM_OFFERED);
    aiteam_PlayerTakeRoom();
    EXPECT_EQ(Team()->task, nullptr);
    EXPECT_FALSE(aiteam_AutoRoomPending());
    EXPECT_TRUE(ainode_GroupFlags(1) & AIGROUP_AUTO_STARTED);
    aiteam_CheckAutoRoom(Team());
    EXPECT_FALSE(aiteam_AutoRoomPending()) << "taken rooms are not offered again";
}

// A room attack's record: its fields at their offsets, the same bytes again
// from the task it restores, and the printer's line.
TEST_F(TeamTaskTest, RoomRecordsComeBackWithTheirFields)
{
    OnNode(body, DOOR, IN);
    aiteam_Step(Team());
    aiteam_Step(Team());
    uint8_t rec[AITEAMTASK_RECORD];
    Team()->task->Save(rec);
    EXPECT_EQ(rec[0], AITEAMTASK_ATTACK_ROOM);
    EXPECT_EQ(le_U16(rec + 4), IN);
    EXPECT_EQ(rec[6], 1) << "room";
    EXPECT_EQ(rec[7], 1) << "assigned";
    EXPECT_EQ(le_U16(rec + 8), POS_B);
    EXPECT_EQ(le_U16(rec + 10), POS_A);
    EXPECT_EQ(le_U16(rec + 28), POS_B) << "first targets";
    EXPECT_EQ(le_I32(rec + 68), AIROOM_MOVE);
    AITeamTask* back = ai_CreateTeamTask(rec, Team());
    ASSERT_TRUE(back);
    uint8_t again[AITEAMTASK_RECORD];
    back->Save(again);
    EXPECT_EQ(std::vector<uint8_t>(rec, rec + AITEAMTASK_RECORD),
        std::vector<uint8_t>(again, again + AITEAMTASK_RECORD));
    delete back; // not the team's task: the team keeps its own
    EXPECT_EQ(TaskType(), AITEAMTASK_ATTACK_ROOM);
    char text[200];
    EXPECT_EQ(aiteamtask_DescribeRecord(rec, sizeof rec, text, sizeof text), 0);
    EXPECT_EQ(
        std::string(text), "room attack: room 1, entry 2, state 3, settled 0x0, targets 4 3 4 0 0 0 0 0 0 0");
    rec[0] = 9;
    EXPECT_EQ(ai_CreateTeamTask(rec, Team()), nullptr);
    EXPECT_EQ(aiteamtask_DescribeRecord(rec, sizeof rec, text, sizeof text), -1);
    EXPECT_EQ(aiteamtask_DescribeRecord(rec, AITEAMTASK_RECORD - 1, text, sizeof text), -1);
}

// An order sends a computer's team into a room from outside, in file.
TEST_F(TeamTaskTest, AnOrderedAttackGoesInFromOutsideInFile)
{
    Dcb* a = Person(10, 0, 0, false, 0); // on its own orders: it leads
    Dcb* b = Person(11, 0, 1, false, 126);
    Dcb* c = Person(12, 0, -1, false, 126);
    for (Dcb* o : { a, b, c })
        aiteam_MoveMember(o, 1, 6);
    AITeam* t = aiteam_Find(6);
    ASSERT_EQ(t->memberCount, 3);
    OnNode(a, OUT, OUT);
    EXPECT_FALSE(aiteam_OrderTakeRoom(6, 2)) << "the hall has no positions";
    ASSERT_TRUE(aiteam_OrderTakeRoom(6, 1));
    aiteam_Step(t);
    aiteam_Step(t);
    AIRoomView v;
    ASSERT_TRUE(aiteamtask_RoomView(t->task, &v)) << "outside the room the ordered attack goes on";
    EXPECT_EQ(v.entryNode, DOOR);
    EXPECT_EQ(aitask_Type(Brain(a)->task), AITASK_GOTO) << "slot 0 sets off at once";
    EXPECT_EQ(Brain(b)->task, nullptr) << "slot 1 waits its turn in the file";
}

// The grenade task: from where the thrower stands he sees the point (an
// empty world hides nothing), so he throws at once, the throw of his kind
// turned by where he set off from; in mode 1 with every point within 5.0
// units there is no throw at all.
TEST_F(TeamTaskTest, AGrenadeIsThrownFromASpotThatSeesThePointOrNotAtAllWhenEveryPointIsAtHand)
{
    OnNode(r1, OUT, OUT);
    struct Case
    {
        int32_t kind, mode;
        double px;
        int32_t action; // the action played after the first step; 1: no throw
    } cases[] = {
        { 0, 0, 6.0, 105 }, // set off from where he stands: a2 = a1
        { 1, 0, 6.0, 107 }, { 1, 1, 3.0, 1 }, // the one point is at hand
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind * 10 + c.mode);
        const FixedVec p = { (int32_t)(c.px * U), 0, 0 };
        AIBrain* b = Brain(r1);
        ai_GiveThrowGrenade(b, &p, 1, c.kind, c.mode);
        ASSERT_EQ(aitask_Type(b->task), AITASK_THROW_GRENADE);
        b->action = 1;
        b->task->Execute();
        if (c.action != 1) {
            EXPECT_EQ(b->action, c.action);
            EXPECT_EQ(b->task->Execute(), AITASK_FINISHED) << "the throw played: done";
        } else {
            EXPECT_EQ(b->action, 1);
            EXPECT_EQ(b->task->Execute(), AITASK_FINISHED) << "ends without a throw";
        }
        ai_DropTask(b);
    }
}

} // namespace

// The formations' places round a leader at (10, 20) facing north, two
// units apart: his left is west, behind him is south.
TEST(FormationPlace, ShapesTurnWithTheLeaderAndWidenBySpacing)
{
    math_InitSinTable();
    Dcb leader {};
    leader.place.x = 10 * U;
    leader.place.y = 20 * U;
    leader.place.yaw = 0x40000000u;
    struct
    {
        int32_t formation, slot;
        bool placed;
        double x, y;
    } cases[] = {
        { AIFORM_ABREAST, 1, true, 8, 20 },
        { AIFORM_ABREAST, 2, true, 12, 20 },
        { AIFORM_ABREAST, 3, true, 6, 20 },
        { AIFORM_ABREAST, 4, true, 14, 20 },
        { AIFORM_WEDGE, 1, true, 8, 18 },
        { AIFORM_WEDGE, 2, true, 12, 18 },
        { AIFORM_WEDGE, 3, true, 6, 16 },
        { AIFORM_ECHELON_LEFT, 1, true, 8, 18 },
        { AIFORM_ECHELON_LEFT, 2, true, 6, 16 },
        { AIFORM_ECHELON_RIGHT, 2, true, 14, 16 },
        { AIFORM_FILE, 1, false, 0, 0 },
        { AIFORM_NONE, 1, false, 0, 0 },
        { 9, 1, false, 0, 0 },
        { AIFORM_WEDGE, 0, false, 0, 0 }, // the leader has no place
    };
    for (const auto& c : cases) {
        FixedVec at {};
        ASSERT_EQ(aitask_FormationPlace(&leader, c.formation, c.slot, 2 * U, &at), c.placed)
            << c.formation << " slot " << c.slot;
        if (!c.placed) continue;
        EXPECT_NEAR(at.x / (double)U, c.x, 1.0 / 64) << c.formation << " slot " << c.slot;
        EXPECT_NEAR(at.y / (double)U, c.y, 1.0 / 64) << c.formation << " slot " << c.slot;
    }
}

// The player faces east at `out`: in a wedge at 3.25 units his first man
// makes for (-3.25, 3.25), his second for (-3.25, -3.25); on his place a man
// stands and faces the player's way. In file they go after the player.
TEST_F(TeamTaskTest, InAWedgeTheMembersMakeForTheirPlacesAndStandOnThem)
{
    OnNode(body, DOOR, OUT);
    body->place.yaw = 0;
    aiteam_SetPlayerFormation(AIFORM_WEDGE);
    EXPECT_EQ(Brain(r1)->formation, AIFORM_WEDGE) << "the members hear of it";
    aiteam_Step(Team());
    ASSERT_EQ(TaskType(), AITEAMTASK_FOLLOW_LEADER);
    aiteam_Step(Team());
    struct
    {
        Dcb* man;
        double y;
    } men[] = { { r1, 3.25 }, { r2, -3.25 } };
    for (const auto& m : men) {
        AIBrain* b = Brain(m.man);
        // Facing west, the way to his place (a man facing away turns first).
        m.man->place.yaw = 0x80000000u;
        if (PersonPoseWords* w = person_PoseWords(m.man)) w->bodyHeading = (int32_t)0x80000000u;
        ASSERT_EQ(aitask_Type(b->task), AITASK_FOLLOW);
        EXPECT_EQ(b->task->Execute(), AITASK_CONTINUE);
        const AIPathRecord* p = ainode_PathRecord(m.man);
        ASSERT_TRUE(p);
        EXPECT_NEAR(p->goal[0] / (double)U, -3.25, 1.0 / 64) << b->slot;
        EXPECT_NEAR(p->goal[1] / (double)U, m.y, 1.0 / 64) << b->slot;
        EXPECT_EQ(b->action, AIFORM_RUN) << "on his way, 3.95 off: more than a spacing";
    }
    r1->place.x = -13 * U / 4;
    r1->place.y = 13 * U / 4;
    r1->flags &= ~AI_FLAG_BLOCKED_FACING;
    Brain(r1)->task->Execute();
    EXPECT_EQ(Brain(r1)->action, 1) << "on his place he stands";
    EXPECT_TRUE(r1->flags & AI_FLAG_BLOCKED_FACING) << "facing the player's way";

    // Back to a file: the old following, after the player.
    aiteam_SetPlayerFormation(AIFORM_FILE);
    aiteam_Step(Team());
    r2->place = { 0, -U, 0, 0, 0, 0 };
    Brain(r2)->task->Execute();
    const AIPathRecord* p = ainode_PathRecord(r2);
    EXPECT_EQ(p->goal[0], body->place.x);
    EXPECT_EQ(p->goal[1], body->place.y);
}
