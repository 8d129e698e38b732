/*
 * Decodes PCX, TGA, BMP and DDS images into pixel blocks in main memory, and encodes PCX and TGA
 * files. The file readers load the whole file, pass the bytes to a decoder that works from memory,
 * and free them again; the decoders check the header against the byte count before they allocate.
 * Each writer opens its output, produces the lines or the whole image, and ends through
 * CloseWritten, which keeps or discards the result. DDS goes through a short-lived texture instead
 * of a decoder here. The older loader at the end returns a bare block and keeps the size and
 * palette of its last image in static variables.
 */
#include "gfx/imgfile.h"

#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/sys.h"
#include "gfx/gtex.h"
#include "platform/d3dx8/dximage.h"
#include "platform/win32/win32.h"

// ---- records ---------------------------------------------------------------------------
void tex_ClearImage(ImageBuffer* image)
{
    // Only overwrites the record, so a block it still owns would be lost. Use it on a fresh
    // record, and tex_FreeImage on one that has been filled.
    memset(image, 0, sizeof *image);
}

void tex_ClearPalImage(PalImage* image)
{
    memset(image, 0, sizeof *image);
}

// Tests the pixel pointer, so the record must have been cleared or filled before. Since it ends up
// zeroed, a second call does nothing.
void tex_FreeImage(ImageBuffer* image)
{
    if (image->pixels) mem_Free(image->pixels);
    tex_ClearImage(image);
}

// One free releases the palette too, because it lies inside the pixel block.
void tex_FreePalImage(PalImage* image)
{
    if (image->pixels) mem_Free(image->pixels);
    tex_ClearPalImage(image);
}

// Takes 64-bit values so that a BMP height whose sign was flipped can be tested without narrowing
// it first.
static int SidesOk(int64_t w, int64_t h)
{
    return w >= 1 && h >= 1 && w <= IMG_MAX_SIDE && h <= IMG_MAX_SIDE;
}

// clear: the pixels start at 0; else a reader that writes every one of them
// fills them.
static int AllocPixels(ImageBuffer* image, int32_t width, int32_t height, bool clear)
{
    // The old pixels go before the sides are tested, so after a failure the record is empty and
    // does not hold the previous image.
    tex_FreeImage(image);
    if (!SidesOk(width, height)) return IMG_E_NOMEM;
    // At the largest sides, 16384 x 16384 x 4 is 1073741824, which still fits the int32_t the
    // allocator takes.
    int64_t bytes = (int64_t)width * height * 4;
    if (bytes > INT32_MAX) return IMG_E_NOMEM;
    image->pixels = (uint32_t*)mem_AllocTagged((int32_t)bytes, 32, 0, "ImageBuffer");
    if (!image->pixels) return IMG_E_NOMEM;
    if (clear) memset(image->pixels, 0, (size_t)bytes);
    image->width = (int16_t)width;
    image->height = (int16_t)height;
    image->pixelCount = width * height;
    return IMG_OK;
}

int tex_AllocImage(ImageBuffer* image, int32_t width, int32_t height)
{
    return AllocPixels(image, width, height, true);
}

// The file name after the last folder separator (either slash).
static const char* BaseName(const char* path)
{
    // "maps/town\wall.pcx" gives "wall.pcx"; a path that ends in a slash gives an empty name.
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/') base = p + 1;
    return base;
}

// A side of 256 gives 8. A side of 1 gives 0, the same answer as for 100, so it does not count as
// a power of two here.
static int16_t Log2Side(int32_t side)
{
    for (int16_t e = 1; e <= 14; e++)
        if (side == 1 << e) return e;
    return 0;
}

// Serves both record types through their common field names. A side of 256 gets the mask 255, a
// side of 100 the mask 0. IMG_FLAG_POW2 is only ever added, so the flags must start at 0.
template <class R> static void SetSides(R* r)
{
    r->log2Width = Log2Side(r->width);
    r->log2Height = Log2Side(r->height);
    r->widthMask = r->log2Width ? (1u << r->log2Width) - 1 : 0;
    r->heightMask = r->log2Height ? (1u << r->log2Height) - 1 : 0;
    if (r->log2Width && r->log2Height) r->flags |= IMG_FLAG_POW2;
}

