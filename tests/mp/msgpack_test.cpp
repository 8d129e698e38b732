// Message packing: header forms, compact values, the bounded text and count
// readers, the word splitter and the pointer array.
#include "mp/msgpack.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

namespace {

// A packed message is a flag byte, the message id, the length and the payload. The length takes no
// byte for 0, one byte up to 255 (flag 0x80) and two bytes, low first, above that (flag 0x40). So
// 300 = 0x012C is written as 2C 01, and the whole takes 2 + 2 + 300 = 304 bytes. MSGD_RELIABLE
// adds 0x10 and MSGD_UNRELIABLE 0x08, while MSGD_RESEND leaves no mark in the header.
TEST(PackMessage, LengthForms)
{
    std::vector<uint8_t> payload(300, 0xAB);
    uint8_t out[400];
    struct {
        int32_t length;
        uint32_t delivery;
        int32_t written;
        std::vector<uint8_t> head;
    } cases[] = {
        {0, 0, 2, {0x00, 0x21}},
        {1, MSGD_RELIABLE | MSGD_RESEND, 4, {0x90, 0x21, 0x01}},
        {255, MSGD_UNRELIABLE, 258, {0x88, 0x21, 0xFF}},
        {256, 0, 260, {0x40, 0x21, 0x00, 0x01}},
        {300, MSGD_RELIABLE, 304, {0x50, 0x21, 0x2C, 0x01}},
    };
    for (auto& c : cases) {
        ASSERT_EQ(msg_PackMessage(out, sizeof out, c.delivery, 0x21, payload.data(), c.length), c.written) << c.length;
        EXPECT_EQ(std::vector<uint8_t>(out, out + c.head.size()), c.head) << c.length;
        // An empty message ends with its id, so there is no payload byte to look at.
        if (c.length) {
            EXPECT_EQ(out[c.written - 1], 0xAB);
        }
    }
}

TEST(PackMessage, NullPayloadAndRoom)
{
    uint8_t out[8] = {};
    // A null payload counts as empty whatever length is given: the 50 is dropped and only the two
    // header bytes are written.
    EXPECT_EQ(msg_PackMessage(out, sizeof out, MSGD_RELIABLE, 9, nullptr, 50), 2);
    EXPECT_EQ(out[0], 0x10);
    EXPECT_EQ(out[1], 9);
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    // Two header bytes, one length byte and five of payload make 8.
    EXPECT_EQ(msg_PackMessage(out, 8, 0, 9, five, 5), 8); // exactly fits
    EXPECT_EQ(msg_PackMessage(out, 7, 0, 9, five, 5), -1);
    EXPECT_EQ(msg_PackMessage(out, 1, 0, 9, nullptr, 0), -1);
}

TEST(CopyBytes, EveryLengthAndOffsetCopiesExactlyTheBytes)
{
    // Every payload length up to the limit, from and to odd offsets: the
    // bytes arrive, and the guard bytes on both sides stay untouched.
    uint8_t src[MSG_PAYLOAD_MAX + 16], dst[MSG_PAYLOAD_MAX + 32];
    // The factor 7 is odd, so the pattern repeats only after 256 bytes, and a copy shifted by a
    // few bytes cannot pass.
    for (size_t i = 0; i < sizeof src; i++)
        src[i] = (uint8_t)(i * 7 + 1);
    for (size_t n = 0; n <= MSG_PAYLOAD_MAX; n++)
        for (size_t from : { 0, 3 }) {
            memset(dst, 0xEE, sizeof dst);
            msg_CopyBytes(dst + 5, src + from, n);
            ASSERT_EQ(memcmp(dst + 5, src + from, n), 0) << n << " from " << from;
            ASSERT_EQ(dst[4], 0xEE) << n;
            // At n = 0 this is the first destination byte itself, which shows that an empty copy
            // writes nothing.
            ASSERT_EQ(dst[5 + n], 0xEE) << n;
        }
}

// The word keeps 12 mantissa bits on top, a shift step s in bits 1 to 3 and the sign in bit 0.
// Unpacking shifts the mantissa, still in its place, left by 1 + 2s. 100 = 0x64 halves to 0x32,
// keeps 0x30 and comes back as 0x60 = 96; for 1 << 30, s is 7 and 0x8000 moves up by 15. A
// negative value is stored as its complement, so -1 survives exactly, and lost low bits pull a
// value towards zero.
TEST(CompactValue, Examples)
{
    struct {
        int32_t value;
        uint16_t word;
        int32_t back;
    } cases[] = {
        {32, 0x0010, 32},
        {100, 0x0030, 96},
        {65536, 0x8000, 65536},
        {-1, 0x0001, -1},
        {0, 0x0000, 0},
        {1, 0x0000, 0},
        {31, 0x0000, 0},
        {1 << 30, 0x800E, 1 << 30},
        {-65536, 0x7FF1, -65505}, // magnitude - 1 = 0xFFFF: s = 1, mantissa 0x7FF0 (0xFFE0 back)
    };
    for (auto& c : cases) {
        EXPECT_EQ(msg_PackCompactInt(c.value), c.word) << c.value;
        EXPECT_EQ(msg_UnpackCompactInt(c.word), c.back) << c.value;
    }
    // Extremes survive to within their dropped low bits.
    EXPECT_EQ(msg_UnpackCompactInt(msg_PackCompactInt(INT32_MAX)), (int32_t)0x7FF80000);
    // The complement of INT32_MIN is INT32_MAX, so both extremes share one mantissa, and the
    // complement is taken again on the way back.
    EXPECT_EQ(msg_UnpackCompactInt(msg_PackCompactInt(INT32_MIN)), (int32_t)0x8007FFFF);
}

TEST(CopyString, BoundsAndTerminator)
{
    char buf[8];
    memset(buf, 'x', sizeof buf);
    // A size of 1 has room for the terminator only, and the next byte must stay as it was.
    msg_CopyString(buf, "abc", 1);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 'x');
    msg_CopyString(buf, "abcdefghij", 8);
    EXPECT_STREQ(buf, "abcdefg");
    msg_CopyString(buf, nullptr, 8);
    EXPECT_STREQ(buf, "");
    // A null destination must be ignored; getting past this call is the whole check.
    msg_CopyString(nullptr, "abc", 8);
    buf[0] = 'k';
    // With size 0 not even the terminator may be written.
    msg_CopyString(buf, "abc", 0);
    EXPECT_EQ(buf[0], 'k');
}

