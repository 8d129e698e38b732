// Our D3DX texture layer: the file readers (DDS, TGA, BMP, PNG, JPEG) on
// hand-made bytes and on our writers' output, pixel formats and DXT blocks
// decoded to hand-computed texels, the filters, and the texture calls on the
// recording device.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "platform/d3d8/d3d8test.h"
#include "platform/d3dx8/d3dx8.h"
#include "platform/d3dx8/dximage.h"

namespace {

// Decodes one level of one face into words, top row first. EXPECT is used since ASSERT can't
// return from a function with a value: a failed decode is recorded and the test goes on with
// whatever px holds.
std::vector<uint32_t> Argb(const DxImage& img, UINT face = 0, UINT level = 0)
{
    std::vector<uint32_t> px;
    EXPECT_EQ(dximg_LevelArgb(img, face, level, &px), 0);
    return px;
}

// Low byte first. It overwrites in place and doesn't grow the vector, so b must already hold at +
// 2 bytes.
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}

// Low half first, built on Put16, so b must already hold at + 4 bytes. A negative value goes in as
// two's complement: (uint32_t)-2 becomes FE FF FF FF.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

// ---- DXT blocks ---------------------------------------------------------------------------
TEST(DxtBlocks, FourColourAndThreeColourModes)
{
    // Endpoints red (0xF800) and blue (0x001F); texels 0..3 take indices 0..3.
    const uint8_t four[8] = { 0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00 };
    uint32_t t[16];
    // 0xE4 is 11 10 01 00 in binary and the lowest pair belongs to texel 0, so the top row takes
    // indices 0, 1, 2, 3 and the zero bytes give the other rows index 0. The first endpoint,
    // 0xF800, is greater than the second, 0x001F, which selects the mode with four opaque colours.
    ASSERT_EQ(dximg_ToArgb(D3DFMT_DXT1, four, 8, 4, 4, nullptr, t), 0);
    EXPECT_EQ(t[0], 0xFFFF0000u);
    EXPECT_EQ(t[1], 0xFF0000FFu);
    EXPECT_EQ(t[2], 0xFFAA0055u); // (2 red + blue) / 3
    EXPECT_EQ(t[3], 0xFF5500AAu);
    EXPECT_EQ(t[15], 0xFFFF0000u);
    // The same endpoints swapped: three colours and transparent black.
    const uint8_t three[8] = { 0x1F, 0x00, 0x00, 0xF8, 0xE4, 0x00, 0x00, 0x00 };
    // Now the first endpoint is the smaller number, which selects the three-colour mode: index 2
    // is the mean of the two endpoints and index 3 is transparent black.
    ASSERT_EQ(dximg_ToArgb(D3DFMT_DXT1, three, 8, 4, 4, nullptr, t), 0);
    // (255 + 0) / 2 = 127.5 is cut to 127 = 0x7F here, where the mip filters further down round up
    // to 0x80.
    EXPECT_EQ(t[2], 0xFF7F007Fu);
    EXPECT_EQ(t[3], 0x00000000u);
}

// DXT3 and DXT5 blocks are 16 bytes: eight of alpha, then a colour block laid out like DXT1's.
// DXT3 stores four bits of alpha a texel, DXT5 two end values and three-bit indices between them.
TEST(DxtBlocks, ExplicitAndInterpolatedAlpha)
{
    uint8_t dxt3[16] = {};
    // Byte i holds texel 2i in its low nibble and texel 2i + 1 in its high one; the shift binds
    // tighter than the OR. Byte 7 becomes 14 | 15 << 4 = 0xFE.
    for (int i = 0; i < 8; i++)
        dxt3[i] = (uint8_t)((2 * i) | (2 * i + 1) << 4); // texel i has alpha nibble i
    dxt3[9] = 0xFF; // colour endpoint 0 = 0xFF00: red 255, green 0xFF00>>5&63 = 56
    uint32_t t[16];
    ASSERT_EQ(dximg_ToArgb(D3DFMT_DXT3, dxt3, 16, 4, 4, nullptr, t), 0);
    // A nibble widens to a byte by being repeated, which is a multiplication by 17: 5 gives 0x55 =
    // 85 and 15 gives 255.
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(t[i] >> 24, (uint32_t)i * 17) << i;
    // The colour indices are zero, so texel 0 is endpoint 0. Its green of 56 in six bits widens to
    // 56 << 2 | 56 >> 4 = 224 + 3 = 227 = 0xE3.
    EXPECT_EQ(t[0] & 0xFFFFFF, 0xFFE300u);

    // The first alpha end, 255, is greater than the second, 0, which selects six steps between
    // them. Index 0 is the first end, 1 the second, and 2 to 7 run from nearest the first to
    // nearest the second.
    uint8_t dxt5[16] = { 255, 0 };
    // Alpha indices of texels 0..3: 0, 1, 2, 7 (three bits each).
    uint32_t bits = 0 | 1 << 3 | 2 << 6 | 7 << 9;
    // bits is 8 + 128 + 3584 = 0x0E88, stored low byte first as 0x88, 0x0E. The index of texel 2
    // covers bits 6 to 8, so it straddles the two bytes.
    dxt5[2] = (uint8_t)bits;
    dxt5[3] = (uint8_t)(bits >> 8);
    ASSERT_EQ(dximg_ToArgb(D3DFMT_DXT5, dxt5, 16, 4, 4, nullptr, t), 0);
    EXPECT_EQ(t[0] >> 24, 255u);
    EXPECT_EQ(t[1] >> 24, 0u);
    EXPECT_EQ(t[2] >> 24, 218u); // (6 x 255) / 7
    EXPECT_EQ(t[3] >> 24, 36u); // 255 / 7
}

// Encodes two flat blocks and decodes them again. An exact match can be asked for because both
// colours survive 5:6:5: red 0x84 is 16 in five bits and 16 << 3 | 16 >> 2 = 132 = 0x84 again.
TEST(DxtBlocks, EncodedFlatBlocksDecodeToTheirColour)
{
    const D3DFORMAT formats[] = { D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5 };
    for (D3DFORMAT f : formats) {
        // Colours that 5:6:5 holds exactly, with alpha 255 (DXT3 keeps 4 bits).
        std::vector<uint32_t> in(8 * 4);
        for (size_t i = 0; i < in.size(); i++)
            in[i] = i % 8 < 4 ? 0xFF8410FFu : 0xFF00FF00u; // left block, right block
        // The image is two blocks wide and one high, so the level takes 16 bytes as DXT1 and 32 as
        // DXT3 or DXT5. For block formats the pitch handed on is that of a row of blocks, not of a
        // row of texels.
        std::vector<uint8_t> blocks(dximg_LevelBytes(f, 8, 4));
        ASSERT_EQ(dximg_FromArgb(f, in.data(), 8, 4, blocks.data(), dximg_RowBytes(f, 8)), 0);
        std::vector<uint32_t> out(in.size());
        ASSERT_EQ(dximg_ToArgb(f, blocks.data(), dximg_RowBytes(f, 8), 8, 4, nullptr, out.data()), 0);
        // Both blocks are checked, so swapped blocks or a wrong block stride would show as the
        // other half's colour.
        for (size_t i = 0; i < 32; i++) {
            UINT x = i % 8;
            EXPECT_EQ(out[i], x < 4 ? 0xFF8410FFu : 0xFF00FF00u) << dximg_FormatName(f) << " texel " << i;
        }
    }
}