// At most 8 characters of the file name before its first '.'.
static void ShortName(char* out, size_t cap, const char* path)
{
    // "art/stone.old.tga" becomes "stone" and "longfilename.tga" becomes "longfile"; a null path
    // gives an empty name.
    const char* base = BaseName(path ? path : "");
    size_t n = 0;
    while (base[n] && base[n] != '.' && n < 8)
        n++;
    str_CopyN(out, cap, base, n);
}

// Works from width and height, so call it after they are set.
void img_SetImageInfo(ImageBuffer* image, const char* fileName)
{
    ShortName(image->name, sizeof image->name, fileName);
    SetSides(image);
}

// Needs the sides, pixelCount and the pixels in place. The scan for index 0 stops at the first
// hit.
void pcx_SetPalImageInfo(PalImage* image, const char* fileName)
{
    str_CopyN(image->name, sizeof image->name, BaseName(fileName ? fileName : ""), 15);
    SetSides(image);
    for (int32_t i = 0; i < image->pixelCount; i++)
        if (image->pixels[i] == 0) {
            image->flags |= IMG_FLAG_INDEX0;
            break;
        }
}

// ---- PCX -------------------------------------------------------------------------------
enum
{
    // PCX_PALETTE is 256 entries of three bytes. PCX_LINE_BUFFER is the smallest buffer the writer
    // asks for, while PCX_MAX_LINE limits the three planes of a line together when reading.
    PCX_HEADER = 128,
    PCX_PALETTE = 768,
    PCX_LINE_BUFFER = 4096,
    PCX_MAX_LINE = 7168
};

// bytesPerLine counts one plane and may exceed width, as lines can carry padding.
struct PcxHeader
{
    int32_t width, height;
    int32_t planes, bytesPerLine;
};

// 0, or 3 for a header we cannot decode safely.
static int ParsePcx(const uint8_t* data, int32_t size, PcxHeader* h)
{
    if (!data || size < PCX_HEADER) return IMG_E_FORMAT;
    if (data[3] != 8) return IMG_E_FORMAT;
    int32_t xmin = le_U16(data + 4), ymin = le_U16(data + 6), xmax = le_U16(data + 8),
            ymax = le_U16(data + 10);
    // The corners are inclusive: xmin 0 and xmax 639 give 640. A maximum below its minimum gives
    // zero or less, which SidesOk refuses.
    h->width = xmax - xmin + 1;
    h->height = ymax - ymin + 1;
    h->planes = data[65];
    h->bytesPerLine = le_U16(data + 66);
    // The readers copy width bytes out of each decoded line, so a line shorter than the width
    // would be read past its end.
    if (!SidesOk(h->width, h->height) || h->bytesPerLine < h->width) return IMG_E_FORMAT;
    return IMG_OK;
}

// A run of two bytes gives at most 63: a file too short for the bytes its
// header claims is refused before anything is allocated for them.
static int PcxDataFits(int64_t decodedBytes, int64_t dataBytes)
{
    // 100 data bytes can yield at most 50 runs of 63, or 3150 bytes, and the test lets 3213 pass.
    // The spare 63 covers the rounding of an odd count, so this is an early limit only; PcxDecode
    // still detects a stream that ends too soon.
    return dataBytes >= 0 && decodedBytes <= dataBytes * 63 / 2 + 63;
}

// A run-length stream: a byte below 192 is itself; 192 + n repeats the next
// byte n times. A run may carry over into the next line.
struct PcxRle
{
    const uint8_t* p;
    const uint8_t* end;
    // Copies of value still owed from the last run. It lives here rather than in PcxDecode so that
    // a run can continue in the next call.
    int32_t pending;
    uint8_t value;
};

// n bytes out of the stream; -1 when it runs out first.
static int PcxDecode(PcxRle* r, uint8_t* out, int32_t n)
{
    // With n = 2 and the bytes 195, 7, 9, the first call writes 7, 7 and keeps one pending; the
    // second writes 7, 9.
    int32_t i = 0;
    while (i < n) {
        // Pending copies are served before the end of input is tested, so a run whose two bytes
        // were the last ones can still be finished.
        if (r->pending > 0) {
            int32_t k = r->pending < n - i ? r->pending : n - i;
            memset(out + i, r->value, (size_t)k);
            i += k;
            r->pending -= k;
            continue;
        }
        if (r->p >= r->end) return -1;
        uint8_t b = *r->p++;
        if (b < 192) {
            out[i++] = b;
            continue;
        }
        if (r->p >= r->end) return -1;
        r->value = *r->p++;
        // The byte 192 means a count of 0: it uses up two input bytes and writes nothing, and the
        // loop goes on with the next byte.
        r->pending = b - 192;
    }
    return 0;
}

