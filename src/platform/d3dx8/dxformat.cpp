// Pixel formats to and from 32-bit A8R8G8B8, DXT blocks, and the filters.
#include <bit>
#include <cstring>

#include "platform/d3dx8/dximage.h"

// Converts images between Direct3D 8 pixel formats and a packed 32-bit working form, with alpha in
// the top byte, then red, green and blue, and shrinks or resizes images in that form. Size helpers
// give the row length, row count and level size that callers need to lay out storage. Reading goes
// through dximg_ToArgb, which decodes 4 by 4 blocks or single texels; writing goes through
// dximg_FromArgb, which does the reverse. The block encoder builds its palette with the same
// routine as the decoder, so it picks indices against the colours that decoding will yield. There
// is no shared mutable state: results go to buffers the caller supplies and must size beforehand.
int dximg_IsBlockFormat(D3DFORMAT f)
{
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

// Zero means the format has no per-texel size, which holds for block formats as well as unknown
// ones. Callers therefore test dximg_IsBlockFormat separately before treating zero as unsupported.
static int TexelBytes(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8L8:
    case D3DFMT_A8P8:
        return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
    case D3DFMT_P8:
        return 1;
    default:
        return 0;
    }
}

// For block formats this is the length of a row of blocks, not of texels, with a partial block
// counted whole. A DXT1 width of 5 gives (5 + 3) / 4 = 2 blocks, or 16 bytes. An unsupported
// format gives 0.
size_t dximg_RowBytes(D3DFORMAT f, UINT width)
{
    if (dximg_IsBlockFormat(f)) return ((size_t)width + 3) / 4 * (f == D3DFMT_DXT1 ? 8 : 16);
    return (size_t)width * (size_t)TexelBytes(f);
}

// Counts rows in the unit dximg_RowBytes measures, so a block image of height 6 has 2 rows. The
// two must change together, since dximg_LevelBytes multiplies them.
size_t dximg_RowCount(D3DFORMAT f, UINT height)
{
    return dximg_IsBlockFormat(f) ? ((size_t)height + 3) / 4 : height;
}

// Size of one level with no padding between rows; an unsupported format gives 0 through its row
// length.
size_t dximg_LevelBytes(D3DFORMAT f, UINT width, UINT height)
{
    return dximg_RowBytes(f, width) * dximg_RowCount(f, height);
}

int dximg_CanRead(D3DFORMAT f)
{
    return TexelBytes(f) || dximg_IsBlockFormat(f);
}

// Palettised formats can be read but not written, because nothing here matches colours to a
// palette.
int dximg_CanWrite(D3DFORMAT f)
{
    return dximg_CanRead(f) && f != D3DFMT_P8 && f != D3DFMT_A8P8;
}

const char* dximg_FormatName(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_A8R8G8B8:
        return "A8R8G8B8";
    case D3DFMT_X8R8G8B8:
        return "X8R8G8B8";
    case D3DFMT_R8G8B8:
        return "R8G8B8";
    case D3DFMT_R5G6B5:
        return "R5G6B5";
    case D3DFMT_X1R5G5B5:
        return "X1R5G5B5";
    case D3DFMT_A1R5G5B5:
        return "A1R5G5B5";
    case D3DFMT_A4R4G4B4:
        return "A4R4G4B4";
    case D3DFMT_X4R4G4B4:
        return "X4R4G4B4";
    case D3DFMT_A8R3G3B2:
        return "A8R3G3B2";
    case D3DFMT_R3G3B2:
        return "R3G3B2";
    case D3DFMT_A8:
        return "A8";
    case D3DFMT_L8:
        return "L8";
    case D3DFMT_A8L8:
        return "A8L8";
    case D3DFMT_A4L4:
        return "A4L4";
    case D3DFMT_P8:
        return "P8";
    case D3DFMT_A8P8:
        return "A8P8";
    case D3DFMT_DXT1:
        return "DXT1";
    case D3DFMT_DXT2:
        return "DXT2";
    case D3DFMT_DXT3:
        return "DXT3";
    case D3DFMT_DXT4:
        return "DXT4";
    case D3DFMT_DXT5:
        return "DXT5";
    default:
        return "unknown";
    }
}

static inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return a << 24 | r << 16 | g << 8 | b;
}

