/*
 * Converts the password and identity texts of a joining player to and from bytes, and writes the
 * text lines of the server's logs. Connect data is laid out as a fixed record, a length and the
 * password, after which key and value pairs can be appended by passing the used length from call
 * to call. Scrambling and descrambling draw the same key stream in the same order, which is what
 * makes one undo the other. The line writer opens, writes and closes through the smaller file
 * calls.
 */
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/crc.h"
#include "core/sysutil.h"
#include "mp/msgpack.h"

int32_t msg_WriteConnectData(const ConnectData* d, uint8_t* out, int32_t cap)
{
    // The length is held to 32 before it sizes the copy, since the field can hold more than the
    // password array. A length of 5 needs cap >= 39.
    int32_t n = d->length > (int32_t)CONNECT_PASSWORD_MAX ? (int32_t)CONNECT_PASSWORD_MAX : d->length;
    if (!out || cap < CONNECT_RECORD + 2 + n)
        return -1;
    memcpy(out, d->record, CONNECT_RECORD);
    le_PutU16(out + CONNECT_RECORD, (uint16_t)n);
    memcpy(out + CONNECT_RECORD + 2, d->password, (size_t)n);
    return CONNECT_RECORD + 2 + n;
}

int32_t msg_AddConnectPair(uint8_t* out, int32_t used, int32_t cap, const char* key, const char* value)
{
    if (!out || !key || !key[0] || !value || used < 0) return -1;
    // Both sizes include the NUL, so key "PV" with value "1.0" adds 3 + 4 = 7 bytes. An empty
    // value is accepted and adds its NUL alone.
    const size_t k = strlen(key) + 1, v = strlen(value) + 1;
    if ((size_t)cap < (size_t)used + k + v) return -1;
    memcpy(out + used, key, k);
    memcpy(out + used + k, value, v);
    return used + (int32_t)(k + v);
}

int32_t msg_ReadConnectData(const uint8_t* data, int32_t length, ConnectData* d)
{
    memset(d, 0, sizeof *d);
    ByteReader r = br_Make(data, data && length > 0 ? (size_t)length : 0);
    br_Bytes(&r, d->record, CONNECT_RECORD);
    uint16_t n = br_U16(&r);
    if (r.bad || n > CONNECT_PASSWORD_MAX || n > br_Left(&r))
        return -1;
    // Text up to its first NUL: a password never holds one.
    br_Text(&r, d->password, sizeof d->password, n);
    // The length is taken from the stored text, not from the wire: a sent length of 8 with a NUL
    // after three characters ends up as 3.
    d->length = (uint16_t)strlen(d->password);
    return 0;
}

// The key's byte stream: a linear congruential run seeded by the key's CRC.
static uint8_t KeyByte(uint32_t* state)
{
    *state = *state * 1103515245u + 12345u;
    // Takes bits 16..23, because the lowest bits of such a generator repeat after very short
    // periods.
    return (uint8_t)(*state >> 16);
}

static uint32_t KeySeed(const char* key)
{
    // A null key and an empty key give the same seed.
    return crc_Compute(key ? key : "", key ? strlen(key) : 0);
}

int32_t msg_Scramble(char* dst, int32_t dstSize, const char* text, const char* key)
{
    static const char hex[] = "0123456789abcdef";
    if (!dst || dstSize <= 0)
        return -1;
    size_t n = text ? strlen(text) : 0;
    // Two digits per byte plus the NUL: a text of 5 characters needs 11 bytes.
    if ((size_t)dstSize < 2 * n + 1) {
        dst[0] = 0;
        return -1;
    }
    uint32_t state = KeySeed(key);
    for (size_t i = 0; i < n; i++) {
        uint8_t b = (uint8_t)text[i] ^ KeyByte(&state);
        dst[2 * i] = hex[b >> 4];
        dst[2 * i + 1] = hex[b & 15];
    }
    dst[2 * n] = 0;
    return 0;
}

int32_t msg_Descramble(char* dst, int32_t dstSize, const char* key)
{
    if (!dst || dstSize <= 0)
        return -1;
    size_t n = strnlen(dst, (size_t)dstSize);
    // A length equal to dstSize means no NUL was found inside the buffer; an odd length cannot be
    // split into digit pairs.
    if (n == (size_t)dstSize || n % 2) {
        dst[0] = 0;
        return -1;
    }
    uint32_t state = KeySeed(key);
    for (size_t i = 0; i < n / 2; i++) {
        int hi = sys_HexDigit(dst[2 * i]), lo = sys_HexDigit(dst[2 * i + 1]);
        uint8_t b = (uint8_t)((hi << 4) | lo) ^ KeyByte(&state);
        // A NUL inside would cut the text short without saying so.
        if (hi < 0 || lo < 0 || b == 0) {
            dst[0] = 0;
            return -1;
        }
        // Decoding in place works because the write at i never passes the digits still to be read,
        // which start at 2 * i + 2.
        dst[i] = (char)b;
    }
    dst[n / 2] = 0;
    return 0;
}

int32_t msg_FileExists(const char* path)
{
    if (!path)
        return 0;
    // With an error code the query reports failure without throwing; a path that cannot be
    // examined counts as 0.
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(path, ec);
    return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st) ? 1 : 0;
}

int32_t msg_OpenTextFile(const char* path, void** handle, int32_t mode)
{
    if (!path || !handle || (mode != 1 && mode != 2))
        return -1;
    // Binary modes keep the CR LF of msg_WriteLine as written on platforms that translate line
    // ends. A failed open stores null in *handle.
    FILE* f = fopen(path, mode == 1 ? "rb" : "a+b");
    *handle = f;
    return f ? 0 : -1;
}

int32_t msg_WriteLine(void* handle, const char* text)
{
    FILE* f = (FILE*)handle;
    if (!f)
        return -1;
    size_t n = text ? strlen(text) : 0;
    if (n && fwrite(text, 1, n, f) != n)
        return -1;
    return fwrite("\r\n", 1, 2, f) == 2 ? 0 : -1;
}

void msg_CloseTextFile(void* handle)
{
    if (handle)
        fclose((FILE*)handle);
}

int32_t msg_AppendLine(const char* path, const char* text)
{
    void* f = nullptr;
    if (msg_OpenTextFile(path, &f, 2) != 0)
        return -1;
    char line[2046];
    msg_CopyString(line, text, sizeof line);
    // The result is kept until after the close, so a failed write does not leak the file.
    int32_t r = msg_WriteLine(f, line);
    msg_CloseTextFile(f);
    return r;
}