// On any failure the record is left empty, since it is freed at the start and again when decoding
// stops early.
int pcx_ReadPal8Mem(PalImage* image, const uint8_t* data, int32_t size, const char* fileName)
{
    tex_FreePalImage(image);
    PcxHeader h;
    int rc = ParsePcx(data, size, &h);
    if (rc != IMG_OK) return rc;
    // The minimum size comes first, so that the palette address and the data length below cannot
    // fall before the end of the header.
    if (size < PCX_HEADER + PCX_PALETTE
        || !PcxDataFits((int64_t)h.bytesPerLine * h.height, size - PCX_HEADER - PCX_PALETTE))
        return IMG_E_FORMAT;
    // The palette follows the pixels in the same block, on a word boundary.
    int64_t pixelBytes = ((int64_t)h.width * h.height + 3) & ~(int64_t)3;
    // For 5 x 3 pixels the 15 bytes are rounded up to 16, and the 1024 bytes of palette start
    // there.
    if (pixelBytes + 1024 > INT32_MAX) return IMG_E_NOMEM;
    uint8_t* block = (uint8_t*)mem_AllocTagged((int32_t)(pixelBytes + 1024), 32, 0, "PalImage");
    if (!block) return IMG_E_NOMEM;
    image->pixels = block;
    image->palette = (uint32_t*)(block + pixelBytes);
    const uint8_t* pal = data + size - PCX_PALETTE;
    for (int i = 0; i < 256; i++)
        image->palette[i] = (uint32_t)pal[3 * i] << 16 | (uint32_t)pal[3 * i + 1] << 8 | pal[3 * i + 2];
    std::vector<uint8_t> line((size_t)h.bytesPerLine);
    // The stream ends where the palette starts, so palette bytes are never decoded as pixels.
    PcxRle rle = { data + PCX_HEADER, data + size - PCX_PALETTE, 0, 0 };
    for (int32_t y = 0; y < h.height; y++) {
        if (PcxDecode(&rle, line.data(), h.bytesPerLine) != 0) {
            tex_FreePalImage(image);
            return IMG_E_FORMAT;
        }
        // Only width bytes are kept: a line of 6 bytes for 5 pixels loses its padding byte, and
        // the rows lie close together.
        memcpy(block + (size_t)y * (size_t)h.width, line.data(), (size_t)h.width);
    }
    image->width = (int16_t)h.width;
    image->height = (int16_t)h.height;
    image->pixelCount = h.width * h.height;
    image->flags = 0;
    pcx_SetPalImageInfo(image, fileName);
    return IMG_OK;
}

int pcx_ReadMem(ImageBuffer* image, const uint8_t* data, int32_t size, const char* fileName)
{
    tex_FreeImage(image);
    PcxHeader h;
    int rc = ParsePcx(data, size, &h);
    if (rc != IMG_OK) return rc;
    // Any plane count other than 3 is read as one plane with a palette at the end of the file.
    int planes = h.planes == 3 ? 3 : 1;
    // 2389 bytes per plane make 7167 and pass; 2390 make 7170 and are refused.
    if (planes == 3 && 3 * h.bytesPerLine > PCX_MAX_LINE) return IMG_E_FORMAT;
    if (planes == 1 && size < PCX_HEADER + PCX_PALETTE) return IMG_E_FORMAT;
    if (!PcxDataFits(
            (int64_t)h.bytesPerLine * planes * h.height, size - PCX_HEADER - (planes == 1 ? PCX_PALETTE : 0)))
        return IMG_E_FORMAT;
    if ((rc = tex_AllocImage(image, h.width, h.height)) != IMG_OK) return rc;
    uint32_t pal[256];
    const uint8_t* end = data + size;
    if (planes == 1) {
        const uint8_t* p = data + size - PCX_PALETTE;
        // Entries get alpha 255 here, unlike the palette of a PalImage, whose alpha is 0.
        for (int i = 0; i < 256; i++)
            pal[i] = 0xFF000000u | (uint32_t)p[3 * i] << 16 | (uint32_t)p[3 * i + 1] << 8 | p[3 * i + 2];
        end = p;
    }
    std::vector<uint8_t> line((size_t)h.bytesPerLine * (size_t)planes);
    PcxRle rle = { data + PCX_HEADER, end, 0, 0 };
    int32_t bpl = h.bytesPerLine;
    for (int32_t y = 0; y < h.height; y++) {
        // All planes of a line are decoded in one call. They lie one after another, so the red of
        // pixel x is at x, the green at bpl + x and the blue at 2 * bpl + x.
        if (PcxDecode(&rle, line.data(), bpl * planes) != 0) {
            tex_FreeImage(image);
            return IMG_E_FORMAT;
        }
        uint32_t* row = image->pixels + (size_t)y * (size_t)h.width;
        for (int32_t x = 0; x < h.width; x++)
            row[x] = planes == 3 ? 0xFF000000u | (uint32_t)line[(size_t)x] << 16
                    | (uint32_t)line[(size_t)(bpl + x)] << 8 | line[(size_t)(2 * bpl + x)]
                                 : pal[line[(size_t)x]];
    }
    img_SetImageInfo(image, fileName);
    return IMG_OK;
}

