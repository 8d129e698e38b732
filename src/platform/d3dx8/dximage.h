// The image codecs under our D3DX calls, on bytes in memory: the DDS, TGA
// and BMP readers and writers, PNG and JPEG through libpng and libjpeg, pixel
// format conversion to and from 32-bit A8R8G8B8, DXT block coding, and the
// scaling filters. Every reader checks each size, count and offset it takes
// from the file against the bytes it was given and the limits below, and
// answers a clear error text instead of reading past the end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3dx8/d3dx8.h"

enum
{
    DXIMG_MAX_SIDE = 16384,
    DXIMG_MAX_PIXELS = 64 << 20
};

// A decoded image: one face (or six, a cube map: +X, -X, +Y, -Y, +Z, -Z),
// each a chain of levels in one format, rows packed (d3d row bytes).
struct DxImage
{
    D3DFORMAT format = D3DFMT_UNKNOWN;
    UINT width = 0, height = 0;
    UINT levels = 0, faces = 0;
    D3DXIMAGE_FILEFORMAT fileFormat = D3DXIFF_BMP;
    std::vector<std::vector<uint8_t>> data; // face * levels + level

    const std::vector<uint8_t>& Level(UINT face, UINT level) const { return data[face * levels + level]; }
    UINT LevelWidth(UINT level) const { return width >> level ? width >> level : 1; }
    UINT LevelHeight(UINT level) const { return height >> level ? height >> level : 1; }
};

// ---- formats -----------------------------------------------------------------------------
// Bytes of a packed row (of texels or of 4x4 blocks) and the number of rows;
// 0 for a format we do not convert.
size_t dximg_RowBytes(D3DFORMAT format, UINT width);
size_t dximg_RowCount(D3DFORMAT format, UINT height);
// Bytes of one packed level; 0 for a format we do not convert.
size_t dximg_LevelBytes(D3DFORMAT format, UINT width, UINT height);
int dximg_IsBlockFormat(D3DFORMAT format);
// Formats dximg_ToArgb reads and dximg_FromArgb writes (P8 and A8P8 are
// read only).
int dximg_CanRead(D3DFORMAT format);
int dximg_CanWrite(D3DFORMAT format);
// w x h texels at src (rows pitch bytes apart; for DXT formats rows of
// blocks) to 32-bit words A << 24 | R << 16 | G << 8 | B. The palette serves
// P8 and A8P8 (NULL: a grey ramp). 0, or -1 for a format we do not read.
int dximg_ToArgb(D3DFORMAT format, const uint8_t* src, size_t pitch, UINT w, UINT h,
    const PALETTEENTRY* palette, uint32_t* out);
int dximg_FromArgb(D3DFORMAT format, const uint32_t* argb, UINT w, UINT h, uint8_t* dst, size_t pitch);
const char* dximg_FormatName(D3DFORMAT format);

// ---- filters --------------------------------------------------------------------------
// Scales sw x sh pixels to dw x dh with a D3DX filter: none copies the
// overlapping corner (the rest is 0), point takes the nearest texel, the
// others average the texels each destination texel covers (exactly the 2 x 2
// box when halving).
void dximg_Resample(const uint32_t* src, UINT sw, UINT sh, uint32_t* dst, UINT dw, UINT dh, DWORD filter);
// Level i + 1 of a chain from level i: the 2 x 2 box, rounded to nearest
// (a side of 1 averages the texels that exist).
void dximg_HalveArgb(const uint32_t* src, UINT sw, UINT sh, uint32_t* dst);

// ---- file readers ------------------------------------------------------------------------
// Any image we read, told by its contents. 0, or -1 with a reason in err.
int dximg_Decode(const void* data, size_t size, DxImage* out, std::string* err);
int dximg_DecodeDds(const uint8_t* data, size_t size, DxImage* out, std::string* err);
int dximg_DecodeBmp(const uint8_t* data, size_t size, DxImage* out, std::string* err);
int dximg_DecodePng(const uint8_t* data, size_t size, DxImage* out, std::string* err);
int dximg_DecodeJpeg(const uint8_t* data, size_t size, DxImage* out, std::string* err);
// Makes out a one-level, one-face A8R8G8B8 image holding the bytes.
void dximg_SetArgb(
    DxImage* out, UINT w, UINT h, D3DXIMAGE_FILEFORMAT fileFormat, std::vector<uint8_t>&& bytes);
// Level 0 of face 0 (or any level and face) as 32-bit words.
int dximg_LevelArgb(const DxImage& image, UINT face, UINT level, std::vector<uint32_t>* out);

// TGA, shared with the game's own reader.
struct DxTgaHeader
{
    uint8_t idLength, mapType, imageType;
    uint16_t mapFirst, mapLength;
    uint8_t mapEntryBits;
    uint16_t width, height;
    uint8_t depth, descriptor;
};
enum
{
    DXTGA_HEADER = 18
};
int dximg_TgaHeader(const uint8_t* data, size_t size, DxTgaHeader* out);
// 0 when the file holds at least the data its size needs (a run-length
// packet gives at most 128 pixels), so that a tiny file cannot claim a huge
// image. Layouts the legacy rules leave at 0 must hold their data too: their
// pixels are still allocated at the declared size. -1 otherwise.
int dximg_TgaDataFits(size_t size, const DxTgaHeader& h);
// Fills width x height words. Full rules: colour-mapped (types 1, 9) with
// 15/16/24/32-bit maps, true colour (2, 10) of 15/16/24/32 bits, grey (3, 11)
// of 8 or 16 bits, the origin and right-to-left bits honoured. Legacy rules
// (the game's own tga_Read): only 24-bit maps, 24/32-bit true colour,
// 8-bit grey and RLE true colour; types 9 and 11 and other depths give 0
// pixels; every file is taken as stored bottom-up. Data that runs out or
// indices past the map fail. 0, or -1 with err.
int dximg_TgaPixels(
    const uint8_t* data, size_t size, const DxTgaHeader& h, uint32_t* pixels, int legacy, std::string* err);
int dximg_DecodeTga(const uint8_t* data, size_t size, DxImage* out, std::string* err);

// ---- writers (fixtures, content, tools) ---------------------------------------------
// A DDS of the image's format, levels and faces.
int dximg_WriteDds(const DxImage& image, std::vector<uint8_t>* out);
// 32-bit pixels as an uncompressed TGA: 24 or 32 bits, bottom-up (type 2) or
// top-down; rle makes type 10.
int dximg_WriteTga(
    const uint32_t* argb, UINT w, UINT h, int bits, int topDown, int rle, std::vector<uint8_t>* out);
// A BMP of 24 or 32 bits from 32-bit pixels, or of 1, 4 or 8 bits from
// indices and a palette of (1 << bits) words; topDown stores a negative height.
int dximg_WriteBmp(const uint32_t* argb, const uint8_t* indices, const uint32_t* palette, UINT w, UINT h,
    int bits, int topDown, std::vector<uint8_t>* out);
int dximg_WritePng(const uint32_t* argb, UINT w, UINT h, std::vector<uint8_t>* out);
// A grey PNG of 8 or 16 bits a sample (values above 255 are cut to 255 at 8).
int dximg_WritePngGrey(const uint16_t* values, UINT w, UINT h, int bits, std::vector<uint8_t>* out);
int dximg_WriteJpeg(const uint32_t* argb, UINT w, UINT h, int quality, std::vector<uint8_t>* out);
// An image of one level (or a chain, filtered with the box) in a format from
// 32-bit pixels; DXT formats are block-coded.
int dximg_FromPixels(const uint32_t* argb, UINT w, UINT h, D3DFORMAT format, UINT levels, DxImage* out);
