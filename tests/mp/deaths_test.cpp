// A player's death: the kill text, the respawn wait, the revive window,
// drowning, fire missions and kill credit.
#include "mp/deaths.h"

#include "core/bytes.h"
#include "mp/cltext.h"
#include "mp/serveraction.h"
#include "mp/spawn.h"
#include "rulesfixture.h"
#include "terrain/env.h"
#include "world/dev.h"
#include "world/targetscan.h"
#include "world/tick.h"

namespace {

using rulestest::GameTest;
using rulestest::Queued;

class DeathsTest : public GameTest
{
protected:
    // Returns the newest event message queued for the slot. With nothing queued, kind stays 255,
    // which matches none of the kinds the tests expect, so a missing message shows up as a wrong
    // kind.
    EventMessage LastEvent(int32_t slot)
    {
        auto e = Queued(slot, SC_EVENT_MESSAGE);
        EventMessage m = {};
        m.kind = 255;
        if (!e.empty()) {
            EXPECT_EQ(cltext_ReadEventMessage(
                          (const uint8_t*)e.back().payload.data(), (int32_t)e.back().payload.size(), &m),
                0);
        }
        return m;
    }
};

TEST_F(DeathsTest, KillTextsByWhoKilledWhom)
{
    ServerGameType = GT_TDM;
    // Ann and cid share team 1 and bob is alone on team 2, which gives the table below both an
    // enemy kill and a team kill. The numbers 1 to 3 are the ones the events name.
    PlayerSlot* a = Join("ann", 1, 1);
    PlayerSlot* b = Join("bob", 2, 2);
    PlayerSlot* c = Join("cid", 3, 1);
    struct Case
    {
        const char* name;
        PlayerSlot* killer; // null: no attacker
        PlayerSlot* victim;
        int32_t low, high; // the event is one of low..high
        // The players named by the event, in message order; -1 stands for the byte 255, meaning no
        // player.
        int32_t first, second;
    };
    // A kill names the killer first and the victim second. A suicide and a death without an
    // attacker name only the victim, in the first place. The first three cases accept a range of
    // three kinds, while a death without an attacker has the single kind 22.
    const Case cases[] = {
        { "enemy", a, b, 4, 6, 1, 2 },
        { "team mate", a, c, 7, 9, 1, 3 },
        { "suicide", b, b, 1, 3, 2, -1 },
        { "no attacker", nullptr, a, 22, 22, 1, -1 },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rulestest::ClearQueues();
        Dcb* v = k.victim->object;
        // server_PlayerDied reads the death from the object, so the victim must be marked alive,
        // out of hit points and tagged with its attacker before the call.
        v->flags &= ~(uint32_t)DCB_NOT_ALIVE;
        v->hit_points = 0;
        v->damage_source = k.killer ? k.killer->object : nullptr;
        server_PlayerDied(v);
        EventMessage m = LastEvent(a->playerNumber);
        EXPECT_GE(m.kind, k.low);
        EXPECT_LE(m.kind, k.high);
        EXPECT_EQ(m.sender == 255 ? -1 : m.sender, k.first);
        EXPECT_EQ(m.target == 255 ? -1 : m.target, k.second);
        // Both players hear the same line.
        EventMessage other = LastEvent(b->playerNumber);
        EXPECT_EQ(other.kind, m.kind);
        EXPECT_EQ(Queued(k.victim->playerNumber, SC_DEATH_EXTRA).size(), 1u);
        // The same death told twice is told once.
        server_PlayerDied(v);
        EXPECT_EQ(Queued(a->playerNumber, SC_EVENT_MESSAGE).size(), 1u);
        // Brings the victim back and lets the watch see it alive, so that its next death counts as
        // a new one. Bob needs this: he dies in the first case and again in the third.
        v->hit_points = 100;
        v->flags &= ~(uint32_t)DCB_NOT_ALIVE;
        server_WatchPlayerDeaths();
    }
    // Of the four deaths only ann's kill of bob counts here; the team kill, the suicide and the
    // death without an attacker add nothing.
    EXPECT_EQ(ScoreTeamStats[0].enemyKills, 1);
}

TEST_F(DeathsTest, RespawnWaitAndReviveWindow)
{
    GameSettings.timeout = 10;
    struct Case
    {
        const char* name;
        int32_t gameType;
        uint32_t aliveFrames;
        bool suicide;
        int32_t timeout;
        int32_t wait, window;
    };
    // A player killed 600 frames after spawning waits 3 whatever the timeout, while at 700 frames
    // the wait is the timeout, but at least 3: 10 gives 10 and 1 gives 3. The revive window
    // depends on the game type and on the killer, not on the wait.
    const Case cases[] = {
        { "killed 600 frames after spawning", GT_TDM, 600, false, 10, 3, REVIVE_WINDOW },
        { "killed later", GT_TDM, 700, false, 10, 10, REVIVE_WINDOW },
        { "a timeout below 3", GT_TDM, 700, false, 1, 3, REVIVE_WINDOW },
        { "a suicide opens no window", GT_TDM, 700, true, 10, 10, 0 },
        { "no revives in deathmatch", GT_DM, 700, false, 10, 10, 0 },
        { "nor in king of the hill", GT_KOTH, 700, false, 10, 10, 0 },
        { "revives in flag ball", GT_FB, 700, false, 10, 10, REVIVE_WINDOW },
    };
    PlayerSlot* a = Join("ann", 1, 1);
    PlayerSlot* b = Join("bob", 2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerGameType = c.gameType;
        GameSettings.timeout = c.timeout;
        Dcb* v = b->object;
        // The same victim serves every case, so it is made alive and shown to the watch first;
        // otherwise the next death would be taken as already told.
        v->flags &= ~(uint32_t)DCB_NOT_ALIVE;
        v->hit_points = 100;
        server_WatchPlayerDeaths();
        ServerState.frame = 5000;
        // Sets how long the player has lived: with 600 alive frames the start is 4400, and 5000 -
        // 4400 gives 600 back.
        b->syncStartFrame = 5000 - c.aliveFrames;
        // Cleared so that a window opened by an earlier case cannot be mistaken for one opened by
        // this death.
        b->reviveWindow = 0;
        v->hit_points = 0;
        // A suicide is a death whose damage source is the victim's own object.
        v->damage_source = c.suicide ? v : a->object;
        server_PlayerDied(v);
        EXPECT_EQ(b->respawnWait, c.wait);
        EXPECT_EQ(b->reviveWindow, c.window);
    }
}

TEST_F(DeathsTest, DeathTextsOffStillSendTheDeath)
{
    GameSettings.deathmes = 0;
    PlayerSlot* a = Join("ann", 1, 1);
    PlayerSlot* b = Join("bob", 2, 2);
    b->object->hit_points = 0;
    b->object->damage_source = a->object;
    // The death is not reported by hand here: the watch finds the player at zero hit points and
    // runs the death itself.
    server_WatchPlayerDeaths();
    EXPECT_TRUE(b->object->flags & DCB_NOT_ALIVE);
    // Only the text line is held back by the setting. The object's death and the victim's extra
    // message still go out.
    EXPECT_TRUE(Queued(a->playerNumber, SC_EVENT_MESSAGE).empty());
    EXPECT_EQ(Queued(a->playerNumber, SC_OBJECT_DEATH).size(), 1u);
    EXPECT_EQ(Queued(b->playerNumber, SC_DEATH_EXTRA).size(), 1u);
}

TEST_F(DeathsTest, APlayerUnderWaterDrownsAfter2880Frames)
{
    // Heights are 16.16 fixed point, so the water stands at 10 units, above the player.
    EnvSettings.waterHeight = 10 << 16;
    PlayerSlot* a = Join("ann", 1, 1);
    for (int32_t i = 0; i < DROWN_FRAMES; i++)
        server_DrowningCheck();
    EXPECT_GT(a->object->hit_points, 0);
    // The loop has used up exactly DROWN_FRAMES checks and left the player alive; it is the next
    // check that kills.
    server_DrowningCheck();
    EXPECT_TRUE(a->object->flags & DCB_NOT_ALIVE);
    EXPECT_EQ(LastEvent(a->playerNumber).kind, 26);
    // The water height is a global, so it goes back to 0 for the tests that follow.
    EnvSettings.waterHeight = 0;
}

TEST_F(DeathsTest, AFireMissionLands1280FramesAfterTheRequest)
{
    ServerFireMissions[0] = { FIRE_MISSION_FRAMES, 1, 0, 0 };
    // The mark lies 100 units away along x, farther than the aim point can walk before landing, so
    // the result shows the walking distance and not the mark itself.
    ServerMapMark = { 100 << 16, 0, MAP_MARK_FRAMES };
    // Stops one frame short of the landing, so the check after it proves that the mission does not
    // land early.
    for (int32_t i = 0; i < FIRE_MISSION_FRAMES - 1; i++)
        server_FireMissions();
    EXPECT_EQ(svclog_CountPrefix("server_FireMissions lands"), 0);
    server_FireMissions();
    // The aim point walked 64 units toward the mark.
    EXPECT_EQ(svclog_CountPrefix("server_FireMissions lands 64 0"), 1);
}

TEST_F(DeathsTest, AKillIsCreditedWithTheVictimsScore)
{
    ServerGameType = GT_DM;
    PlayerSlot* a = Join("ann", 1, 1);
    PlayerSlot* b = Join("bob", 2, 2);
    // Calls the credit step alone, without running a death, so the points can come only from this
    // call.
    server_CreditKill(a->object, b->object, 1.0f);
    EXPECT_EQ(rules_SlotStats(a)->itemPoints, 10);
}

// The world's events as the players get them: the payload of each sender,
// byte for byte, to every player in the game and never to the host's own
// slot. The object is the first moving object, net index 256 (0x0100).
TEST_F(DeathsTest, WorldEventsReachThePlayersByteForByte)
{
    PlayerSlot* a = Join("ann", 1, 1);
    const int32_t crate = Def(5001, 2);
    items[crate].attrib = 0x8000; // its destruction scores
    Dcb* o = Moving(crate, 1, 2);
    // The expected payloads below spell this index out as the bytes 00 01, so the test stops here
    // if the object lands in another slot.
    ASSERT_EQ(dcb_NetIndex(o), 256);
    const FixedVec at = { 1 << 16, 2 << 16, 3 << 16 };
    struct Case
    {
        const char* name;
        // A plain function pointer, which works because the lambdas below capture nothing. They
        // all take both arguments, even where one goes unused.
        void (*send)(Dcb* o, const FixedVec* at);
        uint8_t id;
        std::string bytes;
    };
    // Multi-byte numbers go low byte first: the 7 of "destroyed" is 07 00 and the -2 of "dialog"
    // is FE FF. The strings need explicit lengths because they contain zero bytes. Some literals
    // are split because a hex escape takes in every hex digit after it: joined to BOOM, \x01 would
    // swallow the B. A null dialog name is sent as an empty string, just its terminating zero.
    const Case cases[] = {
        { "killed", [](Dcb* o, const FixedVec*) { server_ObjectKilled(nullptr, o); }, SC_OBJECT_DESTROY,
            std::string("\x00\x01\x00\x00", 4) },
        { "destroyed", [](Dcb* o, const FixedVec*) { server_SendObjectDestroy(o, 7); }, SC_OBJECT_DESTROY,
            std::string("\x00\x01\x07\x00", 4) },
        // kind 0, 10 pieces, object 256, x 1.0, y 2.0, z 3.0, no spread
        { "debris", [](Dcb* o, const FixedVec* at) { server_SendDebris(o, at, 10); }, SC_DEBRIS,
            std::string("\x00\x0A\x00\x01"
                        "\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00"
                        "\x00\x00",
                18) },
        // kind 2, 200 pieces, spread 0.2 (0x3333)
        { "debris cloud", [](Dcb* o, const FixedVec* at) { server_SendDebrisCloud(o, at); }, SC_DEBRIS,
            std::string("\x02\xC8\x00\x01"
                        "\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00"
                        "\x33\x33",
                18) },
        // kind 1, the name, whole units
        { "sound", [](Dcb*, const FixedVec* at) { server_SendSoundAt("BOOM", at); }, SC_SOUND,
            std::string("\x01"
                        "BOOM\x00"
                        "\x01\x00\x02\x00\x03\x00",
                12) },
        // part 5 of an object without doors: state 0
        { "part state", [](Dcb* o, const FixedVec*) { server_SendObjectPartState(o, 5); },
            SC_OBJECT_PART_STATE, std::string("\x00\x01\x00\x00\x05", 5) },
        { "dialog", [](Dcb*, const FixedVec*) { server_SendDialog("DLG1", -2); }, SC_DIALOG,
            std::string("DLG1\x00\xFE\xFF", 7) },
        { "no dialog", [](Dcb*, const FixedVec*) { server_SendDialog(nullptr, 1); }, SC_DIALOG,
            std::string("\x00\x01\x00", 3) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rulestest::ClearQueues();
        c.send(o, &at);
        auto got = Queued(a->playerNumber, c.id);
        // Stops before got[0] is read if the message is missing, and also fails if it was sent
        // twice.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].payload, c.bytes);
        EXPECT_TRUE(Queued(0, c.id).empty()) << "the host's own slot";
    }
    // The destruction sends above also stamp the object with the current world tick as its time of
    // death.
    EXPECT_EQ(dcb_DeathTick(o), (int32_t)WorldTick.tickCount);
    // The removal: the message, and the object leaves the world.
    rulestest::ClearQueues();
    server_RemoveObject(o);
    auto removed = Queued(a->playerNumber, SC_REMOVE_OBJECT);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].payload, std::string("\x00\x01", 2));
    // A type index of 0 marks the slot as unused.
    EXPECT_EQ(o->type_index, 0);
}

