// Handler tables and the dispatcher: which handler each message of a packet
// reaches, in which pass, and what happens to messages that do not fit.
#include "mp/msgtable.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mp/channel.h"
#include "mp/recorder.h"
#include "core/netgame.h"

namespace {


const MessageHandlerEntry kTable[] = {
    {7, &MsgTableContext, Record<7>, 0},
    {3, &MsgTableContext, Record<3>, 0},
    {12, &MsgTableContext, Record<12>, 0},
    {0, nullptr, nullptr, 0},
};

class Dispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        calls.clear();
        ASSERT_EQ(msg_BuildHandlerIndex(&index, &count, kTable), 0);
        channel = new MessageChannel();
    }
    void TearDown() override
    {
        msg_BuildHandlerIndex(&index, &count, nullptr);
        delete channel;
    }
    int32_t Run(const std::vector<uint8_t>& bytes, uint32_t pass, MsgHandlerFn fallback = Record<-1>)
    {
        return msg_DispatchMessages(channel, index, count, fallback, &user, bytes.data(), (int32_t)bytes.size(), pass);
    }
    const MessageHandlerEntry** index = nullptr;
    int32_t count = 0;
    MessageChannel* channel = nullptr;
    int user = 0;
};

TEST(HandlerIndex, IndexByIdAndRebuild)
{
    const MessageHandlerEntry** index = nullptr;
    int32_t count = 0;
    ASSERT_EQ(msg_BuildHandlerIndex(&index, &count, kTable), 0);
    ASSERT_EQ(count, 13);
    EXPECT_EQ(index[3], &kTable[1]);
    EXPECT_EQ(index[7], &kTable[0]);
    EXPECT_EQ(index[12], &kTable[2]);
    EXPECT_EQ(index[0], nullptr);
    EXPECT_EQ(index[11], nullptr);

    // Same size: the array is kept and refilled.
    const MessageHandlerEntry** first = index;
    ASSERT_EQ(msg_BuildHandlerIndex(&index, &count, kTable), 0);
    EXPECT_EQ(index, first);

    // A table whose first row ends it frees the index.
    const MessageHandlerEntry empty[] = {{5, nullptr, Record<5>, 0}};
    ASSERT_EQ(msg_BuildHandlerIndex(&index, &count, empty), 0);
    EXPECT_EQ(index, nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(Dispatch, MixedPacketRunsInOrder)
{
    const std::vector<uint8_t> packet = {
        0x80, 7, 3, 'a', 'b', 'c', // one-byte length
        0x00, 3, // no payload
        0x40, 12, 0x02, 0x00, 'x', 'y', // u16 length
        0x80, 200, 1, 'z', // id without a row: the default handler
        0xC0, 3, // both length bits: no length, no payload
        0x80, 12, 1, 'q', // next message right after the id byte above
    };
    EXPECT_EQ(Run(packet, 0), (int32_t)packet.size());
    ASSERT_EQ(calls.size(), 6u);
    const RecordedCall expect[] = {{7, &user, "abc"}, {3, &user, ""}, {12, &user, "xy"}, {-1, &user, "z"}, {3, &user, ""}, {12, &user, "q"}};
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(calls[i].id, expect[i].id) << i;
        EXPECT_EQ(calls[i].user, expect[i].user) << i;
        EXPECT_EQ(calls[i].payload, expect[i].payload) << i;
    }
}

TEST_F(Dispatch, UnknownIdsWithoutDefaultAreSkipped)
{
    EXPECT_EQ(Run({0x80, 13, 1, 'a', 0x00, 7}, 0, nullptr), 6);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, 7);
}