// An n-bit field widened to 8 bits by repeating its top bits.
static inline uint32_t Widen(uint32_t v, int bits)
{
    switch (bits) {
    case 1:
        return v ? 255 : 0;
    case 2:
        return v * 85;
    case 3:
        return (v << 5) | (v << 2) | (v >> 1);
    case 4:
        return v * 17;
    case 5:
        return (v << 3) | (v >> 2);
    case 6:
        return (v << 2) | (v >> 4);
    default:
        return v;
    }
}

static inline uint32_t From565(uint32_t c)
{
    return Argb(255, Widen(c >> 11 & 31, 5), Widen(c >> 5 & 63, 6), Widen(c & 31, 5));
}

// ---- DXT ----------------------------------------------------------------------------
// The four colours of a block; three and transparent black when the first
// endpoint is not above the second and the format is DXT1.
static void BlockColours(const uint8_t* b, int dxt1, uint32_t out[4])
{
    // Endpoints are little-endian 5:6:5 words, and their raw values, not the widened colours, are
    // compared below to choose the mode.
    uint32_t c0 = (uint32_t)(b[0] | b[1] << 8), c1 = (uint32_t)(b[2] | b[3] << 8);
    uint32_t p0 = From565(c0), p1 = From565(c1);
    out[0] = p0;
    out[1] = p1;
    // Weighted mean of two colours, a channel at a time and rounded down. The loop stops before
    // the alpha byte, which is set to opaque. With weights 2 and 1, channels 255 and 0 give 510 /
    // 3 = 170.
    auto mix = [](uint32_t x, uint32_t y, int wx, int wy, int d) {
        uint32_t r = 0;
        for (int s = 0; s < 24; s += 8)
            r |= (((x >> s & 255) * (uint32_t)wx + (y >> s & 255) * (uint32_t)wy) / (uint32_t)d) << s;
        return r | 0xFF000000u;
    };
    // Formats other than DXT1 use four colours whatever the endpoint order, as their alpha is
    // stored separately.
    if (c0 > c1 || !dxt1) {
        out[2] = mix(p0, p1, 2, 1, 3);
        out[3] = mix(p0, p1, 1, 2, 3);
    } else {
        out[2] = mix(p0, p1, 1, 1, 2);
        out[3] = 0;
    }
}

static void DecodeBlock(D3DFORMAT f, const uint8_t* blk, uint32_t texels[16])
{
    // DXT1 blocks are 8 bytes of colour; the others put 8 bytes of alpha in front of the colour
    // half.
    const uint8_t* colour = f == D3DFMT_DXT1 ? blk : blk + 8;
    uint32_t pal[4];
    BlockColours(colour, f == D3DFMT_DXT1, pal);
    // Two bits a texel, row by row, with the top left texel in the lowest bits.
    uint32_t idx = (uint32_t)colour[4] | (uint32_t)colour[5] << 8 | (uint32_t)colour[6] << 16
        | (uint32_t)colour[7] << 24;
    for (int i = 0; i < 16; i++)
        texels[i] = pal[idx >> (2 * i) & 3];
    if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
        for (int i = 0; i < 16; i++) {
            // Explicit alpha has two texels to a byte, the even one in the low half. Multiplying
            // by 17 spreads 0 to 15 over 0 to 255. The colour is passed on as stored for DXT2 and
            // DXT3 alike.
            uint32_t a = blk[i / 2] >> (4 * (i & 1)) & 15;
            texels[i] = (texels[i] & 0xFFFFFF) | (a * 17) << 24;
        }
    } else if (f == D3DFMT_DXT4 || f == D3DFMT_DXT5) {
        uint32_t a[8] = { blk[0], blk[1] };
        // The order of the two stored alphas picks the ramp. With 200 and 60, six steps lie
        // between them, the first being (6 * 200 + 60) / 7 = 180. Otherwise four steps lie between
        // and the last two entries are fixed at 0 and 255; 50 and 100 give (4 * 50 + 100) / 5 = 60
        // first.
        if (a[0] > a[1]) {
            for (int i = 1; i < 7; i++)
                a[i + 1] = ((7 - (uint32_t)i) * a[0] + (uint32_t)i * a[1]) / 7;
        } else {
            for (int i = 1; i < 5; i++)
                a[i + 1] = ((5 - (uint32_t)i) * a[0] + (uint32_t)i * a[1]) / 5;
            a[6] = 0;
            a[7] = 255;
        }
        // Sixteen 3-bit indices fill 48 bits and cross byte boundaries (texel 5 uses bits 15 to
        // 17), so the six bytes are joined into one word before any are taken out.
        uint64_t bits = 0;
        for (int i = 0; i < 6; i++)
            bits |= (uint64_t)blk[2 + i] << (8 * i);
        for (int i = 0; i < 16; i++)
            texels[i] = (texels[i] & 0xFFFFFF) | a[bits >> (3 * i) & 7] << 24;
    }
}

