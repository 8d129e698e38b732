// DDS, TGA and BMP files: readers into DxImage and writers from pixels.
#include <algorithm>
#include <bit>
#include <cstring>

#include "core/bytes.h"
#include "platform/d3dx8/dximage.h"

// Reads DDS, TGA and BMP bytes into a DxImage and writes pixels back out in those forms;
// dximg_Decode picks the reader from the leading bytes. DDS keeps its stored format, mip levels
// and cube faces, while TGA and BMP are unpacked to a single A8R8G8B8 level. dximg_LevelArgb turns
// one level of an image into 32-bit pixels, and dximg_FromPixels goes the other way and builds the
// mip chain. Functions that can fail return 0 or -1, and the readers add a reason through Fail.
// Multi-byte file fields are read and written low byte first.
static int Fail(std::string* err, const char* why)
{
    if (err) *err = why;
    return -1;
}

// Takes 64-bit sides so that unsigned DDS fields and a negated BMP height arrive without wrapping.
// The sides are tested before the product, which therefore cannot overflow.
static int SideOk(int64_t w, int64_t h)
{
    return w >= 1 && h >= 1 && w <= DXIMG_MAX_SIDE && h <= DXIMG_MAX_SIDE && w * h <= DXIMG_MAX_PIXELS;
}

static void PutU16(std::vector<uint8_t>* o, uint32_t v)
{
    o->push_back((uint8_t)v);
    o->push_back((uint8_t)(v >> 8));
}

static void PutU32(std::vector<uint8_t>* o, uint32_t v)
{
    PutU16(o, v & 0xFFFF);
    PutU16(o, v >> 16);
}

// Makes out a one-face, one-level image and takes over bytes without a copy. The length is not
// checked here: callers must pass w * h * 4 bytes in B, G, R, A order.
void dximg_SetArgb(DxImage* out, UINT w, UINT h, D3DXIMAGE_FILEFORMAT ff, std::vector<uint8_t>&& bytes)
{
    out->format = D3DFMT_A8R8G8B8;
    out->width = w;
    out->height = h;
    out->levels = 1;
    out->faces = 1;
    out->fileFormat = ff;
    out->data.clear();
    out->data.push_back(std::move(bytes));
}

static void MakeArgbImage(DxImage* out, UINT w, UINT h, D3DXIMAGE_FILEFORMAT ff)
{
    dximg_SetArgb(out, w, h, ff, std::vector<uint8_t>((size_t)w * h * 4));
}

// Writes each word low byte first, so the result is A8R8G8B8 memory order on any host. out needs
// room for 4 * n bytes.
static void StoreArgb(const uint32_t* px, size_t n, uint8_t* out)
{
    for (size_t i = 0; i < n; i++)
        le_PutU32(out + 4 * i, px[i]);
}

// Unpacks one level to w * h words. It returns -1 when the face or level does not exist or its
// bytes are too few; no palette is passed on to dximg_ToArgb.
int dximg_LevelArgb(const DxImage& img, UINT face, UINT level, std::vector<uint32_t>* out)
{
    if (face >= img.faces || level >= img.levels || img.data.size() < (size_t)img.faces * img.levels)
        return -1;
    UINT w = img.LevelWidth(level), h = img.LevelHeight(level);
    const std::vector<uint8_t>& bits = img.Level(face, level);
    if (bits.size() < dximg_LevelBytes(img.format, w, h)) return -1;
    out->assign((size_t)w * h, 0);
    return dximg_ToArgb(img.format, bits.data(), dximg_RowBytes(img.format, w), w, h, nullptr, out->data());
}

// ---- DDS -------------------------------------------------------------------------------
enum : uint32_t
{
    DDS_MAGIC = 0x20534444, // "DDS "
    DDSD_MIPMAPCOUNT = 0x20000,
    DDPF_ALPHAPIXELS = 0x1,
    DDPF_ALPHA = 0x2,
    DDPF_FOURCC = 0x4,
    DDPF_RGB = 0x40,
    DDPF_LUMINANCE = 0x20000,
    DDSCAPS2_CUBEMAP = 0x200,
    DDSCAPS2_ALLFACES = 0xFC00,
    DDSCAPS2_VOLUME = 0x200000,
    DDSCAPS_TEXTURE = 0x1000,
    DDSCAPS_COMPLEX = 0x8,
    DDSCAPS_MIPMAP = 0x400000,
};
enum
{
    DDS_HEADER = 128
};

struct Masks
{
    // The order matches the five header fields from offset 88 on, and the table rows below rely on
    // it too.
    uint32_t bits, r, g, b, a;
};

