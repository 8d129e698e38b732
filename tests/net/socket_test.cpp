// The datagram framing (CRC in the header or hidden in the payload's low
// bits, the long form, the compressed form) and the socket's binding rules.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/net.h"
#include "net/netmem.h"
#include "net/socket.h"
#include "nettest.h"
#include "platform/winsock/winsock.h"
#include "support/rleplugin.h"

using namespace nettest;

namespace {

// The functions under test work on one shared socket, one plug-in registry and one datagram queue,
// so state could pass from test to test. The fixture clears these after each test, also when an
// ASSERT ended it early. OpenForSeams replaces the network with queued datagrams.
class SocketTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        // Closed before the count below, so that a test may end with its socket open and still
        // pass; a count above zero then means that some other socket was left behind.
        socket_Close();
        compress_SetBuiltin(nullptr, nullptr);
        dgram_Clear();
        EXPECT_EQ(wsock_TestOpenSockets(), 0);
    }

    // Opens a client socket (bound, never used on the network here) so the
    // receive seam can feed socket_Receive.
    void OpenForSeams()
    {
        uint16_t port = 0;
        // ASSERT macros return without a value, so a helper that uses them has to be void. A
        // failure here leaves the helper, not the calling test.
        ASSERT_EQ(socket_Open(SOCKET_BIND_CLIENT, &port, 3874), 0);
        dgram_Install();
    }

    // Queues one datagram as if it came from loopback port 4000 and receives it into a buffer of
    // capacity bytes. The result code is returned, not asserted, because callers test refusals
    // through here too.
    int ReceiveBytes(const std::vector<uint8_t>& d, std::vector<uint8_t>* payload, int capacity = 65536)
    {
        dgram_Queue(d, WSOCK_ADDR_LOOPBACK, 4000);
        payload->assign((size_t)capacity, 0);
        // A receive that left length unset would make the resize below throw, since -1 becomes the
        // largest size_t. So socket_Receive has to set it on refusals as well.
        int length = -1;
        int r = socket_Receive(payload->data(), capacity, nullptr, nullptr, &length);
        payload->resize((size_t)length);
        return r;
    }
};

// Bytes 1..31: CRC-32/MPEG-2 0x371E595E (worked out by hand with the
// polynomial, outside this code) goes in the header as it is.
TEST_F(SocketTest, ShortPayloadCarriesItsCrcInTheHeader)
{
    // One byte short of the 32 that a 32-bit CRC needs at one bit per byte, so this is the longest
    // payload whose CRC stands openly in the header.
    uint8_t p[31];
    for (int i = 0; i < 31; i++)
        p[i] = (uint8_t)(i + 1);
    uint8_t out[64];
    ASSERT_EQ(socket_FrameShort(p, 31, out, sizeof out), 35);
    EXPECT_EQ(le_U32(out), 0x371E595Eu);
    EXPECT_EQ(memcmp(out + 4, p, 31), 0);
    uint8_t back[64];
    int n = 0, flags = 0;
    ASSERT_EQ(socket_Unframe(out, 35, back, sizeof back, &n, &flags), 0);
    EXPECT_EQ(n, 31);
    EXPECT_EQ(memcmp(back, p, 31), 0);
}

