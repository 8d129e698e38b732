// FNT0 fonts for tests, written field by field: every glyph on page 0 at
// the page's top-left, 8 texels wide and 16 high, unless set otherwise.
#pragma once
#include <cstdint>
#include <vector>

struct FntFixture
{
    uint32_t sizeValue = 800;
    uint32_t pages = 1;
    int32_t spacing = 1; // a glyph advances by its width
    std::vector<std::vector<float>> glyph; // per code 32..255: page, l, t, r, b (fractions)

    FntFixture();
    // Texel rectangle of a code on a page.
    void Set(int code, int page, int l, int t, int r, int b);
    // Every code the same rectangle.
    void SetAll(int l, int t, int r, int b);
    // The file; pagePixels (65536 words) fills page 0.
    std::vector<uint8_t> Bytes(const uint32_t* pagePixels = nullptr) const;
};
