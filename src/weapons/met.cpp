/*
 * Scrambles a text in place by byte arithmetic and undoes it again. Both directions derive the
 * same Seed from the key, so nothing but the key must be shared. met_ScrambleText adds the key
 * bytes, may reverse the buffer, adds a ramp and then a generator stream; met_DescrambleText takes
 * these off in the opposite order, and a step changed in one must be changed in the other.
 */
#include "weapons/met.h"

#include <cstring>

namespace {

// The mask keeps 16 bits: 3 gives 75520, which wraps to 9984.
uint32_t Next(uint32_t x)
{
    return (MET_MULTIPLIER * x + 1) & 0xFFFF;
}

// The three generator values a key gives: the ramp's start and step come
// from the first two, the stream starts from the third.
struct Seed
{
    uint32_t s1, s2, x;
    int32_t keyLength;
};

Seed MakeSeed(const char* key)
{
    Seed s{};
    const size_t n = strlen(key);
    // Any key length works; the report's key is seven characters, and a
    // length past 2^31 cannot come from a real text.
    s.keyLength = n > 0x7FFFFFF ? 0x7FFFFFF : (int32_t)n;
    uint32_t h = 0;
    for (int32_t i = 0; i < s.keyLength; i++) {
        const int32_t k = (signed char)key[i];
        // The square drops the sign of k, and adding i does not make the sum depend on character
        // order: "ab" and "ba" give the same seed.
        h += (uint32_t)i + (uint32_t)(k * k);
    }
    h += (uint32_t)s.keyLength + MET_ADDEND;
    s.s1 = Next(h);
    s.s2 = Next(s.s1);
    s.x = Next(s.s2);
    return s;
}

void Reverse(char* buf, int len)
{
    for (int i = 0, j = len - 1; i < j; i++, j--) {
        const char t = buf[i];
        buf[i] = buf[j];
        buf[j] = t;
    }
}

} // namespace

char* met_ScrambleText(char* buf, int len, const char* key)
{
    if (!buf) return nullptr;
    if (len < 1) return buf;
    Seed s = MakeSeed(key);
    auto* b = (unsigned char*)buf;
    // An empty key skips this step, which also avoids a modulo by zero.
    if (s.keyLength > 0)
        for (int i = 0; i < len; i++) b[i] = (unsigned char)(b[i] + (unsigned char)key[i % s.keyLength]);
    if ((s.x & 1) && len > 1) Reverse(buf, len);
    unsigned char g = (unsigned char)s.s1;
    for (int i = 0; i < len; i++) {
        // Byte i gains s1 + i * s2 + i, modulo 256.
        b[i] = (unsigned char)(b[i] + g + i);
        g = (unsigned char)(g + (unsigned char)s.s2);
    }
    for (int i = 0; i < len; i++) {
        s.x = Next(s.x);
        b[i] = (unsigned char)(b[i] + (unsigned char)s.x);
    }
    return buf + len;
}

char* met_DescrambleText(char* buf, int len, const char* key)
{
    if (!buf) return nullptr;
    if (len < 1) return buf;
    Seed s = MakeSeed(key);
    // The stream below advances s.x, so the value whose low bit decided the reversal is kept
    // first.
    const uint32_t start = s.x;
    auto* b = (unsigned char*)buf;
    for (int i = 0; i < len; i++) {
        s.x = Next(s.x);
        b[i] = (unsigned char)(b[i] - (unsigned char)s.x);
    }
    unsigned char g = (unsigned char)s.s1;
    for (int i = 0; i < len; i++) {
        b[i] = (unsigned char)(b[i] - g - i);
        g = (unsigned char)(g + (unsigned char)s.s2);
    }
    if ((start & 1) && len > 1) Reverse(buf, len);
    if (s.keyLength > 0)
        for (int i = 0; i < len; i++) b[i] = (unsigned char)(b[i] - (unsigned char)key[i % s.keyLength]);
    return buf + len;
}
