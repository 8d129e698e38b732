// Zones taken over by standing at them: the server's touches and captures,
// its messages, and the client's following of the nearest take-over.
#include "mp/zonecap.h"

#include "core/bytes.h"
#include "hud/zonebar.h"
#include "mp/client.h"
#include "mp/clientmsg.h"
#include "mp/msgids.h"
#include "rulesfixture.h"
#include "soldiers/player.h"
#include "world/objutil.h"

namespace {

using rulestest::GameTest;
using rulestest::Queued;

TEST(ZoneWire, MessagesHaveTheirBytesAndShortOnesAreRefused)
{
    // SC_ZONE_PROGRESS: u16 zone, u8 owner, u8 taking team, u8 count, u8 needed.
    const ZoneProgressMsg p = { 0x0A81, 3, 5, 4, 10 };
    uint8_t b[16] = {};
    ASSERT_EQ(zone_WriteProgress(&p, b, sizeof b), 6);
    const uint8_t want[6] = { 0x81, 0x0A, 3, 5, 4, 10 };
    EXPECT_EQ(memcmp(b, want, 6), 0);
    ZoneProgressMsg back;
    ASSERT_EQ(zone_ReadProgress(b, 6, &back), 0);
    EXPECT_EQ(back.zone, 0x0A81);
    EXPECT_EQ(back.needed, 10);
    EXPECT_EQ(zone_ReadProgress(b, 5, &back), -1);
    EXPECT_EQ(zone_ReadProgress(nullptr, 6, &back), -1);
    // A buffer too small takes nothing past its end.
    EXPECT_EQ(zone_WriteProgress(&p, b, 4), -1);

    // SC_OBJECT_OWNER: u16 object, u8 team.
    const ObjectOwnerMsg o = { 1456, 7 };
    ASSERT_EQ(zone_WriteOwner(&o, b, sizeof b), 3);
    const uint8_t ownerBytes[3] = { 0xB0, 0x05, 7 };
    EXPECT_EQ(memcmp(b, ownerBytes, 3), 0);
    ObjectOwnerMsg ob;
    EXPECT_EQ(zone_ReadOwner(b, 3, &ob), 0);
    EXPECT_EQ(ob.team, 7);
    EXPECT_EQ(zone_ReadOwner(b, 2, &ob), -1);
}

class ZoneServer : public GameTest
{
protected:
    int32_t postDef = 0;
    void SetUp() override
    {
        GameTest::SetUp();
        ServerGameType = GT_TKOTH;
        postDef = Def(4010, ITEM_OBJECT);
        items[postDef].attrib = ITEMA_SPAWN_POINT;
        ZoneCaptureTime = 3;
    }
    void TearDown() override
    {
        ZoneCaptureTime = ZONE_DEFAULT_TIME;
        zone_TrackerFree();
        GameTest::TearDown();
    }
    Dcb* Post(int32_t x, int32_t y, int32_t team) { return Put(DItems, &DItemCount, postDef, x, y, team); }
    // The SC_ZONE_PROGRESS messages queued for a slot, as read back.
    std::vector<ZoneProgressMsg> Progress(int32_t slot)
    {
        std::vector<ZoneProgressMsg> out;
        for (const rulestest::Sent& s : Queued(slot, SC_ZONE_PROGRESS)) {
            ZoneProgressMsg m;
            if (zone_ReadProgress((const uint8_t*)s.payload.data(), (int32_t)s.payload.size(), &m) == 0)
                out.push_back(m);
        }
        return out;
    }
};

TEST_F(ZoneServer, AnAttackerAloneTakesTheZoneAfterTheCaptureTime)
{
    PlayerSlot* a = Join("a", 0, 1, 0, 0);
    ASSERT_TRUE(a);
    Dcb* post = Post(0, 0, 2);
    rulestest::ClearQueues();
    // Second 1: the capture starts at 0 of 3 and is told.
    zone_AddTouch(post, 1, a->object);
    zone_Update();
    ASSERT_EQ(ZoneTracker.captureCount, 1);
    EXPECT_EQ(ZoneTracker.touchCount, 0);
    // Seconds 2 and 3 count up; the count goes on while nobody else comes.
    zone_AddTouch(post, 1, a->object);
    zone_Update();
    zone_Update();
    EXPECT_EQ(post->team, 2);
    // Second 4: complete; the zone is team 1's and the capture is gone.
    zone_Update();
    EXPECT_EQ(post->team, 1);
    EXPECT_EQ(ZoneTracker.captureCount, 0);
    const std::vector<ZoneProgressMsg> m = Progress((int32_t)(a - PlayerSlots));
    ASSERT_EQ(m.size(), 4u);
    const int32_t counts[4] = { 0, 1, 2, 3 };
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(m[i].zone, dcb_NetIndex(post));
        EXPECT_EQ(m[i].owner, 2);
        EXPECT_EQ(m[i].team, 1);
        EXPECT_EQ(m[i].count, counts[i]);
        EXPECT_EQ(m[i].needed, 3);
    }
    // Every player is told the new owner.
    const std::vector<rulestest::Sent> owner = Queued((int32_t)(a - PlayerSlots), SC_OBJECT_OWNER);
    ASSERT_EQ(owner.size(), 1u);
    EXPECT_EQ(le_U16((const uint8_t*)owner[0].payload.data()), dcb_NetIndex(post));
    EXPECT_EQ((uint8_t)owner[0].payload[2], 1);
}