// Keeps the top bits of each channel without rounding. This undoes Widen exactly: 16 widens to
// 132, and 132 >> 3 is 16 again, so colours that came from 5:6:5 survive another pass.
static inline uint32_t To565(uint32_t p)
{
    return (p >> 19 & 31) << 11 | (p >> 10 & 63) << 5 | (p >> 3 & 31);
}

// Squared distance over red, green and blue; alpha is left out. The largest result is 3 * 255 *
// 255 = 195,075, well under the 1 << 30 used as a starting distance.
static int Dist(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int s = 0; s < 24; s += 8) {
        int x = (int)(a >> s & 255) - (int)(b >> s & 255);
        d += x * x;
    }
    return d;
}

// The endpoints are the two texels farthest apart, so blocks of one or two
// colours come back exact (as far as 5:6:5 holds them).
static void EncodeColour(const uint32_t t[16], int dxt1, uint8_t* out)
{
    int transparent = 0;
    uint32_t lo = 0, hi = 0;
    // Starting below zero lets a texel paired with itself, at distance 0, set the endpoints, which
    // is what a block of one colour relies on. If DXT1 finds every texel transparent, both
    // endpoints stay 0.
    int best = -1;
    for (int i = 0; i < 16; i++) {
        // In DXT1 a texel under half alpha becomes transparent black, so its colour must not pull
        // the endpoints.
        if (dxt1 && (t[i] >> 24) < 128) {
            transparent = 1;
            continue;
        }
        for (int j = i; j < 16; j++) {
            if (dxt1 && (t[j] >> 24) < 128) continue;
            int d = Dist(t[i], t[j]);
            if (d > best) {
                best = d;
                hi = t[i];
                lo = t[j];
            }
        }
    }
    uint32_t c0 = To565(hi), c1 = To565(lo);
    // Endpoint order is how DXT1 signals its mode. A block with transparent texels needs the first
    // not above the second, to get the transparent entry; other blocks put the larger first to get
    // four colours. Swapping loses nothing, because indices are chosen afterwards.
    if (transparent ? c0 > c1 : c0 < c1) {
        uint32_t x = c0;
        c0 = c1;
        c1 = x;
    }
    out[0] = (uint8_t)c0;
    out[1] = (uint8_t)(c0 >> 8);
    out[2] = (uint8_t)c1;
    out[3] = (uint8_t)(c1 >> 8);
    uint32_t pal[4];
    // Must follow the endpoint bytes being written, since the palette is rebuilt from them,
    // including the loss to 5:6:5.
    BlockColours(out, dxt1, pal);
    uint32_t idx = 0;
    // Entry 3 is transparent black in the three-colour mode and must not be matched to an opaque
    // texel. That mode also arises without transparency when both endpoints reduce to the same
    // 5:6:5 value, hence <= here.
    int choices = (dxt1 && c0 <= c1) ? 3 : 4;
    for (int i = 0; i < 16; i++) {
        uint32_t best = 0;
        if (dxt1 && (t[i] >> 24) < 128)
            best = 3;
        else {
            int bestDist = 1 << 30;
            for (int k = 0; k < choices; k++) {
                int d = Dist(t[i], pal[k]);
                if (d < bestDist) {
                    bestDist = d;
                    best = (uint32_t)k;
                }
            }
        }
        idx |= best << (2 * i);
    }
    out[4] = (uint8_t)idx;
    out[5] = (uint8_t)(idx >> 8);
    out[6] = (uint8_t)(idx >> 16);
    out[7] = (uint8_t)(idx >> 24);
}

