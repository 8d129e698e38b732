// Object-state bodies: the 5-byte head, who may pack and unpack, the checks
// on the object a body names, and the local player's object left alone.
#include "mp/msgstate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/netgame.h"
#include "frontend/cfgfile.h"
#include "mp/client.h"
#include "mp/clstatus.h"
#include "mp/msgids.h"
#include "mp/server.h"
#include "mp/serverjoin.h"
#include "soldiers/orgpack.h"
#include "soldiers/player.h"
#include "support/worldfixture.h"
#include "weapons/round.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "world/netstate.h"
#include "remoteplayer.h"
#include "worlddefs.h"

namespace {

// What the last run of ThreeBytes was given. Nothing resets these between tests, so a check on
// them means something only after a call in the same test that reached the handler.
int32_t lastMode, lastValue;
void* lastPeer;

// Packs the object's first three spare bytes, or takes them back.
int32_t ThreeBytes(NetStateCursor* c)
{
    // Noted before the room check, so a run that ends in -1 updates them too.
    lastMode = c->mode;
    lastValue = c->value;
    lastPeer = c->peer;
    // With fewer than three bytes left, neither the buffer nor the object is touched, and the
    // cursor stays where it was.
    if (c->end - c->cursor < 3)
        return -1;
    // Both pack modes copy from the object to the buffer; any other mode is taken as an unpack.
    if (c->mode == NETSTATE_SERVER_PACK || c->mode == NETSTATE_CLIENT_PACK)
        memcpy(c->cursor, c->object->work_storage, 3);
    else
        memcpy(c->object->work_storage, c->cursor, 3);
    // The cursor's advance is the class's share of the body: 5 head bytes and these 3 make the
    // length of 8 the tests expect.
    c->cursor += 3;
    return 0;
}

// A faulty class that claims more than it was given.
int32_t Overruns(NetStateCursor* c)
{
    // Nothing is written and success is returned, so the overrun shows only when the caller
    // compares the cursor with the end.
    c->cursor = c->end + 1;
    return 0;
}

// Swaps in a four-row item table and one object of type 1 holding "abc", with the client link
// started and the server role off. Tests turn on LocalServer, LocalPlayer.object or a player slot
// as they need, and TearDown puts the shared globals back.
class ObjectState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(dcb_AllocPools(), 0);
        // The table set below is a member of this test object, so the old pointer and count must
        // come back before that object is gone.
        savedDefs = ItemDefs;
        savedCount = ItemDefCount;
        // Zeroing gives rows 0 and 2 their null handler; only rows 1 and 3 get one below.
        memset(defs, 0, sizeof defs);
        defs[1].id = 6006;
        defs[1].netstate_handler = ThreeBytes;
        defs[2].id = 77; // no handler
        defs[3].id = 78;
        defs[3].netstate_handler = Overruns;
        ItemDefs = defs;
        ItemDefCount = 4;
        object = MItems + 2; // index 256 + 2 = 258
        object->type_index = 1;
        // A known starting value: finding "abc" later shows that a body was refused or skipped
        // without touching the object.
        memcpy(object->work_storage, "abc", 3);
        ASSERT_EQ(client_StartLink(nullptr, 1), 0);
        LocalServer = 0;
        LocalPlayer.object = nullptr;
    }
    void TearDown() override
    {
        ItemDefs = savedDefs;
        ItemDefCount = savedCount;
        dcb_FreePools();
        client_StopLink();
        LocalServer = ServerHasPlayer = 0;
        LocalPlayer.object = nullptr;
        round_ClearAll();
    }
    ItemDef defs[4];
    ItemDef* savedDefs = nullptr;
    int32_t savedCount = 0;
    Dcb* object = nullptr;
};

