/*
 * Compares regions of 32-bit frames, either with a PNG kept on disk or with another frame. The
 * reference check cuts the region out, saves what it saw, and then either stores it as the new
 * reference or decodes the old one and counts differing pixels. The two frame-to-frame counts
 * share one bounds-checked loop and differ only in the test applied to each pixel pair.
 */
#include "support/refshot.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/d3dx8/dximage.h"

#ifndef KVQ_REFSHOT_DIR
#define KVQ_REFSHOT_DIR "tests/game/data/refshots"
#endif

static bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write((const char*)bytes.data(), (std::streamsize)bytes.size());
    return (bool)f;
}

static int32_t Channel(uint32_t p, int shift)
{
    return (int32_t)((p >> shift) & 0xFF);
}

RefShot refshot_Check(const std::vector<uint32_t>& frame, int32_t width, int32_t height, RefShotRect rect,
                      const char* name, int32_t tolerance)
{
    RefShot r = {};
    // A region that does not fit leaves every field 0. Since differing is then 0 as well, found is
    // what tells this from a match.
    if (rect.x0 < 0 || rect.y0 < 0 || rect.x1 >= width || rect.y1 >= height || rect.x0 > rect.x1 ||
        rect.y0 > rect.y1 || frame.size() != (size_t)width * (size_t)height)
        return r;
    // Corners are inclusive, hence the 1: x from 300 to 724 is 425 pixels wide.
    const int32_t w = rect.x1 - rect.x0 + 1, h = rect.y1 - rect.y0 + 1;
    r.pixels = w * h;
    std::vector<uint32_t> seen((size_t)r.pixels);
    for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++)
            seen[(size_t)y * w + x] = frame[(size_t)(rect.y0 + y) * width + rect.x0 + x] | 0xFF000000u;
    std::vector<uint8_t> png;
    // Written before the reference is opened, so the picture is there to look at even when the
    // reference is missing.
    if (dximg_WritePng(seen.data(), (UINT)w, (UINT)h, &png) == 0)
        WriteFile(std::string(name) + ".seen.png", png);
    const std::string refPath = std::string(KVQ_REFSHOT_DIR) + "/" + name + ".png";
    if (getenv("KVQ_REFSHOT_UPDATE")) {
        r.found = WriteFile(refPath, png) ? 1 : 0;
        return r;
    }
    std::ifstream f(refPath, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    DxImage ref;
    std::string err;
    // A missing, unreadable or wrongly sized reference counts every pixel as differing, so a limit
    // on differing fails too.
    if (bytes.empty() || dximg_DecodePng(bytes.data(), bytes.size(), &ref, &err) != 0 || ref.width != (UINT)w ||
        ref.height != (UINT)h) {
        r.differing = r.pixels;
        return r;
    }
    std::vector<uint32_t> argb((size_t)r.pixels);
    const auto& level = ref.Level(0, 0);
    if (dximg_ToArgb(ref.format, level.data(), dximg_RowBytes(ref.format, ref.width), ref.width, ref.height,
                     nullptr, argb.data()) != 0) {
        r.differing = r.pixels;
        return r;
    }
    r.found = 1;
    // Blue, green and red are compared and alpha is left out. The break counts a pixel once
    // however many channels are off. With tolerance 40, 128 against 168 passes and 128 against 169
    // counts.
    for (size_t i = 0; i < seen.size(); i++)
        for (int shift = 0; shift <= 16; shift += 8)
            if (abs(Channel(seen[i], shift) - Channel(argb[i], shift)) > tolerance) {
                r.differing++;
                break;
            }
    return r;
}

// Calls f(before pixel, after pixel) over the region; the pixels it counts.
template <class F>
static int32_t CountPairs(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t width,
                          RefShotRect rc, F f)
{
    // No height is passed in, so the last row is checked against the frame's size instead: (y1 +
    // 1) rows of width pixels must exist.
    if (width <= 0 || a.size() != b.size() || rc.x0 < 0 || rc.y0 < 0 || rc.x1 >= width || rc.x0 > rc.x1 ||
        rc.y0 > rc.y1 || (size_t)(rc.y1 + 1) * (size_t)width > a.size())
        return 0;
    int32_t n = 0;
    for (int32_t y = rc.y0; y <= rc.y1; y++)
        for (int32_t x = rc.x0; x <= rc.x1; x++)
            n += f(a[(size_t)y * width + x], b[(size_t)y * width + x]) ? 1 : 0;
    return n;
}

int32_t refshot_CountChanged(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, int32_t width,
                             RefShotRect rect, int32_t margin)
{
    return CountPairs(before, after, width, rect, [margin](uint32_t p, uint32_t q) {
        for (int shift = 0; shift <= 16; shift += 8)
            if (abs(Channel(p, shift) - Channel(q, shift)) > margin) return true;
        return false;
    });
}

int32_t refshot_CountDarkened(const std::vector<uint32_t>& before, const std::vector<uint32_t>& after, int32_t width,
                              RefShotRect rect, int32_t margin)
{
    return CountPairs(before, after, width, rect, [margin](uint32_t p, uint32_t q) {
        // Losses are signed, so a channel that brightens offsets one that darkens. With margin 10,
        // changes of 40, 0 and -5 lose 35 in all, above 30, and the pixel counts.
        int32_t lost = 0;
        for (int shift = 0; shift <= 16; shift += 8)
            lost += Channel(p, shift) - Channel(q, shift);
        return lost > 3 * margin;
    });
}
