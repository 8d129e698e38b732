// The server's handlers of the players' action messages: the fire-rate gate
// and speed check of fired rounds, the round relay, chat by team, load-outs,
// weapon drops and pick-ups, blocks, emotes, reloads and the requests only
// the host may make.
#include "mp/serveraction.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/netgame.h"
#include "core/svclog.h"
#include "frontend/cfgfile.h"
#include "mp/actionwire.h"
#include "mp/msgids.h"
#include "mp/punt.h"
#include "mp/relay.h"
#include "mp/reportcheck.h"
#include "mp/scround.h"
#include "mp/server.h"
#include "mp/serverjoin.h"
#include "platform/files/files.h"
#include "support/queued.h"
#include "support/worldfixture.h"
#include "weapons/ammodef.h"
#include "weapons/hlbn.h"
#include "weapons/round.h"
#include "weapons/weapon.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/itemdef.h"

namespace {

AmmoDef s_ammo[3];
ItemDef s_items[3];

std::vector<Sent> QueuedWithId(int32_t slot, uint8_t id)
{
    std::vector<Sent> all = Queued(slot), out;
    for (const Sent& s : all)
        if (s.id == id) out.push_back(s);
    return out;
}

class ServerActionTest : public ::testing::Test
{
protected:
    AmmoDef* savedAmmo = nullptr;
    int32_t savedAmmoCount = 0;
    PlayerSlot* a = nullptr; // players 1..3, bodies OItems[1..3]
    PlayerSlot* b = nullptr;
    PlayerSlot* c = nullptr;

