// Texel decoding the OpenGL device needs where the driver cannot take a
// format as it is: the DXT block formats without S3TC support, and P8
// textures through their palette.
#include "platform/d3d8/d3d8impl.h"
#include "platform/d3d8/d3d8test.h"

// Unpacks block-compressed and palette-indexed texels into rows of B, G, R, A bytes with no
// padding between them. The block decoder walks the picture in 4x4 blocks: the colour half fills a
// 16-texel scratch block, formats with separate alpha then overwrite its alpha, and the texels
// inside the picture are copied out. Nothing is kept between calls, and the caller's output must
// hold width * height * 4 bytes.
static void Expand565(uint16_t c, int* rgb)
{
    // Repeating the top bits in the low ones spreads each channel over 0 to 255: red 31 gives 248
    // | 7 = 255, where the shift alone would stop at 248.
    int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

// Colour part of a block: 4 colours from two 5:6:5 end points, 2 bits a texel.
// The three-colour mode with transparent black exists for DXT1 only.
static void DecodeColours(const uint8_t* b, int dxt1, uint8_t out[16][4])
{
    uint16_t c0 = (uint16_t)(b[0] | (b[1] << 8)), c1 = (uint16_t)(b[2] | (b[3] << 8));
    int p[4][4];
    Expand565(c0, p[0]);
    Expand565(c1, p[1]);
    p[0][3] = p[1][3] = 255;
    // The order of the end points selects the mode, and only for DXT1; equal ones take the
    // three-colour branch. Channel values 255 and 0 blend to 170 and 85 here, or to a single 127
    // below.
    if (!dxt1 || c0 > c1) {
        for (int i = 0; i < 3; i++) {
            p[2][i] = (2 * p[0][i] + p[1][i]) / 3;
            p[3][i] = (p[0][i] + 2 * p[1][i]) / 3;
        }
        p[2][3] = p[3][3] = 255;
    } else {
        for (int i = 0; i < 3; i++) {
            p[2][i] = (p[0][i] + p[1][i]) / 2;
            p[3][i] = 0;
        }
        p[2][3] = 255;
        p[3][3] = 0;
    }
    uint32_t bits = (uint32_t)b[4] | ((uint32_t)b[5] << 8) | ((uint32_t)b[6] << 16) | ((uint32_t)b[7] << 24);
    for (int t = 0; t < 16; t++) {
        int* c = p[(bits >> (t * 2)) & 3];
        out[t][0] = (uint8_t)c[2];  // B, G, R, A in memory
        out[t][1] = (uint8_t)c[1];
        out[t][2] = (uint8_t)c[0];
        out[t][3] = (uint8_t)c[3];
    }
}

int d3d_DecodeDxt(D3DFORMAT f, const uint8_t* src, size_t size, UINT width, UINT height, uint8_t* bgra)
{
    int blockBytes = d3d_BlockBytes(f);
    if (!blockBytes || width == 0 || height == 0)
        return -1;
    // Rounded up, so a 5-texel width takes 2 blocks. A source too short for them all is refused
    // before anything is written.
    UINT bw = (width + 3) / 4, bh = (height + 3) / 4;
    if ((size_t)bw * bh * (size_t)blockBytes > size)
        return -1;
    for (UINT by = 0; by < bh; by++)
        for (UINT bx = 0; bx < bw; bx++) {
            const uint8_t* b = src + ((size_t)by * bw + bx) * (size_t)blockBytes;
            uint8_t texel[16][4];
            if (f == D3DFMT_DXT1) {
                DecodeColours(b, 1, texel);
            } else {
                DecodeColours(b + 8, 0, texel);
                if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
                    // Explicit alpha, 4 bits a texel.
                    for (int t = 0; t < 16; t++) {
                        // Even texels sit in the low half of the byte. Times 17 maps 0..15 onto
                        // 0..255 exactly, so 8 becomes 136.
                        int a = (b[t / 2] >> ((t & 1) * 4)) & 15;
                        texel[t][3] = (uint8_t)(a * 17);
                    }
                } else {
                    // Two 8-bit end points and 3-bit indices.
                    int a[8] = {b[0], b[1]};
                    // End points 200 and 60 give 180 as the first of six blends; 60 and 200 give
                    // 88 as the first of four, with exact 0 and 255 in the last two places.
                    if (a[0] > a[1]) {
                        for (int i = 1; i < 7; i++)
                            a[i + 1] = ((7 - i) * a[0] + i * a[1]) / 7;
                    } else {
                        for (int i = 1; i < 5; i++)
                            a[i + 1] = ((5 - i) * a[0] + i * a[1]) / 5;
                        a[6] = 0;
                        a[7] = 255;
                    }
                    uint64_t bits = 0;
                    for (int i = 0; i < 6; i++)
                        bits |= (uint64_t)b[2 + i] << (8 * i);
                    for (int t = 0; t < 16; t++)
                        texel[t][3] = (uint8_t)a[(bits >> (3 * t)) & 7];
                }
            }
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < 4; x++) {
                    UINT px = bx * 4 + (UINT)x, py = by * 4 + (UINT)y;
                    // Blocks on the right and bottom edges can reach past the picture; those
                    // texels are dropped.
                    if (px < width && py < height)
                        memcpy(bgra + ((size_t)py * width + px) * 4, texel[y * 4 + x], 4);
                }
        }
    return 0;
}

int d3dtest_DecodeDxt(D3DFORMAT format, const void* blocks, size_t size, UINT width, UINT height, uint32_t* argb)
{
    if (!blocks || !argb)
        return -1;
    // B, G, R, A bytes are 0xAARRGGBB in little-endian memory.
    return d3d_DecodeDxt(format, (const uint8_t*)blocks, size, width, height, (uint8_t*)argb);
}

void d3d_ExpandP8(const uint8_t* indices, size_t size, size_t count, const PALETTEENTRY* palette, uint8_t* bgra)
{
    for (size_t i = 0; i < count; i++) {
        uint8_t* out = bgra + i * 4;
        if (!palette) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        // Indices missing from a short source count as entry 0. Alpha comes from peFlags.
        const PALETTEENTRY& e = palette[i < size ? indices[i] : 0];
        out[0] = e.peBlue;
        out[1] = e.peGreen;
        out[2] = e.peRed;
        out[3] = e.peFlags;
    }
}
