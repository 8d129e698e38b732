/*
 * Steps a CRC one byte at a time through a table built at compile time, so data may be fed in
 * consecutive pieces.
 */
#include "core/crc.h"

#include <array>

// table[b] is the CRC of the byte b shifted through the polynomial, MSB first.
static constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t b = 0; b < 256; b++) {
        uint32_t v = b << 24;
        for (int bit = 0; bit < 8; bit++)
            v = (v & 0x80000000u) ? (v << 1) ^ 0x04C11DB7u : v << 1;
        t[b] = v;
    }
    return t;
}

static constexpr std::array<uint32_t, 256> kTable = makeTable();

uint32_t crc_Update(const void* data, size_t count, uint32_t value)
{
    if (!data)
        return value;
    const uint8_t* p = (const uint8_t*)data;
    // The running value's top byte XOR the input byte stays within 0..255, so it always indexes
    // the table.
    for (size_t i = 0; i < count; i++)
        value = (value << 8) ^ kTable[(value >> 24) ^ p[i]];
    return value;
}

uint32_t crc_Compute(const void* data, size_t count) { return crc_Update(data, count, CRC_START); }