static void EncodeBlock(D3DFORMAT f, const uint32_t t[16], uint8_t* out)
{
    if (f == D3DFMT_DXT1) {
        EncodeColour(t, 1, out);
        return;
    }
    // The explicit alpha path merges half bytes with OR, so the bytes have to begin at zero.
    memset(out, 0, 8);
    if (f == D3DFMT_DXT2 || f == D3DFMT_DXT3) {
        for (int i = 0; i < 16; i++)
            out[i / 2] = (uint8_t)(out[i / 2] | ((t[i] >> 28) << (4 * (i & 1))));
    } else {
        uint32_t lo = 255, hi = 0;
        for (int i = 0; i < 16; i++) {
            uint32_t a = t[i] >> 24;
            lo = a < lo ? a : lo;
            hi = a > hi ? a : hi;
        }
        // The larger alpha goes first, which selects the eight-value ramp on decoding whenever the
        // two differ.
        out[0] = (uint8_t)hi;
        out[1] = (uint8_t)lo;
        uint32_t a[8] = { hi, lo };
        // The same ramp as in DecodeBlock; the two must stay in step or the indices would mean
        // other alphas. For 255 and 0, entry 2 is 1530 / 7 = 218 and entry 3 is 1275 / 7 = 182, so
        // an alpha of 210 takes index 2.
        for (int i = 1; i < 7; i++)
            a[i + 1] = ((7 - (uint32_t)i) * hi + (uint32_t)i * lo) / 7;
        // Equal alphas make the decoder use its other ramp, whose later entries differ from the
        // ones computed here. Index 0 is the stored alpha in both, so the search is held to it.
        int n = hi > lo ? 8 : 1;
        uint64_t bits = 0;
        for (int i = 0; i < 16; i++) {
            int al = (int)(t[i] >> 24), best = 0, bestDist = 1 << 30;
            for (int k = 0; k < n; k++) {
                int d = al - (int)a[k];
                if (d * d < bestDist) {
                    bestDist = d * d;
                    best = k;
                }
            }
            bits |= (uint64_t)best << (3 * i);
        }
        for (int i = 0; i < 6; i++)
            out[2 + i] = (uint8_t)(bits >> (8 * i));
    }
    // The colour half ignores alpha and always has four entries to choose from, matching how
    // DecodeBlock reads it.
    EncodeColour(t, 0, out + 8);
}

// ---- conversion -----------------------------------------------------------------------
static constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// The weights add up to 256, so white stays 255 and the shift is an exact division; 128 rounds to
// nearest. Pure red gives (255 * 54 + 128) >> 8 = 54.
static inline uint32_t Grey(uint32_t p)
{
    return ((p >> 16 & 255) * 54 + (p >> 8 & 255) * 183 + (p & 255) * 19 + 128) >> 8;
}

// Multi-byte texels are put together byte by byte, lowest first, so the result does not depend on
// the machine's byte order or on alignment. Formats without alpha read as opaque, and A8 reads as
// black with that alpha.
static uint32_t ReadTexel(D3DFORMAT f, const uint8_t* p, const PALETTEENTRY* pal)
{
    uint32_t v;
    switch (f) {
    case D3DFMT_A8R8G8B8:
        return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    case D3DFMT_X8R8G8B8:
        return Argb(255, p[2], p[1], p[0]);
    case D3DFMT_R8G8B8:
        return Argb(255, p[2], p[1], p[0]);
    case D3DFMT_R5G6B5:
        return From565((uint32_t)(p[0] | p[1] << 8));
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        v = (uint32_t)(p[0] | p[1] << 8);
        return Argb(f == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 255 : 0, Widen(v >> 10 & 31, 5),
            Widen(v >> 5 & 31, 5), Widen(v & 31, 5));
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        v = (uint32_t)(p[0] | p[1] << 8);
        return Argb(f == D3DFMT_X4R4G4B4 ? 255 : (v >> 12) * 17, (v >> 8 & 15) * 17, (v >> 4 & 15) * 17,
            (v & 15) * 17);
    case D3DFMT_A8R3G3B2:
    case D3DFMT_R3G3B2:
        v = p[0];
        return Argb(f == D3DFMT_R3G3B2 ? 255 : p[1], Widen(v >> 5, 3), Widen(v >> 2 & 7, 3), Widen(v & 3, 2));
    case D3DFMT_A8:
        return (uint32_t)p[0] << 24;
    case D3DFMT_L8:
        return Argb(255, p[0], p[0], p[0]);
    case D3DFMT_A8L8:
        return Argb(p[1], p[0], p[0], p[0]);
    case D3DFMT_A4L4:
        v = (uint32_t)(p[0] & 15) * 17;
        return Argb((uint32_t)(p[0] >> 4) * 17, v, v, v);
    case D3DFMT_P8:
    case D3DFMT_A8P8: {
        uint32_t i = p[0];
        uint32_t c
            = pal ? Argb(pal[i].peFlags, pal[i].peRed, pal[i].peGreen, pal[i].peBlue) : Argb(i, i, i, i);
        // A8P8 carries its own alpha in the second byte, which replaces the palette's.
        return f == D3DFMT_A8P8 ? (c & 0xFFFFFF) | (uint32_t)p[1] << 24 : c;
    }
    default:
        return 0;
    }
}

