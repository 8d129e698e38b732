// AI teams in the running game: the whole game starts headless from WinMain
// on "Compound Raid" (iacompound.bms: the player, his two riflemen 411 and 412
// of team 1, and three enemy riflemen 431-433 of team 3 in the yard west of
// the range's house, x 45..55, y -50..-40, open to the west).
// - The enemy team is ordered to take the house (the team order a mission's
//   events give): its men go in one after another in file order, each takes
//   a room position of its own and the room is held.
// - The player orders his squad to hold by the squad menu's keys (O, 4) and
//   walks 20 units away: under fire (enemy rounds flying at them) the two
//   riflemen stay where they stood. O, 4 again (regroup) and they come after
//   him.
// - The enemy's leader is shot dead: the next man in file leads the team,
//   and ordered to follow, the last man follows him.
// - The player at the house's door is offered the room, and the menu's
//   first entry (O, 1) starts his squad's room entry.
// Everyone is shielded (the protection word), so that the fight kills no one
// the test does not kill itself.
//
// The mission won by a scripted play-through: the player orders his squad
// by the menu (hold, come on, hold fire, fire at will), then, with the squad
// at his side, the player's marksman rounds (reported fired, as his weapon reports them,
// from 3 units before each defender's head) bring the three defenders down
// one after another, and the mission's event ends it won; the defenders' team
// has its follow-the-leader task unasked all the while. Played twice, the
// two runs end the same: the same frame, the same squad places.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ai/aiteam.h"
#include "ai/brain.h"
#include "ai/squad.h"
#include "ai/task.h"
#include "ai/teamtask.h"
#include "mp/csaction.h"
#include "mp/server.h"
#include "platform/testing.h"
#include "soldiers/org.h"
#include "soldiers/player.h"
#include "support/gamerun.h"
#include "weapons/ammodef.h"
#include "world/dcb.h"
#include "world/move.h"
#include "world/objutil.h"