// ---- texel formats ------------------------------------------------------------------------
TEST(DxFormats, TexelsThroughEachFormat)
{
    // One texel goes in as a word, is packed to stored, and is unpacked to out, which differs from
    // in where the format is narrower. A4R4G4B4 turns 0x80FF4010 into nibbles 8, F, 4, 1, which
    // widen to 88 FF 44 11. In A1R5G5B5 alpha 0x7F becomes 0 and 0x80 becomes 1. X1R5G5B5 and
    // X8R8G8B8 store their spare bits set.
    struct Case
    {
        D3DFORMAT format;
        uint32_t in, stored, out;
    } cases[] = {
        { D3DFMT_A8R8G8B8, 0x80FF4010, 0x80FF4010, 0x80FF4010 },
        { D3DFMT_X8R8G8B8, 0x12345678, 0xFF345678, 0xFF345678 },
        { D3DFMT_R5G6B5, 0xFF00FF00, 0x07E0, 0xFF00FF00 },
        { D3DFMT_R5G6B5, 0xFFFF0000, 0xF800, 0xFFFF0000 },
        { D3DFMT_A4R4G4B4, 0x80FF4010, 0x8F41, 0x88FF4411 },
        { D3DFMT_A1R5G5B5, 0x7FFF0000, 0x7C00, 0x00FF0000 },
        { D3DFMT_A1R5G5B5, 0x80FF0000, 0xFC00, 0xFFFF0000 },
        { D3DFMT_X1R5G5B5, 0x00FF0000, 0xFC00, 0xFFFF0000 },
        { D3DFMT_L8, 0xFF808080, 0x80, 0xFF808080 },
        { D3DFMT_A8L8, 0x40FFFFFF, 0x40FF, 0x40FFFFFF },
        { D3DFMT_A8, 0x7F123456, 0x7F, 0x7F000000 },
    };
    for (const Case& c : cases) {
        uint8_t bytes[4] = {};
        ASSERT_EQ(dximg_FromArgb(c.format, &c.in, 1, 1, bytes, 4), 0);
        // The bytes are gathered low byte first by hand, so the comparison doesn't depend on the
        // byte order of the machine.
        uint32_t stored = (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16
            | (uint32_t)bytes[3] << 24;
        size_t n = dximg_RowBytes(c.format, 1);
        // Keeps the texel's own bytes: one byte masks with 0xFF, two with 0xFFFF. Four bytes are
        // left out because shifting a 32-bit value by 32 is undefined.
        if (n < 4) stored &= (1u << (8 * n)) - 1;
        EXPECT_EQ(stored, c.stored) << dximg_FormatName(c.format);
        uint32_t back = 0;
        // Unpacks the bytes just written, not the expected value from the table.
        ASSERT_EQ(dximg_ToArgb(c.format, bytes, 4, 1, 1, nullptr, &back), 0);
        EXPECT_EQ(back, c.out) << dximg_FormatName(c.format);
    }
}

// Whole rows of the 32-bit formats, with padding past each row that
// neither side may read into the texels or write over: texel by texel, the
// bytes are B, G, R, A (X8R8G8B8 reads alpha as 255 and writes it as 255).
TEST(DxFormats, ThirtyTwoBitRowsMatchTexelByTexelOnRandomImages)
{
    // A fixed seed, so a failing round can be run again.
    std::mt19937 rng(1234);
    for (int round = 0; round < 20; round++) {
        // Widths of 1 to 37 and heights of 1 to 9 bring in odd sizes and rows too short for work
        // done several texels at a time. The pitch adds 0, 4 or 8 bytes after the texels.
        const UINT w = 1 + rng() % 37, h = 1 + rng() % 9;
        const size_t pitch = w * 4 + 4 * (rng() % 3);
        std::vector<uint8_t> bytes(pitch * h);
        for (uint8_t& b : bytes)
            b = (uint8_t)rng();
        for (D3DFORMAT f : { D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8 }) {
            SCOPED_TRACE(std::string(dximg_FormatName(f)) + " " + std::to_string(w) + " x " + std::to_string(h));
            // The words are packed without padding, so y * w + x indexes them while the bytes are
            // indexed with y * pitch.
            std::vector<uint32_t> words(w * h);
            ASSERT_EQ(dximg_ToArgb(f, bytes.data(), pitch, w, h, nullptr, words.data()), 0);
            for (UINT y = 0; y < h; y++)
                for (UINT x = 0; x < w; x++) {
                    const uint8_t* t = &bytes[y * pitch + x * 4];
                    const uint32_t a = f == D3DFMT_X8R8G8B8 ? 255 : t[3];
                    ASSERT_EQ(words[y * w + x], a << 24 | (uint32_t)t[2] << 16 | (uint32_t)t[1] << 8 | t[0])
                        << x << "," << y;
                }
            // Filled with 0xCD so that a write into the padding can be told from padding left
            // alone.
            std::vector<uint8_t> back(pitch * h, 0xCD);
            ASSERT_EQ(dximg_FromArgb(f, words.data(), w, h, back.data(), pitch), 0);
            for (UINT y = 0; y < h; y++)
                for (size_t i = 0; i < pitch; i++) {
                    // Three cases: padding keeps its 0xCD, the fourth byte of an X8R8G8B8 texel
                    // comes back as 255 whatever the source held, and the other bytes return as
                    // they were.
                    const uint8_t want = i >= w * 4 ? 0xCD : i % 4 == 3 && f == D3DFMT_X8R8G8B8 ? 255 : bytes[y * pitch + i];
                    ASSERT_EQ(back[y * pitch + i], want) << "byte " << i << " of row " << y;
                }
        }
    }
}

TEST(DxFormats, PalettedTexelsTakeTheirAlphaFromTheFlags)
{
    PALETTEENTRY pal[256] = {};
    // The fields are red, green, blue and flags, so 10, 20, 30, 40 comes out as 0x280A141E with
    // the flags on top as alpha. Entry 0 is left zero and decodes to 0.
    pal[3] = PALETTEENTRY { 10, 20, 30, 40 };
    const uint8_t idx[2] = { 3, 0 };
    uint32_t out[2];
    ASSERT_EQ(dximg_ToArgb(D3DFMT_P8, idx, 2, 2, 1, pal, out), 0);
    EXPECT_EQ(out[0], 0x280A141Eu);
    EXPECT_EQ(out[1], 0u);
    // Without a palette: a grey ramp with alpha.
    ASSERT_EQ(dximg_ToArgb(D3DFMT_P8, idx, 2, 2, 1, nullptr, out), 0);
    // The ramp puts the index in the four channels, alpha included, so index 3 is nearly
    // transparent.
    EXPECT_EQ(out[0], 0x03030303u);
    // Writing P8 isn't offered: the encoder returns -1.
    EXPECT_EQ(dximg_FromArgb(D3DFMT_P8, out, 1, 1, (uint8_t*)out, 1), -1);
}

// ---- filters -----------------------------------------------------------------------------
TEST(DxFilters, HalvingAveragesAndOtherFiltersScale)
{
    const uint32_t src[4] = { 0xFF000000, 0xFF000004, 0x00000008, 0x0000000C }; // 2 x 2
    uint32_t one = 0;
    // Blue is (0 + 4 + 8 + 12) / 4 = 6. The alpha sum of 510 has a remainder, which is what shows
    // the rounding.
    dximg_HalveArgb(src, 2, 2, &one);
    EXPECT_EQ(one, 0x80000006u); // alpha (255+255)/4 = 127.5 -> 128, blue 24/4
    // A row of four halves to two, a single row stays one high.
    const uint32_t row[4] = { 0x10, 0x20, 0x30, 0x50 };
    uint32_t two[2];
    // A height of 1 averages pairs along the row: (0x10 + 0x20) / 2 = 0x18 and (0x30 + 0x50) / 2 =
    // 0x40.
    dximg_HalveArgb(row, 4, 1, two);
    EXPECT_EQ(two[0], 0x18u);
    EXPECT_EQ(two[1], 0x40u);

    const uint32_t sq[4] = { 1, 2, 3, 4 };
    uint32_t big[16];
    // Doubling with the point filter makes a 2 x 2 patch of each source texel: texel 3 of the top
    // row comes from source column 1, and the last one from source texel 3.
    dximg_Resample(sq, 2, 2, big, 4, 4, D3DX_FILTER_POINT);
    EXPECT_EQ(big[0], 1u);
    EXPECT_EQ(big[3], 2u);
    EXPECT_EQ(big[15], 4u);
    // big still holds the point-filtered image, with 2 at index 2 and 4 at index 15, so the zeros
    // expected below show that the call clears what it doesn't cover.
    dximg_Resample(sq, 2, 2, big, 4, 4, D3DX_FILTER_NONE);
    EXPECT_EQ(big[1], 2u); // the corner is copied
    EXPECT_EQ(big[2], 0u); // the rest is empty
    EXPECT_EQ(big[15], 0u);
}

// Halving random levels of every shape (odd sides drop their last row or
// column, a side of 1 averages two texels): each channel of each texel is the
// rounded mean of the texels it covers, worked out a channel at a time.
TEST(DxFilters, HalvingMatchesAChannelByChannelMeanOnRandomLevels)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 40; round++) {
        const UINT sw = 1 + rng() % 19, sh = 1 + rng() % 7;
        std::vector<uint32_t> src(sw * sh);
        // One round in five uses channels of 252 to 255. Four of these sum to as much as 1020,
        // which would spill into the next channel if channels added together in one word weren't
        // kept apart.
        for (uint32_t& p : src)
            p = round % 5 == 0 ? 0xFFFFFFFFu - (rng() & 0x03030303u) : (uint32_t)rng();
        const UINT dw = sw > 1 ? sw / 2 : 1, dh = sh > 1 ? sh / 2 : 1;
        // The number of source texels averaged along each axis. A width of 5 gives dw = 2 and nx =
        // 2, so columns 0 to 3 are read and column 4 is dropped.
        const UINT nx = sw > 1 ? 2 : 1, ny = sh > 1 ? 2 : 1;
        std::vector<uint32_t> dst(dw * dh);
        dximg_HalveArgb(src.data(), sw, sh, dst.data());
        for (UINT y = 0; y < dh; y++)
            for (UINT x = 0; x < dw; x++) {
                uint32_t want = 0;
                for (int c = 0; c < 32; c += 8) {
                    uint32_t sum = 0;
                    for (UINT j = 0; j < ny; j++)
                        for (UINT i = 0; i < nx; i++)
                            sum += src[(y * ny + j) * sw + x * nx + i] >> c & 255;
                    // Adding half the divisor rounds to nearest: a sum of 510 over four texels
                    // gives 512 / 4 = 128. A 1 x 1 source divides by 1 and is copied.
                    want |= (sum + nx * ny / 2) / (nx * ny) << c;
                }
                ASSERT_EQ(dst[y * dw + x], want) << sw << " x " << sh << " at " << x << "," << y;
            }
    }
}