TEST_F(ZoneServer, ContestsDefendersAndSecondAttackers)
{
    PlayerSlot* a = Join("a", 0, 1, 0, 0);
    PlayerSlot* b = Join("b", 1, 2, 0, 0);
    PlayerSlot* c = Join("c", 2, 3, 0, 0);
    PlayerSlot* d = Join("d", 3, 1, 0, 0);
    ASSERT_TRUE(a && b && c && d);
    const int32_t slot = (int32_t)(a - PlayerSlots);

    // Two teams at one neutral zone in the same second cancel each other.
    Dcb* neutral = Post(0, 0, 0);
    zone_AddTouch(neutral, 1, a->object);
    zone_AddTouch(neutral, 2, b->object);
    zone_Update();
    EXPECT_EQ(ZoneTracker.captureCount, 0);
    EXPECT_EQ(ZoneTracker.touchCount, 0);
    EXPECT_EQ(neutral->team, 0);

    // A defender alone at his own zone starts nothing.
    zone_AddTouch(neutral, 0, a->object);
    zone_Update();
    EXPECT_EQ(ZoneTracker.captureCount, 0);

    // Team 1 starts on team 2's zone; a second attacker of team 1 leaves the
    // count going on.
    Dcb* red = Post(30, 0, 2);
    zone_AddTouch(red, 1, a->object);
    zone_Update();
    zone_AddTouch(red, 1, d->object);
    zone_Update();
    ASSERT_EQ(ZoneTracker.captureCount, 1);
    EXPECT_EQ(ZoneTracker.captures[0].count, 1);

    // Team 3 arrives alone: the take-over is team 3's from 0, in his name.
    zone_AddTouch(red, 3, c->object);
    rulestest::ClearQueues();
    zone_Update();
    ASSERT_EQ(ZoneTracker.captureCount, 1);
    EXPECT_EQ(ZoneTracker.captures[0].team, 3);
    EXPECT_EQ(ZoneTracker.captures[0].count, 0);
    EXPECT_EQ(ZoneTracker.captures[0].person, c->object);
    std::vector<ZoneProgressMsg> m = Progress(slot);
    ASSERT_EQ(m.size(), 2u);
    // The switch (count and needed 0), then the new taker's start.
    EXPECT_EQ(m[0].team, 3);
    EXPECT_EQ(m[0].needed, 0);
    EXPECT_EQ(m[1].team, 3);
    EXPECT_EQ(m[1].needed, 3);

    // A defender turns the take-over over to his own team from 0; it then
    // runs on his own zone and leaves it his.
    zone_AddTouch(red, 2, b->object);
    zone_Update();
    ASSERT_EQ(ZoneTracker.captureCount, 1);
    EXPECT_EQ(ZoneTracker.captures[0].team, 2);
    EXPECT_EQ(ZoneTracker.captures[0].count, 0);
    for (int i = 0; i < 3; i++)
        zone_Update();
    EXPECT_EQ(ZoneTracker.captureCount, 0);
    EXPECT_EQ(red->team, 2);
}