// Bytes 0x40..0x5F: CRC 0xCCA8773F. Its bits replace the low bits of the 32
// bytes; the displaced bits (alternating 0, 1) make the header 0xAAAAAAAA.
TEST_F(SocketTest, LongerPayloadHidesItsCrcAndComesBackBitExact)
{
    uint8_t p[32];
    for (int i = 0; i < 32; i++)
        p[i] = (uint8_t)(0x40 + i);
    // CRC bit i lands in the low bit of byte i, lowest first. The CRC's low byte 0x3F reads 1, 1,
    // 1, 1, 1, 1, 0, 0 from bit 0, so 0x40 becomes 0x41 and 0x47 becomes 0x46.
    static const uint8_t kBody[32] = { 0x41, 0x41, 0x43, 0x43, 0x45, 0x45, 0x46, 0x46, 0x49, 0x49, 0x4b, 0x4a, 0x4d,
        0x4d, 0x4f, 0x4e, 0x50, 0x50, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x58, 0x5b, 0x5b, 0x5c, 0x5c, 0x5f,
        0x5f };
    uint8_t out[64];
    ASSERT_EQ(socket_FrameShort(p, 32, out, sizeof out), 36);
    // Header bit i keeps the low bit that payload byte i gave up. The odd bytes 0x41, 0x43 and so
    // on set the odd bits, which is what lets Unframe restore the payload.
    EXPECT_EQ(le_U32(out), 0xAAAAAAAAu);
    EXPECT_EQ(memcmp(out + 4, kBody, 32), 0);
    uint8_t back[64];
    int n = 0, flags = 0;
    ASSERT_EQ(socket_Unframe(out, 36, back, sizeof back, &n, &flags), 0);
    ASSERT_EQ(n, 32);
    EXPECT_EQ(memcmp(back, p, 32), 0);
    // Any flipped bit, in the header or the payload, is caught.
    for (int bit : { 0, 31, 32, 40, 36 * 8 - 1 }) {
        // The chosen bits are the header's first and last (0, 31), two low bits that carry the CRC
        // (32, 40) and the last payload byte's top bit (287). A fresh copy keeps the flips from
        // adding up.
        uint8_t bad[36];
        memcpy(bad, out, 36);
        bad[bit / 8] ^= (uint8_t)(1u << (bit % 8));
        EXPECT_EQ(socket_Unframe(bad, 36, back, sizeof back, &n, &flags), SOCKET_CRC_MISMATCH) << "bit " << bit;
    }
}

// A payload whose first 32 bytes are all even leaves a zero header word,
// which reads as the long form first; the second reading accepts it.
TEST_F(SocketTest, ZeroHiddenWordIsAcceptedByTheSecondReading)
{
    uint8_t p[34];
    for (int i = 0; i < 32; i++)
        p[i] = (uint8_t)(2 * i);
    // Bytes past the 32nd carry no CRC bits: these two are odd, yet they leave the header word at
    // zero and end kFramed unchanged.
    p[32] = 1;
    p[33] = 3;
    // Framed by hand: CRC 0xB42D4550 spread over the low bits.
    static const uint8_t kFramed[38] = { 0, 0, 0, 0, 0x00, 0x02, 0x04, 0x06, 0x09, 0x0a, 0x0d, 0x0e, 0x11, 0x12,
        0x15, 0x16, 0x18, 0x1a, 0x1d, 0x1e, 0x21, 0x22, 0x25, 0x27, 0x28, 0x2b, 0x2c, 0x2e, 0x30, 0x32, 0x35, 0x36,
        0x39, 0x3b, 0x3c, 0x3f, 0x01, 0x03 };
    uint8_t out[64];
    ASSERT_EQ(socket_FrameShort(p, 34, out, sizeof out), 38);
    EXPECT_EQ(memcmp(out, kFramed, 38), 0);
    uint8_t back[64];
    int n = 0, flags = 0;
    // Reads the bytes framed by hand, not out, so the reading is tested on its own even if the
    // framing above went wrong.
    ASSERT_EQ(socket_Unframe(kFramed, 38, back, sizeof back, &n, &flags), 0);
    EXPECT_EQ(n, 34);
    EXPECT_EQ(memcmp(back, p, 34), 0);
}

TEST_F(SocketTest, LongFormRoundTripsWithItsFlags)
{
    std::vector<uint8_t> p(100);
    for (size_t i = 0; i < p.size(); i++)
        p[i] = (uint8_t)(i * 7 + 3);
    uint8_t out[128], back[128];
    ASSERT_EQ(socket_FrameLong(p.data(), 100, 0, out, sizeof out), 112);
    // A zero word opens the long form. Byte 8 holds the flags and byte 9 the header's own length,
    // 12, which with the 100 payload bytes makes 112.
    EXPECT_EQ(le_U32(out), 0u);
    EXPECT_EQ(out[8], 0);
    EXPECT_EQ(out[9], 12);
    EXPECT_EQ(out[10] | out[11], 0);
    // Starts at -1 so that the 0 expected below proves that Unframe wrote the flags.
    int n = 0, flags = -1;
    ASSERT_EQ(socket_Unframe(out, 112, back, sizeof back, &n, &flags), 0);
    EXPECT_EQ(n, 100);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(memcmp(back, p.data(), 100), 0);
}