// ---- DDS -------------------------------------------------------------------------------
TEST(DdsFiles, WriterPinsTheHeaderAndReaderGetsEveryLevel)
{
    std::vector<uint32_t> px(8 * 4, 0xFF00FF00u);
    DxImage img;
    // A level count of 0 asks for the chain down to 1 x 1.
    ASSERT_EQ(dximg_FromPixels(px.data(), 8, 4, D3DFMT_DXT1, 0, &img), 0);
    EXPECT_EQ(img.levels, 4u); // 8x4, 4x2, 2x1, 1x1
    std::vector<uint8_t> file;
    ASSERT_EQ(dximg_WriteDds(img, &file), 0);
    // 128 bytes are the four-byte magic and the 124-byte header. The 8 x 4 level is two DXT1
    // blocks of 8 bytes; the smaller levels still take a whole block apiece.
    ASSERT_EQ(file.size(), 128u + 16 + 8 + 8 + 8);
    EXPECT_EQ(std::string((const char*)file.data(), 4), "DDS ");
    // The header fields are 32 bits, low byte first. Their values here fit in a byte, so looking
    // at the first byte is enough.
    EXPECT_EQ(file[4], 124);
    EXPECT_EQ(file[12], 4); // height
    EXPECT_EQ(file[16], 8); // width
    EXPECT_EQ(file[28], 4); // levels
    EXPECT_EQ(file[76], 32); // pixel format size
    EXPECT_EQ(std::string((const char*)file.data() + 84, 4), "DXT1");

    DxImage back;
    std::string err;
    ASSERT_EQ(dximg_Decode(file.data(), file.size(), &back, &err), 0) << err;
    EXPECT_EQ(back.format, D3DFMT_DXT1);
    EXPECT_EQ(back.width, 8u);
    EXPECT_EQ(back.height, 4u);
    ASSERT_EQ(back.levels, 4u);
    // Pure green is exact in 5:6:5 and averaging a flat colour leaves it alone, so no tolerance is
    // needed at the smaller levels.
    for (UINT l = 0; l < 4; l++)
        for (uint32_t p : Argb(back, 0, l))
            EXPECT_EQ(p, 0xFF00FF00u) << "level " << l;
}

TEST(DdsFiles, UncompressedFormatsAndCubeMaps)
{
    const D3DFORMAT formats[] = { D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4,
        D3DFMT_A1R5G5B5, D3DFMT_L8, D3DFMT_A8, D3DFMT_A8L8, D3DFMT_R8G8B8 };
    uint32_t px[4] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF };
    for (D3DFORMAT f : formats) {
        DxImage img, back;
        ASSERT_EQ(dximg_FromPixels(px, 2, 2, f, 1, &img), 0);
        std::vector<uint8_t> file;
        ASSERT_EQ(dximg_WriteDds(img, &file), 0) << dximg_FormatName(f);
        std::string err;
        ASSERT_EQ(dximg_Decode(file.data(), file.size(), &back, &err), 0) << dximg_FormatName(f) << err;
        EXPECT_EQ(back.format, f) << dximg_FormatName(f);
        // Compares the stored bytes, not the colours: L8 and A8 drop channels, so the decoded
        // texels wouldn't equal px, while the packed bytes must survive the file unchanged.
        EXPECT_EQ(back.data[0], img.data[0]) << dximg_FormatName(f);
    }
    // A cube: six faces, each its own colour.
    DxImage cube;
    // Filled in by hand from single-face images, since dximg_FromPixels takes the pixels of one
    // image. data, levels and faces must agree: six faces of two levels make twelve entries.
    cube.format = D3DFMT_A8R8G8B8;
    cube.width = cube.height = 2;
    cube.levels = 2;
    cube.faces = 6;
    // The order of data is that of a DDS cube map: a face with its levels, then the next face. The
    // face number sits in blue, so a mix-up shows in the colour.
    for (UINT f = 0; f < 6; f++)
        for (UINT l = 0; l < 2; l++) {
            std::vector<uint32_t> face(l ? 1 : 4, 0xFF000000u | f);
            DxImage one;
            dximg_FromPixels(face.data(), l ? 1 : 2, l ? 1 : 2, D3DFMT_A8R8G8B8, 1, &one);
            cube.data.push_back(one.data[0]);
        }
    std::vector<uint8_t> file;
    ASSERT_EQ(dximg_WriteDds(cube, &file), 0);
    // Byte 113 is the second byte of the field at 112: 0x02 marks a cube map and 0xFC its six
    // faces. Bit 0 is masked out of the check.
    EXPECT_EQ(file[113] & 0xFE, 0xFE); // cube map and all six faces
    DxImage back;
    ASSERT_EQ(dximg_Decode(file.data(), file.size(), &back, nullptr), 0);
    ASSERT_EQ(back.faces, 6u);
    // Reads the second level, which comes out right only if the reader steps over the first level
    // of the face and over the whole of the faces before it.
    for (UINT f = 0; f < 6; f++)
        EXPECT_EQ(Argb(back, f, 1)[0], 0xFF000000u | f);
}

TEST(DdsFiles, MalformedFilesFail)
{
    // The starting file is valid: 4 x 4 with levels of 64, 16 and 4 bytes after the 128-byte
    // header, 212 in all. Each case then spoils one thing in a fresh copy.
    std::vector<uint32_t> px(16, 0xFF102030u);
    DxImage img;
    ASSERT_EQ(dximg_FromPixels(px.data(), 4, 4, D3DFMT_A8R8G8B8, 0, &img), 0);
    std::vector<uint8_t> good;
    ASSERT_EQ(dximg_WriteDds(img, &good), 0);
    // The limits come from the starting file: 9 levels are asked of a 4 x 4 image, which has
    // three, and the half cube sets the cube flag with a single face. Cutting 20 bytes removes
    // exactly the 2 x 2 and 1 x 1 levels.
    struct Case
    {
        const char* what;
        size_t at; // a 32-bit field to overwrite; SIZE_MAX cuts the file instead
        uint32_t value;
    } cases[] = {
        { "bad magic", 0, 0x12345678 },
        { "header size", 4, 100 },
        { "zero width", 16, 0 },
        { "huge height", 12, 1u << 20 },
        { "too many levels", 28, 9 },
        { "unknown four-cc", 80, 0x4 },
        { "volume", 112, 0x200000 },
        { "half a cube", 112, 0x200 | 0x400 },
        { "truncated", SIZE_MAX, 20 },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        if (c.at == SIZE_MAX)
            bad.resize(bad.size() - c.value);
        else
            Put32(bad, c.at, c.value);
        // Value 4 at offset 80 says that the format is given by the four-character code at 84, so
        // that code needs a value too, here one that names no known format.
        if (c.at == 80) Put32(bad, 84, 0x31313131);
        DxImage out;
        std::string err;
        EXPECT_NE(dximg_Decode(bad.data(), bad.size(), &out, &err), 0) << c.what;
        // A refusal must also say why; a bare error code isn't enough.
        EXPECT_FALSE(err.empty()) << c.what;
    }
}

// ---- TGA -------------------------------------------------------------------------------
std::vector<uint8_t> TgaHeader(
    int type, int w, int h, int depth, int descriptor, int mapLength = 0, int mapBits = 0)
{
    // An 18-byte header with nothing after it: the caller appends the ID field, colour map and
    // pixels in that order. The ID length, the map's first index and the image origin stay 0
    // unless the caller sets them.
    std::vector<uint8_t> b(18, 0);
    // The map is declared present exactly when it has entries.
    b[1] = mapLength ? 1 : 0;
    b[2] = (uint8_t)type;
    Put16(b, 5, (uint32_t)mapLength);
    b[7] = (uint8_t)mapBits;
    Put16(b, 12, (uint32_t)w);
    Put16(b, 14, (uint32_t)h);
    b[16] = (uint8_t)depth;
    // The low four bits count alpha bits, 0x10 means right to left and 0x20 top-down.
    b[17] = (uint8_t)descriptor;
    return b;
}

