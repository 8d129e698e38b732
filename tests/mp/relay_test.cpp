// The relays: player ratings, rounds from the round log, and map markers.
#include "mp/relay.h"

#include "core/bytes.h"
#include "mp/msgstate.h"
#include "mp/rank.h"
#include "rulesfixture.h"
#include "soldiers/orgpack.h"

namespace {

using rulestest::GameTest;
using rulestest::Queued;

class RelayTest : public GameTest
{
protected:
    RoundFiredMsg Round(const PlayerSlot* from, int32_t yawDegrees)
    {
        RoundFiredMsg m = {};
        m.id = 1;
        m.x = from->object->place.x;
        m.y = from->object->place.y;
        m.z = from->object->place.z;
        m.shooterLink = (uint16_t)(dcb_NetIndex(from->object) + 1);
        (void)yawDegrees;
        return m;
    }
};

TEST_F(RelayTest, AnEnemyStraightAheadInSightRatesByDistance)
{
    PlayerSlot* a = Join("ann", 1, 1, 0, 0);
    PlayerSlot* b = Join("bob", 2, 2, 15, 0);
    PlayerSlot* c = Join("cid", 3, 1, 0, 1001);
    // Both indoors: the ground between them is not asked (no ground is
    // loaded here) and nothing stands between them.
    a->object->flags |= DCB_INDOORS;
    b->object->flags |= DCB_INDOORS;
    // Nothing else to force: the round robin lands on c (far away) first.
    rules_Slot(a)->relayCursor = 2;
    server_RatePlayers(a);
    EXPECT_EQ(rules_Slot(b)->relayPriority, 8 * 99 * 3 * 3 / 2);
    EXPECT_EQ(rules_Slot(c)->relayPriority, RELAY_FORCED);
    b->object->place.x = 5 << 16;
    rules_Slot(a)->relayCursor = 2;
    server_RatePlayers(a);
    EXPECT_EQ(rules_Slot(b)->relayPriority, 3600);
    // Out of sight (outdoors with no ground to see over) the factor 3 goes.
    b->object->flags &= ~(uint32_t)DCB_INDOORS;
    rules_Slot(a)->relayCursor = 2;
    server_RatePlayers(a);
    EXPECT_EQ(rules_Slot(b)->relayPriority, 8 * 100 * 3 / 2);
    // Beyond 1,000 units nobody is rated (but the round robin still forces one).
    b->object->place.x = 1001 << 16;
    rules_Slot(a)->relayCursor = 2;
    server_RatePlayers(a);
    EXPECT_EQ(rules_Slot(b)->relayPriority, 0);
}

TEST_F(RelayTest, RoundsReachOthersOnceAndNeverTheirShooter)
{
    PlayerSlot* a = Join("ann", 1, 1, 0, 0);
    PlayerSlot* b = Join("bob", 2, 2, 10, 0);
    a->state8Mark = b->state8Mark = 1;
    ServerState.frame = 10;
    RoundFiredMsg m = Round(a, 0);
    server_LogRound(&m, a->object, 0, 0);
    rulestest::ClearQueues();
    server_RelayRounds(a);
    server_RelayRounds(b);
    EXPECT_TRUE(Queued(a->playerNumber, SC_ROUND_FIRED).empty()) << "his own round";
    EXPECT_EQ(Queued(b->playerNumber, SC_ROUND_FIRED).size(), 1u);
    // The next relay in the same frame: the mark equals the entry's frame,
    // but the entry has gone to the slot already.
    server_RelayRounds(b);
    EXPECT_EQ(Queued(b->playerNumber, SC_ROUND_FIRED).size(), 1u);
    // A new round in a later frame goes out, once.
    ServerState.frame = 11;
    server_LogRound(&m, a->object, 0, 0);
    server_RelayRounds(b);
    server_RelayRounds(b);
    EXPECT_EQ(Queued(b->playerNumber, SC_ROUND_FIRED).size(), 2u);
}

// A player keeps what he was sent of another's body: while only the body's
// position changes he gets the position alone (value 12: the head and the
// same position bytes a full state starts with), a body that did not move is
// not sent again, and the full state (value 11) comes whenever the rest
// changes, every 31 frames, and first for a player entering the game.
TEST_F(RelayTest, AFullStateOnlyWhenTheRestChangesOrNowAndThen)
{
    items[1].netstate_handler = objstate_Player;
    PlayerSlot* a = Join("ann", 1, 1, 0, 0);
    PlayerSlot* b = Join("bob", 2, 2, 10, 0);
    ServerState.frame = 100;
    // The states of bob's body ann receives: {value, length, bytes}.
    auto relay = [&] {
        rulestest::ClearQueues();
        server_RelayAll(a);
        std::vector<std::string> states;
        for (const auto& m : Queued(a->playerNumber, SC_OBJECT_STATE))
            if (le_U16((const uint8_t*)m.payload.data()) == (uint16_t)dcb_NetIndex(b->object)) states.push_back(m.payload);
        return states;
    };
    // Head 5, platform 2, three compact words, then yaw, pitch, vz (2),
    // input, flags, anim, weapon and the mount word (2).
    const int full = 5 + 2 + 6 + 10, position = 5 + 2 + 6;
    std::vector<std::string> s = relay();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ((uint8_t)s[0][4], OBJSTATE_FULL);
    ASSERT_EQ((int)s[0].size(), full);
    const std::string first = s[0];

    ServerState.frame += 3;
    EXPECT_TRUE(relay().empty()) << "nothing changed";

    b->object->place.x += 3 << 16;
    ServerState.frame += 3;
    s = relay();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ((uint8_t)s[0][4], OBJSTATE_POSITION);
    ASSERT_EQ((int)s[0].size(), position);
    EXPECT_EQ(s[0].substr(0, 4), first.substr(0, 4));
    EXPECT_NE(s[0].substr(5), first.substr(5, position - 5)) << "the new position";

    // The rest changes: full again, and its rest is the new one.
    b->object->person.current_anim += 1;
    ServerState.frame += 3;
    s = relay();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ((uint8_t)s[0][4], OBJSTATE_FULL);
    EXPECT_EQ(s[0].substr(position, 6), first.substr(position, 6));
    EXPECT_EQ((uint8_t)s[0][position + 6], (uint8_t)(first[position + 6] + 1)) << "the animation byte";

    // Nothing changes for 31 frames: the full state once more.
    ServerState.frame += RELAY_FULL_FRAMES - 1;
    EXPECT_TRUE(relay().empty());
    ServerState.frame += 1;
    s = relay();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ((uint8_t)s[0][4], OBJSTATE_FULL);

    // Ann enters the game again (the next mission): full at once.
    ServerState.frame += 1;
    a->state8Mark = 0;
    s = relay();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ((uint8_t)s[0][4], OBJSTATE_FULL);
}

// The player's own status goes again only when it changes, or 31 frames
// after the last one, and first to a player entering the game.
TEST_F(RelayTest, TheStatusGoesWhenItChangesOrNowAndThen)
{
    PlayerSlot* a = Join("ann", 1, 1, 0, 0);
    ServerState.frame = 100;
    rulestest::ClearQueues();
    auto statuses = [&] {
        EXPECT_EQ(msg_SendPlayerStatus(a), 0);
        return Queued(a->playerNumber, SC_PLAYER_STATUS).size();
    };
    EXPECT_EQ(statuses(), 1u);
    ServerState.frame += 3;
    EXPECT_EQ(statuses(), 1u) << "the same status";
    a->object->place.x += 1 << 16;
    EXPECT_EQ(statuses(), 2u) << "he moved";
    a->object->hit_points -= 10;
    EXPECT_EQ(statuses(), 3u) << "he was hit";
    ServerState.frame += RELAY_FULL_FRAMES - 1;
    EXPECT_EQ(statuses(), 3u);
    ServerState.frame += 1;
    EXPECT_EQ(statuses(), 4u) << "now and then";
    a->state8Mark = 0; // entering the next mission
    EXPECT_EQ(statuses(), 5u);
}

TEST_F(RelayTest, TheLogKeepsTheNewest256Rounds)
{
    PlayerSlot* a = Join("ann", 1, 1, 0, 0);
    RoundFiredMsg m = Round(a, 0);
    for (int32_t i = 0; i < 300; i++)
        EXPECT_EQ(server_LogRound(&m, a->object, 0, 0), 1);
    EXPECT_EQ(RoundLog.count, ROUND_LOG);
    EXPECT_EQ(RoundLog.next, 300 % ROUND_LOG);
    uint32_t lowest = UINT32_MAX;
    for (const RoundLogEntry& e : RoundLog.entries)
        lowest = e.seq < lowest ? e.seq : lowest;
    EXPECT_EQ(lowest, 300u - ROUND_LOG + 1);
}

TEST_F(RelayTest, RoundClosenessFallsWithTheDistanceFromTheLine)
{
    PlayerSlot* a = Join("ann", 1, 1, 0, 0);
    PlayerSlot* b = Join("bob", 2, 2, 100, 30);
    RoundLogEntry e = {};
    e.owner = (uint32_t)dcb_NetIndex(a->object) + 1;
    EXPECT_EQ(server_RoundCloseness(&e, a), -1);
    EXPECT_EQ(server_RoundCloseness(&e, b), 1024 - 30) << "30 units off a round flying east";
    b->object->place.y = 2000 << 16;
    EXPECT_EQ(server_RoundCloseness(&e, b), 0);
}

TEST_F(RelayTest, AMarkerPassCutOffResumesAtTheSameMarker)
{
    const int32_t tank = Def(800, ITEM_VEHICLE);
    PlayerSlot* a = Join("ann", 1, 1);
    // Five statics that classify (vehicles) in the third pool.
    for (int32_t i = 0; i < 5; i++) {
        Dcb* o = worldtest_PutObject(DItems, &DItemCount, &items[tank], i << 16, 0, 0);
        o->type_index = tank;
        o->hit_points = 10;
    }
    a->entryFlags = 1;
    // Fill the channel with messages that must arrive, leaving room for the
    // clear and two markers.
    for (int32_t i = 0; i < CHANNEL_NODES - 3; i++)
        ASSERT_EQ(
            server_SendFiltered(SEND_TARGET, a->playerNumber, SC_PING, MSG_SEND_RELIABLE, -1, "x", 1), 0);
    server_UpdateMapMarkers(a->playerNumber, 0);
    EXPECT_EQ(rules_Slot(a)->markerCursor, 2);
    EXPECT_EQ(a->entryFlags & 1, 1);
    rulestest::ClearQueues();
    server_UpdateMapMarkers(a->playerNumber, 0);
    auto sent = Queued(a->playerNumber, SC_MAP_MARKER);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(le_U16((const uint8_t*)sent[0].payload.data()), DCB_FIRST_DITEM + 2);
    EXPECT_TRUE(Queued(a->playerNumber, SC_MAP_MARKERS_CLEAR).empty()) << "a resumed pass does not clear";
    EXPECT_EQ(a->entryFlags & 1, 0);
}

} // namespace