// Runs: the current byte and its repeats, at most 63, within the line; a
// single byte below 192 stands for itself.
static size_t PcxEncode(const uint8_t* in, size_t n, uint8_t* out)
{
    // The bytes 5, 5, 5, 200, 9 become 195, 5, 193, 200, 9. The output can reach twice the input,
    // when every byte is 192 or more and differs from its neighbour, so out must have room for 2 *
    // n bytes.
    size_t o = 0;
    for (size_t i = 0; i < n;) {
        size_t run = 1;
        while (i + run < n && run < 63 && in[i + run] == in[i])
            run++;
        // A lone byte of 192 or more has to be written as a run of one, because a reader would
        // take it for a count.
        if (run == 1 && in[i] < 192)
            out[o++] = in[i];
        else {
            out[o++] = (uint8_t)(192 + run);
            out[o++] = in[i];
        }
        i += run;
    }
    return o;
}

static void PcxHeaderBytes(uint8_t* hdr, int32_t w, int32_t h, int planes, int32_t bpl, bool greys)
{
    memset(hdr, 0, PCX_HEADER);
    // The 16-entry header palette, white to black (the save-slot pictures).
    for (int i = 0; greys && i < 16; i++)
        memset(hdr + 16 + 3 * i, 15 - i, 3);
    // These four bytes are the ones pcx_LoadImageMem looks for when it recognises a PCX.
    hdr[0] = 10;
    hdr[1] = 5;
    hdr[2] = 1;
    hdr[3] = 8;
    // The minimum corner stays 0 from the memset, so the inclusive maximum is the side less one.
    le_PutU16(hdr + 8, (uint16_t)(w - 1));
    le_PutU16(hdr + 10, (uint16_t)(h - 1));
    le_PutU16(hdr + 12, 75);
    le_PutU16(hdr + 14, 75);
    hdr[65] = (uint8_t)planes;
    le_PutU16(hdr + 66, (uint16_t)bpl);
    le_PutU16(hdr + 68, 1);
}

// Header and run-length lines of a PCX of 1 or 3 planes; row(y, line) fills
// one line of planes x bytes-per-line bytes. 0 or the writer's codes.
template <class Row> static int PcxWriteLines(int32_t w, int32_t h, int planes, Row row, bool greys = false)
{
    // Lines are padded to an even length: 5 pixels take 6 bytes per plane.
    int32_t bpl = (w + 1) & ~1;
    uint8_t hdr[PCX_HEADER];
    PcxHeaderBytes(hdr, w, h, planes, bpl, greys);
    file_Write(hdr, PCX_HEADER);
    // The line and its worst-case coding: wider images than the usual buffer
    // get a larger one instead of running past it.
    int32_t lineBytes = planes * bpl;
    // One share holds the raw line and two hold its coding, which can double it. An image 640 wide
    // in three planes has 1920 bytes a line and needs 5760.
    int32_t bufferBytes = 3 * lineBytes > PCX_LINE_BUFFER ? 3 * lineBytes : PCX_LINE_BUFFER;
    uint8_t* buffer = (uint8_t*)mem_TempAlloc(bufferBytes);
    // The header is already written by now; the caller passes this code to CloseWritten, which
    // drops the file.
    if (!buffer) return 3;
    uint8_t* line = buffer;
    uint8_t* coded = buffer + lineBytes;
    for (int32_t y = 0; y < h; y++) {
        // Clears the padding byte of an odd width, which the row functions do not write.
        memset(line, 0, (size_t)lineBytes);
        row(y, line, bpl);
        size_t n = PcxEncode(line, (size_t)lineBytes, coded);
        file_Write(coded, (int32_t)n);
    }
    mem_TempFree(buffer);
    return 0;
}

