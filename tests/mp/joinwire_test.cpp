// The byte layouts of the join, configuration, world-transfer and report
// messages: hand-written bytes against the writers, and readers that refuse
// what runs short.
#include "mp/joinwire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(const uint8_t* p, int32_t n)
{
    return std::vector<uint8_t>(p, p + n);
}

TEST(JoinWire, TheJoinRequestIsTwelveWordsAndTheAccountName)
{
    JoinRequest j = {};
    j.version = 1;
    j.versionCheck = 1;
    j.protocol = 55;
    j.build = 3;
    j.joinKey = 0x1234;
    j.settingsSize = 176;
    j.profileValue = 7;
    memcpy(j.account, "ab", 3);
    uint8_t buf[128];
    int32_t n = wire_WriteJoin(&j, buf, sizeof buf);
    const uint8_t want[] = {
        0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, // kind, version, check, exemption
        55, 0, 0, 0, 3, 0, 0, 0, 0x34, 0x12, 0, 0, // protocol, build, key
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // reserved
        176, 0, 0, 0, 7, 0, 0, 0, 'a', 'b', 0, // settings size, profile value, account
    };
    EXPECT_EQ(Bytes(buf, n), Bytes(want, sizeof want));
    JoinRequest back;
    ASSERT_EQ(wire_ReadJoin(buf, n, &back), 0);
    EXPECT_EQ(back.joinKey, 0x1234u);
    EXPECT_STREQ(back.account, "ab");
    // Without the account's NUL the request does not read.
    EXPECT_EQ(wire_ReadJoin(buf, n - 1, &back), -1);
    EXPECT_EQ(wire_ReadJoin(buf, 20, &back), -1);
}

TEST(JoinWire, TheLinkProbeIs512BytesAndItsAnswerFollowsTheAskedSize)
{
    uint8_t buf[1024];
    LinkProbe p = { 0x01020304, 9, 256 };
    ASSERT_EQ(wire_WriteLinkProbe(&p, buf, sizeof buf), 512);
    const uint8_t head[] = { 4, 3, 2, 1, 9, 0, 0, 0, 0, 1, 0, 0 };
    EXPECT_EQ(Bytes(buf, 12), Bytes(head, 12));
    LinkProbeAnswer a = { 1, 2, 3, 256 };
    EXPECT_EQ(wire_WriteLinkProbeAnswer(&a, buf, sizeof buf), 16 + 244);
    a.size = 5000; // clamped to 512
    EXPECT_EQ(wire_WriteLinkProbeAnswer(&a, buf, sizeof buf), 16 + 500);
    a.size = 0;
    EXPECT_EQ(wire_WriteLinkProbeAnswer(&a, buf, sizeof buf), 16);
    LinkProbe back;
    EXPECT_EQ(wire_ReadLinkProbe(buf, 11, &back), -1);
}

TEST(JoinWire, AJoinAnswerCarriesTheSessionValuesOnlyWhenAccepted)
{
    uint8_t buf[64];
    JoinAnswer a = {};
    a.code = 1;
    a.serverOptions = 0x21;
    a.slotNumber = 3;
    a.slotCount = 16;
    ASSERT_EQ(wire_WriteJoinAnswer(&a, buf, sizeof buf), 23);
    EXPECT_EQ(buf[20], 0x21);
    EXPECT_EQ(buf[21], 3);
    EXPECT_EQ(buf[22], 16);
    JoinAnswer back;
    ASSERT_EQ(wire_ReadJoinAnswer(buf, 23, &back), 0);
    EXPECT_EQ(back.slotCount, 16);
    EXPECT_EQ(wire_ReadJoinAnswer(buf, 22, &back), -1);
    a.code = -2;
    ASSERT_EQ(wire_WriteJoinAnswer(&a, buf, sizeof buf), 4);
    const uint8_t denial[] = { 0xFE, 0xFF, 0xFF, 0xFF };
    EXPECT_EQ(Bytes(buf, 4), Bytes(denial, 4));
    ASSERT_EQ(wire_ReadJoinAnswer(buf, 4, &back), 0);
    EXPECT_EQ(back.code, -2);
}

TEST(JoinWire, SlotFlagsKeepOnlyRestrictionsOfListedEntries)
{
    // Three pairs: entry 4 restricted (0), entry 59 restricted (2), entry 7
    // with value 1 (not a restriction), and entry 60 (outside the list).
    const uint8_t msg[] = { 4, 4, 0, 59, 2, 7, 3, 60, 0 };
    uint8_t flags[WEAPON_RULES];
    ASSERT_EQ(wire_ReadSlotFlags(msg, sizeof msg, flags), 0);
    for (int i = 0; i < WEAPON_RULES; i++) {
        uint8_t want = i == 4 ? 0 : i == 59 ? 2 : 1;
        EXPECT_EQ(flags[i], want) << i;
    }
    // A count that runs past the payload is refused whole.
    EXPECT_EQ(wire_ReadSlotFlags(msg, 6, flags), -1);
}

