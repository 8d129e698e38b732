/*
 * Supplies the bounded building blocks for message code: a lossy 16-bit integer form, string
 * helpers, checked payload reads and a growable pointer array. The payload reads share the
 * ByteReader's cursor and bad flag, so a failed read marks the reader for whoever checks it later.
 * The array grows by a fixed step when an append finds it full, and its storage belongs to the
 * array until it is resized to 0.
 */
#include "mp/msgpack.h"

#include <cstdlib>
#include <cstring>

#include "core/crc.h"
#include "mp/msgtable.h"

uint16_t msg_PackCompactInt(int32_t value)
{
    uint32_t sign = value < 0 ? 1u : 0u;
    // For a negative value this is its complement, not its negation, so INT32_MIN needs no special
    // case and bit 31 of x is clear.
    uint32_t x = (uint32_t)value ^ (uint32_t)(value >> 31);
    uint32_t s = 1;
    if (x) {
        int32_t h = 31 - __builtin_clz(x);
        // The shift is odd, 1..15, and brings the top bit to 15 or lower. The test for zero is
        // needed because __builtin_clz(0) is undefined.
        s = (uint32_t)(h >= 15 ? h - 15 : 0) | 1u;
    }
    // 200000 (0x30D40) has top bit 17, so s is 3: 0x61A8 loses its low four bits and the word is
    // 0x61A2. Unpacking gives 0x61A0 << 3 = 199936.
    return (uint16_t)(((x >> s) & 0xFFF0u) | (s & 0xEu) | sign);
}

int32_t msg_UnpackCompactInt(uint16_t word)
{
    uint32_t v = ((uint32_t)word & 0xFFF0u) << (((uint32_t)word & 0xEu) | 1u);
    return (int32_t)(v ^ ((word & 1) ? 0xFFFFFFFFu : 0u));
}

void msg_CopyString(char* dst, const char* src, int32_t size)
{
    if (!dst || size <= 0)
        return;
    int32_t i = 0;
    if (src)
        for (; i < size - 1 && src[i]; i++)
            dst[i] = src[i];
    dst[i] = 0;
}

int32_t msg_Tokenize(const char* line, char* buffer, int32_t bufferSize, char** words, int32_t maxWords)
{
    if (!line || !line[0] || !buffer || bufferSize < 1 || !words || maxWords < 1)
        return 0;
    int32_t n = 0, out = 0;
    bool quoted = false, inWord = false;
    // Stopping at bufferSize - 1 keeps one byte for the final NUL. The words point into buffer, so
    // they last only as long as it does.
    for (const char* p = line; *p && out < bufferSize - 1; p++) {
        char c = *p;
        if (c == '"') {
            quoted = !quoted;
            if (!inWord) {
                // A quote opens a word even when nothing follows it yet.
                if (n == maxWords)
                    break;
                words[n++] = buffer + out;
                inWord = true;
            }
            // A closing quote does not end the word; an unquoted space does. The line say "a b"c
            // gives two words, say and a bc, and a bare pair of quotes gives an empty word.
            continue;
        }
        if (c == ' ' && !quoted) {
            if (inWord) {
                buffer[out++] = 0;
                inWord = false;
            }
            continue;
        }
        if (!inWord) {
            if (n == maxWords)
                break;
            words[n++] = buffer + out;
            inWord = true;
        }
        buffer[out++] = c;
    }
    // Terminates a word still open when the line or the buffer ran out.
    buffer[out < bufferSize ? out : bufferSize - 1] = 0;
    return n;
}

int32_t msg_StringEqualNoCase(const char* a, const char* b)
{
    if (!a || !b)
        return 0;
    for (;; a++, b++) {
        // Bytes go through unsigned char and only A..Z are folded, so bytes above 127 must match
        // exactly.
        int ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb)
            return 0;
        if (!ca)
            return 1;
    }
}

uint32_t msg_Crc32(const void* data, int32_t n)
{
    return n >= 1 && data ? crc_Compute(data, (size_t)n) : CRC_START;
}

int32_t msg_ReadText(ByteReader* r, char* dst, size_t cap)
{
    size_t left = br_Left(r);
    const uint8_t* nul = left ? (const uint8_t*)memchr(r->cur, 0, left) : nullptr;
    if (!nul) {
        r->bad = true;
        if (dst && cap)
            dst[0] = 0;
        return -1;
    }
    size_t n = (size_t)(nul - r->cur);
    if (dst && cap) {
        // A text too long for dst is cut, but the cursor still moves past all of it, so the next
        // field is read from its proper place.
        size_t k = n < cap - 1 ? n : cap - 1;
        memcpy(dst, r->cur, k);
        dst[k] = 0;
    }
    r->cur = nul + 1;
    return 0;
}

int32_t msg_ReadCount(ByteReader* r, int32_t width, int32_t max, int32_t recordSize)
{
    uint32_t n = width == 1 ? br_U8(r) : width == 2 ? br_U16(r) : br_U32(r);
    // The product is taken in 64 bits so that a large count cannot wrap past the check. Three
    // records of 20 bytes with 50 bytes left are refused; a recordSize of 0 or less skips this
    // test.
    if (r->bad || n > (uint32_t)max || (recordSize > 0 && (uint64_t)n * (uint32_t)recordSize > br_Left(r))) {
        r->bad = true;
        return -1;
    }
    return (int32_t)n;
}

void ptrarray_Init(PtrArray* a, int32_t growStep)
{
    // Old storage is not freed here, so use this on a new array or after a resize to 0.
    a->growStep = growStep < 1 ? 1 : growStep;
    a->capacity = 0;
    a->data = nullptr;
    a->count = 0;
}

int32_t ptrarray_Resize(PtrArray* a, int32_t capacity)
{
    if (capacity < 0)
        return -1;
    if (capacity == 0) {
        free(a->data);
        a->data = nullptr;
        a->capacity = a->count = 0;
        return 0;
    }
    void** data = (void**)realloc(a->data, sizeof(void*) * (size_t)capacity);
    // A failed realloc leaves the old block valid, and the array is still unchanged at this point.
    if (!data)
        return -1;
    if (capacity > a->capacity)
        memset(data + a->capacity, 0, sizeof(void*) * (size_t)(capacity - a->capacity));
    a->data = data;
    a->capacity = capacity;
    if (a->count > capacity)
        a->count = capacity;
    return 0;
}

void** ptrarray_AddUnique(PtrArray* a, void* p)
{
    for (int32_t i = 0; i < a->count; i++)
        if (a->data[i] == p)
            return &a->data[i];
    if (a->count == a->capacity) {
        int32_t step = a->growStep < 1 ? 1 : a->growStep;
        if (a->capacity > INT32_MAX - step || ptrarray_Resize(a, a->capacity + step) != 0)
            return nullptr;
    }
    a->data[a->count] = p;
    // The returned address lies inside data, so a later resize can make it stale.
    return &a->data[a->count++];
}

int32_t ptrarray_Get(const PtrArray* a, int32_t i, void** out)
{
    if (i < 0 || i >= a->count)
        return -2;
    if (out)
        *out = a->data[i];
    return 0;
}