// Serves both directions: the reader looks up a format by its masks, the writer looks up masks by
// format. Luminance sits in the r mask and alpha-only data in the a mask. The rows must stay
// distinct, since the reader's search does not stop at the first match.
static const struct
{
    D3DFORMAT format;
    uint32_t flags;
    Masks m;
} kDdsMasks[] = {
    { D3DFMT_A8R8G8B8, DDPF_RGB | DDPF_ALPHAPIXELS, { 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000 } },
    { D3DFMT_X8R8G8B8, DDPF_RGB, { 32, 0xFF0000, 0xFF00, 0xFF, 0 } },
    { D3DFMT_R8G8B8, DDPF_RGB, { 24, 0xFF0000, 0xFF00, 0xFF, 0 } },
    { D3DFMT_R5G6B5, DDPF_RGB, { 16, 0xF800, 0x7E0, 0x1F, 0 } },
    { D3DFMT_A1R5G5B5, DDPF_RGB | DDPF_ALPHAPIXELS, { 16, 0x7C00, 0x3E0, 0x1F, 0x8000 } },
    { D3DFMT_X1R5G5B5, DDPF_RGB, { 16, 0x7C00, 0x3E0, 0x1F, 0 } },
    { D3DFMT_A4R4G4B4, DDPF_RGB | DDPF_ALPHAPIXELS, { 16, 0xF00, 0xF0, 0xF, 0xF000 } },
    { D3DFMT_X4R4G4B4, DDPF_RGB, { 16, 0xF00, 0xF0, 0xF, 0 } },
    { D3DFMT_A8R3G3B2, DDPF_RGB | DDPF_ALPHAPIXELS, { 16, 0xE0, 0x1C, 0x3, 0xFF00 } },
    { D3DFMT_R3G3B2, DDPF_RGB, { 8, 0xE0, 0x1C, 0x3, 0 } },
    { D3DFMT_L8, DDPF_LUMINANCE, { 8, 0xFF, 0, 0, 0 } },
    { D3DFMT_A8L8, DDPF_LUMINANCE | DDPF_ALPHAPIXELS, { 16, 0xFF, 0, 0, 0xFF00 } },
    { D3DFMT_A4L4, DDPF_LUMINANCE | DDPF_ALPHAPIXELS, { 8, 0xF, 0, 0, 0xF0 } },
    { D3DFMT_A8, DDPF_ALPHA, { 8, 0, 0, 0, 0xFF } },
};

// The 32-bit layouts with red in the low byte, read by swapping to A8R8G8B8.
static int IsAbgr(const Masks& m)
{
    // The alpha mask is not tested here; the reader uses it afterwards to choose between A8R8G8B8
    // and X8R8G8B8.
    return m.bits == 32 && m.r == 0xFF && m.g == 0xFF00 && m.b == 0xFF0000;
}

// Checks the header, the format and the total data size before it writes to out, so a refused file
// leaves out as it was.
int dximg_DecodeDds(const uint8_t* data, size_t size, DxImage* out, std::string* err)
{
    // The 128 bytes are the 4-byte magic plus a header of 124, which in turn contains the 32-byte
    // pixel format at offset 76. This length test covers each fixed header read below.
    if (size < DDS_HEADER || le_U32(data) != DDS_MAGIC) return Fail(err, "not a DDS file");
    if (le_U32(data + 4) != 124 || le_U32(data + 76) != 32) return Fail(err, "DDS header has the wrong size");
    uint32_t flags = le_U32(data + 8);
    uint32_t h = le_U32(data + 12), w = le_U32(data + 16), mips = le_U32(data + 28);
    uint32_t pfFlags = le_U32(data + 80), fourCC = le_U32(data + 84);
    Masks m
        = { le_U32(data + 88), le_U32(data + 92), le_U32(data + 96), le_U32(data + 100), le_U32(data + 104) };
    uint32_t caps2 = le_U32(data + 112);
    if (!SideOk(w, h)) return Fail(err, "DDS size out of range");
    if (caps2 & DDSCAPS2_VOLUME) return Fail(err, "DDS volume textures are not read");
    UINT faces = 1;
    if (caps2 & DDSCAPS2_CUBEMAP) {
        if ((caps2 & DDSCAPS2_ALLFACES) != DDSCAPS2_ALLFACES)
            return Fail(err, "DDS cube map without all six faces");
        if (w != h) return Fail(err, "DDS cube map faces are not square");
        faces = 6;
    }
    // Counts the levels from the longer side down to 1: 256 x 64 gives 256, 128 and so on to 1,
    // which is 9.
    UINT full = 1;
    for (UINT s = w > h ? w : h; s > 1; s >>= 1)
        full++;
    // The count is believed only when its flag is set and it is not 0; otherwise the file has just
    // the top level.
    UINT levels = (flags & DDSD_MIPMAPCOUNT) && mips ? mips : 1;
    if (levels > full) return Fail(err, "DDS has more levels than its size allows");
    D3DFORMAT format = D3DFMT_UNKNOWN;
    int swap = 0;
    if (pfFlags & DDPF_FOURCC) {
        if (fourCC == D3DFMT_DXT1 || fourCC == D3DFMT_DXT2 || fourCC == D3DFMT_DXT3 || fourCC == D3DFMT_DXT4
            || fourCC == D3DFMT_DXT5)
            format = (D3DFORMAT)fourCC;
    } else {
        uint32_t kind = pfFlags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA);
        // An alpha mask without the alpha flag counts as none, so 32-bit RGB with a leftover mask
        // of 0xFF000000 is read as X8R8G8B8. Alpha-only data skips this rule and is matched by its
        // mask directly.
        uint32_t alpha = pfFlags & DDPF_ALPHAPIXELS ? m.a : 0;
        for (const auto& k : kDdsMasks)
            if ((k.flags & ~DDPF_ALPHAPIXELS) == kind && k.m.bits == m.bits && k.m.r == m.r && k.m.g == m.g
                && k.m.b == m.b && k.m.a == (kind == DDPF_ALPHA ? m.a : alpha))
                format = k.format;
        // Red-first 32-bit data has no row in the table. It takes the matching blue-first format,
        // and the copy loop below swaps the bytes to suit.
        if (format == D3DFMT_UNKNOWN && kind == DDPF_RGB && IsAbgr(m)) {
            format = alpha == 0xFF000000 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
            swap = 1;
        }
    }
    if (format == D3DFMT_UNKNOWN) return Fail(err, "DDS pixel format not supported");
    size_t need = 0;
    // A side that shifts down to 0 counts as 1: level 2 of an 8 x 2 image is 2 x 1. The limit on
    // levels above keeps the shift small.
    for (UINT l = 0; l < levels; l++)
        need += dximg_LevelBytes(format, w >> l ? w >> l : 1, h >> l ? h >> l : 1);
    // size is at least DDS_HEADER here, so the subtraction cannot wrap. The copies below depend on
    // this one test.
    if (need * faces > size - DDS_HEADER) return Fail(err, "DDS data is truncated");
    out->format = format;
    out->width = w;
    out->height = h;
    out->levels = levels;
    out->faces = faces;
    out->fileFormat = D3DXIFF_DDS;
    out->data.clear();
    const uint8_t* p = data + DDS_HEADER;
    // The file holds the whole mip chain of one face before the next face begins, so the faces
    // must be the outer loop.
    for (UINT f = 0; f < faces; f++)
        for (UINT l = 0; l < levels; l++) {
            size_t n = dximg_LevelBytes(format, out->LevelWidth(l), out->LevelHeight(l));
            out->data.emplace_back(p, p + n);
            // Exchanges bytes 0 and 2 of each pixel: R, G, B, A becomes B, G, R, A.
            if (swap)
                for (size_t i = 0; i + 3 < n; i += 4)
                    std::swap(out->data.back()[i], out->data.back()[i + 2]);
            p += n;
        }
    return 0;
}