// Ends the file a writer made: in place when it was written whole (its code,
// or 4 when it could not be put in place), else thrown away, the old file
// left as it was.
static int CloseWritten(int rc)
{
    // Call it once on every path after file_Create has succeeded. An earlier error code wins over
    // a failure to close.
    const int placed = file_CloseCreated(rc == 0 ? 1 : 0);
    return rc == 0 && placed != 0 ? 4 : rc;
}

static int PcxWrite24(const ImageBuffer* image, const char* fileName, bool greys)
{
    if (file_Create(fileName) < 0) return 1;
    // The file is already open at this point, so even this refusal has to end through
    // CloseWritten.
    if (!image->pixels || image->width < 1 || image->height < 1) {
        return CloseWritten(2);
    }
    int32_t w = image->width;
    int rc = PcxWriteLines(w, image->height, 3, [&](int32_t y, uint8_t* line, int32_t bpl) {
        const uint32_t* row = image->pixels + (size_t)y * (size_t)w;
        for (int32_t x = 0; x < w; x++) {
            // Splits the pixel into its three planes; the alpha is not stored.
            line[x] = (uint8_t)(row[x] >> 16);
            line[bpl + x] = (uint8_t)(row[x] >> 8);
            line[2 * bpl + x] = (uint8_t)row[x];
        }
    }, greys);
    return CloseWritten(rc);
}

int pcx_Write(const ImageBuffer* image, const char* fileName)
{
    return PcxWrite24(image, fileName, false);
}

int pcx_WriteGreyHeader(const ImageBuffer* image, const char* fileName)
{
    return PcxWrite24(image, fileName, true);
}

int pcx_WritePal8(const PalImage* image, const char* fileName)
{
    if (file_Create(fileName) < 0) return 1;
    if (!image->pixels || !image->palette || image->width < 1 || image->height < 1) {
        return CloseWritten(2);
    }
    int32_t w = image->width;
    int rc = PcxWriteLines(w, image->height, 1, [&](int32_t y, uint8_t* line, int32_t) {
        memcpy(line, image->pixels + (size_t)y * (size_t)w, (size_t)w);
    });
    if (rc == 0) {
        // The palette goes last, after all lines, because the readers find it by counting 768
        // bytes back from the end.
        uint8_t pal[1 + PCX_PALETTE];
        pal[0] = 12;
        for (int i = 0; i < 256; i++) {
            pal[1 + 3 * i] = (uint8_t)(image->palette[i] >> 16);
            pal[2 + 3 * i] = (uint8_t)(image->palette[i] >> 8);
            pal[3 + 3 * i] = (uint8_t)image->palette[i];
        }
        file_Write(pal, sizeof pal);
    }
    return CloseWritten(rc);
}

// ---- TGA -------------------------------------------------------------------------------
int tga_Write(const ImageBuffer* image, const char* fileName, int bits)
{
    if (file_Create(fileName) < 0) return 1;
    std::vector<uint8_t> bytes;
    int rc = 0;
    if (!image->pixels || image->width < 1 || image->height < 1)
        rc = 2;
    else if (dximg_WriteTga(image->pixels, (UINT)image->width, (UINT)image->height, bits, 0, 0, &bytes) != 0)
        rc = 3;
    else
        file_Write(bytes.data(), (int32_t)bytes.size());
    return CloseWritten(rc);
}