TEST_F(SocketTest, BrokenDatagramsAreRefused)
{
    uint8_t p[40];
    for (int i = 0; i < 40; i++)
        p[i] = (uint8_t)(i * 13);
    uint8_t shortForm[64], longForm[64], back[64];
    // s becomes 44 (4 + 40) and l becomes 52 (12 + 40). The table cuts these two valid datagrams
    // at telling places.
    int s = socket_FrameShort(p, 40, shortForm, sizeof shortForm);
    int l = socket_FrameLong(p, 40, 0, longForm, sizeof longForm);
    int n = 0, flags = 0;
    struct Case
    {
        const char* what;
        const uint8_t* data;
        int size;
        // Room offered for the payload. 39 bytes for an intact 40-byte payload is the one row that
        // must give SOCKET_TOO_LARGE instead of a CRC mismatch.
        int capacity;
        int expect;
    } cases[] = {
        { "4-byte datagram (empty payload)", shortForm, 4, 64, SOCKET_CRC_MISMATCH },
        { "3 bytes", shortForm, 3, 64, SOCKET_CRC_MISMATCH },
        { "short form cut by one byte", shortForm, s - 1, 64, SOCKET_CRC_MISMATCH },
        { "short form cut to 10 bytes", shortForm, 10, 64, SOCKET_CRC_MISMATCH },
        { "long form cut by one byte", longForm, l - 1, 64, SOCKET_CRC_MISMATCH },
        { "long form cut inside its header", longForm, 9, 64, SOCKET_CRC_MISMATCH },
        { "long form header only", longForm, 12, 64, SOCKET_CRC_MISMATCH },
        { "payload larger than the buffer", shortForm, s, 39, SOCKET_TOO_LARGE },
        { "zero word, nothing else", (const uint8_t*)"\0\0\0\0\0\0\0\0", 8, 64, SOCKET_CRC_MISMATCH },
    };
    for (const Case& c : cases)
        EXPECT_EQ(socket_Unframe(c.data, c.size, back, c.capacity, &n, &flags), c.expect) << c.what;
    // A long-form header that claims to be shorter than itself is not read as one.
    uint8_t odd[64];
    memcpy(odd, longForm, (size_t)l);
    odd[9] = 4;
    EXPECT_EQ(socket_Unframe(odd, l, back, sizeof back, &n, &flags), SOCKET_CRC_MISMATCH);
    // The opposite case: 255 would put the payload's start past the end of the 52-byte datagram,
    // where 4 put it inside the header.
    odd[9] = 255;
    EXPECT_EQ(socket_Unframe(odd, l, back, sizeof back, &n, &flags), SOCKET_CRC_MISMATCH);
}

TEST_F(SocketTest, ReceiveCountsWhatItDrops)
{
    OpenForSeams();
    std::vector<uint8_t> payload;
    // Taken first and compared as differences, so the test does not depend on what earlier tests
    // left in the counters.
    int received = Net.counters.received, crc = Net.counters.crcFailures, large = Net.counters.tooLarge;
    EXPECT_EQ(ReceiveBytes({ 1, 2, 3, 4 }, &payload), SOCKET_CRC_MISMATCH);
    EXPECT_EQ(Net.counters.crcFailures, crc + 1);
    uint8_t p[100] = { 9 };
    std::vector<uint8_t> d = Framed(p, 100);
    EXPECT_EQ(ReceiveBytes(d, &payload, 99), SOCKET_TOO_LARGE);
    EXPECT_EQ(Net.counters.tooLarge, large + 1);
    EXPECT_EQ(ReceiveBytes(d, &payload), 0);
    EXPECT_EQ(payload.size(), 100u);
    // Refused datagrams count as received too: one with a bad CRC, one too large and one good make
    // three.
    EXPECT_EQ(Net.counters.received, received + 3);
    // Nothing waiting: success with no payload.
    int length = -1;
    uint8_t buf[16];
    EXPECT_EQ(socket_Receive(buf, sizeof buf, nullptr, nullptr, &length), 0);
    EXPECT_EQ(length, 0);
}