// Narrows by dropping low bits, and writes the unused bits of X formats as ones. One-bit alpha is
// set from 128 up, the same threshold DXT1 uses. A format not listed leaves the destination
// untouched.
static void WriteTexel(D3DFORMAT f, uint32_t c, uint8_t* p)
{
    uint32_t a = c >> 24, r = c >> 16 & 255, g = c >> 8 & 255, b = c & 255, v;
    switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        if (f == D3DFMT_X8R8G8B8) a = 255;
        p[0] = (uint8_t)b;
        p[1] = (uint8_t)g;
        p[2] = (uint8_t)r;
        p[3] = (uint8_t)a;
        return;
    case D3DFMT_R8G8B8:
        p[0] = (uint8_t)b;
        p[1] = (uint8_t)g;
        p[2] = (uint8_t)r;
        return;
    case D3DFMT_R5G6B5:
        v = To565(c);
        break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        v = (f == D3DFMT_X1R5G5B5 || a >= 128 ? 0x8000u : 0) | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
        v = (f == D3DFMT_X4R4G4B4 ? 15 : a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
        break;
    case D3DFMT_A8R3G3B2:
        v = a << 8 | (r >> 5) << 5 | (g >> 5) << 2 | b >> 6;
        break;
    case D3DFMT_R3G3B2:
        p[0] = (uint8_t)((r >> 5) << 5 | (g >> 5) << 2 | b >> 6);
        return;
    case D3DFMT_A8:
        p[0] = (uint8_t)a;
        return;
    case D3DFMT_L8:
        p[0] = (uint8_t)Grey(c);
        return;
    case D3DFMT_A8L8:
        v = a << 8 | Grey(c);
        break;
    case D3DFMT_A4L4:
        p[0] = (uint8_t)((a >> 4) << 4 | Grey(c) >> 4);
        return;
    default:
        return;
    }
    // Shared end for the two-byte formats, low byte first; the other cases have returned by now.
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// Returns 0 on success and -1 for a format it cannot read. The output is w * h words with no
// padding, while pitch is the byte distance between source rows, or between rows of blocks for
// DXT. The palette matters only to P8 and A8P8.
int dximg_ToArgb(
    D3DFORMAT f, const uint8_t* src, size_t pitch, UINT w, UINT h, const PALETTEENTRY* pal, uint32_t* out)
{
    if (dximg_IsBlockFormat(f)) {
        int bb = f == D3DFMT_DXT1 ? 8 : 16;
        uint32_t t[16];
        for (UINT by = 0; by < (h + 3) / 4; by++)
            for (UINT bx = 0; bx < (w + 3) / 4; bx++) {
                DecodeBlock(f, src + by * pitch + (size_t)bx * (size_t)bb, t);
                // A whole block is decoded, but texels beyond the image are dropped. At width 5
                // the second block supplies just its first column; without the checks it would
                // spill into the next output row.
                for (UINT y = 0; y < 4 && by * 4 + y < h; y++)
                    for (UINT x = 0; x < 4 && bx * 4 + x < w; x++)
                        out[(size_t)(by * 4 + y) * w + bx * 4 + x] = t[y * 4 + x];
            }
        return 0;
    }
    int n = TexelBytes(f);
    if (!n) return -1;
    for (UINT y = 0; y < h; y++) {
        const uint8_t* row = src + y * pitch;
        uint32_t* o = out + (size_t)y * w;
        // The 32-bit formats' bytes (B, G, R, A) are the words themselves on
        // a little-endian machine: a row is one copy, not a call a texel.
        if (kLittleEndian && (f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8)) {
            memcpy(o, row, (size_t)w * 4);
            // The fourth byte of X8R8G8B8 is not alpha, so whatever was stored there is overridden
            // with opaque.
            if (f == D3DFMT_X8R8G8B8)
                for (UINT x = 0; x < w; x++)
                    o[x] |= 0xFF000000u;
            continue;
        }
        for (UINT x = 0; x < w; x++)
            o[x] = ReadTexel(f, row + (size_t)x * (size_t)n, pal);
    }
    return 0;
}

// The reverse of dximg_ToArgb, with the same pitch rule for blocks. A palettised or unknown format
// returns -1 before anything is written.
int dximg_FromArgb(D3DFORMAT f, const uint32_t* argb, UINT w, UINT h, uint8_t* dst, size_t pitch)
{
    if (dximg_IsBlockFormat(f)) {
        int bb = f == D3DFMT_DXT1 ? 8 : 16;
        uint32_t t[16];
        for (UINT by = 0; by < (h + 3) / 4; by++)
            for (UINT bx = 0; bx < (w + 3) / 4; bx++) {
                // Texels past the edge repeat the last row and column.
                for (UINT y = 0; y < 4; y++)
                    for (UINT x = 0; x < 4; x++) {
                        // At width 5 the second block takes column 4 four times. Repeating real
                        // texels keeps invented colours from widening the endpoints. With a zero
                        // width or height the loops do not run, so w - 1 cannot wrap here.
                        UINT sx = bx * 4 + x < w ? bx * 4 + x : w - 1;
                        UINT sy = by * 4 + y < h ? by * 4 + y : h - 1;
                        t[y * 4 + x] = argb[(size_t)sy * w + sx];
                    }
                EncodeBlock(f, t, dst + by * pitch + (size_t)bx * (size_t)bb);
            }
        return 0;
    }
    if (!dximg_CanWrite(f)) return -1;
    int n = TexelBytes(f);
    for (UINT y = 0; y < h; y++) {
        uint8_t* row = dst + y * pitch;
        const uint32_t* in = argb + (size_t)y * w;
        // X8R8G8B8 is not copied whole, unlike when reading, because WriteTexel has to set its
        // fourth byte to 255.
        if (kLittleEndian && f == D3DFMT_A8R8G8B8) {
            memcpy(row, in, (size_t)w * 4);
            continue;
        }
        for (UINT x = 0; x < w; x++)
            WriteTexel(f, in[x], row + (size_t)x * (size_t)n);
    }
    return 0;
}

// ---- filters --------------------------------------------------------------------------
void dximg_HalveArgb(const uint32_t* src, UINT sw, UINT sh, uint32_t* dst)
{
    // Halves round down but never below 1, so a width of 5 becomes 2 and its last column is not
    // read. A side already 1 long stays so, and averaging then runs along the other side alone.
    UINT dw = sw > 1 ? sw / 2 : 1, dh = sh > 1 ? sh / 2 : 1;
    UINT nx = sw > 1 ? 2 : 1, ny = sh > 1 ? 2 : 1, n = nx * ny;
    if (n == 4) {
        // Two channels a word: blue and red in the low bytes of two 16-bit
        // lanes, green and alpha in the other. Four bytes and the rounding 2
        // stay below 1,024, so no lane carries into the next; (sum + 2) / 4 a
        // channel as below.
        const uint32_t lanes = 0x00FF00FFu, round = 0x00020002u;
        for (UINT y = 0; y < dh; y++) {
            const uint32_t* a = src + (size_t)(2 * y) * sw;
            const uint32_t* b = a + sw;
            uint32_t* o = dst + (size_t)y * dw;
            for (UINT x = 0; x < dw; x++, a += 2, b += 2) {
                const uint32_t br = (a[0] & lanes) + (a[1] & lanes) + (b[0] & lanes) + (b[1] & lanes) + round;
                const uint32_t ag = (a[0] >> 8 & lanes) + (a[1] >> 8 & lanes) + (b[0] >> 8 & lanes)
                    + (b[1] >> 8 & lanes) + round;
                // The shift drops the upper lane's two lowest bits into the top of the lower lane,
                // and the mask clears them. For bytes 10, 11, 11 and 12 a lane holds 44 + 2 = 46,
                // and 46 >> 2 = 11.
                o[x] = (br >> 2 & lanes) | (ag >> 2 & lanes) << 8;
            }
        }
        return;
    }
    // Reached when at least one side is 1 long, so n is 1 or 2. Adding n / 2 rounds halves up: 10
    // and 11 give (21 + 1) / 2 = 11.
    for (UINT y = 0; y < dh; y++)
        for (UINT x = 0; x < dw; x++) {
            uint32_t sum[4] = { 0, 0, 0, 0 };
            for (UINT j = 0; j < ny; j++)
                for (UINT i = 0; i < nx; i++) {
                    uint32_t p = src[(size_t)(y * ny + j) * sw + x * nx + i];
                    for (int c = 0; c < 4; c++)
                        sum[c] += p >> (8 * c) & 255;
                }
            uint32_t r = 0;
            for (int c = 0; c < 4; c++)
                r |= ((sum[c] + n / 2) / n) << (8 * c);
            dst[(size_t)y * dw + x] = r;
        }
}

void dximg_Resample(const uint32_t* src, UINT sw, UINT sh, uint32_t* dst, UINT dw, UINT dh, DWORD filter)
{
    // The low byte selects the filter; the remaining flag bits have no effect here.
    DWORD kind = filter & 0xFF;
    if (kind == D3DX_FILTER_NONE || (sw == dw && sh == dh)) {
        // Unscaled copy from the top left corner. Where the destination is larger, the rest
        // becomes transparent black; equal sizes make it a plain copy for any filter.
        for (UINT y = 0; y < dh; y++)
            for (UINT x = 0; x < dw; x++)
                dst[(size_t)y * dw + x] = (x < sw && y < sh) ? src[(size_t)y * sw + x] : 0;
        return;
    }
    // An exact halving gives the same rounded averages as the box loop below, only faster. Point
    // sampling is kept out because it must not blend.
    if (kind != D3DX_FILTER_POINT && sw == dw * 2 && sh == dh * 2) {
        dximg_HalveArgb(src, sw, sh, dst);
        return;
    }
    for (UINT y = 0; y < dh; y++) {
        // Each destination row covers source rows y0 up to but not including y1. Shrinking 5 rows
        // to 2 gives 0 to 2 and 2 to 5, with no gap or overlap. The product is 64-bit because y *
        // sh can exceed 32 bits.
        UINT y0 = (UINT)((uint64_t)y * sh / dh), y1 = (UINT)(((uint64_t)y + 1) * sh / dh);
        // When enlarging, a span can come out empty; one row is then used, which also keeps the
        // divisor below from being zero. Enlarging both sides thus repeats texels, as point
        // sampling does.
        if (y1 <= y0) y1 = y0 + 1;
        for (UINT x = 0; x < dw; x++) {
            UINT x0 = (UINT)((uint64_t)x * sw / dw), x1 = (UINT)(((uint64_t)x + 1) * sw / dw);
            if (x1 <= x0) x1 = x0 + 1;
            if (kind == D3DX_FILTER_POINT) {
                dst[(size_t)y * dw + x] = src[(size_t)y0 * sw + x0];
                continue;
            }
            // Sums are 64-bit because a destination texel may cover a very large box; 32 bits
            // would overflow at roughly 16.8 million white texels.
            uint64_t sum[4] = { 0, 0, 0, 0 };
            for (UINT j = y0; j < y1; j++)
                for (UINT i = x0; i < x1; i++) {
                    uint32_t p = src[(size_t)j * sw + i];
                    for (int c = 0; c < 4; c++)
                        sum[c] += p >> (8 * c) & 255;
                }
            uint64_t n = (uint64_t)(x1 - x0) * (y1 - y0);
            uint32_t r = 0;
            for (int c = 0; c < 4; c++)
                r |= (uint32_t)((sum[c] + n / 2) / n) << (8 * c);
            dst[(size_t)y * dw + x] = r;
        }
    }
}