TEST_F(ZoneServer, AZoneThatIsGoneEndsItsTakeOver)
{
    PlayerSlot* a = Join("a", 0, 1, 0, 0);
    ASSERT_TRUE(a);
    Dcb* post = Post(0, 0, 2);
    Dcb* other = Post(30, 0, 2);
    zone_AddTouch(post, 1, a->object);
    zone_AddTouch(other, 1, a->object);
    zone_Update();
    ASSERT_EQ(ZoneTracker.captureCount, 2);
    dcb_Remove(post);
    rulestest::ClearQueues();
    zone_Update();
    ASSERT_EQ(ZoneTracker.captureCount, 1);
    EXPECT_EQ(ZoneTracker.captures[0].zone, other);
    EXPECT_EQ(ZoneTracker.captures[0].count, 1);
    // Only the zone still there was told.
    const std::vector<ZoneProgressMsg> m = Progress((int32_t)(a - PlayerSlots));
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].zone, dcb_NetIndex(other));
}

TEST_F(ZoneServer, WithoutACaptureTimeAnAttackerTakesAnOwnedZoneAtOnce)
{
    ZoneCaptureTime = 0;
    PlayerSlot* a = Join("a", 0, 1, 0, 0);
    ASSERT_TRUE(a);
    Dcb* post = Post(0, 0, 2);
    rulestest::ClearQueues();
    zone_AddTouch(post, 1, a->object);
    zone_Update();
    EXPECT_EQ(post->team, 1);
    EXPECT_EQ(ZoneTracker.captureCount, 0);
    // First neutral, then team 1's: two owner messages, in that order.
    const std::vector<rulestest::Sent> owner = Queued((int32_t)(a - PlayerSlots), SC_OBJECT_OWNER);
    ASSERT_EQ(owner.size(), 2u);
    EXPECT_EQ((uint8_t)owner[0].payload[2], 0);
    EXPECT_EQ((uint8_t)owner[1].payload[2], 1);
}

TEST_F(ZoneServer, APlayerWhoComesLaterReadsTheOwnerList)
{
    ZoneCaptureTime = 0;
    PlayerSlot* a = Join("a", 0, 1, 0, 0);
    PlayerSlot* late = Join("late", 1, 2, 50, 50);
    ASSERT_TRUE(a && late);
    Dcb* first = Post(0, 0, 0);
    Dcb* second = Post(20, 0, 0);
    zone_AddTouch(first, 1, a->object);
    zone_Update();
    zone_AddTouch(second, 1, a->object);
    zone_Update();
    // Taken back by team 2: still one entry a zone.
    zone_AddTouch(first, 2, late->object);
    zone_Update();
    ASSERT_EQ(ServerOwnerCount, 2);
    rulestest::ClearQueues();
    const int32_t lateSlot = (int32_t)(late - PlayerSlots);
    auto ask = [&](PlayerSlot* s, uint16_t position) {
        uint8_t b[2];
        le_PutU16(b, position);
        server_OnOwnerEntryRequest(s, b, 2);
    };
    ask(late, 0);
    ask(late, 1);
    ask(late, 2); // past the list: no answer
    const std::vector<rulestest::Sent> m = Queued(lateSlot, SC_OWNER_ENTRY);
    ASSERT_EQ(m.size(), 2u);
    OwnerEntryMsg e;
    ASSERT_EQ(zone_ReadOwnerEntry((const uint8_t*)m[0].payload.data(), (int32_t)m[0].payload.size(), &e), 0);
    EXPECT_EQ(e.position, 0);
    EXPECT_EQ(e.object, dcb_NetIndex(first));
    EXPECT_EQ(e.team, 2);
    ASSERT_EQ(zone_ReadOwnerEntry((const uint8_t*)m[1].payload.data(), (int32_t)m[1].payload.size(), &e), 0);
    EXPECT_EQ(e.object, dcb_NetIndex(second));
    EXPECT_EQ(e.team, 1);
    // Nobody outside the game is answered, nor a short request.
    rulestest::ClearQueues();
    server_SetSlotState(late, SLOT_CONNECTED);
    ask(late, 0);
    server_SetSlotState(late, SLOT_IN_GAME);
    server_OnOwnerEntryRequest(late, (const uint8_t*)"\0", 1);
    EXPECT_TRUE(Queued(lateSlot, SC_OWNER_ENTRY).empty());
    // A new mission starts the list afresh.
    zone_TrackerFree();
    EXPECT_EQ(ServerOwnerCount, 0);
}