TEST_F(Dispatch, PassesAndTheAcknowledgementFlag)
{
    // reliable 7, unreliable 3, plain 12
    const std::vector<uint8_t> packet = {0x90, 7, 1, 'r', 0x08, 3, 0x80, 12, 1, 'p'};
    struct {
        uint32_t pass;
        std::vector<int> handled;
    } cases[] = {
        {0, {7, 3, 12}},
        {MSG_PASS_EARLY, {3}},
        {MSG_PASS_SKIP_EARLY, {7, 12}},
    };
    for (auto& c : cases) {
        calls.clear();
        channel->ackWanted = 0;
        Run(packet, c.pass);
        std::vector<int> got;
        for (auto& call : calls)
            got.push_back(call.id);
        EXPECT_EQ(got, c.handled) << c.pass;
        EXPECT_EQ(channel->ackWanted, 1) << "a reliable message wants an answer in every pass";
    }
    channel->ackWanted = 0;
    Run({0x08, 3, 0x80, 12, 1, 'p'}, 0);
    EXPECT_EQ(channel->ackWanted, 0);
}

TEST_F(Dispatch, MessageRunningPastTheEndStopsTheWalk)
{
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"payload one byte short", {0x00, 3, 0x80, 7, 4, 'a', 'b', 'c'}},
        {"u16 length cut", {0x00, 3, 0x40, 7, 0x01}},
        {"one-byte length missing", {0x00, 3, 0x80, 7}},
        {"lone flags byte", {0x00, 3, 0x90}},
        {"u16 length far past the end", {0x00, 3, 0x40, 7, 0xFF, 0xFF, 'a', 0x00, 12}},
    };
    for (auto& c : cases) {
        calls.clear();
        channel->ackWanted = 0;
        EXPECT_EQ(Run(c.bytes, 0), -1) << c.what;
        ASSERT_EQ(calls.size(), 1u) << c.what;
        EXPECT_EQ(calls[0].id, 3) << c.what;
        EXPECT_EQ(channel->ackWanted, 0) << c.what;
        EXPECT_EQ(msg_MeasureMessages(c.bytes.data(), (int32_t)c.bytes.size()), 2) << c.what;
    }
}

// The message layout read byte by byte, as the format gives it: the
// reference the walks are held to.
int32_t ReferenceHeader(const std::vector<uint8_t>& d, size_t pos, MessageSpan* out)
{
    if (d.size() - pos < 2) return -1;
    const uint8_t flags = d[pos], id = d[pos + 1];
    size_t p = pos + 2, size = 0;
    if ((flags & 0xC0) == 0x80) {
        if (d.size() - p < 1) return -1;
        size = d[p];
        p += 1;
    } else if ((flags & 0xC0) == 0x40) {
        if (d.size() - p < 2) return -1;
        size = d[p] | (d[p + 1] << 8);
        p += 2;
    }
    if (d.size() - p < size) return -1;
    *out = MessageSpan {(uint16_t)p, (uint16_t)size, flags, id};
    return 0;
}

// Messages of every length form, reliable, unreliable or neither, for ids
// with and without a row; the last is often cut short or given a length
// that runs past the end.
std::vector<uint8_t> RandomBody(std::mt19937& random)
{
    static const uint8_t kIds[] = {3, 7, 12, 200};
    static const uint8_t kForms[] = {0x00, 0x80, 0x40, 0xC0};
    static const uint8_t kKinds[] = {0x00, 0x10, 0x08};
    std::vector<uint8_t> d;
    const int messages = (int)(random() % 12);
    for (int m = 0; m < messages; m++) {
        const uint8_t form = kForms[random() % 4];
        d.push_back((uint8_t)(form | kKinds[random() % 3]));
        d.push_back(kIds[random() % 4]);
        size_t size = 0;
        if (form == 0x80) {
            size = random() % 20;
            d.push_back((uint8_t)size);
        } else if (form == 0x40) {
            size = random() % 300;
            d.push_back((uint8_t)size);
            d.push_back((uint8_t)(size >> 8));
        }
        for (size_t i = 0; i < size; i++)
            d.push_back((uint8_t)random());
    }
    switch (random() % 4) {
    case 0:
        if (!d.empty()) d.resize(random() % d.size());
        break;
    case 1:
        d.push_back(0x40);
        d.push_back(7);
        d.push_back(0xFF);
        d.push_back(0x7F);
        break;
    default:
        break;
    }
    return d;
}