TEST_F(ObjectState, ServerPacksHeadAndClassBytes)
{
    uint8_t out[16];
    int32_t length = 0;
    // LocalServer is still 0 from SetUp, and packing is the server's job.
    EXPECT_EQ(msg_PackObjectState(object, out, sizeof out, 5, &length), -1) << "not the server";
    LocalServer = 1;
    ASSERT_EQ(msg_PackObjectState(object, out, sizeof out, 5, &length), 0);
    // Both numbers go low byte first: 258 is 0x0102 and 6006 is 0x1776. The 5 passed as the value
    // is the head's last byte, and the class's three bytes follow.
    const uint8_t expect[] = {0x02, 0x01, 0x76, 0x17, 5, 'a', 'b', 'c'}; // 258, 6006
    ASSERT_EQ(length, 8);
    EXPECT_EQ(memcmp(out, expect, 8), 0);
    EXPECT_EQ(lastMode, NETSTATE_SERVER_PACK);

    // Seven bytes leave two after the head, one fewer than ThreeBytes needs; four cannot hold even
    // the head.
    EXPECT_EQ(msg_PackObjectState(object, out, 7, 5, &length), -1) << "the class's bytes do not fit";
    EXPECT_EQ(msg_PackObjectState(object, out, 4, 5, &length), -1) << "the head does not fit";
    object->type_index = 2;
    EXPECT_EQ(msg_PackObjectState(object, out, sizeof out, 5, &length), -1) << "no handler";
    object->type_index = 3;
    EXPECT_EQ(msg_PackObjectState(object, out, sizeof out, 5, &length), -1) << "a handler that overruns";
    // A Dcb on the stack lies in none of the object pools, so a body could not name it by index.
    Dcb outside{};
    EXPECT_EQ(msg_PackObjectState(&outside, out, sizeof out, 5, &length), -1);

    // A dedicated server has no player of its own to report on.
    object->type_index = 1;
    // LocalServer is still 1 here, so the refusal comes from ServerHasPlayer being 0. Once that is
    // set, the same call runs the handler in the client's pack mode, although this machine is the
    // server.
    EXPECT_EQ(msg_PackOwnObjectState(object, out, sizeof out, 1, &length), -1);
    ServerHasPlayer = 1;
    EXPECT_EQ(msg_PackOwnObjectState(object, out, sizeof out, 1, &length), 0);
    EXPECT_EQ(lastMode, NETSTATE_CLIENT_PACK);
}

TEST_F(ObjectState, ClientAppliesTheServersState)
{
    // The value byte 0xFF is read as signed, so the handler gets -1.
    const uint8_t body[] = {0x02, 0x01, 0x76, 0x17, 0xFF, 'x', 'y', 'z'};
    ASSERT_EQ(msg_UnpackObjectState(body, sizeof body), 0);
    EXPECT_EQ(memcmp(object->work_storage, "xyz", 3), 0);
    EXPECT_EQ(lastMode, NETSTATE_CLIENT_UNPACK);
    EXPECT_EQ(lastValue, -1);

    // Never the local player's own object.
    memcpy(object->work_storage, "abc", 3);
    LocalPlayer.object = object;
    // Skipping is not an error: the result is 0, yet the bytes stay "abc".
    EXPECT_EQ(msg_UnpackObjectState(body, sizeof body), 0);
    EXPECT_EQ(memcmp(object->work_storage, "abc", 3), 0);

    // Too short for the class, or for the head.
    LocalPlayer.object = nullptr;
    EXPECT_EQ(msg_UnpackObjectState(body, 7), -1);
    EXPECT_EQ(msg_UnpackObjectState(body, 4), -1);
    EXPECT_EQ(memcmp(object->work_storage, "abc", 3), 0);
    // Index 0xFFFF is refused outright with -1. An index that is merely free or holds another type
    // gives 0 and a query instead, as the next test shows.
    const uint8_t outside[] = {0xFF, 0xFF, 0x76, 0x17, 0};
    EXPECT_EQ(msg_UnpackObjectState(outside, sizeof outside), -1);
    EXPECT_EQ(Client.channel.pending.count, 0);
}

TEST_F(ObjectState, ClientAsksAboutAnObjectItDoesNotHold)
{
    // The first body names index 258, which holds type 6006, as type 77. The second names index
    // 259 (0x0103), where no object was set up.
    struct {
        uint8_t body[8];
    } cases[] = {
        {{0x02, 0x01, 77, 0, 0, 'x', 'y', 'z'}}, // another type
        {{0x03, 0x01, 0x76, 0x17, 0, 'x', 'y', 'z'}}, // a free slot
    };
    for (auto& c : cases) {
        // Empties the queue, so the count of 1 belongs to this case alone.
        channel_Init(&Client.channel, 0);
        EXPECT_EQ(msg_UnpackObjectState(c.body, 8), 0);
        ASSERT_EQ(Client.channel.pending.count, 1);
        QueuedMessage* ask = Client.channel.pending.first;
        EXPECT_EQ(ask->id, CS_OBJECT_QUERY);
        EXPECT_EQ(ask->budget, -1);
        // The query carries just the object's index, low byte first: 02 01, then 03 01.
        ASSERT_EQ(ask->length, 2);
        EXPECT_EQ(ask->payload[0], c.body[0]);
        EXPECT_EQ(ask->payload[1], 0x01);
    }
    EXPECT_EQ(memcmp(object->work_storage, "abc", 3), 0);
}