TEST_F(ZoneServer, TouchesAreFoundWhereLivePlayersStandAndKeptOnceAZoneAndTeam)
{
    PlayerSlot* near = Join("near", 0, 1, 2, 3); // 3.6 units off the post
    PlayerSlot* far = Join("far", 1, 2, 6, 0); // 6 units off
    PlayerSlot* dead = Join("dead", 2, 3, 0, 1);
    ASSERT_TRUE(near && far && dead);
    dead->object->hit_points = 0;
    Dcb* post = Post(0, 0, 0);
    world_BuildSpawnPoints();
    zone_FindTouches();
    ASSERT_EQ(ZoneTracker.touchCount, 1);
    EXPECT_EQ(ZoneTracker.touches[0].zone, post);
    EXPECT_EQ(ZoneTracker.touches[0].team, 1);
    EXPECT_EQ(ZoneTracker.touches[0].person, near->object);
    // Standing high above it is not at it.
    ZoneTracker.touchCount = 0;
    near->object->place.z = post->place.z + (6 << 16);
    zone_FindTouches();
    EXPECT_EQ(ZoneTracker.touchCount, 0);

    // The array grows past its first 64 and keeps one touch a zone and team.
    for (int32_t team = 0; team < 100; team++) {
        ASSERT_TRUE(zone_AddTouch(post, team, near->object));
        ASSERT_TRUE(zone_AddTouch(post, team, far->object));
    }
    EXPECT_EQ(ZoneTracker.touchCount, 100);
    EXPECT_GE(ZoneTracker.touchCapacity, 100);
    EXPECT_EQ(ZoneTracker.touches[99].person, near->object);
    // A machine without the server keeps no touches.
    LocalServer = 0;
    EXPECT_EQ(zone_AddTouch(post, 200, near->object), nullptr);
    LocalServer = 1;
}

// ---- the client ----

class ZoneClient : public GameTest
{
protected:
    int32_t postDef = 0;
    Dcb* body = nullptr;
    void SetUp() override
    {
        GameTest::SetUp();
        postDef = Def(4010, ITEM_OBJECT);
        LocalServer = 0;
        zone_ClientReset();
        body = &OItems[5];
        body->type_index = 1;
        body->def = &items[1];
        body->hit_points = 100;
        OItemCount = 6;
        LocalPlayer.body = body;
    }
    void TearDown() override
    {
        LocalPlayer.body = nullptr;
        zone_ClientReset();
        LocalServer = 1;
        GameTest::TearDown();
    }
    Dcb* Zone(int32_t x, int32_t y) { return Put(DItems, &DItemCount, postDef, x, y, 0); }
    void Progress(const Dcb* zone, uint8_t owner, uint8_t team, uint8_t count, uint8_t needed)
    {
        const ZoneProgressMsg m = { (uint16_t)dcb_NetIndex(zone), owner, team, count, needed };
        uint8_t b[ZONE_PROGRESS_BYTES];
        zone_WriteProgress(&m, b, sizeof b);
        client_OnZoneProgress(nullptr, b, sizeof b);
    }
};

TEST_F(ZoneClient, TheNearestTakeOverIsFollowedAndRunsToItsEnd)
{
    Dcb* ten = Zone(10, 0);
    Dcb* fifteen = Zone(0, 15);
    Dcb* thirty = Zone(30, 0);
    Progress(ten, 0, 6, 2, 10);
    EXPECT_EQ(ClientZone.zone, ten);
    EXPECT_EQ(ClientZone.shown, 2 * 62);
    EXPECT_EQ(ClientZone.target, 2 * 62);
    EXPECT_EQ(ClientZone.end, 10 * 62);
    // A farther take-over is not followed while the nearer one runs.
    Progress(fifteen, 0, 7, 5, 10);
    EXPECT_EQ(ClientZone.zone, ten);
    // The next second of the followed one: the bar moves a frame at a time.
    Progress(ten, 0, 6, 3, 10);
    EXPECT_EQ(ClientZone.shown, 2 * 62);
    zone_ClientFrame();
    EXPECT_EQ(ClientZone.shown, 2 * 62 + 1);
    // Another team at it starts the bar again from its count.
    Progress(ten, 0, 7, 0, 10);
    EXPECT_EQ(ClientZone.shown, 0);
    EXPECT_EQ(ClientZone.team, 7);
    // Completed: the bar runs to the end, then the following ends.
    Progress(ten, 0, 7, 10, 10);
    for (int i = 0; i < 10 * 62 && ClientZone.zone; i++)
        zone_ClientFrame();
    EXPECT_EQ(ClientZone.zone, nullptr);
    // With none followed, a nearer zone is taken up; one farther than 20
    // units is not, while the nearer one runs.
    Progress(fifteen, 0, 7, 1, 10);
    EXPECT_EQ(ClientZone.zone, fifteen);
    Progress(thirty, 0, 6, 1, 10);
    EXPECT_EQ(ClientZone.zone, fifteen);
}