TEST_F(Dispatch, NotedSpansWalkAsTheCheckedWalkOnRandomPackets)
{
    std::mt19937 random(77);
    for (int round = 0; round < 2000; round++) {
        const std::vector<uint8_t> d = RandomBody(random);
        std::vector<MessageSpan> want;
        size_t end = 0;
        for (MessageSpan m; ReferenceHeader(d, end, &m) == 0; end = (size_t)m.payload + m.size)
            want.push_back(m);

        MessageSpan spans[64];
        int32_t n = -1;
        const int32_t length = (int32_t)d.size();
        ASSERT_EQ(msg_MeasureSpans(d.data(), length, spans, 64, &n), (int32_t)end) << round;
        ASSERT_EQ(msg_MeasureMessages(d.data(), length), (int32_t)end) << round;
        ASSERT_EQ(n, (int32_t)want.size()) << round;
        for (int32_t i = 0; i < n; i++) {
            EXPECT_EQ(spans[i].payload, want[(size_t)i].payload) << round << " " << i;
            EXPECT_EQ(spans[i].size, want[(size_t)i].size) << round << " " << i;
            EXPECT_EQ(spans[i].flags, want[(size_t)i].flags) << round << " " << i;
            EXPECT_EQ(spans[i].id, want[(size_t)i].id) << round << " " << i;
        }
        for (uint32_t pass : {0u, (uint32_t)MSG_PASS_EARLY, (uint32_t)MSG_PASS_SKIP_EARLY}) {
            calls.clear();
            channel->ackWanted = 0;
            Run(d, pass);
            const std::vector<RecordedCall> checked = calls;
            const uint8_t checkedAck = channel->ackWanted;
            calls.clear();
            channel->ackWanted = 0;
            msg_DispatchSpans(channel, index, count, Record<-1>, &user, d.data(), spans, n, pass);
            ASSERT_EQ(calls.size(), checked.size()) << round << " pass " << pass;
            for (size_t i = 0; i < calls.size(); i++) {
                EXPECT_EQ(calls[i].id, checked[i].id) << round << " " << i;
                EXPECT_EQ(calls[i].payload, checked[i].payload) << round << " " << i;
            }
            EXPECT_EQ(channel->ackWanted, checkedAck) << round << " pass " << pass;
        }
    }
}

// Runs of messages with one-byte lengths, mostly of one size, broken by a
// message of another size or form, and often cut inside the run: the measure
// steps through such runs by their stride and must still stop where the
// reference does, noting the same spans as far as its room goes.
TEST(MessageSpans, RunsOfOneSizeMeasureAsTheReference)
{
    std::mt19937 random(2026);
    for (int round = 0; round < 3000; round++) {
        std::vector<uint8_t> d;
        const uint8_t size = (uint8_t)(random() % 24);
        const int messages = 1 + (int)(random() % 40);
        for (int m = 0; m < messages; m++) {
            uint8_t flags = (uint8_t)(MSGF_LEN8 | (random() % 2 ? MSGF_UNRELIABLE : MSGF_RELIABLE));
            uint8_t length = size;
            switch (random() % 16) {
            case 0: length = (uint8_t)(size + 1); break; // a longer one inside the run
            case 1: length = size ? (uint8_t)(size - 1) : 0; break;
            case 2: flags = (uint8_t)(flags & ~MSGF_LENMASK); break; // no payload, the length byte is the next head
            case 3: flags = (uint8_t)((flags & ~MSGF_LENMASK) | MSGF_LEN16); break;
            default: break;
            }
            d.push_back(flags);
            d.push_back((uint8_t)(m % 7));
            d.push_back(length);
            if ((flags & MSGF_LENMASK) == MSGF_LEN16) d.push_back(0);
            const size_t payload = (flags & MSGF_LENMASK) == 0 ? 0 : length;
            for (size_t i = 0; i < payload; i++)
                d.push_back((uint8_t)random());
        }
        if (random() % 2 && !d.empty()) d.resize(random() % d.size());

        std::vector<MessageSpan> want;
        size_t end = 0;
        for (MessageSpan m; ReferenceHeader(d, end, &m) == 0; end = (size_t)m.payload + m.size)
            want.push_back(m);
        const int32_t capacity = (int32_t)(random() % 48);
        std::vector<MessageSpan> spans((size_t)capacity + 1);
        spans[(size_t)capacity].id = 0xEE; // must stay untouched
        int32_t n = -1;
        ASSERT_EQ(msg_MeasureSpans(d.data(), (int32_t)d.size(), spans.data(), capacity, &n), (int32_t)end) << round;
        ASSERT_EQ(n, (int32_t)want.size()) << round;
        for (int32_t i = 0; i < n && i < capacity; i++) {
            EXPECT_EQ(spans[(size_t)i].payload, want[(size_t)i].payload) << round << " " << i;
            EXPECT_EQ(spans[(size_t)i].size, want[(size_t)i].size) << round << " " << i;
            EXPECT_EQ(spans[(size_t)i].flags, want[(size_t)i].flags) << round << " " << i;
            EXPECT_EQ(spans[(size_t)i].id, want[(size_t)i].id) << round << " " << i;
        }
        EXPECT_EQ(spans[(size_t)capacity].id, 0xEE) << round;
    }
}