// Palette formats are refused because no palette would be written with them. A failure after the
// clear, such as a level with too few bytes, leaves part of a file in out.
int dximg_WriteDds(const DxImage& img, std::vector<uint8_t>* out)
{
    if (!dximg_CanRead(img.format) || img.format == D3DFMT_P8 || img.format == D3DFMT_A8P8 || !img.levels
        || (img.faces != 1 && img.faces != 6) || img.data.size() < (size_t)img.faces * img.levels)
        return -1;
    out->clear();
    PutU32(out, DDS_MAGIC);
    PutU32(out, 124);
    int block = dximg_IsBlockFormat(img.format);
    uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000 | (block ? 0x80000u : 0x8u)
        | (img.levels > 1 ? (uint32_t)DDSD_MIPMAPCOUNT : 0u);
    PutU32(out, flags);
    PutU32(out, img.height);
    PutU32(out, img.width);
    // For block formats this field is the byte size of the whole top level, for the others the
    // bytes in one row; the flags above are chosen by the same test.
    PutU32(out,
        (uint32_t)(block ? dximg_LevelBytes(img.format, img.width, img.height)
                         : dximg_RowBytes(img.format, img.width)));
    PutU32(out, 0);
    // A single level is written as 0 with its flag left out, which dximg_DecodeDds reads back as
    // one level.
    PutU32(out, img.levels > 1 ? img.levels : 0);
    for (int i = 0; i < 11; i++)
        PutU32(out, 0);
    PutU32(out, 32);
    if (block) {
        PutU32(out, DDPF_FOURCC);
        PutU32(out, img.format);
        for (int i = 0; i < 5; i++)
            PutU32(out, 0);
    } else {
        const Masks* m = nullptr;
        uint32_t pf = 0;
        for (const auto& k : kDdsMasks)
            if (k.format == img.format) {
                m = &k.m;
                pf = k.flags;
            }
        // Some format may be readable and still have no masks in the table; it cannot be described
        // in the header.
        if (!m) return -1;
        PutU32(out, pf);
        PutU32(out, 0);
        PutU32(out, m->bits);
        PutU32(out, m->r);
        PutU32(out, m->g);
        PutU32(out, m->b);
        PutU32(out, m->a);
    }
    PutU32(out,
        DDSCAPS_TEXTURE | (img.levels > 1 || img.faces > 1 ? (uint32_t)DDSCAPS_COMPLEX : 0u)
            | (img.levels > 1 ? (uint32_t)DDSCAPS_MIPMAP : 0u));
    PutU32(out, img.faces == 6 ? (uint32_t)(DDSCAPS2_CUBEMAP | DDSCAPS2_ALLFACES) : 0u);
    for (int i = 0; i < 3; i++)
        PutU32(out, 0);
    for (UINT f = 0; f < img.faces; f++)
        for (UINT l = 0; l < img.levels; l++) {
            const std::vector<uint8_t>& d = img.Level(f, l);
            // Just the computed size is written even if the vector is longer, because readers find
            // the next level by that size alone.
            size_t n = dximg_LevelBytes(img.format, img.LevelWidth(l), img.LevelHeight(l));
            if (d.size() < n) return -1;
            out->insert(out->end(), d.begin(), d.begin() + (long)n);
        }
    return 0;
}

// Builds a one-face image from w * h pixels, which the caller must supply in full. Here levels 0
// or a count beyond the full chain means the full chain, where dximg_DecodeDds refuses a count
// that is too high.
int dximg_FromPixels(const uint32_t* argb, UINT w, UINT h, D3DFORMAT format, UINT levels, DxImage* out)
{
    if (!dximg_CanWrite(format) || !SideOk(w, h)) return -1;
    UINT full = 1;
    for (UINT s = w > h ? w : h; s > 1; s >>= 1)
        full++;
    if (levels == 0 || levels > full) levels = full;
    out->format = format;
    out->width = w;
    out->height = h;
    out->levels = levels;
    out->faces = 1;
    out->fileFormat = D3DXIFF_DDS;
    out->data.clear();
    std::vector<uint32_t> cur(argb, argb + (size_t)w * h), next;
    for (UINT l = 0; l < levels; l++) {
        UINT lw = out->LevelWidth(l), lh = out->LevelHeight(l);
        out->data.emplace_back(dximg_LevelBytes(format, lw, lh));
        dximg_FromArgb(format, cur.data(), lw, lh, out->data.back().data(), dximg_RowBytes(format, lw));
        // Each smaller level is made from the 32-bit pixels of the one above, not from its
        // converted bytes, so the rounding of a narrow format does not build up down the chain.
        if (l + 1 < levels) {
            next.assign((size_t)out->LevelWidth(l + 1) * out->LevelHeight(l + 1), 0);
            dximg_HalveArgb(cur.data(), lw, lh, next.data());
            cur.swap(next);
        }
    }
    return 0;
}

