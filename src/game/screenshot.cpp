// Screenshots: see screenshot.h.
#include "game/screenshot.h"

#include "core/file.h"
#include "core/fileext.h"
#include "core/gameloop.h"
#include "core/bytes.h"
#include "core/mem.h"
#include "core/str.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/imgfile.h"
#include "platform/d3dx8/dximage.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr int32_t kLastNumber = 99998;
// The packets start right after these 18 bytes, since the header's zeroed ID length and colour map
// fields announce nothing in between.
constexpr size_t kTgaHeader = 18;

// The viewport's pixels, rows from the top, in a main-heap block the caller
// frees; null when the viewport is empty or there is no memory.
uint32_t* Snapshot(const char* tag, int32_t* width, int32_t* height)
{
    int32_t rect[4] = {};
    ghw_GetViewportRect(rect);
    const int32_t w = (rect[2] - rect[0]) & 0xFFFF, h = (rect[3] - rect[1]) & 0xFFFF;
    if (w < 1 || h < 1) return nullptr;
    uint32_t* pixels = (uint32_t*)mem_AllocTagged(w * h * 4, 4, 0, tag);
    if (!pixels) return nullptr;
    // On failure the block is freed here and the sizes stay unset, so a caller owns memory only
    // when the result is not null.
    if (ghw_TakeSnapshot(nullptr, pixels, w * h, 1) != 0) {
        mem_Free(pixels);
        return nullptr;
    }
    *width = w;
    *height = h;
    return pixels;
}

// Writes bytes as a whole file through the player's file writer. 0 written.
int WriteBytes(const char* name, const std::vector<uint8_t>& bytes)
{
    if (file_Create(name) < 0) return 1;
    const int ok = file_Write(bytes.data(), (int32_t)bytes.size()) == (int32_t)bytes.size();
    // The close comes first in the test so that it runs after a short write too, and is then told
    // 0. The result is 0 only when both the write and the close succeeded.
    return file_CloseCreated(ok ? 1 : 0) == 0 && ok ? 0 : 1;
}

// The same picture as a PNG beside the screenshot: its whole name and ".png",
// so a PCX and a TGA of one number keep a picture each.
void WritePngBeside(const char* name, const uint32_t* pixels, int32_t w, int32_t h)
{
    char png[64];
    str_Copy(png, sizeof png, name);
    if (str_Append(png, sizeof png, ".png") != 0) return;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> opaque(pixels, pixels + (size_t)w * (size_t)h);
    // The pixels carry 0 in their top byte, which a PNG would take as fully transparent. The alpha
    // is set in a copy, so the caller's pixels stay as they were.
    for (uint32_t& p : opaque)
        p |= 0xFF000000u;
    if (dximg_WritePng(opaque.data(), (UINT)w, (UINT)h, &bytes) == 0) WriteBytes(png, bytes);
}

// Compares only the 24 colour bits that reach the file: 0xFF102030 and 0x00102030 count as equal.
bool Same(uint32_t a, uint32_t b)
{
    return ((a ^ b) & 0xFFFFFFu) == 0;
}
} // namespace

void game_EncodeScreenshotTga(const uint32_t* pixels, int32_t width, int32_t height, std::vector<uint8_t>* out)
{
    // Type 10 is run-length true colour. Byte 17 stays 0, which puts the origin at the bottom left
    // and so requires the bottom row first.
    out->assign(kTgaHeader, 0);
    (*out)[2] = 10;
    le_PutU16(&(*out)[12], (uint16_t)width);
    le_PutU16(&(*out)[14], (uint16_t)height);
    (*out)[16] = 24;
    // An empty picture ends as a bare header; going on would let a negative size turn into a huge
    // pixel count.
    if (width < 1 || height < 1) return;
    // Storage order: the bottom row first, each left to right.
    const size_t n = (size_t)width * (size_t)height;
    // Maps a storage index to the top-down source. With width 4 and height 3, index 0 reads
    // pixels[8] and index 5 reads row 1, column 1, pixels[5].
    auto at = [&](size_t i) {
        const size_t row = (size_t)height - 1 - i / (size_t)width;
        return pixels[row * (size_t)width + i % (size_t)width];
    };
    auto put = [&](uint32_t p) {
        out->push_back((uint8_t)p);
        out->push_back((uint8_t)(p >> 8));
        out->push_back((uint8_t)(p >> 16));
    };
    for (size_t i = 0; i < n;) {
        if (i + 1 < n && Same(at(i), at(i + 1))) {
            size_t run = 2;
            while (i + run < n && run < 128 && Same(at(i + run), at(i)))
                run++;
            // The high bit marks a run and the low seven hold its length less one: 2 pixels give
            // 0x81, the limit of 128 gives 0xFF.
            out->push_back((uint8_t)(0x80 | (run - 1)));
            put(at(i));
            i += run;
            continue;
        }
        // A raw packet ends where two equal pixels start a run.
        size_t count = 1;
        // For A B C C the count stops at 2, leaving both Cs to the next run packet. The picture's
        // last pixel has no successor to match, so it is taken.
        while (i + count < n && count < 128 && !(i + count + 1 < n && Same(at(i + count), at(i + count + 1))))
            count++;
        out->push_back((uint8_t)(count - 1));
        for (size_t k = 0; k < count; k++)
            put(at(i + k));
        i += count;
    }
}

int game_WriteScreenshotTga(const char* name, const uint32_t* pixels, int32_t width, int32_t height)
{
    if (!pixels || width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF) return 1;
    std::vector<uint8_t> bytes;
    game_EncodeScreenshotTga(pixels, width, height, &bytes);
    return WriteBytes(name, bytes);
}

int game_WriteScreenshotPcx(const char* name)
{
    int32_t w = 0, h = 0;
    uint32_t* pixels = Snapshot("Snap Buffer for PCX ss", &w, &h);
    if (!pixels) return 1;
    ImageBuffer image = {};
    image.width = (int16_t)w;
    image.height = (int16_t)h;
    image.pixelCount = w * h;
    image.pixels = pixels;
    const int rc = pcx_WriteGreyHeader(&image, name);
    if (rc == 0) WritePngBeside(name, pixels, w, h);
    mem_Free(pixels);
    return rc;
}

int game_SaveScreenshot()
{
    const bool tga = (CaptureSwitches & 2) != 0;
    char name[64] = {};
    int32_t i = 0;
    for (; i <= kLastNumber; i++) {
        snprintf(name, sizeof name, "SS%05d.pcx", (int)i);
        // Set before the disk check, so each format counts its own numbers: SS00000.pcx does not
        // block SS00000.tga.
        if (file_SetExtension(name, sizeof name, tga ? "tga" : "pcx") != 0) return -1;
        if (!file_ExistsOnDisk(name)) break;
    }
    if (i > kLastNumber) return -1;
    if (!tga) return game_WriteScreenshotPcx(name) == 0 ? 0 : -1;
    int32_t w = 0, h = 0;
    uint32_t* pixels = Snapshot("Snap Buffer for TGA ss", &w, &h);
    if (!pixels) return -1;
    const int rc = game_WriteScreenshotTga(name, pixels, w, h);
    if (rc == 0) WritePngBeside(name, pixels, w, h);
    mem_Free(pixels);
    return rc == 0 ? 0 : -1;
}