    void SetUp() override
    {
        ASSERT_EQ(worldtest_StartWorld(), 0);
        worldtest_StartSession(1000, 1, 1, 0); // a dedicated server
        savedAmmo = AmmoDefs;
        savedAmmoCount = AmmoDefCount;
        memset(s_ammo, 0, sizeof s_ammo);
        for (AmmoDef& d : s_ammo)
            d.max_age = 100;
        AmmoDefs = s_ammo;
        AmmoDefCount = 3;
        memset(s_items, 0, sizeof s_items);
        s_items[1].id = 1;
        s_items[2].id = 7001; // a rifle's pick-up item
        ItemDefs = s_items;
        ItemDefCount = 3;
        round_ClearAll();
        server_ClearPunts();
        GameSettings.maxplayers = 4;
        GameSettings.dedicated = 1;
        server_Init();
        server_SetGameState(3);
        a = Join("ann", 1);
        b = Join("bob", 2);
        c = Join("cid", 3);
        ASSERT_TRUE(a && b && c);
        ClearQueues();
    }
    void TearDown() override
    {
        server_Shutdown();
        server_SetGameState(0);
        ItemDefs = nullptr;
        ItemDefCount = 0;
        AmmoDefs = savedAmmo;
        AmmoDefCount = savedAmmoCount;
        PuntLogEnabled = 0;
        worldtest_EndSession();
        worldtest_EndWorld();
    }
    static PlayerSlot* Join(const char* name, int32_t body)
    {
        JoinRecord r = {};
        r.netId = 100 + (uint32_t)body;
        r.classId = 5;
        r.name = name;
        PlayerSlot* s = server_PlayerAdd(&r);
        if (!s) return nullptr;
        server_SetSlotState(s, SLOT_IN_GAME);
        Dcb* d = &OItems[body];
        d->type_index = 1;
        d->hit_points = 100;
        d->team = 1;
        d->place.x = body << 20;
        d->place.y = 5 << 16;
        s->object = d;
        return s;
    }
    static void ClearQueues()
    {
        for (PlayerSlot& s : PlayerSlots)
            while (s.channel.pending.first)
                channel_ReleaseNode(s.channel.pending.first);
    }
    // A direct round of ammunition 1 from the slot's body, at its position.
    static std::string Report(const PlayerSlot* s, uint32_t counter, int32_t shooter = -1)
    {
        RoundReportMsg m = {};
        m.syncCounter = counter;
        m.shooter = (uint16_t)(shooter >= 0 ? shooter : dcb_NetIndex(s->object));
        m.fireFlags = 1;
        m.id = 1;
        m.roundId = 7;
        m.x = s->object->place.x;
        m.y = s->object->place.y;
        m.z = s->object->place.z + (1 << 16);
        m.target = -1;
        m.aimByte = 12;
        uint8_t buf[ROUND_REPORT_BYTES];
        EXPECT_EQ(wire_WriteRoundReport(&m, buf, sizeof buf), ROUND_REPORT_BYTES);
        return std::string((const char*)buf, sizeof buf);
    }
    static void Fire(PlayerSlot* s, const std::string& report)
    {
        server_OnRoundFired(s, (const uint8_t*)report.data(), (int32_t)report.size());
    }
    // The slot's sync counter started at server frame 0 from 65,536.
    static void StartCounter(PlayerSlot* s)
    {
        s->syncActive = 1;
        s->syncStartFrame = 0;
        s->syncValues[0] = 65536;
        s->fireNextAllowed = 65536;
    }
};

TEST(FireRate, TheAllowanceIs150ThenFallsTo103AndIsTruncated)
{
    struct Case
    {
        uint32_t span;
        int32_t allowed;
    };
    // 150 - (span - 620) x 47 / 3,720, truncated as a whole.
    const Case cases[] = { { 0, 150 }, { 620, 150 }, { 621, 149 }, { 2480, 126 }, { 4339, 103 },
        { 4340, 103 }, { 4341, 103 }, { 1000000, 103 }, { 1364, 140 } };
    for (const Case& k : cases)
        EXPECT_EQ(server_FireRateAllowed(k.span), k.allowed) << k.span;
}

TEST_F(ServerActionTest, ARoundWithinTheRateIsCreatedAndRelayedToTheOthersOnly)
{
    for (PlayerSlot* s : { a, b, c })
        StartCounter(s);
    ServerState.frame = 1000;
    Fire(a, Report(a, 65536 + 1000));
    EXPECT_EQ(worldtest_LiveRounds(), 1);
    // The join step relays the logged round to each player in the game.
    for (PlayerSlot* s : { &PlayerSlots[0], a, b, c }) server_RelayAll(s);
    EXPECT_TRUE(QueuedWithId(a->playerNumber, SC_ROUND_FIRED).empty()); // never back to the shooter
    EXPECT_TRUE(QueuedWithId(0, SC_ROUND_FIRED).empty()); // the host made it itself
    std::vector<Sent> got = QueuedWithId(b->playerNumber, SC_ROUND_FIRED);
    ASSERT_EQ(got.size(), 1u);
    RoundFiredMsg m;
    ASSERT_EQ(
        wire_ReadRoundFired((const uint8_t*)got[0].payload.data(), (int32_t)got[0].payload.size(), &m), 0);
    EXPECT_EQ(m.fireFlags, 1);
    EXPECT_EQ(m.id, 1);
    EXPECT_EQ(m.x, 1 << 20);
    EXPECT_EQ(m.shooterLink, 2); // body index 1, + 1
    EXPECT_EQ(m.byteA, 12);
    EXPECT_EQ(QueuedWithId(c->playerNumber, SC_ROUND_FIRED).size(), 1u);
    // The next shot must come from a later counter.
    EXPECT_EQ(a->fireNextAllowed, 65536u + 1000u);
    Fire(a, Report(a, 65536 + 1000));
    EXPECT_EQ(worldtest_LiveRounds(), 1);
}

TEST_F(ServerActionTest, ReportsTheGateOrTheShooterRefuseAreDropped)
{
    StartCounter(a);
    ServerState.frame = 100;
    // The shooter is not the sender's body.
    Fire(a, Report(a, 65536 + 100, dcb_NetIndex(b->object)));
    // The counter is not above the next allowed one.
    Fire(a, Report(a, 65536));
    // A gate whose next-allowed counter is 0 refuses everything.
    a->fireNextAllowed = 0;
    Fire(a, Report(a, 65536 + 50));
    // A stopped counter takes reports only shortly after it stopped.
    b->syncActive = 0;
    b->syncStopFrame = 10;
    Fire(b, Report(b, 1));
    // A launch point far from the body.
    StartCounter(c);
    std::string far = Report(c, 65536 + 50);
    le_PutU32((uint8_t*)&far[13], (uint32_t)(40 << 16));
    Fire(c, far);
    EXPECT_EQ(worldtest_LiveRounds(), 0);
    EXPECT_TRUE(QueuedWithId(c->playerNumber, SC_ROUND_FIRED).empty());
    EXPECT_TRUE(QueuedWithId(b->playerNumber, SC_ROUND_FIRED).empty());
    // A round whose ammunition index is outside the table.
    std::string bad = Report(c, 65536 + 60);
    le_PutU16((uint8_t*)&bad[7], 3);
    Fire(c, bad);
    EXPECT_EQ(worldtest_LiveRounds(), 0);
}

// A helicopter's rounds: taken from the player in its pilot's seat and
// relayed as the helicopter's; the same report from another player drops.
TEST_F(ServerActionTest, AHelicoptersRoundIsTakenOnlyFromItsPilot)
{
    ItemDef heliDef = {};
    heliDef.move_param = MOVE_PARAM_HLBN;
    Dcb* heli = &MItems[2];
    heli->type_index = 1;
    heli->def = &heliDef;
    heli->place = a->object->place;
    heli->link = a->object;
    a->object->mounted_on = heli;
    for (PlayerSlot* s : { a, b })
        StartCounter(s);
    ServerState.frame = 1000;
    const int32_t index = dcb_NetIndex(heli);
    Fire(b, Report(b, 65536 + 1000, index));
    EXPECT_EQ(worldtest_LiveRounds(), 0) << "bob does not fly it";
    Fire(a, Report(a, 65536 + 1000, index));
    EXPECT_EQ(worldtest_LiveRounds(), 1) << "ann does";
    for (PlayerSlot* s : { &PlayerSlots[0], a, b, c })
        server_RelayAll(s);
    std::vector<Sent> got = QueuedWithId(b->playerNumber, SC_ROUND_FIRED);
    ASSERT_EQ(got.size(), 1u);
    RoundFiredMsg m;
    ASSERT_EQ(
        wire_ReadRoundFired((const uint8_t*)got[0].payload.data(), (int32_t)got[0].payload.size(), &m), 0);
    EXPECT_EQ(m.shooterLink, index + 1) << "the helicopter's round";
    heli->type_index = 0;
    heli->def = nullptr;
    heli->link = nullptr;
    a->object->mounted_on = nullptr;
}

TEST_F(ServerActionTest, OverTheRateADedicatedServerPuntsAndRemovesThePlayer)
{
    PuntLogEnabled = 1;
    DeleteFileA("_PUNT.TXT");
    StartCounter(a);
    ServerState.frame = 2480; // allowed 126%
    Fire(a, Report(a, 65536 + 2480 * 127 / 100 + 2)); // 127%
    ASSERT_EQ(server_PuntCount(), 1);
    EXPECT_EQ(PuntTable[0].reason, 29);
    EXPECT_STREQ(PuntTable[0].name, "ann");
    // The kick orders the client out; its slot goes when the network layer
    // removes the player.
    EXPECT_TRUE(server_IsPunted(a));
    EXPECT_EQ(QueuedWithId(a->playerNumber, SC_END_ORDER).size(), 1u);
    FILE* f = fopen("_PUNT.TXT", "rb");
    ASSERT_NE(f, nullptr);
    char text[512] = {};
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    std::string log(text, n);
    EXPECT_NE(log.find(" : 01 : \"ann\" : RATE : 127% > 126%\r\n"), std::string::npos) << log;
}

TEST_F(ServerActionTest, AtTheAllowedRateOrOnAListenServerNobodyIsPunted)
{
    StartCounter(a);
    StartCounter(b);
    ServerState.frame = 2480;
    Fire(a, Report(a, 65536 + 2480 * 126 / 100)); // exactly 126%
    ServerHasPlayer = 1;
    Fire(b, Report(b, 65536 + 2480 * 2)); // 200% on a listen server
    EXPECT_EQ(server_PuntCount(), 0);
    EXPECT_TRUE(a->inUse);
    EXPECT_TRUE(b->inUse);
    EXPECT_EQ(worldtest_LiveRounds(), 2);
}

TEST_F(ServerActionTest, TeamChatFromTeam3ReachesTeam3AndObserversOnly)
{
    a->object->team = 3;
    b->object->team = 3;
    c->object->team = 1;
    PlayerSlot* d = Join("dan", 4);
    ASSERT_NE(d, nullptr);
    d->object->flags |= DCB_INACTIVE; // watching
    ClearQueues();
    const uint8_t chat[] = { 2, 'h', 'i', 7, '0', '1', '!', 0 };
    server_OnChat(a, chat, sizeof chat);
    for (PlayerSlot* s : { a, b, d }) {
        std::vector<Sent> got = QueuedWithId(s->playerNumber, SC_TEXT);
        ASSERT_EQ(got.size(), 1u) << s->name;
        // The sound code of a remote player is taken out.
        EXPECT_EQ(got[0].payload, std::string("\x02hi!\0", 5));
    }
    EXPECT_TRUE(QueuedWithId(c->playerNumber, SC_TEXT).empty());
    // The dedicated server's console hears it too.
    EXPECT_EQ(QueuedWithId(0, SC_TEXT).size(), 1u);
}

TEST_F(ServerActionTest, RemoteChatKeepsToKinds1And2AndHonoursBlocks)
{
    const uint8_t red[] = { 4, 'x', 0 };
    server_OnChat(a, red, sizeof red);
    for (int32_t i = 0; i < 4; i++)
        EXPECT_TRUE(QueuedWithId(i, SC_TEXT).empty());
    b->blockBytes[a->playerNumber] = 1;
    const uint8_t all[] = { 1, 'y', 0 };
    server_OnChat(a, all, sizeof all);
    EXPECT_TRUE(QueuedWithId(b->playerNumber, SC_TEXT).empty());
    EXPECT_EQ(QueuedWithId(c->playerNumber, SC_TEXT).size(), 1u);
    // A text without its NUL is not forwarded.
    ClearQueues();
    const uint8_t open[] = { 1, 'z' };
    server_OnChat(a, open, sizeof open);
    EXPECT_TRUE(QueuedWithId(c->playerNumber, SC_TEXT).empty());
}

TEST_F(ServerActionTest, BlockingAnotherPlayerTogglesAndTheHostsOwnSlotAnswers31)
{
    struct Case
    {
        uint8_t player, bit;
        int kind; // -1 no answer
        uint8_t after;
    };
    const Case cases[] = {
        { 0, 1, 31, 0 }, // the host's own slot: nothing changes
        { 2, 1, 27, 1 }, { 2, 2, 29, 3 }, { 2, 1, 28, 2 }, { 2, 4, -1, 2 }, // another bit does nothing
        { 40, 1, -1, 0 }, // no player there
    };
    for (const Case& k : cases) {
        ClearQueues();
        const uint8_t msg[] = { k.player, k.bit };
        server_OnPlayerBlock(a, msg, 2);
        std::vector<Sent> got = QueuedWithId(a->playerNumber, SC_EVENT_MESSAGE);
        if (k.kind < 0) {
            EXPECT_TRUE(got.empty());
        } else {
            ASSERT_EQ(got.size(), 1u);
            ASSERT_EQ(got[0].payload.size(), 7u);
            EXPECT_EQ((uint8_t)got[0].payload[0], k.kind);
        }
        EXPECT_EQ(a->blockBytes[k.player], k.after) << (int)k.player << " " << (int)k.bit;
    }
}

TEST_F(ServerActionTest, TheLoadoutListIsKnifeWeaponsWithVariantsAndTheMedpack)
{
    WeaponType* m4 = worldtest_Weapon(3, "WPN_M4", 1, 0);
    m4->loadout_subclasses = 2; // 4 exists, 5 does not
    m4->charfilter = 2;
    worldtest_Weapon(4, "WPN_M4_GL", 1, 1)->charfilter = 2;
    worldtest_Weapon(10, "WPN_PISTOL", 2, 0)->charfilter = 2;
    worldtest_Weapon(20, "WPN_FRAG", 3, 0)->charfilter = 2;
    worldtest_Weapon(30, "WPN_SNIPER", 0, 0)->charfilter = 4;

    const uint8_t ids[6] = { 3, 10, 0, 20, 0, 0 };
    WeaponListEntry list[PROFILE_WEAPONS];
    ASSERT_EQ(loadlist_Build(6, ids, list), 6);
    const char* want[] = { "WPN_KNIFE", "WPN_M4", "WPN_M4_GL", "WPN_PISTOL", "WPN_FRAG", "WPN_MEDPACK" };
    for (int i = 0; i < 6; i++)
        EXPECT_STREQ(list[i].name, want[i]);
    EXPECT_EQ(list[6].present, 0);
    char packed[PROFILE_LIST_BYTES];
    EXPECT_EQ(loadlist_Pack(list, packed, sizeof packed), 10 + 7 + 10 + 11 + 9 + 12);
    EXPECT_EQ(std::string(packed, 21), std::string("WPN_KNIFE\0WPN_M4\0WPN_", 21));

    // Accepted: the class and list are kept and the answer repeats them.
    a->entryFlags |= 2;
    const uint8_t medic[LOADOUT_BYTES] = { 6, 3, 10, 0, 20, 0, 0, 5, 0, 0 };
    server_OnLoadout(a, medic, LOADOUT_BYTES);
    EXPECT_EQ(a->classId, 6);
    EXPECT_STREQ(a->weapons[5].name, "WPN_MEDPACK");
    std::vector<Sent> got = QueuedWithId(a->playerNumber, SC_LOADOUT);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, std::string((const char*)medic, LOADOUT_BYTES));