// ---- TGA -------------------------------------------------------------------------------
int dximg_TgaHeader(const uint8_t* data, size_t size, DxTgaHeader* h)
{
    // Only the length is checked. The fields are copied as they stand, and the callers judge them.
    if (size < DXTGA_HEADER) return -1;
    h->idLength = data[0];
    h->mapType = data[1];
    h->imageType = data[2];
    h->mapFirst = le_U16(data + 3);
    h->mapLength = le_U16(data + 5);
    h->mapEntryBits = data[7];
    h->width = le_U16(data + 12);
    h->height = le_U16(data + 14);
    h->depth = data[16];
    h->descriptor = data[17];
    return 0;
}

// Turns 2, 3 or 4 stored bytes into an A8R8G8B8 word; another byte count gives 0. Three-byte
// pixels become opaque and four-byte ones keep their own alpha.
static uint32_t TgaValue(const uint8_t* p, int bytes, int alphaBit)
{
    switch (bytes) {
    case 4:
        return le_U32(p);
    case 3:
        return 0xFF000000u | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
    case 2: {
        uint32_t v = le_U16(p);
        uint32_t r = v >> 10 & 31, g = v >> 5 & 31, b = v & 31;
        // The top bit counts as alpha only when the caller says so; otherwise the pixel is opaque.
        // The five-bit channels below repeat their high bits at the bottom, so 31 becomes 255 and
        // 16 becomes 132.
        uint32_t a = !alphaBit || (v & 0x8000) ? 255 : 0;
        return a << 24 | ((r << 3) | (r >> 2)) << 16 | ((g << 3) | (g >> 2)) << 8 | ((b << 3) | (b >> 2));
    }
    default:
        return 0;
    }
}

// A cheap lower bound that needs no decoding. The colour map is not counted, so passing here does
// not prove the data complete and dximg_TgaPixels still checks as it goes.
int dximg_TgaDataFits(size_t size, const DxTgaHeader& h)
{
    int rle = (h.imageType & 8) != 0;
    size_t count = (size_t)h.width * h.height;
    size_t pixelBytes = h.depth > 8 ? (size_t)(h.depth + 7) / 8 : 1;
    size_t start = DXTGA_HEADER + (size_t)h.idLength;
    size_t data = size > start ? size - start : 0;
    // A packet covers at most 128 pixels and takes at least a header byte and one pixel. 1000
    // pixels of 24 bits need 8 packets, so at least 32 bytes.
    size_t need = rle ? (count + 127) / 128 * (1 + pixelBytes) : count * pixelBytes;
    return data >= need ? 0 : -1;
}