TEST_F(DeathsTest, AKilledObjectIsToldOnlyInNetworkGamesAndScoresByItsDefinition)
{
    ServerGameType = GT_DM;
    PlayerSlot* a = Join("ann", 1, 1);
    // Both definitions carry a score of 25 and differ only in the 0x8000 attribute, so that
    // attribute alone decides whether the kill counts.
    const int32_t plain = Def(5001, 2), scoring = Def(5002, 2);
    items[scoring].attrib = 0x8000;
    items[scoring].score = 25;
    items[plain].score = 25;
    server_ObjectKilled(a->object, Moving(plain, 5, 0));
    EXPECT_EQ(rules_SlotStats(a)->targetsDestroyed, 0);
    server_ObjectKilled(a->object, Moving(scoring, 6, 0));
    EXPECT_EQ(rules_SlotStats(a)->targetsDestroyed, 1);
    // Both kills were sent to the player, whether they scored or not.
    EXPECT_EQ(Queued(a->playerNumber, SC_OBJECT_DESTROY).size(), 2u);
    rulestest::ClearQueues();
    // NetGame is a global. It is cleared for this one call and set back before the check, so that
    // a failure there cannot leave it off for later tests.
    NetGame = 0;
    server_ObjectKilled(a->object, Moving(plain, 7, 0));
    NetGame = 1;
    EXPECT_TRUE(Queued(a->playerNumber, SC_OBJECT_DESTROY).empty());
}