TEST_F(SocketTest, SendsSkipEmptyPayloadsAndRefuseOversizeOnes)
{
    OpenForSeams();
    uint8_t one = 7;
    EXPECT_EQ(socket_SendShort(&one, 0, WSOCK_ADDR_LOOPBACK), 0);
    EXPECT_TRUE(dgram_Sent().empty());
    std::vector<uint8_t> big(SOCKET_BUFFER_SIZE + 9, 1);
    EXPECT_EQ(socket_SendShort(big.data(), (int)big.size(), WSOCK_ADDR_LOOPBACK), SOCKET_TOO_LARGE);
    EXPECT_EQ(socket_SendLong(big.data(), (int)big.size(), WSOCK_ADDR_LOOPBACK, 0), SOCKET_TOO_LARGE);
    EXPECT_TRUE(dgram_Sent().empty());
    EXPECT_EQ(socket_SendTo(&one, 1, WSOCK_ADDR_LOOPBACK, 5555), 0);
    ASSERT_EQ(dgram_Sent().size(), 1u);
    // One payload byte behind the 4-byte header.
    EXPECT_EQ(dgram_Sent()[0].bytes.size(), 5u);
    EXPECT_EQ(dgram_Sent()[0].port, 5555);
    // Without a plug-in a compressed send is refused.
    EXPECT_EQ(socket_SendCompressed(&one, 1, WSOCK_ADDR_LOOPBACK), SOCKET_NO_PLUGIN);
}

const CompressPlugin& kRle = *rletest_Plugin();
// Lacks its third entry, so loading finds the plug-in but has to refuse it with
// SOCKET_PLUGIN_ENTRY_MISSING.
const CompressPlugin kBroken = { rletest_Init, rletest_Compress, nullptr };

TEST_F(SocketTest, CompressionIsUsedOnlyWhenItSavesMoreThanTheLongHeader)
{
    // With nothing registered, a null name and a given name fail with different codes: none found
    // against this one not loaded.
    EXPECT_EQ(compress_Load(nullptr), SOCKET_NO_PLUGIN_FOUND);
    EXPECT_EQ(compress_Load("CMPRSS01.DLL"), SOCKET_PLUGIN_LOAD_FAILED);
    compress_SetBuiltin("CMPRSS01.DLL", &kBroken);
    EXPECT_EQ(compress_Load(nullptr), SOCKET_PLUGIN_ENTRY_MISSING);
    compress_SetBuiltin("CMPRSS01.DLL", &kRle);
    OpenForSeams();
    ASSERT_EQ(compress_Load(nullptr), 0);

    std::vector<uint8_t> zeros(200, 0);
    ASSERT_EQ(socket_SendCompressed(zeros.data(), 200, WSOCK_ADDR_LOOPBACK), 0);
    // 12 header bytes and one pair (200, 0).
    ASSERT_EQ(dgram_Sent().size(), 1u);
    // Copied before the pop, because the same datagram is received twice: here, and again after
    // compress_Unload.
    Datagram d = dgram_Sent().front();
    dgram_Sent().pop_front();
    EXPECT_EQ(d.bytes.size(), 14u);
    EXPECT_EQ(d.bytes[8], SOCKET_FLAG_COMPRESSED);
    std::vector<uint8_t> payload;
    ASSERT_EQ(ReceiveBytes(d.bytes, &payload), 0);
    EXPECT_EQ(payload, zeros);

    // 12 bytes in 6 runs of two compress to 12 bytes: not 8 smaller, so short.
    uint8_t runs[12] = { 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6 };
    // The long header takes 12 bytes against 4, so compression has to save more than 8 bytes
    // before the datagram gets any smaller.
    ASSERT_EQ(socket_SendCompressed(runs, 12, WSOCK_ADDR_LOOPBACK), 0);
    ASSERT_EQ(dgram_Sent().size(), 1u);
    EXPECT_EQ(dgram_Sent().front().bytes.size(), 16u);
    EXPECT_NE(le_U32(dgram_Sent().front().bytes.data()), 0u);

    // A compressed datagram that arrives with no plug-in loaded is refused.
    compress_Unload();
    int before = Net.counters.compressedNoPlugin;
    EXPECT_EQ(ReceiveBytes(d.bytes, &payload), SOCKET_NO_PLUGIN);
    EXPECT_EQ(Net.counters.compressedNoPlugin, before + 1);
}