TEST_F(ZoneClient, MalformedMessagesChangeNothing)
{
    Dcb* zone = Zone(0, 0);
    const int32_t index = dcb_NetIndex(zone);
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        { "empty", {} },
        { "short", { (uint8_t)index, (uint8_t)(index >> 8), 0, 6, 1 } },
        { "past the pools", { 0xFF, 0xFF, 0, 6, 1, 10 } },
        { "a free place", { (uint8_t)(DCB_TOTAL - 1), (uint8_t)((DCB_TOTAL - 1) >> 8), 0, 6, 1, 10 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client_OnZoneProgress(nullptr, c.bytes.empty() ? nullptr : c.bytes.data(), (int32_t)c.bytes.size());
        EXPECT_EQ(ClientZone.zone, nullptr);
        // The owner message from the same bytes: one short of its three
        // when they name the zone, else three naming no object.
        std::vector<uint8_t> owner = c.bytes;
        if (owner.size() >= 3) owner.resize(owner[0] == (uint8_t)index ? 2 : 3);
        client_OnObjectOwner(nullptr, owner.empty() ? nullptr : owner.data(), (int32_t)owner.size());
        EXPECT_EQ(zone->team, 0);
        EXPECT_EQ(ClientZoneOwnerChanges, 0);
    }
    // A sound owner message changes the team on a joined machine, not on
    // the host (whose server changed it already).
    const uint8_t owner[3] = { (uint8_t)index, (uint8_t)(index >> 8), 9 };
    LocalServer = 1;
    client_OnObjectOwner(nullptr, owner, 3);
    EXPECT_EQ(zone->team, 0);
    LocalServer = 0;
    client_OnObjectOwner(nullptr, owner, 3);
    EXPECT_EQ(zone->team, 9);
    EXPECT_EQ(ClientZoneOwnerChanges, 2);
}

TEST_F(ZoneClient, AnOwnerEntrySetsTheTeamAndAsksForTheNext)
{
    client_ClearSent();
    Dcb* zone = Zone(0, 0);
    const OwnerEntryMsg e = { 4, (uint16_t)dcb_NetIndex(zone), 6 };
    uint8_t b[OWNER_ENTRY_BYTES];
    ASSERT_EQ(zone_WriteOwnerEntry(&e, b, sizeof b), OWNER_ENTRY_BYTES);
    const uint8_t want[5] = { 4, 0, (uint8_t)e.object, (uint8_t)(e.object >> 8), 6 };
    EXPECT_EQ(memcmp(b, want, 5), 0);
    client_OnOwnerEntry(nullptr, b, sizeof b);
    EXPECT_EQ(zone->team, 6);
    bool asked = false;
    for (int32_t i = 0; i < client_SentCount(); i++) {
        const ClientSentMessage* m = client_SentMessage(i);
        asked = asked || (m->id == CS_OWNER_ENTRY_REQUEST && m->length == 2 && le_U16(m->data) == 5);
    }
    EXPECT_TRUE(asked);
    // One byte short: nothing.
    zone->team = 0;
    client_OnOwnerEntry(nullptr, b, OWNER_ENTRY_BYTES - 1);
    EXPECT_EQ(zone->team, 0);
}

TEST_F(ZoneClient, TheZoneStatusPercentageIsTheDeepestHill)
{
    const int32_t hill = Def(6006, ITEM_MARKER);
    Dcb* big = Marker(hill, 0, 0);
    big->radius = 20 << 16;
    Dcb* small = Marker(hill, 8, 0);
    small->radius = 10 << 16;
    Dcb* owned = Marker(hill, 4, 0, 1); // a team's hill does not count
    owned->radius = 30 << 16;
    struct Case
    {
        int32_t x, y, percent;
    };
    const Case cases[] = {
        { 0, 0, 100 }, // the big hill's middle
        { 8, 0, 100 }, // 60 on the big one, 100 on the small one's middle
        { 15, 0, 30 }, // 25 on the big one, 30 on the small one
        { 0, 19, 5 }, { 0, 21, -1 }, // on no hill
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x * 100 + c.y);
        body->place.x = c.x << 16;
        body->place.y = c.y << 16;
        EXPECT_EQ(ovr_ZonePercent(body), c.percent);
    }
    EXPECT_EQ(ovr_ZonePercent(nullptr), -1);
}

} // namespace