namespace {

const int32_t U = 65536;
const double kPi = 3.14159265358979;

enum : int
{
    PLAT_SC_O = PLAT_SC_A + ('O' - 'A'),
    PLAT_SC_4 = PLAT_SC_1 + 3,
};

enum : int32_t
{
    kOrderRoom = 10,
    kMenu = 20, // O
    kHold = 30, // 4: hold
    kWalkAway = 40,
    kFireFrom = 60,
    kFireTo = 400,
    kRegroupMenu = 420,
    kRegroup = 430,
    kFollowSeen = 700,
    kRoomSeen = 900,
    kKill = 910,
    kLeadSeen = 1000,
    kAtDoor = 1005,
    kRoomMenu = 1020, // O
    kTakeRoom = 1030, // 1: take the room
    kRoomRun = 1040,
    kQuit = 1050,
};

struct RunResult
{
    int32_t gameFrames, menuFrames;
    int32_t found;
    // the enemy's room
    int32_t slotIds[3]; // mission ids by slot when ordered
    int32_t entered[3]; // frame each slot first stood in the house
    int32_t maxState;
    int32_t inside; // men inside the house at the end
    int32_t distinct; // their room positions differ
    // the squad's hold
    int32_t holdAfterKeys;
    double heldMoved; // furthest a rifleman moved while holding
    int32_t hitsWhileHolding;
    int32_t holdAfterRegroup;
    double followMoved; // least a rifleman came after the player
    // the lead
    int32_t leaderDead, countAfter, newLeader, followerLeader;
    // the squad's room entry
    int32_t offered, entryRunning;
};

RunResult g_run;
Dcb *g_squad[2], *g_enemy[3];
FixedVec g_heldAt[2];

Dcb* ById(int32_t id)
{
    return dcb_FindById(id);
}

bool InHouse(const Dcb* o)
{
    const double x = o->place.x / (double)U, y = o->place.y / (double)U;
    return x > 45.3 && x < 54.7 && y > -49.7 && y < -40.3;
}

double Dist2D(const Dcb* o, const FixedVec& p)
{
    return std::hypot((o->place.x - p.x) / (double)U, (o->place.y - p.y) / (double)U);
}

BinAngle Angle(double radians)
{
    return (BinAngle)(int64_t)std::llround(radians / (2 * kPi) * 4294967296.0);
}

// A round of the named ammunition from `from` at the point, as a shooter's
// fire action reports it.
void Fire(Dcb* shooter, const FixedVec& from, const FixedVec& at, const char* ammo)
{
    const double dx = (at.x - from.x) / (double)U, dy = (at.y - from.y) / (double)U,
                 dz = (at.z - from.z) / (double)U;
    Orient o
        = { from.x, from.y, from.z, Angle(std::atan2(dy, dx)), Angle(std::atan2(dz, std::hypot(dx, dy))), 0 };
    FixedVec ahead;
    math_PointAhead(&ahead, &o, U);
    if (((double)ahead.x - from.x) * dx + ((double)ahead.y - from.y) * dy < 0)
        o.yaw = Angle(-std::atan2(dy, dx));
    client_ReportRoundFired(&o, shooter, nullptr, ROUNDREP_AMMO, ammo_FindIndex(ammo), 0, nullptr);
}

void Press(int32_t f, int32_t at, int scancode)
{
    if (f == at) gamerun_Key(scancode, 1);
    if (f == at + 1) gamerun_Key(scancode, 0);
}

// Everyone but the enemy's leader, once he is known.
void Shield()
{
    if (LocalPlayer.body) LocalPlayer.body->protection = 1;
    for (Dcb* o : g_squad)
        if (o) o->protection = 1;
    for (Dcb* o : g_enemy)
        if (o) o->protection = g_run.slotIds[0] != o->mission_id;
}

void ChildFrame()
{
    if (!gamerun_InMission(g_run.gameFrames, &g_run.menuFrames)) return;
    const int32_t f = ++g_run.gameFrames;
    RunResult& r = g_run;
    if (f == 2) {
        g_squad[0] = ById(411);
        g_squad[1] = ById(412);
        for (int i = 0; i < 3; i++)
            g_enemy[i] = ById(431 + i);
        r.found = g_squad[0] && g_squad[1] && g_enemy[0] && g_enemy[1] && g_enemy[2] && LocalPlayer.body;
    }
    if (!r.found || f < 2) return;
    Shield();
    AITeam* enemy = aiteam_Find(3);
    if (f == kOrderRoom && enemy && enemy->memberCount == 3) {
        for (int i = 0; i < 3; i++)
            r.slotIds[i] = enemy->members[i]->owner->mission_id;
        aiteam_OrderTakeRoom(3, 1);
    }
    if (f >= kOrderRoom && f <= kRoomSeen && enemy) {
        AIRoomView v;
        if (aiteamtask_RoomView(enemy->task, &v) && v.state > r.maxState) r.maxState = v.state;
        for (int i = 0; i < 3; i++) {
            Dcb* o = ById(r.slotIds[i]);
            if (o && !r.entered[i] && InHouse(o)) r.entered[i] = f;
        }
    }
    if (f == kRoomSeen) {
        FixedVec at[3];
        for (int i = 0; i < 3; i++) {
            Dcb* o = ById(r.slotIds[i]);
            if (!o) continue;
            r.inside += InHouse(o);
            at[i] = { o->place.x, o->place.y, o->place.z };
        }
        r.distinct = 1;
        for (int i = 0; i < 3; i++)
            for (int k = i + 1; k < 3; k++)
                if (std::hypot((at[i].x - at[k].x) / (double)U, (at[i].y - at[k].y) / (double)U) < 1.0)
                    r.distinct = 0;
    }

    // The squad: hold by the menu, then the player walks away.
    Press(f, kMenu, PLAT_SC_O);
    Press(f, kHold, PLAT_SC_4);
    if (f == kHold + 5) r.holdAfterKeys = aiteam_PlayerHold();
    Dcb* body = LocalPlayer.body;
    if (f == kWalkAway)
        for (int i = 0; i < 2; i++)
            g_heldAt[i] = { g_squad[i]->place.x, g_squad[i]->place.y, g_squad[i]->place.z };
    if (f >= kWalkAway && f < kAtDoor && body) {
        body->place.x = -20 * U;
        body->place.y = 0;
        body->prev_place = body->place;
        move_BuildTransform(body);
    }
    if (f >= kWalkAway && f <= kFireTo)
        for (int i = 0; i < 2; i++) {
            const double d = Dist2D(g_squad[i], g_heldAt[i]);
            if (d > r.heldMoved) r.heldMoved = d;
        }
    if (f >= kFireFrom && f <= kFireTo && f % 10 == 0) {
        Dcb* target = g_squad[(f / 10) % 2];
        const FixedVec from = { target->place.x + 12 * U, target->place.y + 3 * U, target->place.z + U };
        const FixedVec at = { target->place.x, target->place.y, target->place.z + U };
        Fire(g_enemy[2], from, at, "rifle");
    }
    if (f > kFireFrom && f <= kFireTo + 2) {
        const RoundHit* h = round_GetLastHit();
        if (h && (h->victim == g_squad[0] || h->victim == g_squad[1]) && h->shooter == g_enemy[2]) {
            r.hitsWhileHolding++;
            const_cast<RoundHit*>(h)->victim = nullptr; // counted once
        }
    }
    Press(f, kRegroupMenu, PLAT_SC_O);
    Press(f, kRegroup, PLAT_SC_4);
    if (f == kRegroup + 5) r.holdAfterRegroup = aiteam_PlayerHold();
    if (f == kFollowSeen) {
        r.followMoved = 1e9;
        for (int i = 0; i < 2; i++) {
            const double d = Dist2D(g_squad[i], g_heldAt[i]);
            if (d < r.followMoved) r.followMoved = d;
        }
    }

    // The enemy's leader shot in the head until he falls.
    Dcb* leader = ById(r.slotIds[0]);
    if (f >= kKill && f < kLeadSeen && f % 10 == 0 && leader && !(leader->flags & DCB_NOT_ALIVE)) {
        const FixedVec head = { leader->place.x, leader->place.y, leader->place.z + 110000 };
        const FixedVec from = { head.x - 3 * U, head.y, head.z };
        Fire(body, from, head, "marksman");
    }
    if (f == kLeadSeen - 40 && enemy) aiteam_OrderFollowLeader(3);
    if (f == kLeadSeen && enemy) {
        r.leaderDead = leader && (leader->flags & DCB_NOT_ALIVE);
        r.countAfter = enemy->memberCount;
        r.newLeader = enemy->memberCount > 0 ? enemy->members[0]->owner->mission_id : 0;
        AITask* t = enemy->memberCount > 1 ? enemy->members[1]->task : nullptr;
        if (aitask_Type(t) == AITASK_FOLLOW) {
            uint8_t rec[AI_TASK_RECORD];
            t->Save(rec);
            r.followerLeader = (int32_t)(rec[12] | rec[13] << 8 | rec[14] << 16 | (uint32_t)rec[15] << 24);
        }
    }
    // The player at the house's door: his squad is offered the room, and the
    // menu's first entry sends them in.
    if (f >= kAtDoor && f < kRoomRun && body) {
        body->place.x = (int32_t)(45.5 * U);
        body->place.y = -45 * U;
        body->prev_place = body->place;
        move_BuildTransform(body);
    }
    if (f == kRoomMenu - 1) r.offered = aiteam_AutoRoomPending();
    Press(f, kRoomMenu, PLAT_SC_O);
    Press(f, kTakeRoom, PLAT_SC_1);
    if (f == kRoomRun) r.entryRunning = aiteam_PlayerRoomAttackRunning();
    gamerun_QuitMission(f, kQuit);
    gamerun_QuitMission(f, 4000);
}

struct PlayResult
{
    int32_t gameFrames, menuFrames;
    int32_t found;
    int32_t shots;
    int32_t outcome, wonFrame;
    int32_t squadAt[2][2]; // x, y at the win
    int32_t enemyTeamTasks; // updates the enemy team had a team task, unasked
    // the squad's orders by the menu: hold, regroup, hold fire, fire at will
    int32_t held, regrouped, heldFire, firingAtWill;
};

PlayResult g_play;

enum : int32_t
{
    kPlayHold = 20,
    kPlayRegroup = 40,
    kPlayHoldFire = 60,
    kPlayFireAtWill = 80,
    kPlayShots = 100,
};

void PlayFrame()
{
    if (!gamerun_InMission(g_play.gameFrames, &g_play.menuFrames)) return;
    const int32_t f = ++g_play.gameFrames;
    PlayResult& r = g_play;
    Dcb* body = LocalPlayer.body;
    if (f == 2) {
        for (int i = 0; i < 3; i++)
            g_enemy[i] = ById(431 + i);
        g_squad[0] = ById(411);
        g_squad[1] = ById(412);
        r.found = g_enemy[0] && g_enemy[1] && g_enemy[2] && g_squad[0] && g_squad[1] && body;
    }
    if (!r.found || f < 2) return;
    if (body) body->protection = 1;
    for (Dcb* o : g_squad)
        o->protection = 1;
    if (const AITeam* t = aiteam_Find(3)) r.enemyTeamTasks += t->task != nullptr;
    // The player orders his squad by the menu before he opens fire: hold
    // (O, 4), come on again (O, 4), hold fire (O, 2) and fire at will (O, 2).
    const int32_t orders[4] = { kPlayHold, kPlayRegroup, kPlayHoldFire, kPlayFireAtWill };
    for (int32_t at : orders) {
        Press(f, at - 4, PLAT_SC_O);
        Press(f, at, at == kPlayHold || at == kPlayRegroup ? PLAT_SC_4 : PLAT_SC_1 + 1);
    }
    if (f == kPlayHold + 3) r.held = aiteam_PlayerHold();
    if (f == kPlayRegroup + 3) r.regrouped = !aiteam_PlayerHold();
    if (f == kPlayHoldFire + 3) r.heldFire = !aiteam_PlayerFireAtWill();
    if (f == kPlayFireAtWill + 3) r.firingAtWill = aiteam_PlayerFireAtWill();
    if (!r.outcome && MissionOutcome) {
        r.outcome = MissionOutcome;
        r.wonFrame = f;
        for (int i = 0; i < 2; i++) {
            r.squadAt[i][0] = g_squad[i]->place.x;
            r.squadAt[i][1] = g_squad[i]->place.y;
        }
    }
    if (f >= kPlayShots && f % 10 == 0 && !r.outcome)
        for (Dcb* o : g_enemy)
            if (!(o->flags & DCB_NOT_ALIVE) && o->hit_points > 0) {
                const FixedVec head = { o->place.x, o->place.y, o->place.z + 110000 };
                const FixedVec from = { head.x - 3 * U, head.y, head.z };
                Fire(body, from, head, "marksman");
                r.shots++;
                break;
            }
    gamerun_QuitMission(f, r.outcome ? r.wonFrame + 30 : 0);
    gamerun_QuitMission(f, 2000);
}

// The squad in a wedge: the player, standing at the start facing east,
// opens the squad menu (O), its formation page (9) and picks the wedge (3).
// His two riflemen, a few steps ahead of him, go round to their places 3.25
// units behind him and to either side and stand there; when he turns to
// face north they go round to the places behind him again.
enum : int32_t
{
    kWedgeMenu = 20, // O
    kWedgePage = 25, // 9: the formation page
    kWedgePick = 30, // 3: the wedge
    kWedgeSeen = 700,
    kTurn = 710,
    kTurnSeen = 1700,
};

struct WedgeResult
{
    int32_t gameFrames, menuFrames;
    int32_t found;
    int32_t formation; // the team's formation after the pick
    double offPlace[2][2]; // each man's distance from his place, facing east and north
    double startOff[2]; // and before the pick
    int32_t standing[2][2]; // he stood still on it
};

WedgeResult g_wedge;

// The distance of each squad member from his place in the player's team's
// formation.
void PlaceDistances(double out[2], int32_t standing[2])
{
    const AITeam* t = aiteam_Find(aiteam_PlayerTeamNumber());
    const Dcb* body = LocalPlayer.body;
    if (!t || !body) return;
    for (int32_t i = 1; i < t->memberCount && i < 3; i++) {
        const AIBrain* b = t->members[i];
        FixedVec place;
        if (!aitask_FormationPlace(body, AIFORM_WEDGE, i, t->spacing, &place)) continue;
        const int k = b->owner == g_squad[0] ? 0 : 1;
        out[k] = Dist2D(b->owner, place);
        if (standing) standing[k] = b->action == 1;
    }
}

void WedgeFrame()
{
    if (!gamerun_InMission(g_wedge.gameFrames, &g_wedge.menuFrames)) return;
    const int32_t f = ++g_wedge.gameFrames;
    WedgeResult& r = g_wedge;
    Dcb* body = LocalPlayer.body;
    if (f == 2) {
        g_squad[0] = ById(411);
        g_squad[1] = ById(412);
        r.found = g_squad[0] && g_squad[1] && body;
    }
    if (!r.found || f < 2) return;
    if (f == kWedgeMenu - 1) PlaceDistances(r.startOff, nullptr);
    Press(f, kWedgeMenu, PLAT_SC_O);
    Press(f, kWedgePage, PLAT_SC_1 + 8);
    Press(f, kWedgePick, PLAT_SC_1 + 2);
    if (f == kWedgePick + 5) r.formation = aiteam_PlayerFormation();
    if (f == kWedgeSeen) PlaceDistances(r.offPlace[0], r.standing[0]);
    if (f >= kTurn) {
        body->place.yaw = 0x40000000u;
        body->prev_place.yaw = body->place.yaw;
    }
    if (f == kTurnSeen) PlaceDistances(r.offPlace[1], r.standing[1]);
    gamerun_QuitMission(f, kTurnSeen + 1);
    gamerun_QuitMission(f, 3000);
}

class TeamRun : public GameRunTest
{
protected:
    void TearDown() override
    {
        gamerun_Mission = "starter.bms";
        GameRunTest::TearDown();
    }
};

TEST_F(TeamRun, TeamsTakeRoomsHoldUnderFireAndPassTheLead)
{
    gamerun_Mission = "iacompound.bms";
    RunResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, ChildFrame, g_run, &r, "team.run"));
    ASSERT_EQ(r.found, 1) << "the squad, the enemy and the player";

    // The house taken in file.
    for (int i = 0; i < 3; i++)
        EXPECT_GT(r.entered[i], 0) << "slot " << i << " never went in";
    EXPECT_LT(r.entered[0], r.entered[1]) << "in file: slot 0 first";
    EXPECT_LT(r.entered[1], r.entered[2]);
    EXPECT_EQ(r.inside, 3);
    EXPECT_EQ(r.distinct, 1) << "each man on a position of his own";
    EXPECT_GE(r.maxState, AIROOM_HOLD) << "the room was held";

    // The squad's hold.
    EXPECT_EQ(r.holdAfterKeys, 1) << "O, 4: hold";
    EXPECT_GT(r.hitsWhileHolding, 0) << "rounds met them";
    EXPECT_LT(r.heldMoved, 1.5) << "held where they stood";
    EXPECT_EQ(r.holdAfterRegroup, 0);
    EXPECT_GT(r.followMoved, 5.0) << "released, they came after the player";

    // The lead passed.
    EXPECT_EQ(r.leaderDead, 1);
    EXPECT_EQ(r.countAfter, 2);
    EXPECT_EQ(r.newLeader, r.slotIds[1]) << "the next in file leads";
    EXPECT_EQ(r.followerLeader, r.slotIds[1]) << "and the last man follows him";

    // The squad's room entry.
    EXPECT_EQ(r.offered, 1) << "at the door the room is offered";
    EXPECT_EQ(r.entryRunning, 1) << "O, 1: the squad goes in";
}