// Only spaces part words, so a tab stays inside one. Quotes are dropped and protect the spaces
// between them, but a closing quote does not end the word: "x y"z becomes x yz.
TEST(Tokenize, WordsAndQuotes)
{
    struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"KICK \"Big Al\"", {"KICK", "Big Al"}},
        {"  a  b ", {"a", "b"}},
        {"say \"x y\"z w", {"say", "x yz", "w"}},
        {"", {}},
        {"tab\tstays", {"tab\tstays"}},
        {"\"open quote runs on", {"open quote runs on"}},
    };
    for (auto& c : cases) {
        char buffer[64];
        char* words[16];
        int32_t n = msg_Tokenize(c.line, buffer, sizeof buffer, words, 16);
        std::vector<std::string> got(words, words + n);
        EXPECT_EQ(got, c.words) << c.line;
    }
    char buffer[64];
    char* words[2];
    // Words beyond the room in the pointer array are left out, and the count returned stays within
    // it.
    EXPECT_EQ(msg_Tokenize("a b c d", buffer, sizeof buffer, words, 2), 2);
    EXPECT_EQ(msg_Tokenize(nullptr, buffer, sizeof buffer, words, 2), 0);
    // A buffer shorter than the line cuts the text, never writes past it.
    char small[4];
    char* w[4];
    // Four bytes hold "abc" and a NUL; the cut falls before the space, so there is no second word.
    EXPECT_EQ(msg_Tokenize("abcdef gh", small, sizeof small, w, 4), 1);
    EXPECT_STREQ(w[0], "abc");
}

TEST(StringEqualNoCase, Cases)
{
    EXPECT_EQ(msg_StringEqualNoCase("Kick", "kICK"), 1);
    EXPECT_EQ(msg_StringEqualNoCase("Kick", "Kicks"), 0);
    EXPECT_EQ(msg_StringEqualNoCase("", ""), 1);
    // Null equals nothing, not even an empty text.
    EXPECT_EQ(msg_StringEqualNoCase(nullptr, ""), 0);
    EXPECT_EQ(msg_StringEqualNoCase("a", nullptr), 0);
}

