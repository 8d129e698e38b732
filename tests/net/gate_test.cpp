// The online gate's client: the number forms and value lines of a reply,
// and a request against a gate on loopback (answered, dropped, unanswered).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "net/gate.h"
#include "net/socket.h"
#include "platform/winsock/winsock.h"

namespace {

TEST(GateNumber, EveryFormAndItsFailures)
{
    // The radix comes from a prefix or a suffix letter. "0x1F" is 1*16 + 15 = 31, "017" is 1*8 + 7
    // = 15 and "101b" is 4 + 1 = 5. In "1bH" the closing H makes the b a hex digit, giving 27, and
    // "08" falls back to decimal because 8 is no octal digit.
    struct Case
    {
        const char* word;
        int ok;
        // Signed, so 4294967295 comes back as -1, the same 32 bits. One more, 4294967296, no
        // longer fits and is refused.
        int32_t value;
    } cases[] = {
        { "0x1F", 1, 31 }, { "0X1f", 1, 31 }, { "$1F", 1, 31 }, { "1Fh", 1, 31 }, { "1bH", 1, 27 },
        { "017", 1, 15 }, { "17o", 1, 15 }, { "17O", 1, 15 }, { "%101", 1, 5 }, { "101b", 1, 5 },
        { "12d", 1, 12 }, { "12", 1, 12 }, { "0", 1, 0 }, { "'A'", 1, 65 }, { "08", 1, 8 },
        { "4294967295", 1, -1 },
        // A '.' after the digits or a letter that is not the form's suffix.
        { "1.5", 0, 0 }, { "12x", 0, 0 }, { "0x", 0, 0 }, { "$", 0, 0 }, { "%102", 0, 0 }, { "", 0, 0 },
        { "4294967296", 0, 0 }, { "12dd", 0, 0 }, { "'AB'", 0, 0 }, { "-3", 0, 0 },
    };
    for (const Case& c : cases) {
        // No case yields 777, so finding it afterwards proves that a refused word leaves the
        // output untouched.
        int32_t v = 777;
        EXPECT_EQ(gate_ParseNumber(c.word, &v), c.ok) << c.word;
        EXPECT_EQ(v, c.ok ? c.value : 777) << c.word;
    }
}

TEST(GateReply, ValueLines)
{
    // Lines end in \r\n, \n or a lone \r, and all three must separate lines. PORT appears three
    // times with different numbers, so the value read tells which line was used.
    const char reply[] = "// VAR PORT 1\r\n"
                         "\n"
                         "var port 0x1F\r"
                         "VAR PORT 2\n"
                         "VAR NAME \"two words\" tail\r\n"
                         "VAR SHORT\n"
                         "VAR HALF 1.5\n"
                         "VAR ADDR 10.1.2.3\n"
                         "VAR BADADDR 10.1.2\n"
                         "VAR BIGADDR 10.1.2.256\n";
    int32_t n = 0;
    // The comment is skipped, the key's case ignored, the first line wins.
    EXPECT_EQ(gate_GetReplyValue(reply, "PORT", GATE_TYPE_INT, &n, 4), 0);
    EXPECT_EQ(n, 31);
    char text[8];
    EXPECT_EQ(gate_GetReplyValue(reply, "name", GATE_TYPE_TEXT, text, sizeof text), 0);
    EXPECT_STREQ(text, "two wor"); // quotes group words and are dropped; cut at size - 1
    EXPECT_EQ(gate_GetReplyValue(reply, "SHORT", GATE_TYPE_TEXT, text, sizeof text), -1); // two words only
    // The HALF line exists, so the result is 0 even though 1.5 is no number, and n keeps its 99. A
    // caller has to preset a default, as the result does not tell the two apart.
    n = 99;
    EXPECT_EQ(gate_GetReplyValue(reply, "HALF", GATE_TYPE_INT, &n, 4), 0);
    EXPECT_EQ(n, 99);
    uint32_t a = 1;
    EXPECT_EQ(gate_GetReplyValue(reply, "ADDR", GATE_TYPE_IPV4, &a, 4), 0);
    EXPECT_EQ(a, 0x0302010Au); // the first number in the lowest byte
    for (const char* key : { "BADADDR", "BIGADDR" }) {
        // Reset to 1 so that the 0 checked below must have been written. A malformed address is
        // stored as 0, unlike a malformed number, which stores nothing.
        a = 1;
        EXPECT_EQ(gate_GetReplyValue(reply, key, GATE_TYPE_IPV4, &a, 4), 0) << key;
        EXPECT_EQ(a, 0u) << key;
    }
    EXPECT_EQ(gate_GetReplyValue(reply, "NONE", GATE_TYPE_INT, &n, 4), -1);
    // PORT was read successfully above, so these two refusals come from the type 3 and from the
    // zero size, not from a missing key.
    EXPECT_EQ(gate_GetReplyValue(reply, "PORT", 3, &n, 4), -1);
    EXPECT_EQ(gate_GetReplyValue(reply, "PORT", GATE_TYPE_TEXT, text, 0), -1);
    EXPECT_EQ(gate_GetReplyValue(nullptr, "PORT", GATE_TYPE_INT, &n, 4), -1);
    EXPECT_EQ(gate_GetReplyValue(reply, nullptr, GATE_TYPE_INT, &n, 4), -1);
}

TEST(GateReply, ALineLongerThanTheBufferIsDroppedWhole)
{
    // Cut at 1,023 characters the line would read as a value of its own.
    std::string reply = "VAR KEY " + std::string(GATE_LINE_MAX, 'x') + " 5\nVAR KEY 7\n";
    int32_t n = 0;
    // Result 0 alone would not show which line was used, since a found line with an unreadable
    // number also gives 0. Only the 7 in n proves the long line was passed over.
    EXPECT_EQ(gate_GetReplyValue(reply.c_str(), "KEY", GATE_TYPE_INT, &n, 4), 0);
    EXPECT_EQ(n, 7);
}

TEST(GateScramble, IsItsOwnInverseAndHidesTheText)
{
    char text[] = "lro:tob8rakev";
    // sizeof takes in the terminator, 13 characters + 1 = 14 bytes, so it is scrambled as well.
    // Until the second call the array must be compared by length, not as a C string.
    gate_Scramble((uint8_t*)text, (int)sizeof text);
    EXPECT_NE(std::string(text, sizeof text - 1), "lro:tob8rakev");
    gate_Scramble((uint8_t*)text, (int)sizeof text);
    EXPECT_STREQ(text, "lro:tob8rakev");
}

// A gate on loopback: reads requests and answers each with the datagrams the
// test gives, in turn.
struct LoopGate
{
    WSOCKET s = WSOCK_INVALID;
    uint16_t port = 0;
    // Atomic because the test reads it while the gate's thread may still be counting.
    std::atomic<int> requests { 0 };
    // Has no lock of its own. The thread writes it before raising requests, so a test should load
    // requests first and read this afterwards.
    std::string lastRequest;
    std::atomic<bool> stop { false };
    std::thread thread;
    // Read by the thread without a lock, so it must be filled before Open starts that thread.
    std::vector<std::vector<uint8_t>> answers;