TEST_F(ObjectState, ServerTakesReportsOnlyOnThePlayersOwnObject)
{
    ASSERT_EQ(server_StartLink(nullptr), 0);
    PlayerSlot* slot = server_OpenSlot(2, 9, 1);
    const uint8_t body[] = {0x02, 0x01, 0x76, 0x17, 3, 'r', 'e', 'p'};
    // The slot has no object yet, so a well-formed report is refused. The same bytes are accepted
    // once the slot owns the object they name.
    EXPECT_EQ(msg_UnpackOwnObjectState(slot, body, sizeof body), -1);
    EXPECT_EQ(memcmp(object->work_storage, "abc", 3), 0);
    slot->object = object;
    EXPECT_EQ(msg_UnpackOwnObjectState(slot, body, sizeof body), 0);
    EXPECT_EQ(memcmp(object->work_storage, "rep", 3), 0);
    EXPECT_EQ(lastMode, NETSTATE_SERVER_UNPACK);
    // The handler gets the reporting player's slot as its peer.
    EXPECT_EQ(lastPeer, slot);
    EXPECT_EQ(lastValue, 3);
    server_StopLink();
}

TEST_F(ObjectState, DevicesInFlightCarryTheRoundsOwnState)
{
    // The head names the launcher (258) and the round id; the class part is
    // the round's own record, not the launcher's.
    round_ClearAll();
    Orient at = {};
    RoundLaunch l = {};
    l.launchPoint = &at;
    l.weapon = round_NoSpread();
    // Forcing the id makes the head predictable: 0x1234 travels as 34 12. The old value is
    // restored before the assertion, so a failed creation cannot leave the forced id behind.
    const uint16_t saved = round_ForcedId;
    round_ForcedId = 0x1234;
    const int32_t slot = round_Create(&l);
    round_ForcedId = saved;
    ASSERT_NE(slot, ROUND_NONE);
    Dcb* r = &round_GetPool()[slot];
    // The shooter supplies the index in the head, and the round's own def supplies the handler.
    // Both are set by hand because the launch record names neither.
    round_Shooter(r) = object;
    r->def = &defs[1];
    memcpy(r->work_storage, "xyz", 3);
    LocalServer = 1;
    uint8_t out[16];
    int32_t length = 0;
    ASSERT_EQ(msg_PackLinkedObjectState(r, out, sizeof out, 2, &length), 0);
    const uint8_t expect[] = {0x02, 0x01, 0x34, 0x12, 2, 'x', 'y', 'z'};
    ASSERT_EQ(length, 8);
    EXPECT_EQ(memcmp(out, expect, 8), 0);

    // The same process now plays the client, so the round just packed is also the one that
    // receives.
    LocalServer = 0;
    const uint8_t body[] = {0x02, 0x01, 0x34, 0x12, 2, 'd', 'e', 'f'};
    EXPECT_EQ(msg_UnpackLinkedObjectState(body, sizeof body), 0);
    EXPECT_EQ(memcmp(r->work_storage, "def", 3), 0);
    EXPECT_EQ(memcmp(object->work_storage, "abc", 3), 0) << "the launcher is left alone";
    // No round has id 0x1235, so the body is passed over with 0 rather than an error.
    const uint8_t unknown[] = {0x02, 0x01, 0x35, 0x12, 2, 'g', 'h', 'i'};
    EXPECT_EQ(msg_UnpackLinkedObjectState(unknown, sizeof unknown), 0);
    // The id matches but the launcher index is 259, not 258: both must agree before the state is
    // taken.
    const uint8_t otherOwner[] = {0x03, 0x01, 0x34, 0x12, 2, 'j', 'k', 'l'};
    EXPECT_EQ(msg_UnpackLinkedObjectState(otherOwner, sizeof otherOwner), 0);
    EXPECT_EQ(memcmp(r->work_storage, "def", 3), 0);
    // The pool's storage outlives the round, so r can still be read below to show that the late
    // body changed nothing.
    round_Free(r);
    const uint8_t late[] = {0x02, 0x01, 0x34, 0x12, 2, 'm', 'n', 'o'};
    EXPECT_EQ(msg_UnpackLinkedObjectState(late, sizeof late), 0);
    EXPECT_EQ(memcmp(r->work_storage, "def", 3), 0) << "an ended round takes no state";
    round_ClearAll();
}

