#include "terrain/lodwrite.h"

#include <cstdlib>

#include "platform/files/files.h"
#include "terrain/lod.h"

namespace {

using BitWriter = LodBitWriter;
void Put(BitWriter* w, uint32_t value, int32_t width) { lodwrite_Put(w, value, width); }
void AlignDword(BitWriter* w) { lodwrite_AlignDword(w); }

int32_t BitsFor(uint32_t v)
{
    int32_t n = 0;
    while (n < 16 && (v >> n) != 0)
        n++;
    return n;
}

int32_t Sample(const uint16_t* hf, int32_t row, int32_t column)
{
    return hf[(row & 1023) * LOD_GRID + (column & 1023)];
}

// The largest difference between the height field and the bilinear surface
// over a grid of step s on the tile at (row, column) of side T.
int32_t GridError(const uint16_t* hf, int32_t row, int32_t column, int32_t T, int32_t s)
{
    int32_t worst = 0;
    for (int32_t r0 = 0; r0 < T; r0 += s)
        for (int32_t c0 = 0; c0 < T; c0 += s) {
            int32_t h00 = Sample(hf, row + r0, column + c0), h01 = Sample(hf, row + r0, column + c0 + s);
            int32_t h10 = Sample(hf, row + r0 + s, column + c0), h11 = Sample(hf, row + r0 + s, column + c0 + s);
            for (int32_t i = 0; i <= s; i++)
                for (int32_t j = 0; j <= s; j++) {
                    int64_t top = (int64_t)h00 * (s - j) + (int64_t)h01 * j;
                    int64_t bottom = (int64_t)h10 * (s - j) + (int64_t)h11 * j;
                    int64_t fit = (top * (s - i) + bottom * i) / ((int64_t)s * s);
                    int32_t e = abs((int32_t)(Sample(hf, row + r0 + i, column + c0 + j) - fit));
                    if (e > worst) worst = e;
                }
        }
    return worst;
}

// Rows of the g x g cell grid at stride f drawn as one strip, rows joined by
// two repeated indices. Each pair takes the next row's vertex first, so that
// the triangles run clockwise seen from above (render x along the rows, z
// along the columns): the ground faces up, the side a left-handed device
// keeps with its default culling.
void GridStrip(int32_t g, int32_t f, std::vector<uint16_t>* idx)
{
    idx->clear();
    int32_t line = g + 1;
    for (int32_t r = 0; r < g; r += f) {
        if (r > 0) {
            idx->push_back(idx->back());
            idx->push_back((uint16_t)((r + f) * line));
        }
        for (int32_t c = 0; c <= g; c += f) {
            idx->push_back((uint16_t)((r + f) * line + c));
            idx->push_back((uint16_t)(r * line + c));
        }
    }
}

void WriteStrip(BitWriter* w, const std::vector<uint16_t>& idx)
{
    lodwrite_AlignByte(w);
    uint32_t highest = 0;
    for (uint16_t v : idx)
        if (v > highest) highest = v;
    Put(w, (uint32_t)idx.size(), 16);
    Put(w, idx.empty() ? 0 : highest + 1, 15);
    Put(w, 1, 1);
    for (size_t g0 = 0; g0 < idx.size(); g0 += LODWRITE_RUN) {
        size_t g1 = g0 + LODWRITE_RUN < idx.size() ? g0 + LODWRITE_RUN : idx.size();
        uint32_t lo = idx[g0], hi = idx[g0];
        for (size_t i = g0; i < g1; i++) {
            if (idx[i] < lo) lo = idx[i];
            if (idx[i] > hi) hi = idx[i];
        }
        int32_t k = BitsFor(hi - lo);
        if (k == 0) k = 1;
        Put(w, (uint32_t)k, 4);
        Put(w, lo, 12);
        for (size_t i = g0; i < g1; i++)
            Put(w, idx[i] - lo, k);
    }
}

void WriteTile(BitWriter* w, const uint16_t* hf, int32_t level, int32_t row, int32_t column, int32_t tolerance)
{
    int32_t T = LOD_GRID >> level;
    // The finest grid keeps a tile within the largest vertex count; coarser
    // steps are taken while they stay within the tolerance.
    int32_t s = T / 32 > 1 ? T / 32 : 1;
    while (s < T && GridError(hf, row, column, T, s * 2) <= tolerance)
        s *= 2;
    int32_t g = T / s;
    int32_t n = (g + 1) * (g + 1);
    int32_t width = BitsFor((uint32_t)T);

    AlignDword(w);
    Put(w, 0, 10);
    Put(w, 0, 10);
    Put(w, (uint32_t)n, 16);
    Put(w, (uint32_t)width, 4);
    Put(w, LOD_STRIPS, 7);
    Put(w, level == 0 ? 1 : 0, 1); // only a one-tile level may end early
    Put(w, LODWRITE_RUN, 8);
    for (int32_t vr = 0; vr <= g; vr++)
        for (int32_t vc = 0; vc <= g; vc++) {
            Put(w, (uint32_t)(vc * s), width);
            Put(w, (uint32_t)(vr * s), width);
        }
    AlignDword(w);
    std::vector<uint16_t> idx;
    for (int32_t k = 0; k < LOD_STRIPS; k++) {
        int32_t f = 1 << k;
        if (f > g) f = g;
        GridStrip(g, f, &idx);
        WriteStrip(w, idx);
    }
}

} // namespace

void lodwrite_Put(LodBitWriter* w, uint32_t value, int32_t width)
{
    for (int32_t i = 0; i < width; i++) {
        if (w->bit == 0) w->out->push_back(0);
        if ((value >> i) & 1) w->out->back() |= (uint8_t)(1u << w->bit);
        w->bit = (w->bit + 1) & 7;
    }
}

void lodwrite_AlignByte(LodBitWriter* w)
{
    w->bit = 0;
}

void lodwrite_AlignDword(LodBitWriter* w)
{
    w->bit = 0;
    while (w->out->size() & 3)
        w->out->push_back(0);
}

int lodwrite_Encode(const uint16_t* heightField, int32_t tolerance, std::vector<uint8_t>* out)
{
    if (!heightField || !out) return -1;
    out->assign(LOD_HEADER, 0);
    (*out)[0] = 'C';
    (*out)[1] = 'P';
    (*out)[2] = 'T';
    (*out)[3] = '0';
    (*out)[6] = LODWRITE_LEVELS;
    BitWriter w {out, 0};
    for (int32_t L = 0; L < LODWRITE_LEVELS; L++) {
        int32_t T = LOD_GRID >> L;
        for (int32_t row = 0; row < LOD_GRID; row += T)
            for (int32_t column = 0; column < LOD_GRID; column += T)
                WriteTile(&w, heightField, L, row, column, tolerance);
    }
    AlignDword(&w);
    return 0;
}

int lodwrite_WriteFile(const uint16_t* heightField, int32_t tolerance, const char* fileName)
{
    std::vector<uint8_t> bytes;
    if (!fileName || lodwrite_Encode(heightField, tolerance, &bytes) < 0) return -1;
    return plat_WriteFileReplacing(fileName, bytes.data(), bytes.size()) == 0 ? 0 : -1;
}