TEST(TgaFiles, LayoutsAndOrigins)
{
    // 24-bit, 1 x 2, bottom-up: the stored first pixel is the bottom row.
    std::vector<uint8_t> up = TgaHeader(2, 1, 2, 24, 0);
    // Pixels are stored blue, green, red, so 01 02 03 reads as 0xFF030201, with alpha filled in as
    // 255.
    up.insert(up.end(), { 0x01, 0x02, 0x03, 0x11, 0x12, 0x13 });
    DxImage img;
    ASSERT_EQ(dximg_Decode(up.data(), up.size(), &img, nullptr), 0);
    EXPECT_EQ(Argb(img), (std::vector<uint32_t> { 0xFF131211, 0xFF030201 }));
    // The same bytes marked top-down keep their order.
    up[17] = 0x20;
    ASSERT_EQ(dximg_Decode(up.data(), up.size(), &img, nullptr), 0);
    EXPECT_EQ(Argb(img), (std::vector<uint32_t> { 0xFF030201, 0xFF131211 }));

    // RLE 32-bit top-down, 3 x 1: a run of two, then one literal.
    std::vector<uint8_t> rle = TgaHeader(10, 3, 1, 32, 0x28);
    // The top bit of a packet's first byte marks a run and the other seven hold the count less
    // one: 0x81 repeats the next pixel twice, 0x00 is followed by one literal pixel.
    rle.insert(rle.end(), { 0x81, 1, 2, 3, 4, 0x00, 5, 6, 7, 8 });
    ASSERT_EQ(dximg_Decode(rle.data(), rle.size(), &img, nullptr), 0);
    EXPECT_EQ(Argb(img), (std::vector<uint32_t> { 0x04030201, 0x04030201, 0x08070605 }));

    // Colour-mapped with a 24-bit map of two entries; RLE colour-mapped too.
    std::vector<uint8_t> cm = TgaHeader(1, 2, 1, 8, 0x20, 2, 24);
    // Six bytes of map come first, in blue, green, red order, then the two indices. Index 1 is
    // listed first, so the second entry's colour must come out first.
    cm.insert(cm.end(), { 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 1, 0 });
    ASSERT_EQ(dximg_Decode(cm.data(), cm.size(), &img, nullptr), 0);
    EXPECT_EQ(Argb(img), (std::vector<uint32_t> { 0xFF605040, 0xFF302010 }));
    std::vector<uint8_t> cmr = TgaHeader(9, 2, 1, 8, 0x20, 2, 24);
    // Run-length packets cover the indices alone; the map ahead of them stays uncompressed. Here
    // index 1 is repeated twice.
    cmr.insert(cmr.end(), { 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x81, 1 });
    ASSERT_EQ(dximg_Decode(cmr.data(), cmr.size(), &img, nullptr), 0);
    EXPECT_EQ(Argb(img), (std::vector<uint32_t> { 0xFF605040, 0xFF605040 }));

    // Grey 8-bit, RLE grey, and 16-bit 1:5:5:5 with its alpha bit.
    std::vector<uint8_t> grey = TgaHeader(3, 2, 1, 8, 0x20);
    grey.insert(grey.end(), { 0x00, 0x80 });
    ASSERT_EQ(dximg_Decode(grey.data(), grey.size(), &img, nullptr), 0);
    EXPECT_EQ(Argb(img), (std::vector<uint32_t> { 0xFF000000, 0xFF808080 }));
    std::vector<uint8_t> greyRle = TgaHeader(11, 2, 1, 8, 0x20);
    greyRle.insert(greyRle.end(), { 0x81, 0x40 });
    ASSERT_EQ(dximg_Decode(greyRle.data(), greyRle.size(), &img, nullptr), 0);
    EXPECT_EQ(Argb(img), (std::vector<uint32_t> { 0xFF404040, 0xFF404040 }));
    // The 1 in 0x21 declares an alpha bit. It makes bit 15 count, so blue comes out with alpha 0;
    // with 0x20 both pixels would be opaque.
    std::vector<uint8_t> w16 = TgaHeader(2, 2, 1, 16, 0x21);
    w16.insert(w16.end(), { 0x00, 0xFC, 0x1F, 0x00 }); // red with alpha, blue without
    ASSERT_EQ(dximg_Decode(w16.data(), w16.size(), &img, nullptr), 0);
    EXPECT_EQ(Argb(img), (std::vector<uint32_t> { 0xFFFF0000, 0x000000FF }));
}

// The fifth argument of dximg_TgaPixels picks the legacy rules. Under them a layout outside their
// list is a success with zeroed pixels, not an error, and the descriptor's origin bits are
// ignored.
TEST(TgaFiles, LegacyRulesZeroWhatTheGameNeverReadAndFlipAlways)
{
    std::vector<uint8_t> rle = TgaHeader(9, 2, 1, 8, 0x20, 1, 24);
    rle.insert(rle.end(), { 1, 2, 3, 0x81, 0 });
    DxTgaHeader h;
    ASSERT_EQ(dximg_TgaHeader(rle.data(), rle.size(), &h), 0);
    // Starts at 7 so that the zeros below must have been written by the call.
    uint32_t px[2] = { 7, 7 };
    ASSERT_EQ(dximg_TgaPixels(rle.data(), rle.size(), h, px, 1, nullptr), 0);
    EXPECT_EQ(px[0], 0u);
    EXPECT_EQ(px[1], 0u);
    std::vector<uint8_t> top = TgaHeader(2, 1, 2, 32, 0x28);
    top.insert(top.end(), { 1, 1, 1, 1, 2, 2, 2, 2 });
    ASSERT_EQ(dximg_TgaHeader(top.data(), top.size(), &h), 0);
    // The stored rows are 01 and then 02. Bottom-up order puts the second at the top of the
    // result, although 0x20 in the descriptor declares top-down.
    ASSERT_EQ(dximg_TgaPixels(top.data(), top.size(), h, px, 1, nullptr), 0);
    EXPECT_EQ(px[0], 0x02020202u); // taken as bottom-up whatever the descriptor says
}

TEST(TgaFiles, MalformedFilesFail)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        { "short header", { 0, 0, 2, 0 } },
        { "truncated raw", TgaHeader(2, 4, 4, 24, 0) },
        { "truncated run", TgaHeader(10, 4, 4, 24, 0) },
        { "index past the map", TgaHeader(1, 1, 1, 8, 0, 1, 24) },
        { "zero width", TgaHeader(2, 0, 4, 24, 0) },
        { "depth 7", TgaHeader(2, 1, 1, 7, 0) },
    };
    // Ten bytes follow where 4 x 4 pixels of three bytes need 48.
    cases[1].bytes.resize(cases[1].bytes.size() + 10);
    cases[2].bytes.insert(cases[2].bytes.end(), { 0x8F, 1, 2 }); // a run of 16 whose pixel is cut short
    // The map has one entry, 1, 2, 3, and the pixel after it asks for entry 5.
    cases[3].bytes.insert(cases[3].bytes.end(), { 1, 2, 3, 5 });
    for (const Case& c : cases) {
        DxImage img;
        std::string err;
        // Calls the TGA reader directly, so that telling file kinds apart in dximg_Decode plays no
        // part in the refusal.
        EXPECT_NE(dximg_DecodeTga(c.bytes.data(), c.bytes.size(), &img, &err), 0) << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
    }
}

// The TGA decoder as it was before rows were decoded in place, pixel by
// pixel: the reference the decoder must match on every layout.
int RefFail(std::string* err, const char* why)
{
    if (err) *err = why;
    return -1;
}

// Turns one stored pixel or map entry into a word. Three bytes have no alpha and become opaque;
// two bytes are 1:5:5:5, where the top bit counts as alpha if alphaBit is set and is ignored
// otherwise.
uint32_t RefTgaValue(const uint8_t* p, int bytes, int alphaBit)
{
    switch (bytes) {
    case 4:
        return le_U32(p);
    case 3:
        return 0xFF000000u | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
    case 2: {
        uint32_t v = le_U16(p);
        uint32_t r = v >> 10 & 31, g = v >> 5 & 31, b = v & 31;
        uint32_t a = !alphaBit || (v & 0x8000) ? 255 : 0;
        // Repeats the top bits of a five-bit channel below it so that the full range is reached:
        // 31 gives 248 | 7 = 255 and 16 gives 128 | 4 = 132.
        return a << 24 | ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
    }
    default:
        return 0;
    }
}