TEST(JoinWire, StaticBatchRecordsAre27BytesOrTwoForAnEmptyPlace)
{
    WireStatic r[2] = {};
    r[0].itemId = 0;
    r[1].itemId = 6006;
    r[1].x = 0x10000;
    r[1].team = 3;
    uint8_t buf[256];
    int32_t n = wire_WriteStaticBatch(12, r, 2, buf, sizeof buf);
    EXPECT_EQ(n, 4 + 2 + 27);
    const uint8_t head[] = { 12, 0, 2, 0, 0, 0, 0x76, 0x17, 0, 0, 1, 0 };
    EXPECT_EQ(Bytes(buf, sizeof head), Bytes(head, sizeof head));
    int32_t first = 0, count = 0;
    WireStatic back[STATIC_BATCH_MAX];
    ASSERT_EQ(wire_ReadStaticBatch(buf, n, &first, back, &count), 0);
    EXPECT_EQ(first, 12);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(back[1].team, 3);
    EXPECT_EQ(wire_ReadStaticBatch(buf, n - 1, &first, back, &count), -1);
    buf[2] = 9; // more than eight records
    EXPECT_EQ(wire_ReadStaticBatch(buf, n, &first, back, &count), -1);
}

TEST(JoinWire, AMarkerBatchIsAlways284BytesWithAtMostFiveRecords)
{
    WireMarker m[7] = {};
    for (int i = 0; i < 7; i++) m[i].itemId = (int16_t)(6000 + i);
    uint8_t buf[512];
    memset(buf, 0xAA, sizeof buf);
    ASSERT_EQ(wire_WriteMarkerBatch(10, m, 7, buf, sizeof buf), 284);
    EXPECT_EQ(buf[2], 5); // the count
    for (int i = 4 + 5 * 28; i < 284; i++) ASSERT_EQ(buf[i], 0) << i;
    int32_t first = 0, count = 0;
    WireMarker back[MARKER_BATCH_ROOM];
    ASSERT_EQ(wire_ReadMarkerBatch(buf, 284, &first, back, &count), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(back[4].itemId, 6004);
    // A count above ten reads ten; a short payload reads nothing.
    buf[2] = 40;
    ASSERT_EQ(wire_ReadMarkerBatch(buf, 284, &first, back, &count), 0);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(wire_ReadMarkerBatch(buf, 283, &first, back, &count), -1);
}

TEST(JoinWire, PeopleAndMovingObjectsReadBackAndRefuseShortPayloads)
{
    WirePerson p = {};
    p.index = 5;
    p.kind = 3;
    p.itemId = 77;
    memcpy(p.name, "Bob", 4);
    p.mountedLink = 0x1234;
    uint8_t buf[256];
    int32_t n = wire_WriteCreatePerson(&p, buf, sizeof buf);
    // index and kind, id, player id, "Bob", flags, position, yaw, four bytes,
    // appearance, four bytes, the mounted-on link
    EXPECT_EQ(n, 3 + 2 + 4 + 4 + 2 + 12 + 4 + 4 + 6 + 4 + 2);
    WirePerson back;
    ASSERT_EQ(wire_ReadCreatePerson(buf, n, &back), 0);
    EXPECT_STREQ(back.name, "Bob");
    EXPECT_EQ(back.mountedLink, 0x1234);
    EXPECT_EQ(wire_ReadCreatePerson(buf, n - 1, &back), -1);
    p.kind = 0;
    EXPECT_EQ(wire_WriteCreatePerson(&p, buf, sizeof buf), 3);

    WireMoving m = {};
    m.index = 1199;
    m.itemId = 6006;
    memcpy(m.name, "truck", 6);
    m.aiA = 9;
    n = wire_WriteCreateItem(&m, 0, buf, sizeof buf);
    EXPECT_EQ(n, 4 + 1 + 4 + 12 + 4 + 4 + 1 + 4 + 2 + 8 + 2); // the name and AI values are not sent
    WireMoving mb;
    ASSERT_EQ(wire_ReadCreateItem(buf, n, &mb), 0);
    EXPECT_EQ(mb.index, 1199);
    EXPECT_EQ(mb.aiA, 0u);
    EXPECT_EQ(wire_ReadCreateItem(buf, n - 1, &mb), -1);
}

TEST(JoinWire, AWriterSkipsWhatDoesNotFitAndCountsIt)
{
    uint8_t buf[8];
    memset(buf, 0xEE, sizeof buf);
    MsgBuild b = mb_Make(buf, 6);
    mb_U32(&b, 0x11223344);
    mb_U32(&b, 0x55667788); // does not fit: skipped
    mb_U16(&b, 0x99AA); // counted after the skipped field: past the end too
    EXPECT_EQ(b.len, 10);
    EXPECT_EQ(buf[3], 0x11);
    EXPECT_EQ(buf[4], 0xEE);
    EXPECT_EQ(buf[6], 0xEE);
}

} // namespace
