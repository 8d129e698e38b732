// Image files: PCX (8-bit paletted, or 24-bit in three planes), TGA (".tga"
// and ".MDT", the same layout), DDS (decoded through the device) and BMP,
// read through the file manager into plain image records; PCX written for
// screenshots and caches. Every size, count and offset taken from a file is
// checked against the file: a malformed or truncated one gives code 3.
#pragma once
#include <cstdint>

enum
{
    IMG_OK = 0,
    IMG_E_NOTFOUND = 1,
    IMG_E_NOMEM = 2,
    IMG_E_FORMAT = 3
};

enum : uint32_t
{
    IMG_FLAG_INDEX0 = 0x1, // PalImage: some pixel has index 0
    IMG_FLAG_POW2 = 0x10, // width and height are both powers of two
};

// Sides beyond this are refused (the record keeps exponents up to 14).
enum
{
    IMG_MAX_SIDE = 16384
};

struct ImageBuffer
{
    char name[16];
    int32_t pixelCount; // width x height (img_LoadRaw: the file's byte count)
    uint32_t flags;
    uint32_t widthMask, heightMask; // (1 << log2 side) - 1; 0 when no power of two
    int16_t width, height;
    int16_t log2Width, log2Height; // 1 to 14 for a power-of-two side, else 0
    uint32_t* pixels; // rows top first; A << 24 | R << 16 | G << 8 | B
};

struct PalImage
{
    char name[16];
    int32_t pixelCount;
    uint32_t flags;
    uint32_t widthMask, heightMask;
    int16_t width, height;
    int16_t log2Width, log2Height;
    uint8_t* pixels; // palette indices, rows top first
    uint32_t* palette; // 256 words R << 16 | G << 8 | B, alpha 0; in the pixels' block
};

void tex_ClearImage(ImageBuffer* image);
void tex_ClearPalImage(PalImage* image);
void tex_FreeImage(ImageBuffer* image);
void tex_FreePalImage(PalImage* image);
// Frees any pixels, zeroes the record and allocates zeroed width x height
// pixels (main heap). 0, or IMG_E_NOMEM (also for sides out of range).
int tex_AllocImage(ImageBuffer* image, int32_t width, int32_t height);

// Name (at most 8 characters of the file name before its first '.'), log2
// sides, masks and flag 0x10.
void img_SetImageInfo(ImageBuffer* image, const char* fileName);
// Name (at most 15 characters of the file name), log2 sides, masks, flag 0x10
// and flag 1 when a pixel is 0.
void pcx_SetPalImageInfo(PalImage* image, const char* fileName);

// Through the writer of files for the player (file_Create): a failed write
// leaves the old file. 0 written; 1 file not created; 2 image without
// pixels; 3 no line buffer; 4 not put in place (no room, a name that changed).
int pcx_Write(const ImageBuffer* image, const char* fileName);
// The same with the header's 16-entry palette filled with greys from white
// (entry i: 15 - i in each channel), as the save-slot pictures carry it.
int pcx_WriteGreyHeader(const ImageBuffer* image, const char* fileName);
// An uncompressed TGA of 24 or 32 bits, stored bottom-up (screenshots, tools):
// codes as pcx_Write (3 also for another bit count).
int tga_Write(const ImageBuffer* image, const char* fileName, int bits);
// An 8-bit PCX of one plane with the 768-byte palette after the byte 12
// (fixtures, tools): codes as pcx_Write.
int pcx_WritePal8(const PalImage* image, const char* fileName);
// 0; 1 not found; 2 no memory; 3 not 8 bits per pixel, or malformed.
int pcx_ReadPal8(PalImage* image, const char* fileName);
int pcx_Read(ImageBuffer* image, const char* fileName);
// 0; 1 not found; 2 no memory; 3 malformed or truncated.
int tga_Read(ImageBuffer* image, const char* fileName);
// 0; 1 not found; 2 no memory; 3 the device could not decode it.
int dds_Read(ImageBuffer* image, const char* fileName);
int img_LoadRaw(ImageBuffer* image, const char* fileName);

// The older loader: raw 8-bit pixels of a PCX (width = bytes per line) or of
// an 8-bit BMP, in a main-heap block tagged "PCX Image"; NULL when missing,
// of another kind or malformed. The size and palette of the last image stay.
uint8_t* pcx_LoadImage(const char* fileName);
int32_t pcx_LoadedWidth();
int32_t pcx_LoadedHeight();
const uint8_t* pcx_LoadedPalette(); // 768 bytes, R, G, B

// The same readers on bytes in memory (tools, tests, fuzzing); the name only
// names the record.
int pcx_ReadPal8Mem(PalImage* image, const uint8_t* data, int32_t size, const char* fileName);
int pcx_ReadMem(ImageBuffer* image, const uint8_t* data, int32_t size, const char* fileName);
int tga_ReadMem(ImageBuffer* image, const uint8_t* data, int32_t size, const char* fileName);
uint8_t* pcx_LoadImageMem(const uint8_t* data, int32_t size);
