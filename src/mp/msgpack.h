// Message packing: the byte layout of one game message inside a packet, the
// compact 16-bit form of fixed-point values, and the bounded helpers message
// builders and handlers share.
//
// One message: flags (u8), id (u8), then the payload length (a u8 when flags
// & 0xC0 is 0x80, a little-endian u16 when it is 0x40, absent otherwise) and
// the payload. Payloads are little-endian, field after field; texts end with
// a NUL.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/bytes.h"
#include "mp/msgtable.h"

enum {
    MSG_PAYLOAD_MAX = 640, // the message queue refuses longer payloads
    PACKET_MAX = 8192, // a whole packet, its 8-byte header included
    MSG_HEAD_MAX = 4, // flags, id and a u16 length
};

// Delivery flags a sender gives when it queues a message.
enum : uint32_t {
    MSGD_RESEND = 1, // set with MSGD_RELIABLE for every reliable message
    MSGD_RELIABLE = 2, // sent until acknowledged (header bit 0x10)
    MSGD_UNRELIABLE = 4, // sent once, may be handled early (header bit 0x08)
};

// Copies a payload of n bytes with a few plain moves: payloads are mostly
// a few dozen bytes, where the compiler's inline string move costs more to
// start than the copy itself.
inline void msg_CopyBytes(uint8_t* dst, const void* src, size_t n)
{
    const uint8_t* s = (const uint8_t*)src;
    uint64_t a, b;
    if (n >= 16) {
        while (n > 16) {
            memcpy(&a, s, 8);
            memcpy(&b, s + 8, 8);
            memcpy(dst, &a, 8);
            memcpy(dst + 8, &b, 8);
            s += 16;
            dst += 16;
            n -= 16;
        }
        // 1..16 bytes left, with at least 16 copied before them: the last
        // 16 bytes of the run, moved again where they overlap.
        memcpy(&a, s + n - 16, 8);
        memcpy(&b, s + n - 8, 8);
        memcpy(dst + n - 16, &a, 8);
        memcpy(dst + n - 8, &b, 8);
        return;
    }
    if (n >= 8) {
        memcpy(&a, s, 8);
        memcpy(&b, s + n - 8, 8);
        memcpy(dst, &a, 8);
        memcpy(dst + n - 8, &b, 8);
        return;
    }
    if (n >= 4) {
        uint32_t c, d;
        memcpy(&c, s, 4);
        memcpy(&d, s + n - 4, 4);
        memcpy(dst, &c, 4);
        memcpy(dst + n - 4, &d, 4);
        return;
    }
    for (size_t i = 0; i < n; i++)
        dst[i] = s[i];
}

// Bytes of a message's head (flags, id and the length in its form) for a
// payload of 0..65,535 bytes: 2 without a payload, 3 up to 255, else 4.
inline int32_t msg_HeadSize(int32_t length)
{
    return length > 255 ? 4 : length > 0 ? 3 : 2;
}

// Writes one message at dst (room bytes): flags from the delivery flags and
// the length form, the id, the length and the payload. A null payload counts
// as length 0. Returns the bytes written (2, 3 or 4 + length), or -1 when the
// message does not fit the room or its length does not fit a u16.
// Inline: every packet send packs each of its messages through it.
inline int32_t msg_PackMessage(
    uint8_t* dst, int32_t room, uint32_t delivery, uint8_t id, const void* payload, int32_t length)
{
    if (!payload || length < 0) length = 0;
    if (length > 0xFFFF || !dst) return -1;
    uint8_t flags = 0;
    if (delivery & MSGD_RELIABLE) flags |= MSGF_RELIABLE;
    if (delivery & MSGD_UNRELIABLE) flags |= MSGF_UNRELIABLE;
    const int32_t head = msg_HeadSize(length);
    if (head == 4)
        flags |= MSGF_LEN16;
    else if (head == 3)
        flags |= MSGF_LEN8;
    if (room < head + length) return -1;
    dst[0] = flags;
    dst[1] = id;
    if (head == 3)
        dst[2] = (uint8_t)length;
    else if (head == 4)
        le_PutU16(dst + 2, (uint16_t)length);
    msg_CopyBytes(dst + head, payload, (size_t)length);
    return head + length;
}

// A signed 32-bit value in 16 bits: sign in bit 0, an odd shift s stored as
// s & 0xE in bits 1-3, 12 bits of mantissa above. Low bits are dropped.
uint16_t msg_PackCompactInt(int32_t value);
int32_t msg_UnpackCompactInt(uint16_t word);

// Copies at most size - 1 characters and always terminates; a null source
// gives "". Nothing for a null destination or size <= 0.
void msg_CopyString(char* dst, const char* src, int32_t size);