// Decodes into px, which must hold width * height words, with the top row first. Non-zero legacy
// restricts the layouts and ignores both the orientation bits and the first map index. px may be
// partly written when this fails.
int dximg_TgaPixels(
    const uint8_t* data, size_t size, const DxTgaHeader& h, uint32_t* px, int legacy, std::string* err)
{
    size_t count = (size_t)h.width * h.height;
    if (!SideOk(h.width, h.height)) return Fail(err, "TGA size out of range");
    size_t start = DXTGA_HEADER + (size_t)h.idLength;
    if (start > size) return Fail(err, "TGA is truncated in its ID field");
    // Bit 3 marks run-length data and the rest gives the kind: type 10 is true colour, type 2,
    // with rle set.
    int type = h.imageType & ~8, rle = (h.imageType & 8) != 0;
    if (h.imageType != 1 && h.imageType != 2 && h.imageType != 3 && h.imageType != 9 && h.imageType != 10
        && h.imageType != 11)
        return Fail(err, "TGA image type not supported");
    // The colour map, as 32-bit words.
    std::vector<uint32_t> map;
    size_t mapBytes = 0;
    int mapEntry = (h.mapEntryBits + 7) / 8;
    // The map lies between the ID field and the pixels, so its size is needed even for images that
    // do not use it.
    if (h.mapType == 1) {
        mapBytes = (size_t)h.mapLength * (size_t)mapEntry;
        if (mapBytes > size - start) return Fail(err, "TGA colour map runs past the end");
    }
    int pixelBytes, alphaBit = (h.descriptor & 15) != 0;
    if (legacy) {
        // The game's own rules: a few layouts, others stay 0.
        if ((h.imageType == 1 && h.mapEntryBits != 24) || (h.imageType == 2 && h.depth != 24 && h.depth != 32)
            || (h.imageType == 3 && h.depth != 8) || (h.imageType == 10 && h.depth != 24 && h.depth != 32)
            || h.imageType == 9 || h.imageType == 11) {
            // This is a success with blank pixels: the caller gets 0 and no error text for a
            // layout outside these rules.
            memset(px, 0, count * 4);
            return 0;
        }
        if (h.imageType == 1 && h.mapType == 1)
            mapBytes = (size_t)h.mapLength * 3;
        else if (h.imageType != 1)
            mapBytes = 0; // true colour and grey data start right after the ID
        else
            return Fail(err, "TGA colour-mapped without a colour map");
        if (mapBytes > size - start) return Fail(err, "TGA colour map runs past the end");
    }
    if (type == 1) {
        if (h.mapType != 1 || (h.depth != 8 && h.depth != 16))
            return Fail(err, "TGA colour-mapped image without a usable map");
        if (mapEntry < 2 || mapEntry > 4) return Fail(err, "TGA colour map entry size not supported");
        map.resize(h.mapLength);
        // The map was checked against the file size above, so these reads stay inside the data.
        // Entries of 16 bits are made opaque whatever their top bit says.
        for (size_t i = 0; i < h.mapLength; i++)
            map[i] = TgaValue(
                data + start + i * (size_t)mapEntry, mapEntry, h.mapEntryBits == 16 ? 0 : alphaBit);
        pixelBytes = h.depth / 8;
    } else if (type == 2) {
        if (h.depth != 15 && h.depth != 16 && h.depth != 24 && h.depth != 32)
            return Fail(err, "TGA true-colour depth not supported");
        pixelBytes = (h.depth + 7) / 8;
    } else {
        if (h.depth != 8 && h.depth != 16) return Fail(err, "TGA grey depth not supported");
        pixelBytes = h.depth / 8;
    }
    const uint8_t* p = data + start + mapBytes;
    const uint8_t* end = data + size;
    // Decodes one stored pixel of the current kind. It fails only when a colour index is outside
    // the map.
    auto value = [&](const uint8_t* q, uint32_t* outValue) -> int {
        if (type == 1) {
            uint32_t i = pixelBytes == 1 ? q[0] : le_U16(q);
            // The arithmetic is unsigned, so an index below mapFirst wraps to a huge number and
            // fails the same range test: 3 with mapFirst 16 becomes 4294967283.
            i -= legacy ? 0 : h.mapFirst;
            if (i >= map.size()) return -1;
            *outValue = map[i];
        } else if (type == 2) {
            *outValue = TgaValue(q, pixelBytes, h.depth == 16 && alphaBit);
        } else {
            // A second byte, when there is one, is the alpha; 8-bit grey is opaque.
            uint32_t g = q[0];
            *outValue = (pixelBytes == 2 ? (uint32_t)q[1] : 255) << 24 | g << 16 | g << 8 | g;
        }
        return 0;
    };
    // Rows are stored bottom-up unless the descriptor says top-down.
    int topDown = !legacy && (h.descriptor & 0x20);
    int rightToLeft = !legacy && (h.descriptor & 0x10);
    UINT w = h.width, hh = h.height;
    if (!rle) {
        // Dividing the bytes left avoids a multiplication that could overflow. Once this holds,
        // the row loops need no further bounds check on the source.
        if ((size_t)(end - p) / (size_t)pixelBytes < count) return Fail(err, "TGA pixel data is truncated");
        // Each stored row is decoded straight into its place, by a loop made
        // for its one layout.
        auto rows = [&](auto one) -> int {
            // Calls one for each pixel and stops at the first that returns false, giving -1. The
            // callbacks for direct colour end in a comma and true, so they cannot fail.
            for (UINT y = 0; y < hh; y++) {
                uint32_t* row = px + (size_t)(topDown ? y : hh - 1 - y) * w;
                const uint8_t* q = p + (size_t)y * w * (size_t)pixelBytes;
                for (UINT x = 0; x < w; x++, q += pixelBytes)
                    if (!one(q, &row[x])) return -1;
            }
            return 0;
        };
        int bad = 0;
        // On a little-endian host the stored B, G, R, A bytes already are the words wanted, so
        // whole rows are copied.
        if (type == 2 && pixelBytes == 4 && std::endian::native == std::endian::little) {
            for (UINT y = 0; y < hh; y++)
                memcpy(px + (size_t)(topDown ? y : hh - 1 - y) * w, p + (size_t)y * w * 4, (size_t)w * 4);
        } else if (type == 2 && pixelBytes == 4) {
            bad = rows([](const uint8_t* q, uint32_t* o) { return *o = le_U32(q), true; });
        } else if (type == 2 && pixelBytes == 3) {
            bad = rows([](const uint8_t* q, uint32_t* o) {
                return *o = 0xFF000000u | (uint32_t)q[2] << 16 | (uint32_t)q[1] << 8 | q[0], true;
            });
        } else if (type == 1 && pixelBytes == 1 && legacy) {
            bad = rows(
                [&](const uint8_t* q, uint32_t* o) { return q[0] < map.size() && (*o = map[q[0]], true); });
        } else if (type == 3 && pixelBytes == 1) {
            bad = rows([](const uint8_t* q, uint32_t* o) {
                uint32_t g = q[0];
                return *o = 0xFF000000u | g << 16 | g << 8 | g, true;
            });
        } else {
            bad = rows([&](const uint8_t* q, uint32_t* o) { return value(q, o) == 0; });
        }
        if (bad) return Fail(err, "TGA colour index past the map");
    } else {
        size_t n = 0;
        // n counts pixels in stored order across the whole image, because a packet may run over
        // the end of a row. Rows are therefore put in their final order only afterwards.
        while (n < count) {
            if (p >= end) return Fail(err, "TGA run-length data is truncated");
            uint8_t hdr = *p++;
            // The low seven bits hold the length less one: 0x82 repeats one pixel 3 times, while
            // 0x02 is followed by 3 separate pixels.
            size_t run = (size_t)(hdr & 0x7F) + 1;
            if (hdr & 0x80) {
                if (end - p < pixelBytes) return Fail(err, "TGA run-length data is truncated");
                uint32_t v;
                if (value(p, &v) != 0) return Fail(err, "TGA colour index past the map");
                p += pixelBytes;
                // The test on n cuts off a last packet that claims more pixels than the image has,
                // so px is not overrun.
                for (size_t i = 0; i < run && n < count; i++)
                    px[n++] = v;
            } else {
                for (size_t i = 0; i < run && n < count; i++, p += pixelBytes) {
                    if (end - p < pixelBytes) return Fail(err, "TGA run-length data is truncated");
                    if (value(p, &px[n++]) != 0) return Fail(err, "TGA colour index past the map");
                }
            }
        }
        // Exchanges rows from the outside in; with an odd height the middle row stays put. The
        // uncompressed branch places its rows directly and needs no such step.
        if (!topDown)
            for (UINT y = 0; y < hh / 2; y++)
                std::swap_ranges(px + (size_t)y * w, px + (size_t)(y + 1) * w, px + (size_t)(hh - 1 - y) * w);
    }
    // Mirrors each row for both branches, as neither looked at the horizontal direction.
    if (rightToLeft)
        for (UINT y = 0; y < hh; y++)
            for (UINT x = 0; x < w / 2; x++)
                std::swap(px[(size_t)y * w + x], px[(size_t)y * w + w - 1 - x]);
    return 0;
}

