/*
 * Copies the const input into vectors of its own, whose pointers fill the PalImage; `palette` must
 * hold 256 entries.
 */
#include "support/imgtest.h"

#include <cstring>

#include "gfx/imgfile.h"

int imgtest_WritePal8(
    const std::string& path, const std::vector<uint8_t>& indices, int w, int h, const uint32_t* palette)
{
    std::vector<uint32_t> pal(palette, palette + 256);
    std::vector<uint8_t> px = indices;
    PalImage p = {};
    p.width = (int16_t)w;
    p.height = (int16_t)h;
    p.pixels = px.data();
    p.palette = pal.data();
    return pcx_WritePal8(&p, path.c_str());
}