// Splits a line at spaces; a double quote toggles quoting and is dropped.
// Each word is terminated in `buffer` (at least strlen(line) + 1 bytes) and
// its start stored in words[]; at most maxWords words are kept. Returns the
// number of words (0 for a null or empty line).
int32_t msg_Tokenize(const char* line, char* buffer, int32_t bufferSize, char** words, int32_t maxWords);

// 1 when both are non-null and equal ignoring letter case.
int32_t msg_StringEqualNoCase(const char* a, const char* b);

// CRC-32/MPEG-2 over n >= 1 bytes (the start value for n < 1).
uint32_t msg_Crc32(const void* data, int32_t n);

// ---- reading payloads --------------------------------------------------------
// Handlers read their payload through a ByteReader over (payload, length);
// these two add what messages carry beyond fixed fields.

// A NUL-terminated text: copies at most cap - 1 characters into dst (always
// terminated) and moves past the NUL. -1 (dst "", reader bad) when no NUL
// lies before the end of the payload.
int32_t msg_ReadText(ByteReader* r, char* dst, size_t cap);

// A count of `width` bytes (1, 2 or 4) for records of `recordSize` bytes each
// that follow: the count, or -1 (reader bad) when it is above max or the
// records would run past the end of the payload.
int32_t msg_ReadCount(ByteReader* r, int32_t width, int32_t max, int32_t recordSize);

// ---- growable pointer arrays -------------------------------------------------
struct PtrArray
{
    int32_t growStep; // 64 by default
    int32_t capacity;
    void** data;
    int32_t count;
};
void ptrarray_Init(PtrArray* a, int32_t growStep);
// 0 frees everything; growing zero-fills; shrinking below the count cuts it.
// -1 for a negative capacity or a failed allocation.
int32_t ptrarray_Resize(PtrArray* a, int32_t capacity);
// The cell of an equal pointer already present, else of the appended one;
// null on failure.
void** ptrarray_AddUnique(PtrArray* a, void* p);
// 0 with *out, -2 when i is out of range.
int32_t ptrarray_Get(const PtrArray* a, int32_t i, void** out);

// ---- connect data --------------------------------------------------------------
// What a joining client hands over with its new player: a 32-byte record, a
// u16 length and that many bytes of password text (34 + length in all).
enum { CONNECT_RECORD = 32, CONNECT_PASSWORD_MAX = 32 };
struct ConnectData
{
    uint8_t record[CONNECT_RECORD];
    uint16_t length;
    char password[CONNECT_PASSWORD_MAX + 1]; // always terminated
};
// Writes the data field by field: its size (34 + length), or -1 when it does
// not fit cap.
int32_t msg_WriteConnectData(const ConnectData* d, uint8_t* out, int32_t cap);
// Reads connect data a player sent: 0, or -1 when it is shorter than 34
// bytes, its length runs past the data or above 32 (d then holds an empty
// password).
int32_t msg_ReadConnectData(const uint8_t* data, int32_t length, ConnectData* d);

// After the password come key and value pairs of NUL-terminated texts; the
// "PUBPCID" pair carries the player's online identity (mp/pubid.h).
enum { CONNECT_IDENTITY_PAIR = 8 + 2 * (16 + 4) + 1 }; // "PUBPCID", NUL, the letters, NUL
// The "PCC" and "PV" pairs: the game's code text (7 characters at most) and
// its version text (31 at most), each key and value NUL-terminated.
enum { CONNECT_JOIN_TEXT_PAIRS = 4 + 8 + 3 + 32 };
// Appends the pair at out + used: the new length, or -1 when it does not
// fit cap or the key is empty.
int32_t msg_AddConnectPair(uint8_t* out, int32_t used, int32_t cap, const char* key, const char* value);

// ---- identity texts --------------------------------------------------------------
// A text scrambled with a key travels as hex digits. msg_Scramble writes the
// scrambled form of text into dst; msg_Descramble turns it back in place.
// 0, or -1 when dst is too small or (descrambling) the text is not an even
// run of hex digits; dst is then "".
int32_t msg_Scramble(char* dst, int32_t dstSize, const char* text, const char* key);
int32_t msg_Descramble(char* dst, int32_t dstSize, const char* key);

// ---- text files of the server's logs ---------------------------------------------
// 1 when the path names an existing file that is not a folder.
int32_t msg_FileExists(const char* path);
// Mode 1 reads; mode 2 reads and writes at the end, creating the file when
// missing. 0 with *handle, or -1.
int32_t msg_OpenTextFile(const char* path, void** handle, int32_t mode);
// Writes the text and a CR LF.
int32_t msg_WriteLine(void* handle, const char* text);
void msg_CloseTextFile(void* handle);
// Opens or creates the file, writes the text (at most 2,045 characters of it)
// and a CR LF at its end, and closes it. 0 or -1.
int32_t msg_AppendLine(const char* path, const char* text);