TEST(MessageSpans, ShortTailsAndTheNoteCapacity)
{
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t whole, messages;
    } cases[] = {
        {"one-byte length of 0 as the last three bytes", {0x00, 3, 0x80, 7, 0}, 5, 2},
        {"both length bits as the last two bytes", {0x00, 3, 0xC0, 7}, 4, 2},
        {"u16 length of 0 as the last four bytes", {0x00, 3, 0x40, 7, 0, 0}, 6, 2},
        {"u16 length with one byte of it", {0x00, 3, 0x40, 7, 0}, 2, 1},
        {"one-byte length of 1 with no payload", {0x00, 3, 0x80, 7, 1}, 2, 1},
    };
    for (auto& c : cases) {
        MessageSpan spans[4];
        int32_t n = -1;
        EXPECT_EQ(msg_MeasureSpans(c.bytes.data(), (int32_t)c.bytes.size(), spans, 4, &n), c.whole) << c.what;
        EXPECT_EQ(n, c.messages) << c.what;
    }

    // Six empty messages into room for two: all six counted, two noted,
    // nothing written past the room.
    const std::vector<uint8_t> six = {0x00, 1, 0x00, 2, 0x00, 3, 0x00, 4, 0x00, 5, 0x00, 6};
    MessageSpan spans[3] = {};
    spans[2].id = 99;
    int32_t n = 0;
    EXPECT_EQ(msg_MeasureSpans(six.data(), (int32_t)six.size(), spans, 2, &n), 12);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(spans[0].id, 1);
    EXPECT_EQ(spans[1].id, 2);
    EXPECT_EQ(spans[1].payload, 4);
    EXPECT_EQ(spans[2].id, 99);

    // Past 65,535 bytes nothing is noted, and the count says so even for two
    // messages: one of 65,535 payload bytes (a u16 length) and one empty.
    std::vector<uint8_t> big(4 + 0xFFFF + 2, 0);
    big[0] = MSGF_LEN16;
    big[1] = 7;
    big[2] = big[3] = 0xFF;
    big[4 + 0xFFFF + 1] = 8;
    MessageSpan room[4] = {};
    room[0].id = 99;
    EXPECT_EQ(msg_MeasureSpans(big.data(), (int32_t)big.size(), room, 4, &n), (int32_t)big.size());
    EXPECT_GT(n, 4);
    EXPECT_EQ(room[0].id, 99);
}

