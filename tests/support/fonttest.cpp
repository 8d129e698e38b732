/*
 * Builds a font file in memory from a table of glyph rectangles kept as page fractions. Tests
 * change the table or the header fields first, and Bytes then writes them out with blank pages
 * unless pixels are given.
 */
#include "support/fonttest.h"

#include <cstring>

#include "core/bytes.h"

FntFixture::FntFixture()
    : glyph(224, std::vector<float> { 0, 0, 0, 8 / 256.0f, 16 / 256.0f })
{
}

void FntFixture::Set(int code, int page, int l, int t, int r, int b)
{
    // The code must be 32 to 255; 65 lands at entry 33.
    glyph[(size_t)code - 32] = { (float)page, l / 256.0f, t / 256.0f, r / 256.0f, b / 256.0f };
}

void FntFixture::SetAll(int l, int t, int r, int b)
{
    for (int c = 32; c < 256; c++)
        Set(c, 0, l, t, r, b);
}

std::vector<uint8_t> FntFixture::Bytes(const uint32_t* pagePixels) const
{
    // The glyph records end at 32 + 224 * 20 = 4512, where page 0 starts.
    std::vector<uint8_t> out(32 + 224 * 20 + (size_t)pages * 262144, 0);
    memcpy(out.data(), "FNT0", 4);
    le_PutU32(&out[4], sizeValue);
    le_PutU32(&out[8], pages);
    le_PutU32(&out[12], (uint32_t)spacing);
    for (size_t i = 0; i < 224; i++) {
        uint8_t* g = &out[32 + i * 20];
        le_PutU32(g, (uint32_t)glyph[i][0]);
        for (int k = 0; k < 4; k++)
            le_PutF32(g + 4 + 4 * k, glyph[i][(size_t)k + 1]);
    }
    if (pagePixels && pages > 0)
        for (size_t k = 0; k < 65536; k++)
            le_PutU32(&out[4512 + 4 * k], pagePixels[k]);
    return out;
}