// The size tests come before the pixel buffer is allocated, so a few bytes that claim a huge
// picture cost no memory. out is changed only after the pixels have decoded.
int dximg_DecodeTga(const uint8_t* data, size_t size, DxImage* out, std::string* err)
{
    DxTgaHeader h;
    if (dximg_TgaHeader(data, size, &h) != 0) return Fail(err, "TGA header is truncated");
    if (!SideOk(h.width, h.height)) return Fail(err, "TGA size out of range");
    if (dximg_TgaDataFits(size, h) != 0) return Fail(err, "TGA pixel data is truncated");
    std::vector<uint32_t> px((size_t)h.width * h.height);
    if (dximg_TgaPixels(data, size, h, px.data(), 0, err) != 0) return -1;
    MakeArgbImage(out, h.width, h.height, D3DXIFF_TGA);
    StoreArgb(px.data(), px.size(), out->data[0].data());
    return 0;
}

// Writes true colour without an ID field or colour map. argb is read with its top row first, and
// topDown only sets the order of the rows in the file.
int dximg_WriteTga(
    const uint32_t* argb, UINT w, UINT h, int bits, int topDown, int rle, std::vector<uint8_t>* out)
{
    if ((bits != 24 && bits != 32) || w < 1 || h < 1 || w > 65535 || h > 65535) return -1;
    out->assign(DXTGA_HEADER, 0);
    (*out)[2] = (uint8_t)(rle ? 10 : 2);
    le_PutU16(&(*out)[12], (uint16_t)w);
    le_PutU16(&(*out)[14], (uint16_t)h);
    (*out)[16] = (uint8_t)bits;
    (*out)[17] = (uint8_t)((bits == 32 ? 8 : 0) | (topDown ? 0x20 : 0));
    int n = bits / 8;
    // Emits the low n bytes of the word, blue first; with 24 bits the alpha is left out.
    auto put = [&](uint32_t p) {
        for (int i = 0; i < n; i++)
            out->push_back((uint8_t)(p >> (8 * i)));
    };
    for (UINT row = 0; row < h; row++) {
        const uint32_t* line = argb + (size_t)(topDown ? row : h - 1 - row) * w;
        if (!rle) {
            for (UINT x = 0; x < w; x++)
                put(line[x]);
            continue;
        }
        // Packets stay within a row: runs of equal pixels, else literals.
        UINT x = 0;
        while (x < w) {
            UINT run = 1;
            // A run ends at 128 because the length less one has to fit in seven bits.
            while (x + run < w && run < 128 && line[x + run] == line[x])
                run++;
            if (run > 1) {
                out->push_back((uint8_t)(0x80 | (run - 1)));
                put(line[x]);
                x += run;
                continue;
            }
            UINT lit = 1;
            while (x + lit < w && lit < 128 && line[x + lit] != line[x + lit - 1])
                lit++;
            // For A B C C the scan stops with lit 3, this takes it down to 2, and the two C then
            // go out as a run. A literal stopped by the 128 limit gives back a pixel too, which
            // starts the next packet.
            if (x + lit < w && lit > 1) lit--; // leave the pixel that starts a run to the run
            out->push_back((uint8_t)(lit - 1));
            for (UINT i = 0; i < lit; i++)
                put(line[x + i]);
            x += lit;
        }
    }
    return 0;
}

// ---- BMP -------------------------------------------------------------------------------
static int MaskShift(uint32_t m, int* bits)
{
    int s = 0;
    *bits = 0;
    // A zero mask must leave here, as the loop below would never find a set bit. bits stays 0,
    // which tells MaskValue that the channel is absent.
    if (!m) return 0;
    while (!(m & 1)) {
        m >>= 1;
        s++;
    }
    // Counts the ones from the lowest set bit up to the first gap: 0x7E0 gives a shift of 5 and 6
    // bits.
    while (m & 1) {
        m >>= 1;
        (*bits)++;
    }
    return s;
}

// Extracts one channel and scales it to 0 to 255. An empty mask gives missing, which is 255 for
// alpha and 0 for colours in the BMP reader.
static uint32_t MaskValue(uint32_t v, uint32_t mask, uint32_t missing)
{
    int bits;
    int s = MaskShift(mask, &bits);
    if (!bits) return missing;
    uint32_t x = (v & mask) >> s;
    // Wider channels lose their low bits: the 10-bit value 1023 becomes 255.
    if (bits >= 8) return x >> (bits - 8);
    uint32_t max = (1u << bits) - 1;
    // Adding max / 2 rounds to the nearest value: for 5 bits, 16 gives (16 * 255 + 15) / 31 = 132.
    return (x * 255 + max / 2) / max;
}

