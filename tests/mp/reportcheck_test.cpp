// The server's checks on client reports: punts and kicks, report silence and
// challenges, the per-second limits, the movement checks, the environment and
// model-list checks, the round validation and the identity of a player.
#include "mp/reportcheck.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/bytes.h"
#include "core/gamestate.h"
#include "core/netgame.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "mp/msgids.h"
#include "mp/msgpack.h"
#include "mp/pubid.h"
#include "mp/deaths.h"
#include "mp/server.h"
#include "mp/serverjoin.h"
#include "mp/serverlog.h"
#include "mp/serveradmin.h"
#include "soldiers/player.h"
#include "support/worldfixture.h"
#include "weapons/ammodef.h"
#include "weapons/wpnslots.h"
#include "world/dcb.h"

namespace {

// One world unit in 16.16 fixed point; positions and steps below are given in multiples of it.
const int32_t U = 65536;

// A host that plays in slot 0 and one remote player, Ana, who is in the game with a living body.
// Nothing is sent unless a test calls server_SendStep, so every order to Ana stays queued on her
// channel and can be counted. The helpers drive one check each: Frame the report checks, Report
// the position check. Punts are read back from PuntTable and PuntsRecorded.
class ReportCheck : public ::testing::Test
{
protected:
    PlayerSlot* slot = nullptr;
    ReportSlot* r = nullptr;
    Dcb* body = nullptr;
    // The three hooks are globals. They are saved when the fixture is built and put back in
    // TearDown, so a test may replace them without affecting the next one.
    ModelChecksumsFn savedModels = ServerModelChecksums;
    ServerLogRoundFn savedLog = ServerLogRound;
    IdentityBannedFn savedBans = ServerIdentityBanned;

    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        // The settings are zeroed before the defaults go in, so nothing a previous test set
        // remains. The fields the tests depend on must be assigned after this.
        memset(&GameSettings, 0, sizeof GameSettings);
        cfgfile_SetDefaults();
        GameSettings.allowcustomskins = 1;
        worldtest_SetRole(1, 1, 1);
        GameSettings.maxplayers = 4;
        GameSettings.dedicated = 0;
        ServerState.frame = 10000;
        server_Init();
        ASSERT_NE(ServerPlayerTable, nullptr);
        JoinRecord j = {};
        j.netId = 77;
        j.classId = 5;
        j.name = "Ana";
        slot = server_PlayerAdd(&j);
        ASSERT_NE(slot, nullptr);
        r = server_ReportSlot(slot);
        body = &OItems[slot->playerNumber];
        body->type_index = 1;
        body->hit_points = 100;
        // An assignment, not an OR: it also clears flags such as DCB_AIRBORNE, which the flight
        // and round checks read.
        body->flags = DCB_PLAYER_BODY;
        slot->object = body;
        server_SetSlotState(slot, SLOT_IN_GAME);
        slot->spawnProtect = 0;
        // Whatever joining put on the channel is dropped here, so the tests count their own
        // messages alone.
        ClearQueues();
        memset(PuntCounters, 0, sizeof PuntCounters);
    }
    void TearDown() override
    {
        ServerModelChecksums = savedModels;
        ServerLogRound = savedLog;
        ServerIdentityBanned = savedBans;
        server_Shutdown();
        worldtest_SetRole(0, 0, 0);
        worldtest_EndWorld();
    }
    static void ClearQueues()
    {
        // The loop depends on channel_ReleaseNode unlinking the node: each release makes the next
        // message the first one, until none is left.
        for (PlayerSlot& s : PlayerSlots)
            while (s.channel.pending.first)
                channel_ReleaseNode(s.channel.pending.first);
    }
    // The messages of that id queued for the slot, with the payload of the last.
    int32_t Queued(uint8_t id, std::string* payload = nullptr) const
    {
        // The payload is overwritten at each match while the queue is walked from its front, so
        // the caller ends up with that of the newest message.
        int32_t n = 0;
        for (QueuedMessage* m = slot->channel.pending.first; m; m = m->next)
            if (m->id == id) {
                n++;
                if (payload) payload->assign((const char*)m->payload, m->length);
            }
        return n;
    }
    int32_t LastReason() const
    {
        // A reason of 0 marks an unused record. The scan runs through the whole table and keeps
        // the last reason it meets, which is the newest while records are still being added.
        int32_t last = 0;
        for (const PuntRecord& p : PuntTable)
            if (p.reason) last = p.reason;
        return last;
    }
    void Frame(uint32_t f)
    {
        // The frame is set before the check because silence is measured as the distance from it.
        // The movement and per-second checks do not run here; tests call them on their own.
        ServerState.frame = f;
        server_CheckReports();
    }
    void Report(int32_t x, int32_t y, int32_t z, uint32_t stamp)
    {
        // This goes straight to the check with a stamp the test chooses, passing by the byte
        // decoding of server_OnPositionReport.
        PositionReport p = { x, y, z, stamp };
        server_CheckPositionReport(slot, &p);
    }
};