TEST_F(DeathsTest, ZoneEventsNameTheZoneKindOrTeam)
{
    PlayerSlot* a = Join("ann", 1, 1);
    const int32_t announced = Def(4500, 2), quiet = Def(4501, 2);
    // The attribute that makes a zone announce its events; the quiet definition goes without it
    // until the end of the test.
    items[announced].attrib = 0x40000;
    Dcb* zone = Moving(announced, 10, 20, 2);
    Dcb* silent = Moving(quiet, 10, 20, 1);
    struct Case
    {
        const char* name;
        Dcb* zone;
        int32_t type; // 0: the team event
        Dcb* person;
        int32_t kind; // -1: nothing sent
        int32_t first;
    };
    // The kinds follow from the number: types 1 and 2 give 41 and 42, and teams 1 and 2 give 43
    // and 44. Type 3 sends nothing. The person is optional, and without one the sender byte is
    // 255, read here as -1.
    const Case cases[] = {
        { "type 1", zone, 1, a->object, 41, 1 },
        { "type 2 without a person", zone, 2, nullptr, 42, -1 },
        { "type 3", zone, 3, a->object, -1, 0 },
        { "team 2", zone, 0, a->object, 44, 1 },
        { "a zone without the flag", silent, 1, a->object, -1, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rulestest::ClearQueues();
        if (c.type)
            server_ZoneTypeEvent(c.zone, c.type, c.person);
        else
            server_ZoneTeamEvent(c.zone, c.person);
        // With no message expected there is nothing to parse, so the case ends after checking that
        // the queue is empty.
        if (c.kind < 0) {
            EXPECT_TRUE(Queued(a->playerNumber, SC_EVENT_MESSAGE).empty());
            continue;
        }
        EventMessage m = LastEvent(a->playerNumber);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(m.sender == 255 ? -1 : m.sender, c.first);
        // Zone events name at most one player, so the second place stays at 255.
        EXPECT_EQ(m.target, 255);
    }
    // The same zone that kept quiet above now announces, because its definition has gained the
    // flag. The zone's own team selects kind 43, with no person given.
    silent->team = 1;
    items[quiet].attrib = 0x40000;
    rulestest::ClearQueues();
    server_ZoneTeamEvent(silent, nullptr);
    EXPECT_EQ(LastEvent(a->playerNumber).kind, 43);
}

TEST_F(DeathsTest, TheKillBoxSparesTheProtectedAndTheBuildings)
{
    // Ann and bob stand inside the box and differ in their spawn protection; cid stands outside
    // it.
    PlayerSlot* a = Join("ann", 1, 1, 5, 5);
    PlayerSlot* b = Join("bob", 2, 2, 6, 6);
    PlayerSlot* c = Join("cid", 3, 1, 50, 50); // outside
    a->spawnProtect = 100;
    b->spawnProtect = 0;
    const int32_t truck = Def(5001, 2), hut = Def(5002, ITEM_BUILDING), rock = Def(5003, 2);
    Dcb* moving = Moving(truck, 4, 4);
    moving->hit_points = 50;
    Dcb* building = Put(DItems, &DItemCount, hut, 5, 5, 0);
    building->hit_points = 50;
    // Placed in the same pool as the building, which shows that the item's kind spares the hut and
    // not the pool it is kept in.
    Dcb* statik = Put(DItems, &DItemCount, rock, 7, 7, 0);
    statik->hit_points = 50;
    // The box spans 0 to 10 units in x and y. Its height runs from -1 to 1, so objects at height 0
    // are well inside and only x and y decide.
    const FixedVec low = { 0, 0, -(1 << 16) }, high = { 10 << 16, 10 << 16, 1 << 16 };
    server_ClearHitPointsInBox(&low, &high);
    EXPECT_EQ(a->object->hit_points, 100) << "spawn protection";
    EXPECT_EQ(b->object->hit_points, 0);
    EXPECT_EQ(c->object->hit_points, 100) << "outside the box";
    EXPECT_EQ(moving->hit_points, 0);
    EXPECT_EQ(building->hit_points, 50);
    EXPECT_EQ(statik->hit_points, 0);
    // The bounds belong to the box.
    c->object->place.x = c->object->place.y = 10 << 16;
    server_ClearHitPointsInBox(&low, &high);
    EXPECT_EQ(c->object->hit_points, 0);
}

} // namespace