// Decodes into px, which must hold width x height words, top row first. The random test compares
// the error text as well as the pixels, so the order of the checks is part of the result: a file
// with two faults reports the one tested first, and moving a check changes the answer.
int RefTgaPixels(
    const uint8_t* data, size_t size, const DxTgaHeader& h, uint32_t* px, int legacy, std::string* err)
{
    size_t count = (size_t)h.width * h.height;
    // Comes before px is touched, so an empty or oversized image is refused without writing to it.
    if (h.width < 1 || h.height < 1 || (size_t)h.width * h.height > DXIMG_MAX_PIXELS
        || h.width > DXIMG_MAX_SIDE || h.height > DXIMG_MAX_SIDE)
        return RefFail(err, "TGA size out of range");
    // Once start is known to be within the file, size - start can't wrap below zero in the map
    // checks that follow.
    size_t start = DXTGA_HEADER + (size_t)h.idLength;
    if (start > size) return RefFail(err, "TGA is truncated in its ID field");
    // Bit 3 of the type marks run-length coding: 9, 10 and 11 are the coded forms of 1, 2 and 3.
    // The list below is still needed, since types such as 0 and 5 pass through this split
    // unnoticed.
    int type = h.imageType & ~8, rle = (h.imageType & 8) != 0;
    if (h.imageType != 1 && h.imageType != 2 && h.imageType != 3 && h.imageType != 9 && h.imageType != 10
        && h.imageType != 11)
        return RefFail(err, "TGA image type not supported");
    // The legacy rules return success early for layouts they don't read, and these zeros are then
    // the image.
    memset(px, 0, count * 4);
    // The colour map, as 32-bit words.
    std::vector<uint32_t> map;
    size_t mapBytes = 0;
    // Rounds bits up to whole bytes: 15 bits take 2, 24 take 3.
    int mapEntry = (h.mapEntryBits + 7) / 8;
    // A map is measured whatever the image type, because a true-colour file may carry one that has
    // to be stepped over to reach the pixels.
    if (h.mapType == 1) {
        mapBytes = (size_t)h.mapLength * (size_t)mapEntry;
        if (mapBytes > size - start) return RefFail(err, "TGA colour map runs past the end");
    }
    int pixelBytes, alphaBit = (h.descriptor & 15) != 0;
    if (legacy) {
        // The game's own rules: a few layouts, others stay 0.
        if ((h.imageType == 1 && h.mapEntryBits != 24) || (h.imageType == 2 && h.depth != 24 && h.depth != 32)
            || (h.imageType == 3 && h.depth != 8) || (h.imageType == 10 && h.depth != 24 && h.depth != 32)
            || h.imageType == 9 || h.imageType == 11)
            return 0;
        // The filter above has left colour-mapped images with 24-bit entries, hence 3 bytes an
        // entry. For the other types the map is not stepped over, so in a true-colour file with a
        // map the map's bytes are read as pixels.
        if (h.imageType == 1 && h.mapType == 1)
            mapBytes = (size_t)h.mapLength * 3;
        else if (h.imageType != 1)
            mapBytes = 0; // true colour and grey data start right after the ID
        else
            return RefFail(err, "TGA colour-mapped without a colour map");
        if (mapBytes > size - start) return RefFail(err, "TGA colour map runs past the end");
    }
    if (type == 1) {
        if (h.mapType != 1 || (h.depth != 8 && h.depth != 16))
            return RefFail(err, "TGA colour-mapped image without a usable map");
        // Refuses one-byte entries and those above four, sizes that RefTgaValue has no rule for.
        if (mapEntry < 2 || mapEntry > 4) return RefFail(err, "TGA colour map entry size not supported");
        map.resize(h.mapLength);
        // The entries start right after the ID field. Sixteen-bit ones are read as opaque, while
        // 15-bit ones follow the descriptor's alpha bits.
        for (size_t i = 0; i < h.mapLength; i++)
            map[i] = RefTgaValue(
                data + start + i * (size_t)mapEntry, mapEntry, h.mapEntryBits == 16 ? 0 : alphaBit);
        pixelBytes = h.depth / 8;
    } else if (type == 2) {
        if (h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32)
            return RefFail(err, "TGA true-colour depth not supported");
        pixelBytes = (h.depth + 7) / 8;
    } else {
        if (h.depth != 8 && h.depth != 16) return RefFail(err, "TGA grey depth not supported");
        pixelBytes = h.depth / 8;
    }
    // The map was checked against the file size, so p is at most end and end - p isn't negative.
    const uint8_t* p = data + start + mapBytes;
    const uint8_t* end = data + size;
    // Decodes the pixel at q, which must have pixelBytes readable bytes. It fails solely on a
    // colour index outside the map; the callers turn that into the error text.
    auto value = [&](const uint8_t* q, uint32_t* outValue) -> int {
        if (type == 1) {
            uint32_t i = pixelBytes == 1 ? q[0] : le_U16(q);
            // Indices count from the map's first index, which the legacy rules ignore. The
            // subtraction is unsigned: index 2 with a first index of 5 wraps to a huge number and
            // is caught by the size check on the next line.
            i -= legacy ? 0 : h.mapFirst;
            if (i >= map.size()) return -1;
            *outValue = map[i];
        } else if (type == 2) {
            *outValue = RefTgaValue(q, pixelBytes, h.depth == 16 && alphaBit);
        } else {
            // A second byte, when there is one, is alpha; otherwise the grey is opaque.
            uint32_t g = q[0];
            *outValue = (pixelBytes == 2 ? (uint32_t)q[1] : 255) << 24 | g << 16 | g << 8 | g;
        }
        return 0;
    };
    size_t n = 0;
    if (!rle) {
        // Divides the bytes left instead of multiplying the count, so there is no product to
        // overflow. Bytes past the last pixel are accepted.
        if ((size_t)(end - p) / (size_t)pixelBytes < count)
            return RefFail(err, "TGA pixel data is truncated");
        for (; n < count; n++, p += pixelBytes)
            if (value(p, &px[n]) != 0) return RefFail(err, "TGA colour index past the map");
    } else {
        while (n < count) {
            if (p >= end) return RefFail(err, "TGA run-length data is truncated");
            uint8_t hdr = *p++;
            // The count is stored less one, so a packet covers 1 to 128 pixels.
            size_t run = (size_t)(hdr & 0x7F) + 1;
            if (hdr & 0x80) {
                if (end - p < pixelBytes) return RefFail(err, "TGA run-length data is truncated");
                uint32_t v;
                if (value(p, &v) != 0) return RefFail(err, "TGA colour index past the map");
                p += pixelBytes;
                // Packets may run across the end of a row. The test on n stops one that goes past
                // the last pixel, so a run of 16 with two pixels left writes two.
                for (size_t i = 0; i < run && n < count; i++)
                    px[n++] = v;
            } else {
                // Each literal is checked for room by itself, so a packet cut short fails only if
                // a pixel that is still needed is missing.
                for (size_t i = 0; i < run && n < count; i++, p += pixelBytes) {
                    if (end - p < pixelBytes) return RefFail(err, "TGA run-length data is truncated");
                    if (value(p, &px[n++]) != 0) return RefFail(err, "TGA colour index past the map");
                }
            }
        }
    }
    // Rows are stored bottom-up unless the descriptor says top-down.
    int topDown = !legacy && (h.descriptor & 0x20);
    // Under the legacy rules both flags are 0, so the rows are flipped and the columns are left as
    // stored.
    int rightToLeft = !legacy && (h.descriptor & 0x10);
    UINT w = h.width, hh = h.height;
    // Swaps rows from the outside in over half the height; with an odd height the middle row stays
    // put.
    if (!topDown)
        for (UINT y = 0; y < hh / 2; y++)
            for (UINT x = 0; x < w; x++)
                std::swap(px[(size_t)y * w + x], px[(size_t)(hh - 1 - y) * w + x]);
    // Mirrors every row in the same way, whether or not the rows were flipped before.
    if (rightToLeft)
        for (UINT y = 0; y < hh; y++)
            for (UINT x = 0; x < w / 2; x++)
                std::swap(px[(size_t)y * w + x], px[(size_t)y * w + w - 1 - x]);
    return 0;
}

// Random headers of every type, depth, map and origin, random bytes after
// them and random lengths: the decoder gives what the reference gives, under
// both rule sets, failures and their reasons included.
TEST(TgaFiles, DecoderMatchesThePixelByPixelReference)
{
    std::mt19937 rng(50);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Types 0 and 5, and depth 7 below, are there to take both decoders through their refusals.
    const int types[] = { 1, 2, 3, 9, 10, 11, 0, 5 };
    const int depths[] = { 8, 15, 16, 24, 32, 7 };
    const int mapBits[] = { 15, 16, 24, 32, 8 };
    int decoded = 0;
    for (int trial = 0; trial < 3000; trial++) {
        const int w = pick(1, 40), h = pick(1, 40);
        const int mapLength = pick(0, 1) ? pick(1, 300) : 0;
        std::vector<uint8_t> f = TgaHeader(
            types[pick(0, 7)], w, h, depths[pick(0, 5)], pick(0, 255), mapLength, mapBits[pick(0, 4)]);
        f[0] = (uint8_t)(pick(0, 3) ? 0 : pick(1, 20)); // an ID field now and then
        // Overrides the flag set by TgaHeader. With a map it is 1 at least five times in six; the
        // rest brings headers whose map type and map length disagree.
        f[1] = (uint8_t)(mapLength && pick(0, 5) ? 1 : pick(0, 2));
        Put16(f, 3, (uint32_t)(pick(0, 3) ? 0 : pick(1, 5))); // the map's first index
        // Sometimes a little short, sometimes whole, sometimes with spare bytes.
        size_t whole = 18 + f[0] + (size_t)mapLength * 4 + (size_t)w * h * 4;
        // The full length allows four bytes for each pixel and map entry, which most layouts don't
        // need. Files at three quarters of it are therefore often still complete, and both
        // outcomes turn up.
        f.resize((size_t)pick((int)whole * 3 / 4, (int)whole + 64));
        for (size_t i = 18; i < f.size(); i++)
            f[i] = (uint8_t)(pick(0, 3) ? pick(0, 255) : pick(0, 3)); // small values index the map
        DxTgaHeader hd;
        ASSERT_EQ(dximg_TgaHeader(f.data(), f.size(), &hd), 0);
        for (int legacy : { 0, 1 }) {
            // The two buffers start with different patterns, so a pixel that both decoders left
            // unwritten would show as a difference.
            std::vector<uint32_t> want((size_t)w * h, 0x5A5A5A5Au), got((size_t)w * h, 0xA5A5A5A5u);
            std::string wantErr, gotErr;
            int wantRc = RefTgaPixels(f.data(), f.size(), hd, want.data(), legacy, &wantErr);
            int gotRc = dximg_TgaPixels(f.data(), f.size(), hd, got.data(), legacy, &gotErr);
            ASSERT_EQ(gotRc, wantRc) << "trial " << trial << " legacy " << legacy << ": " << wantErr;
            ASSERT_EQ(gotErr, wantErr) << "trial " << trial << " legacy " << legacy;
            // After a failure the pixels aren't compared, so the decoder is free in what it leaves
            // in the buffer.
            if (wantRc == 0) {
                ASSERT_EQ(got, want) << "trial " << trial << " legacy " << legacy;
                decoded++;
            }
        }
    }
    // Guards against agreement on refusals alone. Each of the 3000 files counts once per rule set,
    // so up to 6000 decodes are possible.
    EXPECT_GT(decoded, 1000) << "most layouts decode";
}