// A run of one-byte-length messages of one size, worked out by hand: the
// kind bits and the id may change inside a run, the form or the length byte
// may not; a run of 1-byte payloads (4-byte messages) ends exactly at the
// last byte; and a note room smaller than the run notes its start and still
// counts the rest.
TEST(MessageSpans, RunsWorkedOutByHand)
{
    const std::vector<uint8_t> d = {
        0x88, 2, 1, 'a', // 0: run of 1-byte payloads starts (payload at 3)
        0x90, 2, 1, 'b', // 4: reliable instead of unreliable: still the run (7)
        0x80, 9, 1, 'c', // 8: another id: still the run (11)
        0x40, 9, 1, 0, 'd', // 12: the same length byte in the u16 form ends it (payload at 16)
        0x88, 3, 2, 'e', 'f', // 17: a run of 2-byte payloads (20)
        0x88, 3, 1, 'g', // 22: a length byte of 1 ends it (25)
        0x08, 4, // 26: no payload (28)
        0x88, 5, 1, 'h', // 28: last of a new run, its byte the data's last (31)
    };
    const MessageSpan want[] = {
        {3, 1, 0x88, 2}, {7, 1, 0x90, 2}, {11, 1, 0x80, 9}, {16, 1, 0x40, 9},
        {20, 2, 0x88, 3}, {25, 1, 0x88, 3}, {28, 0, 0x08, 4}, {31, 1, 0x88, 5},
    };
    MessageSpan spans[9] = {};
    spans[8].id = 0xEE;
    int32_t n = -1;
    ASSERT_EQ(msg_MeasureSpans(d.data(), (int32_t)d.size(), spans, 8, &n), 32);
    ASSERT_EQ(n, 8);
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(spans[i].payload, want[i].payload) << i;
        EXPECT_EQ(spans[i].size, want[i].size) << i;
        EXPECT_EQ(spans[i].flags, want[i].flags) << i;
        EXPECT_EQ(spans[i].id, want[i].id) << i;
    }
    EXPECT_EQ(spans[8].id, 0xEE);

    // The last byte missing: the final message is not whole.
    ASSERT_EQ(msg_MeasureSpans(d.data(), 31, spans, 8, &n), 28);
    EXPECT_EQ(n, 7);

    // Five 3-byte payloads into room for two: two noted, five counted, the
    // third message's bytes cut after its length byte.
    std::vector<uint8_t> five;
    for (int m = 0; m < 5; m++)
        five.insert(five.end(), {0x88, (uint8_t)(10 + m), 3, 'x', 'y', 'z'});
    MessageSpan two[3] = {};
    two[2].id = 0xEE;
    ASSERT_EQ(msg_MeasureSpans(five.data(), 30, two, 2, &n), 30);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(two[0].payload, 3);
    EXPECT_EQ(two[1].payload, 9);
    EXPECT_EQ(two[1].id, 11);
    EXPECT_EQ(two[2].id, 0xEE);
    ASSERT_EQ(msg_MeasureSpans(five.data(), 15, two, 2, &n), 12);
    EXPECT_EQ(n, 2);

    // One-byte lengths of 0 (3-byte messages) run as well.
    const std::vector<uint8_t> empty = {0x80, 1, 0, 0x88, 2, 0, 0x80, 3, 0};
    ASSERT_EQ(msg_MeasureSpans(empty.data(), (int32_t)empty.size(), spans, 8, &n), 9);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(spans[2].payload, 9);
    EXPECT_EQ(spans[2].size, 0);
    EXPECT_EQ(spans[2].id, 3);
}