std::string ReadFile(const char* path)
{
    // Binary mode keeps line ends as written. A file that does not exist reads as an empty string,
    // so a search in it fails the test instead of stopping it.
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// ---- punts and kicks ---------------------------------------------------------------------

TEST_F(ReportCheck, APuntIsRecordedWithItsValuesAndAKickOrdersTheClientOut)
{
    // Each punt record carries the mission's file name, so the name has to be set before the first
    // punt.
    str_Copy(MissionFileName, sizeof MissionFileName, "m01.bms");
    server_Punt(slot->playerNumber, 9, 11, 22);
    server_Punt(slot->playerNumber, 10, 1, 2);
    EXPECT_EQ(PuntTable[0].reason, 9);
    EXPECT_STREQ(PuntTable[0].name, "Ana");
    EXPECT_EQ(PuntTable[0].value1, 11u);
    EXPECT_EQ(PuntTable[0].value2, 22u);
    EXPECT_STREQ(PuntTable[0].file, "Elev");
    EXPECT_STREQ(PuntTable[0].mission, "m01.bms");
    EXPECT_STREQ(PuntTable[1].file, "Detail");
    // Reason 9 counts in counter 2 and reason 10 in counter 3: the counters are not indexed by the
    // reason itself.
    EXPECT_EQ(PuntCounters[2], 1);
    EXPECT_EQ(PuntCounters[3], 1);
    // A punt alone does not remove the player.
    EXPECT_EQ(Queued(SC_END_ORDER), 0);
    EXPECT_FALSE(server_IsPunted(slot));

    server_PuntNotice(slot->playerNumber);
    std::string p;
    EXPECT_EQ(Queued(SC_END_ORDER, &p), 1);
    // The order's payload is a single byte of value 1, compared by explicit length.
    EXPECT_EQ(p, std::string("\x01", 1));
    EXPECT_TRUE(server_IsPunted(slot));

    // The host's own slot, a free slot and numbers outside the table are never punted.
    const int32_t before = PuntsRecorded;
    server_Punt(0, 6, 0, 0);
    server_Punt(3, 6, 0, 0);
    server_Punt(-1, 6, 0, 0);
    server_Punt(PLAYER_SLOTS, 6, 0, 0);
    server_PuntNotice(0);
    EXPECT_EQ(PuntsRecorded, before);
    EXPECT_EQ(PlayerSlots[0].channel.pending.count, 0);
    EXPECT_STREQ(server_PuntReasonText(31), "mole");
    EXPECT_STREQ(server_PuntReasonText(34), "need a quicker skin response");
}

TEST_F(ReportCheck, AFullPuntTableStillCountsAndKicks)
{
    // value1 carries the loop index, so the last record shows which punt it holds. It must still
    // be number PUNT_TABLE - 1: the five punts after it raise PuntsRecorded but overwrite nothing.
    for (int32_t i = 0; i < PUNT_TABLE + 5; i++)
        server_Punt(slot->playerNumber, 19, (uint32_t)i, 0);
    EXPECT_EQ(PuntsRecorded, PUNT_TABLE + 5);
    EXPECT_EQ(PuntTable[PUNT_TABLE - 1].value1, (uint32_t)PUNT_TABLE - 1);
    server_PuntNotice(slot->playerNumber);
    EXPECT_EQ(Queued(SC_END_ORDER), 1);
}

// ---- silence and challenges ----------------------------------------------------------------

TEST_F(ReportCheck, ReportSilenceKillsAfter1860FramesAndKicksAfter7440)
{
    slot->framesInGame = 1860;
    r->lastReportFrame = 20000;
    // Frame 28000 lies close enough to the last frame of this test, 34882, to leave 6882 frames of
    // list silence, under the 7441 that would punt.
    r->lastListFrame = 20000 + 8000; // the model list is not what this test is about
    Frame(20000 + 1860);
    EXPECT_EQ(PuntsRecorded, 0);
    EXPECT_EQ(body->hit_points, 100);

    // One frame past the limit. The record holds the frame of the last report and the current one;
    // the body is killed, but the player stays connected.
    Frame(20000 + 1861);
    EXPECT_EQ(LastReason(), 24);
    EXPECT_EQ(PuntTable[0].value1, 20000u);
    EXPECT_EQ(PuntTable[0].value2, 21861u);
    EXPECT_EQ(body->hit_points, 0);
    EXPECT_EQ(Queued(SC_END_ORDER), 0);
    EXPECT_FALSE(server_IsPunted(slot));

    // A dead body only refreshes the report frame.
    Frame(20000 + 7441);
    EXPECT_EQ(PuntsRecorded, 1);
    body->hit_points = 100;
    // The dead body moved the last report to frame 27441, so frame 34882 makes 7441 frames of
    // silence. That is past both limits, yet it gives one punt, which kills and kicks together.
    Frame(20000 + 7441 + 7441);
    EXPECT_EQ(PuntsRecorded, 2);
    EXPECT_EQ(Queued(SC_END_ORDER), 1);
    EXPECT_TRUE(server_IsPunted(slot));
    EXPECT_EQ(body->hit_points, 0);
}

TEST_F(ReportCheck, SilenceIsNotCheckedBefore1860FramesInGame)
{
    // 9000 frames of silence would exceed both limits, but the player is one frame short of the
    // 1860 in the game at which silence starts to be judged.
    slot->framesInGame = 1859;
    r->lastReportFrame = 20000;
    Frame(20000 + 9000);
    EXPECT_EQ(PuntsRecorded, 0);
}

TEST_F(ReportCheck, EightUnansweredAttributeChallengesPunt16)
{
    slot->framesInGame = 1860;
    uint32_t f = 30000;
    // A challenge goes out every 620 frames, so 8 x 620 = 4960 frames leave eight queued and eight
    // unanswered. Renewing the report and list frames in each pass keeps the silence checks out of
    // the result.
    for (int32_t i = 0; i < 8 * 620; i++, f++) {
        r->lastReportFrame = r->lastListFrame = f;
        r->timeProbes = 0; // the time probes are answered
        Frame(f);
    }
    EXPECT_EQ(r->attribOutstanding, 8);
    EXPECT_EQ(Queued(SC_CHARATTR_CHALLENGE), 8);
    EXPECT_EQ(PuntsRecorded, 0);
    r->lastReportFrame = r->lastListFrame = f;
    r->timeProbes = 0;
    // The next challenge would be due in this frame. With eight still outstanding the player is
    // punted and kicked.
    Frame(f);
    EXPECT_EQ(LastReason(), 16);
    EXPECT_EQ(Queued(SC_END_ORDER), 1);
}

TEST_F(ReportCheck, UnansweredTimeProbesPunt24AndAnswersKeepThePlayer)
{
    slot->framesInGame = 1860;
    uint32_t f = 30000;
    // The same pace as for the attribute challenges, with the deciding frame 4961 inside the loop.
    // Here timeProbes is left to grow; the reason is 24, the one report silence also gives.
    for (int32_t i = 0; i < 8 * 620 + 1; i++, f++) {
        r->lastReportFrame = r->lastListFrame = f;
        r->attribOutstanding = 0; // the attribute challenges are answered
        Frame(f);
    }
    EXPECT_EQ(LastReason(), 24);
    EXPECT_EQ(Queued(SC_END_ORDER), 1);
}

TEST_F(ReportCheck, TeamKillsAboveTheLimitOrTenSuicidesPunt6)
{
    struct Case
    {
        int32_t limit, teamKills, suicides, punted;
    };
    // Team kills must exceed the limit: 3 of 3 pass, 4 do not, and a limit of 0 allows none. A
    // limit of -1 turns the test off, even at 50. Suicides are punted on reaching 10.
    const Case cases[] = {
        { 3, 3, 0, 0 },
        { 3, 4, 0, 1 },
        { -1, 50, 0, 0 },
        { 0, 1, 0, 1 },
        { 5, 0, 9, 0 },
        { 5, 0, 10, 1 },
    };
    for (const Case& c : cases) {
        // The reset comes first because it would wipe the counts set below. It also clears what
        // the previous case left in the report slot.
        server_ResetReportSlot(slot);
        GameSettings.numallowablefriendlykills = c.limit;
        r->teamKills = c.teamKills;
        r->suicides = c.suicides;
        // PuntsRecorded runs on from case to case, so each case looks at the difference.
        const int32_t before = PuntsRecorded;
        ClearQueues();
        server_PerSecondChecks();
        EXPECT_EQ(PuntsRecorded - before, c.punted) << c.limit << " " << c.teamKills << " " << c.suicides;
        EXPECT_EQ(Queued(SC_END_ORDER), c.punted);
        if (c.punted) {
            EXPECT_EQ(LastReason(), 6);
        }
    }
}

TEST_F(ReportCheck, ABodyDeadFor361SecondsIsPunted7)
{
    // The server's second: its slot pass, then the per-second checks.
    auto second = [] {
        // Both calls run in each second, and still 360 of them give no punt while the next one
        // does: together they add one dead second, not two.
        server_CountSecondsDead();
        server_PerSecondChecks();
    };
    body->hit_points = 0;
    for (int32_t i = 0; i < 360; i++)
        second();
    EXPECT_EQ(PuntsRecorded, 0);
    second();
    EXPECT_EQ(LastReason(), 7);
    EXPECT_EQ(Queued(SC_END_ORDER), 1);
}

// A dead player at the game-over pages (or loading the next game) is not
// dead in the game: those seconds never count toward the DEAD check, and
// the count starts afresh when he comes back into play.
TEST_F(ReportCheck, SecondsAtTheGameOverPagesAreNotSecondsDead)
{
    auto second = [] {
        server_CountSecondsDead();
        server_PerSecondChecks();
    };
    body->hit_points = 0;
    body->flags |= DCB_NOT_ALIVE;
    for (int32_t i = 0; i < 100; i++)
        second();
    // The 400 seconds in this state would be enough for a punt on their own, so the check below
    // fails if they are counted.
    server_SetSlotState(slot, SLOT_GAME_OVER);
    for (int32_t i = 0; i < 400; i++)
        second();
    server_SetSlotState(slot, SLOT_IN_GAME);
    // The 100 dead seconds from before the pages are still in the count: 100 + 260 = 360 gives no
    // punt, and one second more reaches 361.
    for (int32_t i = 0; i < 260; i++)
        second();
    EXPECT_EQ(PuntsRecorded, 0);
    second();
    EXPECT_EQ(LastReason(), 7);

    // Entering a game starts the count at 0.
    slot->secondsDead = 300;
    // Left at 300, the count would punt him after 61 more dead seconds of the new mission.
    server_SetSlotState(slot, SLOT_WORLD_SENT);
    server_EnterMission(slot, "", 0, 0, 0);
    EXPECT_EQ(slot->secondsDead, 0);
}

// The server's log names the reason of every kick: the punt that came with
// it, or the operator's order.
TEST_F(ReportCheck, TheServersLogNamesTheReasonOfEveryKick)
{
    ASSERT_EQ(serverlog_Open("kicks.log"), 0);
    body->hit_points = 0;
    // The 361st call punts and kicks Ana for being dead too long; server_CountSecondsDead is not
    // needed for that here.
    for (int32_t i = 0; i < 361; i++)
        server_PerSecondChecks();
    server_Punt(slot->playerNumber, PUNT_FIRE_RATE, 0, 0); // after the kick: not its reason
    // The removal, and with it the log line, takes some send steps. The bound of eight ends the
    // loop even if the slot is never released.
    for (int32_t i = 0; i < 8 && slot->inUse; i++)
        server_SendStep();
    JoinRecord j = {};
    j.netId = 78;
    j.name = "Bo";
    PlayerSlot* other = server_PlayerAdd(&j);
    ASSERT_NE(other, nullptr);
    server_Punt(other->playerNumber, PUNT_MOVE_XY, 0, 0); // a punt without a kick
    // The operator's kick follows an unrelated movement punt. The log must say "operator", so an
    // earlier punt that did not kick must not be taken as the reason.
    server_PuntPlayer(other->playerNumber);
    for (int32_t i = 0; i < 8 && other->inUse; i++)
        server_SendStep();
    // The log is closed before it is read back, so that its lines are in the file.
    serverlog_Close();
    const std::string log = ReadFile("kicks.log");
    EXPECT_NE(log.find("kicked 1 \"Ana\" reason \"player being dead too long\"\n"), std::string::npos) << log;
    EXPECT_NE(log.find("kicked 2 \"Bo\" reason \"operator\"\n"), std::string::npos) << log;
}

// ---- movement ------------------------------------------------------------------------------

TEST_F(ReportCheck, TheFourteenthFastMoveInARowPunts19)
{
    uint32_t f = 5000;
    ServerState.frame = f;
    server_CheckMovement(slot); // the first record
    // 1.0 unit a frame is above 0.75; a slow check between clears the count.
    for (int32_t i = 0; i < 13; i++) {
        ServerState.frame = ++f;
        body->place.x += U;
        server_CheckMovement(slot);
    }
    EXPECT_EQ(PuntsRecorded, 0);
    // The body stands still for this frame, which sets speedViolations back to 0. Without it the
    // next 13 moves would bring the run to 26 and punt him.
    ServerState.frame = ++f;
    server_CheckMovement(slot);
    EXPECT_EQ(r->speedViolations, 0);
    for (int32_t i = 0; i < 13; i++) {
        ServerState.frame = ++f;
        body->place.y += U;
        server_CheckMovement(slot);
    }
    EXPECT_EQ(PuntsRecorded, 0);
    // The fourteenth fast move in a row. The second run goes along y, so speed on either axis
    // counts.
    ServerState.frame = ++f;
    body->place.y += U;
    server_CheckMovement(slot);
    EXPECT_EQ(LastReason(), 19);
    EXPECT_EQ(body->hit_points, 0);
    // Killed, not kicked.
    EXPECT_EQ(Queued(SC_END_ORDER), 0);
}

TEST_F(ReportCheck, A186FrameFlightWithoutFallingPunts22)
{
    body->flags |= DCB_AIRBORNE;
    body->place.z = 10 * U;
    uint32_t f = 5000;
    // server_CheckReports follows the flight frame by frame; server_CheckMovement passes judgement
    // on it. After 185 frames it finds nothing, after the 186th it punts.
    for (int32_t i = 0; i < 185; i++)
        Frame(++f);
    server_CheckMovement(slot);
    EXPECT_EQ(PuntsRecorded, 0);
    Frame(++f);
    server_CheckMovement(slot);
    EXPECT_EQ(LastReason(), 22);
    EXPECT_EQ(body->hit_points, 0);

    // A body that fell 0.98 unit since it took off is falling, not flying.
    server_ResetReportSlot(slot);
    // The punt above killed the body, so it is revived for the second flight.
    body->hit_points = 100;
    body->flags &= ~DCB_AIRBORNE;
    // One frame on the ground ends the first flight, so the next one is measured from a new
    // take-off at 10 units.
    Frame(++f);
    body->flags |= DCB_AIRBORNE;
    for (int32_t i = 0; i < 200; i++) {
        Frame(++f);
        // 0.98 x 65536 is 64225.28, so 64226 is the smallest whole drop that reaches 0.98 unit. It
        // happens in mid-flight, and all 200 frames then pass without a second punt.
        if (i == 100) body->place.z -= 64226;
    }
    server_CheckMovement(slot);
    EXPECT_EQ(PuntsRecorded, 1);
}

TEST_F(ReportCheck, AStampGoingBackwardsPunts30)
{
    // Stamp 9 after stamp 10: the record holds the offending stamp first and the newest accepted
    // one second.
    Report(0, 0, 0, 10);
    Report(0, 0, 0, 9);
    EXPECT_EQ(LastReason(), 30);
    EXPECT_EQ(PuntTable[0].value1, 9u);
    EXPECT_EQ(PuntTable[0].value2, 10u);
    EXPECT_EQ(body->hit_points, 0);
}

// The 64th still report ends the first pass; the report after entry 0 is
// still held to the first pass's limit, so the cases start two reports on.
TEST_F(ReportCheck, StepsOnFootAfterTheFirstPass)
{
    struct Case
    {
        int32_t dx, dz; // 16.16 per stamp
        int32_t count;
        int32_t reason; // 0: no punt
    };
    // In 16.16, 13107 is the largest step not above 0.2 and 26214 the largest not above 0.4; 81920
    // is 1.25 and 49152 is 0.75. The rows sit on both sides of each limit.
    const Case cases[] = {
        // At most 0.2 across clears; 2.0 fails at once; between, the fourth fails.
        { 13107, 0, 20, 0 },
        { 2 * U, 0, 1, 19 },
        { 2 * U - 1, 0, 3, 0 },
        { 2 * U - 1, 0, 4, 19 },
        { U / 2, 0, 4, 19 },
        // Exactly 0.4 up never counts as climbing; the fourth rise between
        // 0.4 and 1.25 fails; 1.25 fails at once; a fall of 0.75 is accepted.
        { 0, 26214, 10, 0 },
        { 0, 26215, 3, 0 },
        { 0, 26215, 4, 18 },
        { 0, 81920, 1, 18 },
        { 0, -49152, 10, 0 },
        { 0, -49153, 1, 18 },
    };
    for (const Case& c : cases) {
        // The reset puts the slot back at the start of its first pass, and the body is revived
        // because the case before may have killed it.
        server_ResetReportSlot(slot);
        body->hit_points = 100;
        const int32_t before = PuntsRecorded;
        uint32_t stamp = 100;
        // 64 still reports end the first pass and two more get past entry 0, so the steps below
        // meet the tighter limits.
        for (int32_t i = 0; i < 66; i++)
            Report(0, 0, 0, ++stamp);
        int32_t x = 0, z = 0;
        // The stamp rises by one with each report, so the step per report is also the step per
        // stamp. In a failing case it is the last of the steps that fails, hence one punt.
        for (int32_t i = 0; i < c.count; i++)
            Report(x += c.dx, 0, z += c.dz, ++stamp);
        EXPECT_EQ(PuntsRecorded - before, c.reason ? 1 : 0) << c.dx << "/" << c.dz << " x " << c.count;
        if (c.reason) {
            EXPECT_EQ(LastReason(), c.reason);
        }
    }
}

TEST_F(ReportCheck, TheFirstPassAllowsTenUnitsAStampStep)
{
    uint32_t stamp = 1;
    Report(0, 0, 0, stamp);
    Report(10 * U, 0, 0, stamp += 1);
    Report(10 * U, 0, 0, stamp += 1);
    // The limit grows with the stamps: two stamps at 10 units each allow these 20 units.
    Report(10 * U, 20 * U, 0, stamp += 2);
    EXPECT_EQ(PuntsRecorded, 0);
    EXPECT_EQ(body->place.y, 20 * U);
    // One stamp after y = 20 units, a move of 10 units and 1/65536 is just over the limit.
    Report(10 * U, 30 * U + 1, 0, stamp += 1);
    EXPECT_EQ(LastReason(), 19);
}

TEST_F(ReportCheck, PositionStepsNeedAFullReportFirstAndAddToTheNewest)
{
    // Two little-endian bytes an axis: 0x4000 is 16384, and 16384 / 65536 is 0.25 unit.
    const uint8_t step[6] = { 0x00, 0x40, 0x00, 0x00, 0x00, 0x00 }; // dx 0.25
    // There is no position to add the step to yet, so it is dropped and the history stays invalid.
    server_OnPositionStep(slot, step, 6);
    EXPECT_EQ(r->valid, 0);
    uint8_t full[16];
    // A full report is 16 bytes: the stamp, then x, y and z, four little-endian bytes each.
    le_PutU32(full, 50);
    le_PutU32(full + 4, (uint32_t)(3 * U));
    le_PutU32(full + 8, (uint32_t)(4 * U));
    le_PutU32(full + 12, 0);
    server_OnPositionReport(slot, full, 15); // short: dropped
    EXPECT_EQ(r->valid, 0);
    server_OnPositionReport(slot, full, 16);
    server_OnPositionStep(slot, step, 6);
    // The full report took entry 0 and the step entry 1. A step carries no stamp of its own; it
    // gets the newest one plus one, 50 + 1 = 51, and it moves the body as well.
    EXPECT_EQ(r->next, 2);
    EXPECT_EQ(r->history[1].x, 3 * U + U / 4);
    EXPECT_EQ(r->history[1].stamp, 51u);
    EXPECT_EQ(body->place.x, 3 * U + U / 4);
}

TEST_F(ReportCheck, ThePacketCheckComparesEntriesALinkStepApart)
{
    // Still reports again, to leave the first pass and its wide limit behind.
    uint32_t stamp = 100;
    for (int32_t i = 0; i < 66; i++)
        Report(0, 0, 0, ++stamp);
    // A link step of 1 compares an entry with itself.
    slot->linkStepCopy = 1;
    Report(U, 0, 0, ++stamp);
    server_CheckPacketMove(slot);
    EXPECT_EQ(PuntsRecorded, 0);
    // Two steps apart: 2 x 1.0 unit is the limit.
    slot->linkStepCopy = 2;
    Report(U + U / 2, 0, 0, ++stamp);
    server_CheckPacketMove(slot);
    EXPECT_EQ(PuntsRecorded, 0);
    Report(2 * U + U / 2, 0, 0, ++stamp);
    Report(3 * U + U / 2, 0, 0, ++stamp);
    server_CheckPacketMove(slot);
    EXPECT_EQ(LastReason(), 19);
}

// ---- environment and model list -----------------------------------------------------------------

std::string EnvReport(uint32_t serial, uint32_t hide, const uint32_t v[19])
{
    // 84 bytes: the serial and the hide flag at four each, then 19 values of four, all
    // little-endian.
    uint8_t b[84];
    le_PutU32(b, serial);
    le_PutU32(b + 4, hide);
    for (int i = 0; i < 19; i++)
        le_PutU32(b + 8 + 4 * i, v[i]);
    return std::string((const char*)b, sizeof b);
}

TEST_F(ReportCheck, EnvironmentValuesThatDifferPuntWithTheirReason)
{
    struct Case
    {
        int32_t value; // 1-based; 0 the hide flag
        uint32_t set; // 0: the server's value + 1
        int32_t reason;
        const char* text;
    };
    // Each row makes one value differ. Value 10 is given outright because a mere difference is
    // allowed there: 1024 units are 0x4000000 in 16.16, and the row is one above that.
    const Case cases[] = {
        { 0, 1, 31, "Imposter!!!: Player:Ana" },
        { 5, 0, 15, "Fog!!!: Player:Ana" },
        { 6, 0, 15, "Fog!!!: Player:Ana" },
        { 7, 0, 15, "Fog!!!: Player:Ana" },
        { 11, 0, 15, "Fog!!!: Player:Ana" },
        { 10, 0x4000001, 15, "Fog!!!: Player:Ana" },
        { 1, 0, 13, "Water!!!: Player:Ana" },
        { 4, 0, 13, "Water!!!: Player:Ana" },
        { 8, 0, 14, "Sky!!!: Player:Ana" },
        { 13, 0, 14, "Sky!!!: Player:Ana" },
        { 14, 0, 8, "Terrain!!!: Player:Ana" },
        { 16, 0, 11, "Terrain!!!: Player:Ana" },
        { 17, 0, 10, "Terrain!!!: Player:Ana" },
        { 18, 0, 12, "Terrain!!!: Player:Ana" },
        { 19, 0, 33, "Terrain!!!: Player:Ana" },
    };
    // The serial rises from case to case, since a report whose serial is not newer is dropped
    // without being compared.
    uint32_t serial = 0;
    for (const Case& c : cases) {
        uint32_t v[19];
        // Starting from the server's own values leaves the changed one as the single cause of the
        // punt.
        server_EnvironmentValues(v);
        uint32_t hide = 0;
        if (c.value == 0)
            hide = c.set;
        else
            v[c.value - 1] = c.set ? c.set : v[c.value - 1] + 1;
        server_ResetReportSlot(slot);
        ClearQueues();
        // The old log is removed so that the text found below was written by this case. Several
        // rows expect the same text.
        std::remove("_errlog.txt");
        const int32_t before = PuntsRecorded;
        std::string m = EnvReport(++serial, hide, v);
        server_OnEnvironmentReport(slot, (const uint8_t*)m.data(), (int32_t)m.size());
        EXPECT_EQ(PuntsRecorded - before, 1) << c.value;
        EXPECT_EQ(LastReason(), c.reason) << c.value;
        EXPECT_EQ(Queued(SC_END_ORDER), 1) << c.value;
        EXPECT_NE(ReadFile("_errlog.txt").find(c.text), std::string::npos) << c.value;
    }
}

TEST_F(ReportCheck, AnHonestReportPassesAndStaleOrShortOnesAreDropped)
{
    uint32_t v[19];
    server_EnvironmentValues(v);
    // Values 2, 3 and 15 are not compared; fog distance up to 1024 units is allowed.
    v[1]++;
    v[2]++;
    v[14]++;
    uint32_t fog = v[9];
    std::string m = EnvReport(5, 0, v);
    server_OnEnvironmentReport(slot, (const uint8_t*)m.data(), (int32_t)m.size());
    EXPECT_EQ(PuntsRecorded, 0);
    EXPECT_EQ(r->environmentSerial, 5u);
    (void)fog;
    // Stale serial: dropped whole, even with the hide flag.
    m = EnvReport(5, 1, v);
    server_OnEnvironmentReport(slot, (const uint8_t*)m.data(), (int32_t)m.size());
    m = EnvReport(9, 1, v);
    // One byte short of 84, so the report is dropped although its serial is new and its hide flag
    // is set.
    server_OnEnvironmentReport(slot, (const uint8_t*)m.data(), 83);
    EXPECT_EQ(PuntsRecorded, 0);
    // Two wrong terrain values punt and kick twice.
    server_EnvironmentValues(v);
    v[15]++;
    v[16]++;
    // Serial 6 is accepted after 5, which also shows that the short report's serial 9 was not
    // kept.
    m = EnvReport(6, 0, v);
    server_OnEnvironmentReport(slot, (const uint8_t*)m.data(), (int32_t)m.size());
    // The comparison goes on after the first wrong value: values 16 and 17 each bring a punt and
    // an order of their own.
    EXPECT_EQ(PuntsRecorded, 2);
    EXPECT_EQ(Queued(SC_END_ORDER), 2);
}

// The server's checksums for the test. Models hands out a pointer to this array, so it has to
// outlive the calls.
uint32_t s_models[120];
void Models(const uint32_t** sums, int32_t* count)
{
    *sums = s_models;
    *count = 120;
}

TEST_F(ReportCheck, TheModelListIsComparedWithinItsBounds)
{
    for (uint32_t i = 0; i < 120; i++)
        s_models[i] = 0x1000 + i;
    ServerModelChecksums = Models;
    uint8_t b[4 + 60 * 4];
    // Packs a start index and the values. wrongAt counts within the message, not in the model
    // list. Past the 120 models the value is 0xDEAD, which matches none of the checksums set
    // above.
    auto send = [&](uint32_t start, int32_t values, int32_t wrongAt) {
        le_PutU32(b, start);
        for (int32_t i = 0; i < values; i++)
            le_PutU32(b + 4 + 4 * i, start + i < 120 ? s_models[start + i] + (i == wrongAt ? 1 : 0) : 0xDEAD);
        server_OnListCheck(slot, b, 4 + 4 * values);
    };
    ServerState.frame = 777;
    send(100, 20, -1); // the list ends at 120
    EXPECT_EQ(PuntsRecorded, 0);
    EXPECT_EQ(r->lastListFrame, 777u);
    // The wrong value at 55 lies behind the 50 the server reads, so it goes unnoticed.
    send(0, 60, 55); // only the first 50 are read
    EXPECT_EQ(PuntsRecorded, 0);
    ServerState.frame = 778;
    send(4000000000u, 10, -1); // out of range: nothing checked, still an answer
    EXPECT_EQ(PuntsRecorded, 0);
    EXPECT_EQ(r->lastListFrame, 778u);
    // Start 50 plus offset 3 is model 53. The record holds the server's checksum first and then
    // the one sent, which is one higher.
    send(50, 50, 3);
    EXPECT_EQ(LastReason(), 32);
    EXPECT_EQ(PuntTable[0].value1, 0x1000u + 53);
    EXPECT_EQ(PuntTable[0].value2, 0x1000u + 54);
    EXPECT_EQ(Queued(SC_END_ORDER), 1);
}

TEST_F(ReportCheck, ModelListSilenceOf7441FramesPunts34)
{
    slot->framesInGame = 1860;
    r->lastListFrame = 50000;
    // The last position report is put at the final frame, so report silence cannot cause the punt.
    // List silence of 7440 frames passes; 7441 does not.
    r->lastReportFrame = 50000 + 7441;
    Frame(50000 + 7440);
    EXPECT_EQ(PuntsRecorded, 0);
    Frame(50000 + 7441);
    EXPECT_EQ(LastReason(), 34);
}

// ---- rounds --------------------------------------------------------------------------------------

class Fire : public ReportCheck
{
protected:
    // The weapon slots and ammunition table belong to the test, while the globals
    // LocalPlayer.slots and AmmoDefs point into them. TearDown must redirect those globals before
    // the fixture goes away.
    WeaponSlotSet set = {};
    AmmoDef ammo[4] = {};
    AmmoDef* savedAmmo = AmmoDefs;
    int32_t savedAmmoCount = AmmoDefCount;
    WeaponType* rifle = nullptr;
    WeaponSlot* gun = nullptr;
    // Static because ServerLogRound is replaced by a lambda without captures, which can reach no
    // member of the test object. SetUp puts it back to 0.
    static inline int32_t logged;

    void SetUp() override
    {
        // The base fixture comes first: the weapon slot and the launch point need its body.
        ReportCheck::SetUp();
        AmmoDefs = ammo;
        AmmoDefCount = 4;
        rifle = worldtest_Weapon(5, "WPN_TEST", 1, 2);
        rifle->round_type = 3;
        rifle->clipsize = 30;
        rifle->ammoclass = 2;
        rifle->statid = 42;
        LocalPlayer.slots = &set;
        gun = wpnslots_AddType(&set, rifle, body);
        ASSERT_NE(gun, nullptr);
        gun->clipRounds = 10;
        gun->state = 0;
        // The body holds weapon 5, the same type the gun was added as and the id that Launch
        // reports.
        body->weapon_word = 5;
        body->place.x = 100 * U;
        body->place.y = 100 * U;
        body->place.z = 5 * U;
        body->prev_place = body->place;
        logged = 0;
        ServerLogRound = [](const FiredRound*, int32_t, int32_t, const FixedVec*) { logged++; };
    }
    void TearDown() override
    {
        LocalPlayer.slots = nullptr;
        AmmoDefs = savedAmmo;
        AmmoDefCount = savedAmmoCount;
        ReportCheck::TearDown();
    }
    FiredRound Launch(int32_t dx = U, int32_t dz = 0) const
    {
        // Builds a round that passes every check: the body's own weapon, fired one unit from where
        // it stands. Each test then changes what it wants rejected.
        FiredRound L = {};
        L.slot = slot;
        L.network = 1;
        L.shooter = body;
        L.fireFlags = FIRE_WEAPON;
        L.id = 5;
        L.launch[0] = body->place.x + dx;
        L.launch[1] = body->place.y;
        L.launch[2] = body->place.z + dz;
        return L;
    }
};

TEST_F(Fire, EachRejectionHasItsResult)
{
    // Each case below spoils one condition, builds a new round, expects that condition's result
    // and then restores it, so the cases do not affect each other.
    FiredRound L = Launch();
    EXPECT_EQ(server_ValidateRound(&L), FIRE_OK);
    EXPECT_EQ(logged, 1);

    body->flags |= DCB_AIRBORNE;
    // The smallest possible rise, 1/65536 unit a frame, is enough for a rejection; being airborne
    // alone is not.
    body->velocity.z = 1;
    L = Launch();
    EXPECT_EQ(server_ValidateRound(&L), -2);
    body->velocity.z = 0; // airborne but not rising
    L = Launch();
    EXPECT_EQ(server_ValidateRound(&L), 0);
    body->flags &= ~DCB_AIRBORNE;

    L = Launch();
    L.id = 17; // no such weapon
    EXPECT_EQ(server_ValidateRound(&L), -3);

    // The round still names the body as its shooter, but the slot has none, which is told apart
    // from a shooter that is someone else's object.
    slot->object = nullptr;
    L = Launch();
    EXPECT_EQ(server_ValidateRound(&L), -8);
    slot->object = body;

    L = Launch();
    L.shooter = &OItems[40];
    L.shooter->type_index = 1;
    EXPECT_EQ(server_ValidateRound(&L), -9);

    rifle->flags |= WF_EMPLACED;
    L = Launch();
    EXPECT_EQ(server_ValidateRound(&L), -12);
    // The weapon is still marked as emplaced here, yet the result is -18, not -12: a dead shooter
    // is found before the missing mount.
    body->hit_points = 0;
    L = Launch();
    EXPECT_EQ(server_ValidateRound(&L), -18);
    body->hit_points = 100;
    rifle->flags &= ~WF_EMPLACED;

    rifle->round_type = 0;
    L = Launch();
    EXPECT_EQ(server_ValidateRound(&L), -14);
    rifle->round_type = 3;

    gun->clipRounds = 0;
    L = Launch();
    EXPECT_EQ(server_ValidateRound(&L), -15);
    gun->clipRounds = 10;

    gun->state = 5;
    L = Launch();
    EXPECT_EQ(server_ValidateRound(&L), -16);
    gun->state = 0;
    // The two accepted rounds reached the log; none of the rejected ones did.
    EXPECT_EQ(logged, 2);
}

TEST_F(Fire, TheLaunchPointMustLieNearTheBody)
{
    struct Case
    {
        int32_t mounted;
        int32_t dx, dz;
        int32_t result;
    };
    // On foot the launch may lie up to 2 units away, mounted up to 3, the limit itself included,
    // and height counts as well. U / 2 * 5 is 2.5 units, between the two: rejected on foot,
    // accepted when mounted.
    const Case cases[] = {
        { 0, 2 * U, 0, 0 },
        { 0, 2 * U + 1, 0, -17 },
        { 0, 0, 2 * U + 1, -17 },
        { 0, U / 2 * 5, 0, -17 },
        { 1, U / 2 * 5, 0, 0 },
        { 1, 3 * U, 0, 0 },
        { 1, 3 * U + 1, 0, -17 },
        { 1, 0, 3 * U + 1, -17 },
    };
    Dcb* mount = &MItems[3];
    for (const Case& c : cases) {
        body->mounted_on = c.mounted ? mount : nullptr;
        FiredRound L = Launch(c.dx, c.dz);
        EXPECT_EQ(server_ValidateRound(&L), c.result) << c.mounted << " " << c.dx << " " << c.dz;
    }
    // A weapon without the range check.
    body->mounted_on = nullptr;
    // With this flag set, even a launch 50 units away is accepted.
    rifle->flags |= WF_NORANGECHECK;
    FiredRound L = Launch(50 * U);
    EXPECT_EQ(server_ValidateRound(&L), 0);
}

TEST_F(Fire, DirectRoundsMeetTheSameChecks)
{
    FiredRound L = Launch(9 * U);
    L.fireFlags = FIRE_DIRECT;
    // For a direct round the id is 3, the rifle's round_type, and not its weapon type 5. Distance
    // and clip are still checked against the gun.
    L.id = 3;
    EXPECT_EQ(server_ValidateRound(&L), -17);
    gun->clipRounds = 0;
    L = Launch();
    L.fireFlags = FIRE_DIRECT;
    L.id = 3;
    EXPECT_EQ(server_ValidateRound(&L), -15);
    gun->clipRounds = 10;
    L = Launch();
    L.fireFlags = FIRE_DIRECT;
    L.id = 3;
    EXPECT_EQ(server_ValidateRound(&L), 0);
    // A remote report without a slot makes nothing.
    L = Launch();
    L.slot = nullptr;
    L.network = 1;
    EXPECT_EQ(server_ValidateRound(&L), -7);
}

// ---- identity ------------------------------------------------------------------------------------

TEST(PubId, LettersCarryTheLowNibbleFirst)
{
    // A stands for 0 and P for 15, the low half of a byte first. "BA" is 1 then 0, so 0x01; "AB"
    // is 0x10 and "PP" 0xFF. The result is the number of bytes, or -1.
    uint8_t b[8];
    EXPECT_EQ(pubid_LettersToBytes("BA", b, 8), 1);
    EXPECT_EQ(b[0], 0x01);
    EXPECT_EQ(pubid_LettersToBytes("ABPP", b, 8), 2);
    EXPECT_EQ(b[0], 0x10);
    EXPECT_EQ(b[1], 0xFF);
    EXPECT_EQ(pubid_LettersToBytes("ABC", b, 8), -1); // odd
    EXPECT_EQ(pubid_LettersToBytes("AQ", b, 8), -1); // outside A..P
    EXPECT_EQ(pubid_LettersToBytes("aa", b, 8), -1);
    EXPECT_EQ(pubid_LettersToBytes("AAAAAA", b, 2), -1); // more than the buffer
    // Three bytes make six letters and an end mark, which fit in 8; four bytes would need 9 and
    // are refused.
    char t[8];
    const uint8_t in[3] = { 0x01, 0x10, 0xFF };
    EXPECT_EQ(pubid_BytesToLetters(in, 3, t, sizeof t), 0);
    EXPECT_STREQ(t, "BAABPP");
    EXPECT_EQ(pubid_BytesToLetters(in, 4, t, sizeof t), -1);
}

TEST(PubId, AnIdentityReadsBackOnlyWithItsKey)
{
    char value[64], id[PUBID_TEXT + 1];
    ASSERT_EQ(pubid_Encode("Player1234", 123456, value, sizeof value), 0);
    // The ten characters are joined by four more bytes, and each byte is written as two letters:
    // 28 in all.
    EXPECT_EQ(strlen(value), 2u * (10 + 4));
    ASSERT_EQ(pubid_Decode(value, 123456, id, sizeof id), 0);
    EXPECT_STREQ(id, "Player1234");
    EXPECT_EQ(pubid_Decode(value, 123457, id, sizeof id), -1);
    // Changing one letter makes the whole value fail to decode, even with the right key.
    value[0] = value[0] == 'A' ? 'B' : 'A';
    EXPECT_EQ(pubid_Decode(value, 123456, id, sizeof id), -1);
    EXPECT_EQ(pubid_Decode("AAAAAAAA", 123456, id, sizeof id), -1); // 4 bytes: too short
}

// Sets up a network game that asks for an identity at joining. Check hands the server a connect
// message and returns the status it stored in the slot.
class Identity : public ReportCheck
{
protected:
    // Static so that the ban hook, a lambda without captures, can read it.
    static inline const char* banned = "";
    void SetUp() override
    {
        ReportCheck::SetUp();
        NetGame = 1;
        ServerState.connectionType = 1;
        GameSettings.hostrequireszephyrnetlogin = 1;
        ServerIdentityBanned = [](const char* id) { return strcmp(id, banned) == 0 ? 1 : 0; };
    }

    int32_t Check(const std::string& key, const std::string& value)
    {
        // Name and value pairs, each string closed by a zero byte. The explicit length 9 keeps the
        // zeros inside the first pair, which the server has to step over to find the key.
        std::string data
            = std::string("NAME\0Ana\0", 9) + key + std::string(1, '\0') + value + std::string(1, '\0');
        server_CheckIdentity(slot, (const uint8_t*)data.data(), (int32_t)data.size());
        return slot->identityStatus;
    }
};

TEST_F(Identity, TheStatusOfAConnectValue)
{
    char good[64];
    // The value is encoded with the session key in use now, the one the server needs to decode it.
    ASSERT_EQ(pubid_Encode("Ana-7", ServerState.sessionKeys[ServerState.keyIndex], good, sizeof good), 0);
    // The key's name is matched whatever its case. Status 0 means accepted, 1 missing or
    // unreadable, 2 banned.
    EXPECT_EQ(Check("pubpcid", good), 0);
    EXPECT_STREQ(slot->identity, "Ana-7");
    EXPECT_EQ(Check("PUBPCID", "BAB"), 1); // odd
    EXPECT_EQ(Check("PUBPCID", "BA"), 1); // one byte
    EXPECT_EQ(Check("PUBPCID", "AAAAZZAA"), 1); // letters outside A..P
    EXPECT_EQ(Check("OTHER", good), 1); // missing
    banned = "Ana-7";
    EXPECT_EQ(Check("PUBPCID", good), 2);
    banned = "";
    // A pair cut short is missing, not read past its end.
    const uint8_t cut[] = { 'P', 'U', 'B', 'P', 'C', 'I', 'D', 0, 'A', 'A' };
    // The message ends inside the value, with no closing zero; the length passed is what stops the
    // reading.
    server_CheckIdentity(slot, cut, sizeof cut);
    EXPECT_EQ(slot->identityStatus, 1);
    // A LAN game does not ask.
    ServerState.connectionType = 2;
    EXPECT_EQ(Check("OTHER", good), 0);
}

} // namespace