int tga_ReadMem(ImageBuffer* image, const uint8_t* data, int32_t size, const char* fileName)
{
    tex_FreeImage(image);
    DxTgaHeader h;
    // The size is tested for being negative before the casts to size_t, which would turn it into a
    // huge count. The header must be parsed before its sides are used.
    if (!data || size < 0 || dximg_TgaHeader(data, (size_t)size, &h) != 0 || !SidesOk(h.width, h.height)
        || dximg_TgaDataFits((size_t)size, h) != 0)
        return IMG_E_FORMAT;
    // The decoder writes every pixel (or clears them all for a layout it leaves at 0).
    int rc = AllocPixels(image, h.width, h.height, false);
    if (rc != IMG_OK) return rc;
    if (dximg_TgaPixels(data, (size_t)size, h, image->pixels, 1, nullptr) != 0) {
        tex_FreeImage(image);
        return IMG_E_FORMAT;
    }
    // Sets only the name; the log2 sides, masks and flags stay 0 as the allocation left them.
    ShortName(image->name, sizeof image->name, fileName);
    return IMG_OK;
}

// ---- the file forms ------------------------------------------------------------------------
// The whole file in a main-heap block: 0, 1 not found or 2.
static int LoadWhole(const char* fileName, uint8_t** data, int32_t* size)
{
    *data = nullptr;
    *size = 0;
    // Checking for the file first is what separates a missing file (1) from one that could not be
    // loaded (2).
    if (!fileName || !file_Exists(fileName)) return IMG_E_NOTFOUND;
    *data = (uint8_t*)file_LoadFileSizedEx(fileName, size);
    return *data ? IMG_OK : IMG_E_NOMEM;
}

// When the file cannot be loaded the reader is not called, and the image keeps its old contents.
template <class R, class F> static int ReadFile(R* image, const char* fileName, F reader)
{
    uint8_t* data;
    int32_t size;
    int rc = LoadWhole(fileName, &data, &size);
    if (rc != IMG_OK) return rc;
    rc = reader(image, data, size, fileName);
    mem_Free(data);
    return rc;
}

int pcx_ReadPal8(PalImage* image, const char* fileName)
{
    return ReadFile(image, fileName, pcx_ReadPal8Mem);
}

int pcx_Read(ImageBuffer* image, const char* fileName)
{
    return ReadFile(image, fileName, pcx_ReadMem);
}

int tga_Read(ImageBuffer* image, const char* fileName)
{
    return ReadFile(image, fileName, tga_ReadMem);
}

// The whole file for a record whose old pixels go once the file is in.
static int LoadWholeFor(ImageBuffer* image, const char* fileName, uint8_t** data, int32_t* size)
{
    int rc = LoadWhole(fileName, data, size);
    if (rc == IMG_OK) tex_FreeImage(image);
    return rc;
}

int img_LoadRaw(ImageBuffer* image, const char* fileName)
{
    uint8_t* data;
    int32_t size;
    int rc = LoadWholeFor(image, fileName, &data, &size);
    if (rc != IMG_OK) return rc;
    // The record takes over the file block itself, so it is not freed here; tex_FreeImage releases
    // it later. Width and height stay 0.
    image->pixels = (uint32_t*)data;
    image->pixelCount = size;
    return IMG_OK;
}

int dds_Read(ImageBuffer* image, const char* fileName)
{
    uint8_t* data;
    int32_t size;
    int rc = LoadWholeFor(image, fileName, &data, &size);
    if (rc != IMG_OK) return rc;
    // Creation returns an existing texture of the same name unchanged, so this one must be
    // destroyed before the next call, or that call would get the previous picture.
    GTexture* t = gtex_CreateFromFileImage("DXTTEMP", data, size, 0, GTEX_FILEFORMAT | GTEX_SYSMEMCOPY);
    mem_Free(data);
    if (!t) return IMG_E_FORMAT;
    int32_t w = 0, h = 0;
    gtex_GetSize(t, &w, &h);
    rc = tex_AllocImage(image, w, h);
    if (rc == IMG_OK && gtex_ReadPixels(t, image->pixels, 0) != 0) {
        tex_FreeImage(image);
        rc = IMG_E_FORMAT;
    }
    // Reached on success and on failure alike once the texture exists.
    gtex_Destroy(t);
    return rc;
}

// ---- the older loader ----------------------------------------------------------------------
static int32_t s_loadedWidth, s_loadedHeight;
static uint8_t s_loadedPalette[PCX_PALETTE];

int32_t pcx_LoadedWidth()
{
    return s_loadedWidth;
}

int32_t pcx_LoadedHeight()
{
    return s_loadedHeight;
}