// Two free ports 4096 apart, found by binding probes.
uint16_t FreePortPair()
{
    wsock_Startup();
    // Tries at most 83 bases. The highest, 27954, has its partner at 32050, which still lies below
    // 32768, where client ports begin.
    for (int p = 20000; p < 28000; p += 97) {
        bool free = true;
        for (int k = 0; k < 2 && free; k++) {
            WSOCKET t = wsock_UdpSocket();
            free = wsock_Bind(t, WSOCK_ADDR_ANY, (uint16_t)(p + k * 4096)) == 0;
            // Closed at once, so that the caller can bind the same port itself. The caller has to
            // check for 0, the answer when no pair was free.
            wsock_Close(t);
        }
        if (free) {
            wsock_Cleanup();
            return (uint16_t)p;
        }
    }
    wsock_Cleanup();
    return 0;
}

TEST_F(SocketTest, ServerPortInUseMovesUpBy4096)
{
    uint16_t base = FreePortPair();
    ASSERT_NE(base, 0);
    Peer holder;
    wsock_Startup();
    // Keeps base in use for the whole test, so both the server's open and the client's later one
    // meet an occupied port.
    holder.sock = wsock_UdpSocket();
    ASSERT_EQ(wsock_Bind(holder.sock, WSOCK_ADDR_ANY, base), 0);
    uint16_t port = base;
    ASSERT_EQ(socket_Open(SOCKET_BIND_SERVER, &port, base), 0);
    EXPECT_EQ(port, base + 4096);
    EXPECT_EQ(socket_BoundPort(), base + 4096);
    socket_Close();
    // A client asking for that port gets one try only.
    port = base;
    EXPECT_EQ(socket_Open(SOCKET_BIND_CLIENT, &port, base), SOCKET_BIND_FAILED);
    EXPECT_FALSE(socket_IsOpen());
    wsock_Cleanup();
}

TEST_F(SocketTest, ClientWithoutAPortTakesOneFrom32768Up)
{
    // Repeated because the pick may differ from open to open; port starts at 0 in each round,
    // since the open writes its choice back.
    for (int i = 0; i < 8; i++) {
        uint16_t port = 0;
        ASSERT_EQ(socket_Open(SOCKET_BIND_CLIENT, &port, 3874), 0);
        EXPECT_GE(port, 32768);
        EXPECT_LE(port, 65535);
        socket_Close();
    }
}

TEST_F(SocketTest, AddressesResolveAndPrint)
{
    struct Case
    {
        const char* text;
        uint32_t address;
    } cases[] = {
        { "255.255.255.255", 0xFFFFFFFFu },
        { "127.0.0.1", 0x7F000001u },
        { "10.1.2.3", 0x0A010203u },
        { "", 0 },
        { "not an address", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(socket_ResolveAddress(c.text, 0), c.address) << c.text;
    char text[32];
    socket_AddressText(0xC0A80001u, text, sizeof text, 0);
    EXPECT_STREQ(text, "192.168.0.1");
    EXPECT_NE(socket_RandomToken(), 0u);
}

} // namespace