TEST(TgaFiles, WriterRoundTripsEveryLayout)
{
    // At three pixels a row, the first row is a single run and the second has three different
    // pixels, so the run-length writer has both kinds of packet to produce.
    std::vector<uint32_t> px = { 0x80102030, 0x80102030, 0x80102030, 0xFF405060, 0x01020304, 0x01020305 };
    for (int bits : { 24, 32 })
        for (int topDown : { 0, 1 })
            for (int rle : { 0, 1 }) {
                std::vector<uint8_t> file;
                ASSERT_EQ(dximg_WriteTga(px.data(), 3, 2, bits, topDown, rle, &file), 0);
                DxImage img;
                ASSERT_EQ(dximg_Decode(file.data(), file.size(), &img, nullptr), 0);
                std::vector<uint32_t> back = Argb(img);
                for (size_t i = 0; i < px.size(); i++)
                    EXPECT_EQ(back[i], bits == 32 ? px[i] : (px[i] | 0xFF000000u))
                        << bits << " " << topDown << " " << rle << " " << i;
            }
}

// ---- BMP -------------------------------------------------------------------------------
TEST(BmpFiles, HandMadeTwentyFourBitRowsArePaddedAndBottomUp)
{
    // 54 bytes are the 14-byte file header and the 40-byte info header. The fields set below are
    // the offset of the pixels, the info header's size, width, height, planes and bits a pixel.
    std::vector<uint8_t> b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, 1); // width 1: 3 bytes a row, padded to 4
    Put32(b, 22, 2);
    Put16(b, 26, 1);
    Put16(b, 28, 24);
    b.insert(b.end(), { 0x01, 0x02, 0x03, 0x00, 0x11, 0x12, 0x13, 0x00 });
    DxImage img;
    ASSERT_EQ(dximg_Decode(b.data(), b.size(), &img, nullptr), 0);
    EXPECT_EQ(Argb(img), (std::vector<uint32_t> { 0xFF131211, 0xFF030201 }));
    // A negative height marks rows stored from the top, so the same bytes come out in the other
    // order.
    Put32(b, 22, (uint32_t)-2); // top-down
    ASSERT_EQ(dximg_Decode(b.data(), b.size(), &img, nullptr), 0);
    EXPECT_EQ(Argb(img), (std::vector<uint32_t> { 0xFF030201, 0xFF131211 }));
    // Takes off the last padding byte. No pixel is lost, yet the file is refused, so the final row
    // must have its padding too.
    b.resize(b.size() - 1);
    EXPECT_NE(dximg_Decode(b.data(), b.size(), &img, nullptr), 0);
}

TEST(BmpFiles, EveryBitCountRoundTrips)
{
    // Five pixels don't fill whole bytes at 1 or 4 bits, taking 5 and 20 bits a row, so leftover
    // bits and padding are both exercised.
    const UINT w = 5, h = 3;
    uint32_t pal[256];
    for (int i = 0; i < 256; i++)
        pal[i] = 0xFF000000u | (uint32_t)i * 0x010203u;
    std::vector<uint8_t> idx(w * h);
    std::vector<uint32_t> px(w * h);
    for (int bits : { 1, 4, 8, 24, 32 })
        for (int topDown : { 0, 1 }) {
            for (UINT i = 0; i < w * h; i++) {
                // Keeps the index within what the bit count can hold: at 1 bit the mask is 1, at 4
                // bits 15, and from 8 bits up 255.
                idx[i] = (uint8_t)((i * 7) & ((1u << (bits < 8 ? bits : 8)) - 1));
                px[i] = 0xFF000000u | i * 0x0A0B0Cu;
            }
            std::vector<uint8_t> file;
            ASSERT_EQ(dximg_WriteBmp(px.data(), idx.data(), pal, w, h, bits, topDown, &file), 0);
            DxImage img;
            std::string err;
            ASSERT_EQ(dximg_Decode(file.data(), file.size(), &img, &err), 0) << bits << err;
            std::vector<uint32_t> back = Argb(img);
            for (UINT i = 0; i < w * h; i++)
                EXPECT_EQ(back[i], bits <= 8 ? pal[idx[i]] : px[i]) << bits << " " << topDown << " " << i;
        }
}

TEST(BmpFiles, IndexPastAShortPaletteFails)
{
    uint32_t pal[256] = { 0xFF000000, 0xFFFFFFFF };
    uint8_t idx[2] = { 0, 200 };
    std::vector<uint8_t> file;
    ASSERT_EQ(dximg_WriteBmp(nullptr, idx, pal, 2, 1, 8, 0, &file), 0);
    // The entry count is at offset 46. Lowering it leaves index 200 without a colour.
    Put32(file, 46, 2); // only two colours used
    DxImage img;
    std::string err;
    EXPECT_NE(dximg_Decode(file.data(), file.size(), &img, &err), 0);
    EXPECT_NE(err.find("palette"), std::string::npos);
}

TEST(BmpFiles, RunLengthEightAndFourBits)
{
    uint32_t pal[256] = { 0xFF000000, 0xFF111111, 0xFF222222 };
    uint8_t idx[8] = {};
    std::vector<uint8_t> file;
    // Writes an uncompressed file for the sake of its headers and palette. The resize then cuts it
    // after 54 header bytes and 256 entries of four bytes, where the hand-made run-length data
    // goes.
    ASSERT_EQ(dximg_WriteBmp(nullptr, idx, pal, 4, 2, 8, 0, &file), 0);
    file.resize(54 + 1024);
    Put32(file, 30, 1); // RLE8
    // Bottom row: a run of three 1s, end of line. Top row: three literal 2s
    // (padded to a word), end of bitmap. The fourth texel of each row is skipped.
    file.insert(file.end(), { 3, 1, 0, 0, 0, 3, 2, 2, 2, 0, 0, 1 });
    DxImage img;
    std::string err;
    // A zero byte starts an escape: 0 0 ends the row, 0 1 ends the bitmap, and 0 3 announces three
    // literal indices with a fourth byte to keep the length even.
    ASSERT_EQ(dximg_Decode(file.data(), file.size(), &img, &err), 0) << err;
    // The result is top row first, so the literals, stored last, lead. The skipped texels show
    // palette entry 0, opaque black.
    EXPECT_EQ(Argb(img),
        (std::vector<uint32_t> { 0xFF222222, 0xFF222222, 0xFF222222, 0xFF000000, 0xFF111111, 0xFF111111,
            0xFF111111, 0xFF000000 }));
    // RLE4: a run of three alternates the two nibbles 1 and 2.
    std::vector<uint8_t> four(file.begin(), file.begin() + 54 + 64);
    // Turns the copied headers into those of a 4-bit file: 16 bits-a-pixel field set to 4,
    // compression 2 for RLE4, pixels at 54 + 16 x 4 = 118, and 16 colours used.
    Put16(four, 28, 4);
    Put32(four, 30, 2);
    Put32(four, 10, 54 + 64);
    Put32(four, 46, 16);
    four.insert(four.end(), { 3, 0x12, 0, 0, 0, 1 });
    ASSERT_EQ(dximg_Decode(four.data(), four.size(), &img, &err), 0) << err;
    // Index 4 is the first texel of the bottom row. The high nibble of 0x12 is used first, giving
    // 1, 2, 1.
    EXPECT_EQ(Argb(img)[4], 0xFF111111u);
    EXPECT_EQ(Argb(img)[5], 0xFF222222u);
    EXPECT_EQ(Argb(img)[6], 0xFF111111u);
    // Leaves 3, 0x12, 0: the run is whole, but the escape after it has lost its second byte.
    four.resize(four.size() - 3); // cut inside the data
    EXPECT_NE(dximg_Decode(four.data(), four.size(), &img, &err), 0);
}

// ---- PNG and JPEG ---------------------------------------------------------------------------
TEST(LibraryFormats, PngRoundTripsAndJpegKeepsAFlatColour)
{
    // The first pixel has alpha 0 and must still come back red, so the colour may not be dropped
    // or multiplied by alpha on the way.
    std::vector<uint32_t> px = { 0x00FF0000, 0x8000FF00, 0xFF0000FF, 0x12345678 };
    std::vector<uint8_t> png;
    ASSERT_EQ(dximg_WritePng(px.data(), 2, 2, &png), 0);
    DxImage img;
    ASSERT_EQ(dximg_Decode(png.data(), png.size(), &img, nullptr), 0);
    EXPECT_EQ(img.fileFormat, D3DXIFF_PNG);
    EXPECT_EQ(Argb(img), px);
    png.resize(png.size() / 2);
    std::string err;
    EXPECT_NE(dximg_Decode(png.data(), png.size(), &img, &err), 0);

    std::vector<uint32_t> flat(16 * 16, 0xFF4080C0u);
    std::vector<uint8_t> jpg;
    ASSERT_EQ(dximg_WriteJpeg(flat.data(), 16, 16, 95, &jpg), 0);
    ASSERT_EQ(dximg_Decode(jpg.data(), jpg.size(), &img, nullptr), 0);
    EXPECT_EQ(img.fileFormat, D3DXIFF_JPG);
    // JPEG is lossy even on a flat colour, so the channels are compared within 3. Alpha is left
    // out, as the format has none.
    for (uint32_t p : Argb(img))
        for (int s = 0; s < 24; s += 8)
            EXPECT_NEAR((int)(p >> s & 255), (int)(0xFF4080C0u >> s & 255), 3);
    jpg.resize(40);
    EXPECT_NE(dximg_Decode(jpg.data(), jpg.size(), &img, &err), 0);
}