    bool Open()
    {
        if (wsock_Startup() != 0) return false;
        s = wsock_UdpSocket();
        // Port 0 lets the system pick a free one. The socket must not block, or Run could sit in a
        // receive and not notice stop.
        if (s == WSOCK_INVALID || wsock_SetNonBlocking(s) != 0 || wsock_Bind(s, WSOCK_ADDR_LOOPBACK, 0) != 0)
            return false;
        port = wsock_BoundPort(s);
        // Started last, when the socket and port are set and no longer change under the thread.
        thread = std::thread([this] { Run(); });
        return true;
    }
    void Run()
    {
        uint8_t d[2048], p[2048];
        while (!stop) {
            uint32_t from = 0;
            uint16_t fromPort = 0;
            const int got = wsock_RecvFrom(s, d, sizeof d, &from, &fromPort);
            // No datagram waiting and a receive error are treated alike: a pause of 2 ms, then
            // stop is looked at again.
            if (got <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            int n = 0, flags = 0;
            // A datagram that cannot be unframed is neither counted nor answered, so requests
            // holds well-formed ones only.
            if (socket_Unframe(d, got, p, sizeof p, &n, &flags) != 0) continue;
            // The client scrambled the text once, so scrambling it again restores it.
            gate_Scramble(p, n);
            lastRequest.assign((const char*)p, (size_t)n);
            const int k = requests++;
            // k is the count before this request, so the first gets answers[0]. Past the end of
            // the list the gate stays silent, which is how an empty list makes a gate that does
            // not answer.
            if (k < (int)answers.size())
                wsock_SendTo(s, answers[k].data(), (int)answers[k].size(), from, fromPort);
        }
    }
    ~LoopGate()
    {
        // The order matters: without stop the join would not return, and the socket may be closed
        // only once Run has finished using it.
        stop = true;
        if (thread.joinable()) thread.join();
        if (s != WSOCK_INVALID) wsock_Close(s);
        wsock_Cleanup();
    }
};

// Makes an answer as the client expects it: scrambled first and framed second, the reverse of the
// steps in Run. The text's terminator is not included.
std::vector<uint8_t> Framed(const std::string& text)
{
    std::vector<uint8_t> payload(text.begin(), text.end());
    gate_Scramble(payload.data(), (int)payload.size());
    // Room for the long header is more than the short frame needs; the vector is cut to the real
    // length afterwards.
    std::vector<uint8_t> out(payload.size() + SOCKET_LONG_HEADER);
    const int n = socket_FrameShort(payload.data(), (int)payload.size(), out.data(), (int)out.size());
    out.resize(n > 0 ? (size_t)n : 0);
    return out;
}

// Polls while the status is 1, which means still running. The 60-second limit makes a stuck
// request return 1 and fail the test instead of hanging it.
int WaitEnded(GateRequest* r)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status;
    while ((status = gate_GetStatus(r)) == 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return status;
}

TEST(GateRequest, ABadAnswerIsDroppedAndTheNextSendGetsTheReply)
{
    LoopGate gate;
    std::vector<uint8_t> bad = Framed("VAR X 1\n");
    bad[bad.size() - 1] ^= 0x55; // its CRC no longer matches
    gate.answers = { bad, Framed("VAR POSTIPPORT 7000\n") };
    ASSERT_TRUE(gate.Open());
    // The counter is not tied to one request, so the test compares against its value beforehand.
    const int32_t dropped = gate_DroppedReplies();
    GateRequest* r = gate_CreateRequest("127.0.0.1", gate.port, "lro:tob8rakev", 100, 60000, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(gate_CopyReply(r, nullptr), nullptr); // none yet
    ASSERT_EQ(gate_StartRequest(r), 0);
    ASSERT_EQ(WaitEnded(r), 0);
    // The first send drew the damaged answer and the second, an interval later, the good one.
    EXPECT_EQ(gate.requests.load(), 2);
    EXPECT_EQ(gate.lastRequest, std::string("lro:tob8rakev", 14)); // the terminator travels too
    EXPECT_EQ(gate_DroppedReplies(), dropped + 1);
    int32_t length = 0;
    char* reply = gate_CopyReply(r, &length);
    ASSERT_NE(reply, nullptr);
    EXPECT_STREQ(reply, "VAR POSTIPPORT 7000\n");
    // The text has 20 characters and the length counts a terminator, which Framed did not send.
    EXPECT_EQ(length, 21);
    int32_t port = 0;
    EXPECT_EQ(gate_GetReplyValue(reply, "POSTIPPORT", GATE_TYPE_INT, &port, 4), 0);
    EXPECT_EQ(port, 7000);
    // The reply is the caller's own copy and is released separately from the request.
    gate_FreeReply(reply);
    gate_DestroyRequest(r);
}

TEST(GateRequest, AnUnansweredRequestIsSentEachIntervalUntilItTimesOut)
{
    LoopGate gate; // reads but never answers
    ASSERT_TRUE(gate.Open());
    GateRequest* r = gate_CreateRequest("127.0.0.1", gate.port, "lro:tob8rakev", 200, 2000, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(gate_StartRequest(r), 0);
    EXPECT_EQ(WaitEnded(r), -1);
    // A send at once, then one each time more than 200 ms have passed.
    EXPECT_GE(gate_SendCount(r), 7);
    // 2000 ms hold at most 10 intervals of 200 ms, plus the send at the start: 11. The lower bound
    // of 7 leaves room for late wake-ups on a busy machine.
    EXPECT_LE(gate_SendCount(r), 11);
    EXPECT_EQ(gate_CopyReply(r, nullptr), nullptr);
    gate_DestroyRequest(r);
    EXPECT_EQ(gate_GetStatus(nullptr), -1);
    EXPECT_EQ(gate_StartRequest(nullptr), -1);
}

TEST(GateRequest, MissingTextsMakeNoRequest)
{
    EXPECT_EQ(gate_CreateRequest(nullptr, 7597, "x", 100, 100, 0), nullptr);
    // An empty host counts as missing too.
    EXPECT_EQ(gate_CreateRequest("", 7597, "x", 100, 100, 0), nullptr);
    EXPECT_EQ(gate_CreateRequest("127.0.0.1", 7597, nullptr, 100, 100, 0), nullptr);
}

} // namespace