TEST(ReadPayload, TextIsTerminatedAndBounded)
{
    const uint8_t payload[] = {'h', 'i', 0, 'l', 'o', 'n', 'g', 'e', 'r', 0, 'n', 'o', 'n', 'u', 'l'};
    ByteReader r = br_Make(payload, sizeof payload);
    char text[5];
    EXPECT_EQ(msg_ReadText(&r, text, sizeof text), 0);
    EXPECT_STREQ(text, "hi");
    EXPECT_EQ(msg_ReadText(&r, text, sizeof text), 0);
    EXPECT_STREQ(text, "long"); // cut to the room, and still past its NUL
    // The reader has passed 3 bytes for "hi" and all 7 of "longer", so 5 of the 15 are left.
    EXPECT_EQ(br_Left(&r), 5u);
    // The remaining bytes have no NUL. The read fails, empties the text and marks the reader bad.
    EXPECT_EQ(msg_ReadText(&r, text, sizeof text), -1);
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(r.bad);
}

// A count is read low byte first in the given width, then checked against the limit and against
// the bytes left for that many records. Two records of 2 bytes need the 4 bytes that follow 02 00.
// A record size of 0 asks for no room, so there the limit alone refuses 11. The count 0xFFFFFFFF
// would be -1 if taken as signed and slip under the limit.
TEST(ReadPayload, CountsAreCheckedAgainstLimitAndRoom)
{
    struct {
        std::vector<uint8_t> bytes;
        int32_t width, max, recordSize, result;
    } cases[] = {
        {{3, 1, 2, 3}, 1, 10, 1, 3},
        {{3, 1, 2}, 1, 10, 1, -1}, // records run past the end
        {{11}, 1, 10, 0, -1}, // above the limit
        {{2, 0, 1, 1, 2, 2}, 2, 10, 2, 2},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 4, 100, 4, -1},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 4, 100, 0, -1}, // no sign games
        {{}, 2, 10, 1, -1},
    };
    for (auto& c : cases) {
        ByteReader r = br_Make(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(msg_ReadCount(&r, c.width, c.max, c.recordSize), c.result) << c.bytes.size();
        EXPECT_EQ(r.bad, c.result < 0);
    }
}

TEST(Crc32, MatchesTheCoreCrc)
{
    // This is the known check value of CRC-32/MPEG-2: highest bit first, start value all ones, no
    // final inversion. The CRC used by zlib gives another result.
    EXPECT_EQ(msg_Crc32("123456789", 9), 0x0376E6E7u);
    // With no bytes the start value comes back unchanged.
    EXPECT_EQ(msg_Crc32("123456789", 0), 0xFFFFFFFFu);
}

TEST(PtrArray, GrowUniqueAndBounds)
{
    PtrArray a;
    ptrarray_Init(&a, 0);
    // A grow step of 0 is raised to 1, otherwise the array could not grow.
    EXPECT_EQ(a.growStep, 1);
    int x, y;
    ASSERT_NE(ptrarray_AddUnique(&a, &x), nullptr);
    // The result is the address of the slot, not the stored pointer. Growing may move the array,
    // so an address taken earlier should not be kept.
    void** cy = ptrarray_AddUnique(&a, &y); // grows the array
    EXPECT_EQ(cy, &a.data[1]);
    // Adding a pointer already held returns its old slot and leaves the count at 2.
    void** cx = ptrarray_AddUnique(&a, &x);
    EXPECT_EQ(cx, &a.data[0]);
    EXPECT_EQ(a.count, 2);
    void* got = nullptr;
    EXPECT_EQ(ptrarray_Get(&a, 1, &got), 0);
    EXPECT_EQ(got, &y);
    EXPECT_EQ(ptrarray_Get(&a, 2, &got), -2);
    EXPECT_EQ(ptrarray_Get(&a, -1, &got), -2);
    EXPECT_EQ(ptrarray_Resize(&a, 5), 0);
    // Slots gained by a resize start as null.
    EXPECT_EQ(a.data[4], nullptr);
    EXPECT_EQ(ptrarray_Resize(&a, 1), 0);
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(ptrarray_Resize(&a, -1), -1);
    // Resizing to 0 releases the storage, so this also cleans up after the test.
    EXPECT_EQ(ptrarray_Resize(&a, 0), 0);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.count, 0);
}

} // namespace