TEST_F(TeamRun, CompoundRaidIsWonByAPlayThroughTheSameWayTwice)
{
    gamerun_Mission = "iacompound.bms";
    PlayResult runs[2] = {};
    for (PlayResult& r : runs) {
        g_play = {};
        ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, PlayFrame, g_play, &r, "play.run"));
        ASSERT_EQ(r.found, 1);
        EXPECT_EQ(r.outcome, 1) << "won";
        EXPECT_GE(r.shots, 3) << "a shot at least for each";
        EXPECT_GT(r.enemyTeamTasks, 0) << "a computer's team falls in behind its leader unasked";
        EXPECT_EQ(r.held, 1) << "O, 4: hold";
        EXPECT_EQ(r.regrouped, 1) << "O, 4: come on";
        EXPECT_EQ(r.heldFire, 1) << "O, 2: hold fire";
        EXPECT_EQ(r.firingAtWill, 1) << "O, 2: fire at will";
    }
    EXPECT_EQ(runs[0].wonFrame, runs[1].wonFrame);
    EXPECT_EQ(runs[0].shots, runs[1].shots);
    EXPECT_EQ(std::memcmp(runs[0].squadAt, runs[1].squadAt, sizeof runs[0].squadAt), 0)
        << "the squad ends where it did";
}

} // namespace

namespace {

TEST_F(TeamRun, TheSquadTakesItsWedgePlacesBehindThePlayerAndTurnsWithHim)
{
    gamerun_Mission = "iacompound.bms";
    WedgeResult r = {};
    ASSERT_TRUE(gamerun_Run({ "kvq", "/w" }, WedgeFrame, g_wedge, &r, "wedge.run"));
    ASSERT_EQ(r.found, 1);
    EXPECT_EQ(r.formation, AIFORM_WEDGE) << "O, 9, 3: the wedge";
    for (int k = 0; k < 2; k++) {
        EXPECT_GT(r.startOff[k], 5.0) << "rifleman " << k << " started away from his place";
        EXPECT_LT(r.offPlace[0][k], 1.0) << "rifleman " << k << " behind the player facing east";
        EXPECT_LT(r.offPlace[1][k], 1.0) << "rifleman " << k << " behind the player facing north";
        EXPECT_EQ(r.standing[0][k], 1) << "rifleman " << k;
        EXPECT_EQ(r.standing[1][k], 1) << "rifleman " << k;
    }
}

} // namespace