// 250 bytes whose frame header claims 7924 x 7942 pixels, then data that
// runs out: refused at once instead of decoding sixty megapixels of nothing.
TEST(LibraryFormats, AJpegWhoseDataRunsOutIsRefusedBeforeItsSizeIsDecoded)
{
    const uint8_t head[] = {
        0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 0x05, 'F', 0x01, 'I', 0x01, 0x00, 0x00, 0xB8, 0x01,
        0x00, 0x01, 0x00, 0x00, // APP0, 16 bytes
        0xFF, 0xDB, 0x00, 0x43, 0x00, // luminance quantisation table, then its 64 values
    };
    std::vector<uint8_t> jpg(head, head + sizeof head);
    // Values from 2 to 21, so no entry of the table is zero.
    for (int i = 0; i < 64; i++)
        jpg.push_back((uint8_t)(2 + i % 20));
    const uint8_t frame[] = {
        0xFF, 0xC0, 0x00, 0x11, 0x08, 0x1E, 0xF4, 0x1F, 0x06, // baseline, 8 bits, height 7924, width 7942
        0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00, // three components on table 0
        0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00, // scan header
        0x41, 0x06, // two bytes of scan data, then the end of the file
    };
    jpg.insert(jpg.end(), frame, frame + sizeof frame);
    DxImage img;
    std::string err;
    // The steady clock isn't moved by changes to the system time, so the measured span can be
    // relied on.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NE(dximg_Decode(jpg.data(), jpg.size(), &img, &err), 0);
    EXPECT_FALSE(err.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
        << "decoded the whole claimed size";
}

// ---- the texture calls on the recording device ---------------------------------------------
class D3dxTest : public ::testing::Test
{
protected:
    void SetUp() override { d3dtest_DefaultProfile(&profile); }
    // Runs after a failed assertion as well, so either pointer may still be null. The device goes
    // before the object that made it, and the profile is cleared so that the next test doesn't
    // inherit it.
    void TearDown() override
    {
        if (dev) dev->Release();
        if (d3d) d3d->Release();
        d3dtest_SetProfile(nullptr);
    }
    void Create()
    {
        // Must come before Direct3DCreate8 so that the adapter is built from this test's limits.
        d3dtest_SetProfile(&profile);
        d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp {};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 64;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_COPY;
        pp.hDeviceWindow = reinterpret_cast<HWND>(uintptr_t { 0x1000 });
        pp.Windowed = TRUE;
        // An ASSERT in a helper leaves the helper, not the test that called it.
        ASSERT_EQ(d3d->CreateDevice(
                      0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &dev),
            D3D_OK);
    }
    // Reads a level back as words, whatever its format, by locking it and decoding with the lock's
    // own pitch; the result has no padding. The level is unlocked before returning, so the test
    // can go on using the texture.
    std::vector<uint32_t> Texels(IDirect3DTexture8* t, UINT level)
    {
        D3DSURFACE_DESC d;
        EXPECT_EQ(t->GetLevelDesc(level, &d), D3D_OK);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> out((size_t)d.Width * d.Height);
        dximg_ToArgb(
            d.Format, (const uint8_t*)lr.pBits, (size_t)lr.Pitch, d.Width, d.Height, nullptr, out.data());
        t->UnlockRect(level);
        return out;
    }

    D3DRecProfile profile;
    IDirect3D8* d3d = nullptr;
    IDirect3DDevice8* dev = nullptr;
};

TEST_F(D3dxTest, CreateTextureFitsTheDevice)
{
    // Narrows the device before it is created: sides must be powers of two and at most 512 wide.
    profile.adapters[0].caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
    profile.adapters[0].caps.MaxTextureWidth = 512;
    Create();
    // The first four columns are asked for and the e columns are expected. 100 x 60 rounds up to
    // 128 x 64. Sides of 0 or D3DX_DEFAULT become 256, with nine levels from 256 to 1. A width of
    // 2048 is held to 512, and its ten levels follow from the clamped size, not from the one asked
    // for.
    struct Case
    {
        UINT w, h, levels;
        D3DFORMAT format;
        UINT ew, eh, elevels;
        D3DFORMAT eformat;
    } cases[] = {
        { 100, 60, 1, D3DFMT_A8R8G8B8, 128, 64, 1, D3DFMT_A8R8G8B8 },
        { 0, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN, 256, 256, 9, D3DFMT_A8R8G8B8 },
        { 2048, 4, D3DX_DEFAULT, D3DFMT_R5G6B5, 512, 4, 10, D3DFMT_R5G6B5 },
        { 4, 4, 1, D3DFMT_A8P8, 4, 4, 1, D3DFMT_A8R8G8B8 }, // not a texture format here
    };
    for (const Case& c : cases) {
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(D3DXCreateTexture(dev, c.w, c.h, c.levels, 0, c.format, D3DPOOL_MANAGED, &t), D3D_OK);
        D3DSURFACE_DESC d;
        t->GetLevelDesc(0, &d);
        EXPECT_EQ(d.Width, c.ew);
        EXPECT_EQ(d.Height, c.eh);
        EXPECT_EQ(d.Format, c.eformat);
        EXPECT_EQ(t->GetLevelCount(), c.elevels);
        t->Release();
    }
}

TEST_F(D3dxTest, LoadSurfaceConvertsAndFilterTextureBoxesTheChain)
{
    Create();
    IDirect3DTexture8* t = nullptr;
    // Zero levels gives the full chain, which for 2 x 2 is two levels; the second is filled by the
    // filter call below.
    ASSERT_EQ(D3DXCreateTexture(dev, 2, 2, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    IDirect3DSurface8* top = nullptr;
    ASSERT_EQ(t->GetSurfaceLevel(0, &top), D3D_OK);
    PALETTEENTRY pal[256] = {};
    pal[1] = PALETTEENTRY { 255, 0, 0, 255 };
    pal[2] = PALETTEENTRY { 0, 0, 255, 255 };
    const uint8_t idx[4] = { 1, 2, 2, 1 };
    RECT r = { 0, 0, 2, 2 };
    ASSERT_EQ(
        D3DXLoadSurfaceFromMemory(top, nullptr, nullptr, idx, D3DFMT_P8, 2, pal, &r, D3DX_FILTER_NONE, 0),
        D3D_OK);
    EXPECT_EQ(Texels(t, 0), (std::vector<uint32_t> { 0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000 }));
    ASSERT_EQ(D3DXFilterTexture(t, nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
    EXPECT_EQ(Texels(t, 1), (std::vector<uint32_t> { 0xFF800080 })); // (255 + 0) / 2 rounded
    // With pixels in memory the source rectangle is what gives their size, so leaving it out is an
    // invalid call.
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(top, nullptr, nullptr, idx, D3DFMT_P8, 2, pal, nullptr, 0, 0),
        D3DERR_INVALIDCALL);
    // Surface to surface: a DXT1 level decoded into A8R8G8B8.
    IDirect3DTexture8* dxt = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_SYSTEMMEM, &dxt), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(dxt->LockRect(0, &lr, nullptr, 0), D3D_OK);
    const uint8_t block[8] = { 0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00 }; // all red
    // A 4 x 4 DXT1 level is a single 8-byte block, so one copy fills it.
    memcpy(lr.pBits, block, 8);
    dxt->UnlockRect(0);
    IDirect3DTexture8* plain = nullptr;
    ASSERT_EQ(D3DXCreateTexture(dev, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &plain), D3D_OK);
    IDirect3DSurface8 *s = nullptr, *d = nullptr;
    dxt->GetSurfaceLevel(0, &s);
    plain->GetSurfaceLevel(0, &d);
    ASSERT_EQ(
        D3DXLoadSurfaceFromSurface(d, nullptr, nullptr, s, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
    for (uint32_t p : Texels(plain, 0))
        EXPECT_EQ(p, 0xFFFF0000u);
    // GetSurfaceLevel hands out a reference of its own, so the surfaces are released as well as
    // the textures.
    s->Release();
    d->Release();
    top->Release();
    dxt->Release();
    plain->Release();
    t->Release();
}

// 32-bit texels loaded whole onto a surface of their format and size are
// copied as they are; the same load through a rectangle (which converts
// through words) and the bytes themselves must agree, random texels, odd
// widths and a source pitch with slack included.
TEST_F(D3dxTest, WholeThirtyTwoBitLoadsMatchTheConvertingPath)
{
    Create();
    uint32_t seed = 12345;
    // A small generator of its own, with unsigned arithmetic so that wrapping is defined. It takes
    // bits 16 to 23, since the low bits of such a generator repeat after short periods.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (uint8_t)(seed >> 16);
    };
    const struct
    {
        UINT w, h, pitchSlack;
    } sizes[] = { { 1, 1, 0 }, { 7, 3, 4 }, { 64, 16, 0 }, { 33, 9, 12 } };
    for (const auto& sz : sizes) {
        SCOPED_TRACE(testing::Message() << sz.w << " x " << sz.h);
        // The slack makes source rows longer than their texels: 33 wide takes 132 bytes plus 12. A
        // copy that took the pitch for the width would go wrong from the second row on.
        const UINT pitch = sz.w * 4 + sz.pitchSlack;
        std::vector<uint8_t> src((size_t)pitch * sz.h);
        for (uint8_t& b : src)
            b = next();
        IDirect3DSurface8* loaded[2] = {};
        for (int i = 0; i < 2; i++)
            ASSERT_EQ(dev->CreateImageSurface(sz.w, sz.h, D3DFMT_A8R8G8B8, &loaded[i]), D3D_OK);
        RECT whole = { 0, 0, (LONG)sz.w, (LONG)sz.h };
        // No destination rectangle: the load that can be copied as it is.
        ASSERT_EQ(D3DXLoadSurfaceFromMemory(loaded[0], nullptr, nullptr, src.data(), D3DFMT_A8R8G8B8, pitch,
                      nullptr, &whole, D3DX_FILTER_NONE, 0),
            D3D_OK);
        // The same area named through a rectangle, which takes the converting path.
        ASSERT_EQ(D3DXLoadSurfaceFromMemory(loaded[1], nullptr, &whole, src.data(), D3DFMT_A8R8G8B8, pitch,
                      nullptr, &whole, D3DX_FILTER_NONE, 0),
            D3D_OK);
        D3DLOCKED_RECT a, b;
        ASSERT_EQ(loaded[0]->LockRect(&a, nullptr, D3DLOCK_READONLY), D3D_OK);
        ASSERT_EQ(loaded[1]->LockRect(&b, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (UINT y = 0; y < sz.h; y++) {
            const uint8_t* row = src.data() + (size_t)y * pitch;
            // Each surface is stepped by the pitch of its own lock, which may differ from the
            // source's. The comparison stops at the last texel, so padding doesn't count.
            EXPECT_EQ(memcmp((const uint8_t*)a.pBits + (size_t)y * a.Pitch, row, sz.w * 4), 0) << "row " << y;
            EXPECT_EQ(memcmp((const uint8_t*)b.pBits + (size_t)y * b.Pitch, row, sz.w * 4), 0) << "row " << y;
        }
        loaded[0]->UnlockRect();
        loaded[1]->UnlockRect();
        loaded[0]->Release();
        loaded[1]->Release();
    }
}

TEST_F(D3dxTest, TexturesFromFilesKeepTheirFormatAndLevelsOrConvert)
{
    Create();
    std::vector<uint32_t> px(8 * 8, 0xFF0000FFu);
    DxImage img;
    ASSERT_EQ(dximg_FromPixels(px.data(), 8, 8, D3DFMT_DXT5, 3, &img), 0);
    std::vector<uint8_t> dds;
    ASSERT_EQ(dximg_WriteDds(img, &dds), 0);
    IDirect3DTexture8* t = nullptr;
    D3DXIMAGE_INFO info = {};
    // A level count of 0 keeps the three levels of this file, where a full chain for 8 x 8 would
    // have four.
    ASSERT_EQ(
        D3DXCreateTextureFromFileInMemoryEx(dev, dds.data(), (UINT)dds.size(), D3DX_DEFAULT, D3DX_DEFAULT, 0,
            0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_LINEAR, 0, &info, nullptr, &t),
        D3D_OK);
    EXPECT_EQ(info.Width, 8u);
    EXPECT_EQ(info.MipLevels, 3u);
    EXPECT_EQ(info.Format, D3DFMT_DXT5);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
    EXPECT_EQ(t->GetLevelCount(), 3u);
    D3DSURFACE_DESC d;
    t->GetLevelDesc(2, &d);
    EXPECT_EQ(d.Format, D3DFMT_DXT5);
    t->Release();
    // Converted to 32 bits with four levels: the fourth is filtered from the third.
    ASSERT_EQ(
        D3DXCreateTextureFromFileInMemoryEx(dev, dds.data(), (UINT)dds.size(), 0, 0, 4, 0, D3DFMT_A8R8G8B8,
            D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_LINEAR, 0, nullptr, nullptr, &t),
        D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 4u);
    // The file's levels are 8, 4 and 2 wide, so the 1 x 1 level has no source in it. Its colour
    // shows that the mip filter ran.
    EXPECT_EQ(Texels(t, 3), (std::vector<uint32_t> { 0xFF0000FF }));
    t->Release();
    // A colour key turns matching texels transparent black.
    std::vector<uint8_t> tga;
    uint32_t two[2] = { 0xFFFF00FF, 0xFF00FF00 };
    ASSERT_EQ(dximg_WriteTga(two, 2, 1, 24, 1, 0, &tga), 0);
    // The key includes alpha. The 24-bit file reads as opaque, so its first texel is exactly
    // 0xFFFF00FF and matches.
    ASSERT_EQ(
        D3DXCreateTextureFromFileInMemoryEx(dev, tga.data(), (UINT)tga.size(), 0, 0, 1, 0, D3DFMT_A8R8G8B8,
            D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0xFFFF00FF, &info, nullptr, &t),
        D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_TGA);
    EXPECT_EQ(Texels(t, 0), (std::vector<uint32_t> { 0x00000000, 0xFF00FF00 }));
    t->Release();
    // PNG and JPEG files load through the same call.
    std::vector<uint8_t> png, jpg;
    uint32_t quad[4] = { 0x80FF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF };
    ASSERT_EQ(dximg_WritePng(quad, 2, 2, &png), 0);
    ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, png.data(), (UINT)png.size(), 0, 0, 1, 0,
                  D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, &info, nullptr, &t),
        D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_PNG);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8); // it has alpha
    // Compares alpha too: the 0x80 of the first pixel must reach the texture.
    EXPECT_EQ(Texels(t, 0), std::vector<uint32_t>(quad, quad + 4));
    t->Release();
    std::vector<uint32_t> grey(8 * 8, 0xFF808080u);
    ASSERT_EQ(dximg_WriteJpeg(grey.data(), 8, 8, 100, &jpg), 0);
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(jpg.data(), (UINT)jpg.size(), &info), D3D_OK);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
    EXPECT_EQ(info.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(info.Width, 8u);
    const uint8_t junk[20] = { 1, 2, 3 };
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev, junk, sizeof junk, 0, 0, 1, 0, D3DFMT_A8R8G8B8,
                  D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_NONE, 0, nullptr, nullptr, &t),
        D3DXERR_INVALIDDATA);
    // t still held the pointer of the texture released above, so null here shows that the failing
    // call cleared it.
    EXPECT_EQ(t, nullptr);
}

TEST_F(D3dxTest, CubeTexturesFromDdsCubeMaps)
{
    Create();
    DxImage cube;
    cube.format = D3DFMT_A8R8G8B8;
    cube.width = cube.height = 4;
    cube.levels = 1;
    cube.faces = 6;
    for (UINT f = 0; f < 6; f++) {
        // The product wraps, so alpha falls as blue rises: 0xFF000010, 0xFE000020 and so on up to
        // 0xFA000060. The six values differ, which is what matters; the check below repeats the
        // same expression.
        std::vector<uint32_t> face(16, 0xFF000010u * (f + 1));
        DxImage one;
        dximg_FromPixels(face.data(), 4, 4, D3DFMT_A8R8G8B8, 1, &one);
        cube.data.push_back(one.data[0]);
    }
    std::vector<uint8_t> dds;
    ASSERT_EQ(dximg_WriteDds(cube, &dds), 0);
    IDirect3DCubeTexture8* t = nullptr;
    ASSERT_EQ(
        D3DXCreateCubeTextureFromFileInMemoryEx(dev, dds.data(), (UINT)dds.size(), 0, 0, 0, D3DFMT_UNKNOWN,
            D3DPOOL_MANAGED, D3DX_FILTER_NONE, D3DX_FILTER_BOX, 0, nullptr, nullptr, &t),
        D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 3u); // 4, 2, 1: the chain is filtered below the file's one level
    // Level 2 is 1 x 1 and comes from two rounds of filtering. Each face is flat, so its colour
    // must arrive unchanged, and a face filtered from its neighbour would show.
    for (UINT f = 0; f < 6; f++) {
        D3DLOCKED_RECT lr;
        ASSERT_EQ(t->LockRect((D3DCUBEMAP_FACES)f, 2, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t p;
        memcpy(&p, lr.pBits, 4);
        EXPECT_EQ(p, 0xFF000010u * (f + 1));
        t->UnlockRect((D3DCUBEMAP_FACES)f, 2);
    }
    t->Release();
}

} // namespace