// Origins: far from the world's centre a compact value keeps only whole
// units, so a player's object states travel relative to the place his last
// status reported, and the client adds back what that status said.
class StateOrigin : public RemotePlayerTest
{
protected:
    // The remote player's own object, whose place becomes the origin; the other is the object
    // whose state is packed.
    Dcb* own = nullptr;
    Dcb* other = nullptr;
    void SetUp() override
    {
        hostPlays = 0;
        RemotePlayerTest::SetUp();
        server_SetSlotState(remote, SLOT_IN_GAME);
        own = &OItems[1];
        other = &OItems[2];
        // Both objects share one item row, so the handler swapped below serves either.
        for (Dcb* b : { own, other }) {
            b->type_index = item_IndexById(1);
            b->def = &ItemDefs[b->type_index];
        }
        remote->object = own;
        own->place.x = 1000 << 16;
        own->place.y = 2000 << 16;
        own->place.z = 50 << 16;
        // A quarter and a half unit beside him: below what 1000 units keep.
        other->place.x = (1000 << 16) + 0x4000;
        // This makes the offsets from his object 0.25, 1.5 and 0 units, small enough to survive
        // packing.
        other->place.y = (2001 << 16) + 0x8000;
        other->place.z = 50 << 16;
        saved = ItemDefs[other->type_index].netstate_handler;
        ItemDefs[other->type_index].netstate_handler = objstate_Player;
    }
    void TearDown() override
    {
        // Put back before the base class tears down, while the row is still the one that was
        // changed.
        ItemDefs[other->type_index].netstate_handler = saved;
        // The status handled in the test leaves an origin behind; a later test would otherwise add
        // it to its own states.
        ObjStateReceiveOrigin = {};
        RemotePlayerTest::TearDown();
    }
    ItemNetStateFn saved = nullptr;
};

TEST_F(StateOrigin, StatesAreRelativeToThePlaceTheStatusReported)
{
    // Before any status the states are absolute.
    uint8_t state[64];
    int32_t length = 0;
    ASSERT_EQ(msg_PackObjectStateFor(remote, other, state, sizeof state, OBJSTATE_FULL, &length), 0);
    ASSERT_EQ(length, (int32_t)MSG_STATE_HEAD + OBJSTATE_PLAYER_FULL_BYTES);
    // The two platform bytes come first, so x starts at offset 2.
    EXPECT_EQ(le_U16(state + MSG_STATE_HEAD + 2), 0x7D0Au) << "1000.25 keeps 1000 only";

    // Sending the status is what fixes this slot's origin, at the place his object holds now.
    ASSERT_EQ(msg_SendPlayerStatus(remote), 0);
    QueuedMessage* m = remote->channel.pending.first;
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->id, SC_PLAYER_STATUS);
    ASSERT_EQ(m->length, PLAYER_STATUS_BYTES);
    // x 1000, y 2000, z 50 units, little-endian 16.16.
    const uint8_t reference[12] = { 0, 0, 0xE8, 0x03, 0, 0, 0xD0, 0x07, 0, 0, 0x32, 0 };
    EXPECT_EQ(memcmp(m->payload, reference, 12), 0);

    // Same slot and same object as the first pack; only the status sent in between changes the
    // bytes.
    ASSERT_EQ(msg_PackObjectStateFor(remote, other, state, sizeof state, OBJSTATE_FULL, &length), 0);
    // No platform; 0.25 (0x4000) packs to 0x2000, 1.5 (0x18000) to 0xC000, 0 to 0.
    const uint8_t where[8] = { 0, 0, 0x00, 0x20, 0x00, 0xC0, 0, 0 };
    EXPECT_EQ(memcmp(state + MSG_STATE_HEAD, where, 8), 0);
    // Another player's origin is his own.
    PlayerSlot* stranger = &ServerPlayerTable->slots[remote->playerNumber == 2 ? 3 : 2];
    uint8_t absolute[64];
    // This slot was sent no status, so its x is the absolute value again, 0x7D0A.
    ASSERT_EQ(msg_PackObjectStateFor(stranger, other, absolute, sizeof absolute, OBJSTATE_FULL, &length), 0);
    EXPECT_EQ(le_U16(absolute + MSG_STATE_HEAD + 2), 0x7D0Au);

    // The client: the status gives the origin, the state lands exactly.
    LocalServer = 0;
    client_OnPlayerStatus(nullptr, m->payload, m->length);
    Dcb copy = *other;
    // Cleared so that a correct place can come only from the unpack.
    copy.place = {};
    // Run directly on the bytes after the head, so the copy need not be in a pool. The length is
    // the one left by the stranger's pack, also a full state.
    ASSERT_EQ(netstate_Run(objstate_Player, state + MSG_STATE_HEAD, length - MSG_STATE_HEAD, &copy,
                  NETSTATE_CLIENT_UNPACK, OBJSTATE_FULL, nullptr, nullptr),
        0);
    // The packed 0x2000 gives back 0x4000, and adding the origin's 1000 units restores 1000.25,
    // which the absolute form lost.
    EXPECT_EQ(copy.place.x, (1000 << 16) + 0x4000);
    EXPECT_EQ(copy.place.y, (2001 << 16) + 0x8000);
    EXPECT_EQ(copy.place.z, 50 << 16);
    LocalServer = 1;
}

} // namespace
