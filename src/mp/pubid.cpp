/*
 * Packs a short identity and its checksum into letters and unpacks it again. Encoding appends the
 * CRC, scrambles text and CRC together and then spells the bytes out; decoding runs the same steps
 * backwards. The CRC is what tells a caller whether the key it tried was the right one, since a
 * wrong key garbles both parts.
 */
#include "mp/pubid.h"

#include <cstring>

#include "core/bytes.h"
#include "core/crc.h"
#include "core/str.h"
#include "mp/msgpack.h"

int32_t pubid_BytesToLetters(const uint8_t* bytes, int32_t n, char* out, int32_t cap)
{
    if (!out || cap <= 0) return -1;
    // Two letters a byte and the NUL: 20 bytes need a cap of 41.
    if (n < 0 || cap < 2 * n + 1) {
        out[0] = 0;
        return -1;
    }
    for (int32_t i = 0; i < n; i++) {
        // The low nibble goes first: 0x4B becomes 'L' (11) and then 'E' (4).
        out[2 * i] = (char)('A' + (bytes[i] & 15));
        out[2 * i + 1] = (char)('A' + (bytes[i] >> 4));
    }
    out[2 * n] = 0;
    return 0;
}

// Bytes decoded before a bad letter stay in out, so its contents count only when the result is not
// -1.
int32_t pubid_LettersToBytes(const char* letters, uint8_t* out, int32_t cap)
{
    if (!letters) return -1;
    size_t len = strlen(letters);
    if (len % 2) return -1;
    int32_t n = 0;
    for (size_t i = 0; i < len; i += 2) {
        char lo = letters[i], hi = letters[i + 1];
        if (lo < 'A' || lo > 'P' || hi < 'A' || hi > 'P' || n >= cap) return -1;
        out[n++] = (uint8_t)((lo - 'A') | ((hi - 'A') << 4));
    }
    return n;
}

void pubid_Scramble(uint8_t* bytes, int32_t n, uint32_t key)
{
    // The key's stream: a xorshift run seeded by the CRC of its decimal text,
    // so that both sides need nothing but the number.
    char text[16];
    str_Format(text, sizeof text, "%ld", (long)(int32_t)key);
    // Setting the lowest bit keeps the seed from being 0, a state in which xorshift would yield
    // zeros forever.
    uint32_t s = crc_Compute(text, strlen(text)) | 1u;
    for (int32_t i = 0; i < n; i++) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        bytes[i] ^= (uint8_t)(s >> 11);
    }
}

int32_t pubid_Encode(const char* identity, uint32_t key, char* out, int32_t cap)
{
    uint8_t bytes[PUBID_TEXT + 4];
    int32_t n = (int32_t)strnlen(identity ? identity : "", PUBID_TEXT);
    if (n) memcpy(bytes, identity, (size_t)n);
    le_PutU32(bytes + n, msg_Crc32(bytes, n));
    pubid_Scramble(bytes, n + 4, key);
    return pubid_BytesToLetters(bytes, n + 4, out, cap);
}

int32_t pubid_Decode(const char* letters, uint32_t key, char* identity, int32_t cap)
{
    uint8_t bytes[PUBID_BYTES];
    int32_t n = pubid_LettersToBytes(letters, bytes, sizeof bytes);
    // Five bytes are the least that hold a CRC and one character; cap must leave room for 16
    // characters and the NUL.
    if (n < 5 || !identity || cap <= PUBID_TEXT) return -1;
    pubid_Scramble(bytes, n, key);
    if (le_U32(bytes + n - 4) != msg_Crc32(bytes, n - 4)) return -1;
    int32_t len = n - 4 > PUBID_TEXT ? PUBID_TEXT : n - 4;
    // A text ends at its first NUL; control characters would reach logs.
    int32_t i = 0;
    for (; i < len && bytes[i]; i++)
        identity[i] = bytes[i] < 0x20 || bytes[i] == 0x7F ? '?' : (char)bytes[i];
    identity[i] = 0;
    return 0;
}