// Run-length rows of 8 or 4 bits unpacked to one index a byte, rows as
// stored; texels the data skips stay 0. -1 when the data runs out.
static int BmpRle(
    const uint8_t* p, const uint8_t* end, int four, int32_t w, int64_t h, std::vector<uint8_t>* out)
{
    out->assign((size_t)w * (size_t)h, 0);
    int64_t x = 0, y = 0;
    auto put = [&](uint32_t index) {
        // Texels outside the picture are dropped, but x still advances, so an overlong run neither
        // wraps into the next row nor writes past the buffer.
        if (x >= 0 && x < w && y < h) (*out)[(size_t)y * (size_t)w + (size_t)x] = (uint8_t)index;
        x++;
    };
    // Stops once the last row is passed, so data without an end marker is accepted if it fills the
    // picture.
    while (y < h) {
        if (end - p < 2) return -1;
        uint32_t n = p[0], v = p[1];
        p += 2;
        if (n) {
            // In 4-bit data a run alternates the two halves of v, high half first: a count of 5
            // with 0x12 gives 1, 2, 1, 2, 1.
            for (uint32_t i = 0; i < n; i++)
                put(four ? ((i & 1) ? v & 15 : v >> 4) : v);
        } else if (v == 0) {
            x = 0;
            y++;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            // A move: two more bytes say how far to go right and how many stored rows to go on.
            // The texels passed over keep index 0.
            if (end - p < 2) return -1;
            x += p[0];
            y += p[1];
            p += 2;
        } else {
            // Here v is 3 or more and counts literal pixels. Five 4-bit pixels take 3 bytes, and p
            // then moves on by 4.
            size_t bytes = four ? (v + 1) / 2 : v;
            if ((size_t)(end - p) < bytes) return -1;
            for (uint32_t i = 0; i < v; i++)
                put(four ? ((i & 1) ? p[i / 2] & 15 : p[i / 2] >> 4) : p[i]);
            // Literal runs are padded to a whole 16-bit word.
            p += (size_t)(end - p) > bytes ? (bytes + 1) & ~(size_t)1 : bytes;
        }
    }
    return 0;
}

int dximg_DecodeBmp(const uint8_t* data, size_t size, DxImage* out, std::string* err)
{
    if (size < 54 || data[0] != 'B' || data[1] != 'M') return Fail(err, "not a BMP file");
    uint32_t offBits = le_U32(data + 10), infoSize = le_U32(data + 14);
    int32_t w = le_I32(data + 18), hRaw = le_I32(data + 22);
    uint32_t bits = le_U16(data + 28), compression = le_U32(data + 30), used = le_U32(data + 46);
    if (infoSize < 40 || infoSize > size - 14) return Fail(err, "BMP info header has a bad size");
    int topDown = hRaw < 0;
    // Negated in 64 bits because the lowest 32-bit value has no positive counterpart; SideOk then
    // refuses it as too large.
    int64_t h = topDown ? -(int64_t)hRaw : hRaw;
    if (!SideOk(w, h)) return Fail(err, "BMP size out of range");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Fail(err, "BMP bit count not supported");
    // Each run-length scheme belongs to one bit count, so 1 with 4 bits or 2 with 8 bits is
    // refused just below.
    int rle = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
    if (compression != 0 && !rle && !(compression == 3 && (bits == 16 || bits == 32)))
        return Fail(err, "BMP compression not supported");
    if (rle && topDown) return Fail(err, "BMP run-length data must be stored bottom-up");
    // The layout for 16-bit pixels without masks of their own: five bits a channel. am stays 0
    // unless the file gives an alpha mask, which makes the pixels opaque.
    uint32_t rm = 0x7C00, gm = 0x3E0, bm = 0x1F, am = 0;
    if (bits == 32) rm = 0xFF0000, gm = 0xFF00, bm = 0xFF;
    if (compression == 3) {
        if (size < 66) return Fail(err, "BMP masks are truncated");
        rm = le_U32(data + 54);
        gm = le_U32(data + 58);
        bm = le_U32(data + 62);
        // The alpha mask counts only when the info header is long enough to include it; after a
        // 40-byte header those bytes are something else.
        if (infoSize >= 56 && size >= 70) am = le_U32(data + 66);
    }
    std::vector<uint32_t> pal;
    if (bits <= 8) {
        // A count of 0 means the full palette, such as 256 entries for 8 bits. A shorter one is
        // allowed, so indices are checked against it while decoding.
        uint32_t entries = used ? used : 1u << bits;
        if (entries > 1u << bits) return Fail(err, "BMP palette is too long");
        size_t palStart = 14 + (size_t)infoSize;
        if ((size_t)entries * 4 > size - palStart) return Fail(err, "BMP palette is truncated");
        // The fourth byte of a stored entry is ignored and replaced by full alpha.
        for (uint32_t i = 0; i < entries; i++)
            pal.push_back(0xFF000000u | (le_U32(data + palStart + 4 * i) & 0xFFFFFF));
    }
    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits take 15 bytes and are stored in
    // 16.
    size_t stride = ((size_t)w * bits + 31) / 32 * 4;
    const uint8_t* pixels = data + offBits;
    std::vector<uint8_t> unpacked;
    if (offBits > size) return Fail(err, "BMP pixel data is truncated");
    // Unpacking gives one index a byte without row padding, so the stride and bit count change to
    // match and the loop below treats it as plain 8-bit data.
    if (rle) {
        if (BmpRle(pixels, data + size, bits == 4, w, h, &unpacked) != 0)
            return Fail(err, "BMP run-length data is truncated");
        pixels = unpacked.data();
        stride = (size_t)w;
        bits = 8;
    } else if (stride * (size_t)h > size - offBits)
        return Fail(err, "BMP pixel data is truncated");
    MakeArgbImage(out, (UINT)w, (UINT)h, D3DXIFF_BMP);
    uint8_t* dst = out->data[0].data();
    for (int64_t row = 0; row < h; row++) {
        const uint8_t* src = pixels + stride * (size_t)row;
        // A positive height means the bottom row is stored first, so stored row 0 goes to the last
        // output row.
        int64_t y = topDown ? row : h - 1 - row;
        uint8_t* o = dst + (size_t)y * (size_t)w * 4;
        for (int32_t x = 0; x < w; x++) {
            uint32_t p;
            if (bits <= 8) {
                // Packed pixels start at the high end of a byte: with 1 bit, x = 10 is bit 5 of
                // byte 1.
                uint32_t i = bits == 8 ? src[x]
                    : bits == 4        ? (src[x / 2] >> (x & 1 ? 0 : 4)) & 15
                                       : (src[x / 8] >> (7 - (x & 7))) & 1;
                // out has already been set up and may be partly filled, so unlike the failures
                // above this one leaves it changed.
                if (i >= pal.size()) return Fail(err, "BMP colour index past the palette");
                p = pal[i];
            } else if (bits == 24) {
                p = 0xFF000000u | (uint32_t)src[3 * x + 2] << 16 | (uint32_t)src[3 * x + 1] << 8 | src[3 * x];
            } else {
                uint32_t v = bits == 16 ? le_U16(src + 2 * x) : le_U32(src + 4 * x);
                p = MaskValue(v, am, 255) << 24 | MaskValue(v, rm, 0) << 16 | MaskValue(v, gm, 0) << 8
                    | MaskValue(v, bm, 0);
            }
            le_PutU32(o + 4 * (size_t)x, p);
        }
    }
    return 0;
}