// A plain pass from the notes, by hand: without a channel nothing is
// flagged and every message still runs; an id beyond the index, an id
// without a row and a row without a handler go to the default handler; an
// empty payload comes as a null pointer.
TEST(MessageSpans, PlainPassFromTheNotesByHand)
{
    const MessageHandlerEntry table[] = {
        {3, &MsgTableContext, Record<3>, 0},
        {5, &MsgTableContext, nullptr, 0},
        {0, nullptr, nullptr, 0},
    };
    const MessageHandlerEntry** index = nullptr;
    int32_t count = 0;
    ASSERT_EQ(msg_BuildHandlerIndex(&index, &count, table), 0);
    const std::vector<uint8_t> d = {0x90, 3, 1, 'a', 0x00, 3, 0x80, 5, 1, 'b', 0x80, 4, 1, 'c', 0x88, 200, 2, 'd', 'e'};
    MessageSpan spans[8];
    int32_t n = 0;
    ASSERT_EQ(msg_MeasureSpans(d.data(), (int32_t)d.size(), spans, 8, &n), (int32_t)d.size());
    ASSERT_EQ(n, 5);
    int user = 0;
    calls.clear();
    msg_DispatchSpans(nullptr, index, count, Record<-1>, &user, d.data(), spans, n, 0);
    const RecordedCall want[] = {{3, &user, "a"}, {3, &user, ""}, {-1, &user, "b"}, {-1, &user, "c"}, {-1, &user, "de"}};
    ASSERT_EQ(calls.size(), 5u);
    for (size_t i = 0; i < 5; i++) {
        EXPECT_EQ(calls[i].id, want[i].id) << i;
        EXPECT_EQ(calls[i].user, want[i].user) << i;
        EXPECT_EQ(calls[i].payload, want[i].payload) << i;
    }

    // With a channel: the reliable first message asks for an answer; with no
    // default handler the ids without one are passed over.
    MessageChannel* channel = new MessageChannel();
    calls.clear();
    msg_DispatchSpans(channel, index, count, nullptr, &user, d.data(), spans, n, 0);
    EXPECT_EQ(channel->ackWanted, 1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].payload, "");
    channel->ackWanted = 0;
    msg_DispatchSpans(channel, index, count, nullptr, &user, d.data(), spans + 1, n - 1, 0);
    EXPECT_EQ(channel->ackWanted, 0);
    delete channel;
    msg_BuildHandlerIndex(&index, &count, nullptr);
}

TEST(ConnectionClass, LinkStepByConnectionType)
{
    struct {
        int32_t type, localServer, lanMode, step;
    } cases[] = {
        {0, 0, 4, 1}, {1, 0, 4, 12}, {4, 1, 4, 12}, {5, 0, 4, 12}, {6, 0, 4, 12},
        {2, 0, 1, 6}, {2, 1, 1, 12}, {2, 1, 2, 6}, {2, 1, 4, 3}, {2, 1, 7, 3},
        {3, 1, 4, 6}, {7, 0, 4, 1}, {-1, 0, 4, 1},
    };
    for (auto& c : cases) {
        LocalServer = c.localServer;
        NetLanMode = c.lanMode;
        EXPECT_EQ(msg_ConnectionClass(c.type), c.step) << c.type << " " << c.localServer << " " << c.lanMode;
    }
    LocalServer = 0;
    NetLanMode = 4;
}

TEST(HostPlayerLimit, ByLinkSpeed)
{
    struct {
        int32_t id, mode, countHost, players;
    } cases[] = {
        {5, 0, 0, 7}, // 128 kbit/s / 9 / 2 = 7.1
        {5, 0, 1, 8},
        {5, 1, 0, 3}, // halved: 3.6
        {5, -1, 1, 4},
        {0, 0, 0, 1}, // 33 x 0.1 / 2 = 1.65
        {0, 0, 1, 2},
        {0, 1, 0, 1}, // 0.8 rises to 1
        {18, 0, 0, 16}, // T3: capped
        {18, 0, 1, 16},
        {19, 0, 0, 1}, // no such row
        {-1, 0, 1, 2},
    };
    for (auto& c : cases)
        EXPECT_EQ(msg_HostPlayerLimit(c.id, c.mode, c.countHost), c.players) << c.id << " " << c.mode << " " << c.countHost;
    EXPECT_STREQ(LinkSpeeds[12].name, "640K_CABLEMODEM_DSL");
    EXPECT_EQ(LinkSpeeds[19].id, -1);
}

} // namespace