    // Refused: a sniper's rifle for a medic, a count above 5, a pistol in the
    // rifle's place, a weapon the host does not allow. The answer is the
    // load-out the player has.
    const uint8_t refused[][LOADOUT_BYTES] = {
        { 6, 3, 10, 30, 0, 0, 0, 0, 0, 0 },
        { 6, 3, 10, 0, 20, 0, 0, 9, 0, 0 },
        { 6, 10, 0, 0, 0, 0, 0, 0, 0, 0 },
        { 9, 3, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
    for (const auto& r : refused) {
        ClearQueues();
        a->entryFlags |= 2; // permitted: only the contents refuse it
        server_OnLoadout(a, r, LOADOUT_BYTES);
        got = QueuedWithId(a->playerNumber, SC_LOADOUT);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(std::string(got[0].payload.data(), 4), std::string("\x06\x03\x0A\x00", 4));
        EXPECT_EQ(a->classId, 6);
    }
    ServerWeaponRules[3] = 0;
    ClearQueues();
    a->entryFlags |= 2;
    server_OnLoadout(a, medic, LOADOUT_BYTES);
    EXPECT_EQ(a->weapons[1].present, 1);
    EXPECT_EQ((uint8_t)QueuedWithId(a->playerNumber, SC_LOADOUT)[0].payload[1], 3);
    ServerWeaponRules[3] = 1;
    // Without the permission, the armoury or the countdown nothing changes
    // (a refused request leaves the permission as it was).
    ClearQueues();
    EXPECT_EQ(a->entryFlags & 2, 2);
    a->entryFlags &= (uint8_t)~2;
    const uint8_t assault[LOADOUT_BYTES] = { 5, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    server_OnLoadout(a, assault, LOADOUT_BYTES);
    EXPECT_EQ(a->classId, 6);
    EXPECT_EQ(QueuedWithId(a->playerNumber, SC_LOADOUT).size(), 1u);
}

TEST_F(ServerActionTest, OnlyADeadPlayersDropMakesAnObjectAndItLandsNearTheBody)
{
    WeaponType* rifle = worldtest_Weapon(3, "WPN_M4", 1, 0);
    rifle->itemType = 7001;
    DropWeaponMsg m = {};
    m.itemId = 1; // the client names another item: not used
    m.weaponId = 3;
    m.body = (uint32_t)dcb_NetIndex(a->object);
    m.selection = 0xFFFFFFFFu;
    m.x = 90 << 16; // far away from the body
    m.lifetime = 11160;
    uint8_t buf[DROP_WEAPON_BYTES];
    ASSERT_EQ(wire_WriteDropWeapon(&m, buf, sizeof buf), DROP_WEAPON_BYTES);
    int32_t before = MItemCount;
    NetGame = 0; // the weapon-slot removal is the network game's
    server_OnDropWeapon(a, buf, sizeof buf);
    EXPECT_EQ(MItemCount, before);
    a->object->hit_points = 0;
    server_OnDropWeapon(a, buf, sizeof buf);
    ASSERT_EQ(MItemCount, before + 1);
    const Dcb* o = &MItems[MItemCount - 1];
    EXPECT_EQ(ItemDefs[o->type_index].id, 7001);
    EXPECT_EQ(o->place.x, a->object->place.x);
    EXPECT_EQ(o->link, a->object);
    EXPECT_EQ(o->weapon_word, 3);
    // The answer goes only with a selection.
    EXPECT_TRUE(QueuedWithId(a->playerNumber, SC_DROP_ANSWER).empty());
    m.selection = 4;
    m.token = 99;
    wire_WriteDropWeapon(&m, buf, sizeof buf);
    server_OnDropWeapon(b, buf, sizeof buf); // not b's body: no object
    EXPECT_EQ(MItemCount, before + 1);
    std::vector<Sent> got = QueuedWithId(b->playerNumber, SC_DROP_ANSWER);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, std::string("\x04\0\0\0\x63\0\0\0", 8));
}

TEST_F(ServerActionTest, ReloadsOfTheSendersBodyAndRealSlotsAreRelayed)
{
    struct Case
    {
        int32_t body;
        uint8_t slot;
        bool relayed;
    };
    const Case cases[] = { { 1, 5, true }, { 1, 179, true }, { 1, 255, true }, { 1, 180, false },
        { 2, 5, false }, { 300, 5, false } };
    for (const Case& k : cases) {
        ClearQueues();
        const uint8_t msg[3] = { (uint8_t)k.body, (uint8_t)(k.body >> 8), k.slot };
        server_OnReload(a, msg, 3);
        std::vector<Sent> got = QueuedWithId(c->playerNumber, SC_RELOAD);
        EXPECT_EQ(got.size(), k.relayed ? 1u : 0u) << k.body << " " << (int)k.slot;
        if (k.relayed) {
            EXPECT_EQ(got[0].payload, std::string((const char*)msg, 3));
            EXPECT_EQ(QueuedWithId(a->playerNumber, SC_RELOAD).size(), 1u);
        }
    }
    // Short payloads are dropped, and so is a dead body's reload.
    ClearQueues();
    const uint8_t shortMsg[2] = { 1, 0 };
    server_OnReload(a, shortMsg, 2);
    a->object->hit_points = 0;
    const uint8_t dead[3] = { 1, 0, 5 };
    server_OnReload(a, dead, 3);
    EXPECT_TRUE(QueuedWithId(c->playerNumber, SC_RELOAD).empty());
}

TEST_F(ServerActionTest, EmotesAreOneToNineAndWaitBetween)
{
    const uint8_t none[] = { 0, 0 }, ten[] = { 10, 0 }, three[] = { 3, 0 };
    server_OnEmote(a, none, 2);
    server_OnEmote(a, ten, 2);
    EXPECT_TRUE(QueuedWithId(b->playerNumber, SC_EMOTE).empty());
    server_OnEmote(a, three, 2);
    std::vector<Sent> got = QueuedWithId(b->playerNumber, SC_EMOTE);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, std::string("\x03\x01", 2));
    EXPECT_EQ(a->emoteWait, 2);
    server_OnEmote(a, three, 2);
    EXPECT_EQ(QueuedWithId(b->playerNumber, SC_EMOTE).size(), 1u);
    // A dead body makes no emote.
    b->object->hit_points = 0;
    server_OnEmote(b, three, 2);
    EXPECT_EQ(QueuedWithId(c->playerNumber, SC_EMOTE).size(), 1u);
}

TEST_F(ServerActionTest, TheHostsRequestsAreInertFromRemotePlayers)
{
    server_SetFireMissionCount(1);
    ServerState.fireMissionCount = 1;
    server_OnFireMissionRequest(a, nullptr, 0);
    EXPECT_TRUE(QueuedWithId(a->playerNumber, SC_FIRE_MISSION_ANSWER).empty());
    const uint8_t mark[] = { 5, 0, 6, 0 };
    server_OnMapMark(a, mark, 4);
    EXPECT_EQ(ServerMapMark.countdown, 0);
    const uint8_t cls[] = { 7, 0, 0, 0 };
    ServerState.preGameCountdown = 10;
    server_OnClassChoice(a, cls, 4);
    EXPECT_EQ(a->classId, 5);
    int32_t before = MItemCount;
    DropObjectMsg d = {};
    d.itemId = 7001;
    uint8_t buf[DROP_OBJECT_BYTES];
    wire_WriteDropObject(&d, buf, sizeof buf);
    server_OnDropObject(a, buf, sizeof buf);
    EXPECT_EQ(MItemCount, before);
    // The host's own slot may.
    PlayerSlot* host = &PlayerSlots[0];
    server_OnFireMissionRequest(host, nullptr, 0);
    server_OnFireMissionRequest(host, nullptr, 0);
    std::vector<Sent> got = QueuedWithId(0, SC_FIRE_MISSION_ANSWER);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].payload, std::string("\x01", 1));
    EXPECT_EQ(got[1].payload, std::string("\x00", 1));
    server_OnMapMark(host, mark, 4);
    EXPECT_EQ(ServerMapMark.x, 5 << 16);
    EXPECT_EQ(ServerMapMark.countdown, 64);
    server_OnDropObject(host, buf, sizeof buf);
    EXPECT_EQ(MItemCount, before + 1);
    // The other players are told of the new object: its index and item.
    got = QueuedWithId(a->playerNumber, SC_CREATE_OBJECT);
    ASSERT_EQ(got.size(), 1u);
    const int32_t index = 256 + MItemCount - 1;
    EXPECT_EQ(got[0].payload.substr(0, 5),
        std::string({ (char)(index & 0xFF), (char)(index >> 8), (char)(7001 & 0xFF), (char)(7001 >> 8), 0 }));
}