// Up to 8 bits the pixels come from idx and the colours from pal, which must hold a full set of 2
// to the power of bits entries; 24 and 32 bits use argb alone. Sources have their top row first,
// and topDown only affects the file.
int dximg_WriteBmp(const uint32_t* argb, const uint8_t* idx, const uint32_t* pal, UINT w, UINT h, int bits,
    int topDown, std::vector<uint8_t>* out)
{
    if ((bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) || w < 1 || h < 1
        || w > DXIMG_MAX_SIDE || h > DXIMG_MAX_SIDE || (bits <= 8 && (!idx || !pal)) || (bits > 8 && !argb))
        return -1;
    uint32_t entries = bits <= 8 ? 1u << bits : 0;
    size_t stride = ((size_t)w * (size_t)bits + 31) / 32 * 4;
    // Pixels follow the 54 header bytes and the palette: 1078 for 8 bits, 54 when there is no
    // palette.
    uint32_t off = 54 + 4 * entries;
    out->clear();
    out->push_back('B');
    out->push_back('M');
    PutU32(out, (uint32_t)(off + stride * h));
    PutU32(out, 0);
    PutU32(out, off);
    PutU32(out, 40);
    PutU32(out, w);
    // A negative height marks rows stored from the top, which is how dximg_DecodeBmp recognises
    // them.
    PutU32(out, topDown ? (uint32_t) - (int32_t)h : h);
    PutU16(out, 1);
    PutU16(out, (uint32_t)bits);
    PutU32(out, 0);
    PutU32(out, (uint32_t)(stride * h));
    PutU32(out, 2835);
    PutU32(out, 2835);
    PutU32(out, entries);
    PutU32(out, 0);
    for (uint32_t i = 0; i < entries; i++)
        PutU32(out, pal[i] & 0xFFFFFF);
    for (UINT row = 0; row < h; row++) {
        UINT y = topDown ? row : h - 1 - row;
        // Starting from zeros leaves the padding at 0 and lets the 4-bit and 1-bit pixels be
        // merged into their shared bytes with OR.
        std::vector<uint8_t> line(stride, 0);
        for (UINT x = 0; x < w; x++) {
            size_t i = (size_t)y * w + x;
            if (bits == 8)
                line[x] = idx[i];
            else if (bits == 4)
                line[x / 2] = (uint8_t)(line[x / 2] | (idx[i] & 15) << (x & 1 ? 0 : 4));
            else if (bits == 1)
                line[x / 8] = (uint8_t)(line[x / 8] | (idx[i] & 1) << (7 - (x & 7)));
            else
                for (int k = 0; k < bits / 8; k++)
                    line[(size_t)x * (size_t)(bits / 8) + (size_t)k] = (uint8_t)(argb[i] >> (8 * k));
        }
        out->insert(out->end(), line.begin(), line.end());
    }
    return 0;
}

// ---- any file ------------------------------------------------------------------------------
int dximg_Decode(const void* data, size_t size, DxImage* out, std::string* err)
{
    const uint8_t* p = (const uint8_t*)data;
    if (!p || size < 4) return Fail(err, "file is too short to be an image");
    // The four bytes tested here are covered by the length check above. The chosen reader does its
    // own full header checks, and its failure is final: no other format is tried.
    if (le_U32(p) == DDS_MAGIC) return dximg_DecodeDds(p, size, out, err);
    if (p[0] == 'B' && p[1] == 'M') return dximg_DecodeBmp(p, size, out, err);
    if (p[0] == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G') return dximg_DecodePng(p, size, out, err);
    if (p[0] == 0xFF && p[1] == 0xD8) return dximg_DecodeJpeg(p, size, out, err);
    // TGA has no signature: its header must make sense.
    DxTgaHeader h;
    // Tried last, since such a loose test could also accept files of the other kinds. Only the map
    // type and image type are looked at here; dximg_DecodeTga checks the sizes and depth.
    if (dximg_TgaHeader(p, size, &h) == 0 && h.mapType <= 1
        && (h.imageType == 1 || h.imageType == 2 || h.imageType == 3 || h.imageType == 9 || h.imageType == 10
            || h.imageType == 11))
        return dximg_DecodeTga(p, size, out, err);
    return Fail(err, "not an image file we read");
}