// Points at the static buffer, so the contents change with the next successful load.
const uint8_t* pcx_LoadedPalette()
{
    return s_loadedPalette;
}

// Both callers have limited the sides to 16384, so w * h cannot overflow.
static uint8_t* AllocLoaded(int32_t w, int32_t h)
{
    uint8_t* block = (uint8_t*)mem_AllocTagged(w * h, 32, 0, "PCX Image");
    if (!block) MessageBoxA(SysSettings.mainWindow, "No Mem", "Pcx loadimage", MB_OK);
    return block;
}

uint8_t* pcx_LoadImageMem(const uint8_t* data, int32_t size)
{
    if (!data || size < 4) return nullptr;
    if (data[0] == 10 && data[1] == 5 && data[2] == 1 && data[3] == 8) {
        if (size < PCX_HEADER + PCX_PALETTE) return nullptr;
        // Taking the bytes per line as the width keeps the padding as pixels: 5 pixels stored in 6
        // bytes give a width of 6. The whole image can then be decoded in one call.
        int32_t w = le_U16(data + 66), h = (int32_t)le_U16(data + 10) - (int32_t)le_U16(data + 6) + 1;
        if (!SidesOk(w, h) || !PcxDataFits((int64_t)w * h, size - PCX_HEADER - PCX_PALETTE)) return nullptr;
        uint8_t* block = AllocLoaded(w, h);
        if (!block) return nullptr;
        PcxRle rle = { data + PCX_HEADER, data + size - PCX_PALETTE, 0, 0 };
        if (PcxDecode(&rle, block, w * h) != 0) {
            mem_Free(block);
            return nullptr;
        }
        // The palette and size are stored only after decoding has worked, so a failed load leaves
        // those of the previous image.
        memcpy(s_loadedPalette, data + size - PCX_PALETTE, PCX_PALETTE);
        s_loadedWidth = w;
        s_loadedHeight = h;
        return block;
    }
    if (data[0] != 'B' || data[1] != 'M' || size < 54) return nullptr;
    int32_t w = le_I32(data + 18), hRaw = le_I32(data + 22);
    int32_t bits = le_U16(data + 28), used = le_I32(data + 46);
    // Widened before the sign change, as the lowest int32_t has no positive counterpart. A
    // negative height means that the rows are stored top first.
    int64_t h = hRaw < 0 ? -(int64_t)hRaw : hRaw;
    int32_t entries = used ? used : 256;
    if (bits != 8 || !SidesOk(w, h) || entries < 0 || entries > 256) return nullptr;
    // BMP rows are padded to four bytes, so 5 pixels take 8. With 256 palette entries the pixels
    // start at 54 + 1024 = 1078.
    int64_t stride = ((int64_t)w + 3) & ~(int64_t)3;
    int64_t start = 54 + 4 * (int64_t)entries;
    if (start + stride * h > size) return nullptr;
    uint8_t* block = AllocLoaded(w, (int32_t)h);
    if (!block) return nullptr;
    for (int64_t row = 0; row < h; row++) {
        // For a height of 3 stored bottom first, file rows 0, 1, 2 go to rows 2, 1, 0.
        int64_t y = hRaw < 0 ? row : h - 1 - row;
        memcpy(block + y * w, data + start + row * stride, (size_t)w);
    }
    // A file may have fewer than 256 entries; the rest must not keep colours of the last image.
    memset(s_loadedPalette, 0, sizeof s_loadedPalette);
    for (int32_t i = 0; i < entries; i++) {
        // BMP entries are blue, green, red and a spare byte, so the order is reversed here.
        s_loadedPalette[3 * i] = data[54 + 4 * i + 2];
        s_loadedPalette[3 * i + 1] = data[54 + 4 * i + 1];
        s_loadedPalette[3 * i + 2] = data[54 + 4 * i];
    }
    s_loadedWidth = w;
    s_loadedHeight = (int32_t)h;
    return block;
}

// The caller owns the returned block and releases it with mem_Free.
uint8_t* pcx_LoadImage(const char* fileName)
{
    uint8_t* data;
    int32_t size;
    if (LoadWhole(fileName, &data, &size) != IMG_OK) return nullptr;
    uint8_t* block = pcx_LoadImageMem(data, size);
    mem_Free(data);
    return block;
}