TEST_F(ServerActionTest, APickUpMustBeWithinReachAndCarryAWeaponThatFits)
{
    NetGame = 0;
    Dcb* far = &MItems[0];
    far->type_index = 2;
    far->place = a->object->place;
    far->place.x += 10 << 16;
    MItemCount = 2;
    Dcb* near = &MItems[1];
    near->type_index = 2;
    near->place = a->object->place;
    const uint8_t farMsg[] = { (uint8_t)dcb_NetIndex(far), (uint8_t)(dcb_NetIndex(far) >> 8), 0, 0 };
    server_OnPickUp(a, farMsg, 4);
    EXPECT_EQ(far->type_index, 2);
    const uint8_t nearMsg[] = { (uint8_t)dcb_NetIndex(near), (uint8_t)(dcb_NetIndex(near) >> 8), 0, 0 };
    server_OnPickUp(a, nearMsg, 4);
    EXPECT_EQ(near->type_index, 0);
}

TEST_F(ServerActionTest, ARespawnNeedsADeadBodyAndASpawnPointOfTheTeam)
{
    static ItemDef points[2];
    points[1].attrib = 0x40000;
    Dcb* own = &MItems[0]; // NetObjectIndex 256
    own->type_index = 1;
    own->def = &points[1];
    own->team = 1;
    Dcb* theirs = &MItems[1];
    theirs->type_index = 1;
    theirs->def = &points[1];
    theirs->team = 2;
    Dcb* crate = &MItems[2];
    crate->type_index = 1;
    crate->def = &points[0];
    crate->team = 1;
    a->object->hit_points = 0;
    struct Case
    {
        uint16_t point;
        const char* log;
    };
    const Case cases[] = {
        { 0, "server_Respawn 1 0\n" }, { 256, "server_Respawn 1 256\n" }, { 257, "" }, // the other team's
        { 258, "" }, // no spawn point
        { 2656, "" }, // a marker's index
        { 300, "" }, // an empty record
    };
    for (const Case& k : cases) {
        svclog_Clear();
        // Each request as from a player who has not just respawned.
        a->respawnState = 0;
        a->object->hit_points = 0;
        a->object->flags |= DCB_NOT_ALIVE;
        const uint8_t msg[2] = { (uint8_t)k.point, (uint8_t)(k.point >> 8) };
        server_OnRespawnRequest(a, msg, 2);
        EXPECT_STREQ(svclog_Text(), k.log) << k.point;
    }
    // A living body in a network game, or a respawn wait, asks in vain.
    svclog_Clear();
    const uint8_t any[2] = { 0, 0 };
    server_OnRespawnRequest(b, any, 2);
    a->respawnWait = 3;
    server_OnRespawnRequest(a, any, 2);
    EXPECT_STREQ(svclog_Text(), "");
}

} // namespace
