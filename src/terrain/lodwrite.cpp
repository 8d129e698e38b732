#include "terrain/lodwrite.h"

#include <cstdlib>
#include <unordered_map>
#include <utility>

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

// The points kept along a tile's edge, as offsets 0..T from its first corner
// (row, column) in the direction (dRow, dColumn): every 64th cell (the edges
// of the smallest tiles), and between two of them the middle point when the
// heights stray from the straight line between them by more than the
// tolerance, and so on in each half down to a step of LODWRITE_EDGE_STEP.
// The choice depends only on the heights along each 64-cell piece of the
// line, so two tiles of any levels that share a piece of edge keep the same
// points on it: their triangles meet without cracks.
void EdgeSplit(const uint16_t* hf, int32_t row, int32_t column, int32_t dRow, int32_t dColumn, int32_t p0,
    int32_t p1, int32_t tolerance, std::vector<int32_t>* out)
{
    if (p1 - p0 <= LODWRITE_EDGE_STEP) return;
    const int32_t h0 = Sample(hf, row + dRow * p0, column + dColumn * p0);
    const int32_t h1 = Sample(hf, row + dRow * p1, column + dColumn * p1);
    int32_t worst = 0;
    for (int32_t p = p0 + 1; p < p1; p++) {
        const int64_t fit = ((int64_t)h0 * (p1 - p) + (int64_t)h1 * (p - p0)) / (p1 - p0);
        const int32_t e = abs((int32_t)(Sample(hf, row + dRow * p, column + dColumn * p) - fit));
        if (e > worst) worst = e;
    }
    if (worst <= tolerance) return;
    const int32_t mid = (p0 + p1) / 2;
    EdgeSplit(hf, row, column, dRow, dColumn, p0, mid, tolerance, out);
    out->push_back(mid);
    EdgeSplit(hf, row, column, dRow, dColumn, mid, p1, tolerance, out);
}

std::vector<int32_t> EdgePoints(
    const uint16_t* hf, int32_t row, int32_t column, int32_t dRow, int32_t dColumn, int32_t T, int32_t tolerance)
{
    std::vector<int32_t> points { 0 };
    for (int32_t p = 0; p < T; p += LOD_MIN_TILE) {
        EdgeSplit(hf, row, column, dRow, dColumn, p, p + LOD_MIN_TILE, tolerance, &points);
        points.push_back(p + LOD_MIN_TILE);
    }
    return points;
}

struct TileMesh
{
    int32_t T;
    std::vector<int32_t> a, b; // vertex positions: column and row offsets
    std::unordered_map<int32_t, uint16_t> at; // b x (T + 1) + a -> vertex
    std::vector<uint16_t> idx;

    uint16_t Vertex(int32_t row, int32_t column)
    {
        const int32_t key = row * (T + 1) + column;
        auto it = at.find(key);
        if (it != at.end()) return it->second;
        const uint16_t n = (uint16_t)a.size();
        a.push_back(column);
        b.push_back(row);
        at.emplace(key, n);
        return n;
    }

    // One triangle, turned to run clockwise seen from above (render x along
    // the rows, z along the columns): the ground faces up, the side a
    // left-handed device keeps with its default culling. A triangle of no
    // area is left out.
    void Triangle(uint16_t p, uint16_t q, uint16_t r)
    {
        const int64_t cross = (int64_t)(b[q] - b[p]) * (a[r] - a[p]) - (int64_t)(a[q] - a[p]) * (b[r] - b[p]);
        if (cross == 0) return;
        if (cross > 0) std::swap(q, r);
        idx.push_back(p);
        idx.push_back(q);
        idx.push_back(r);
    }
};

// One side's band between the tile's edge (its kept points, outer) and the
// row or column of the inner grid one step F in (inner), from one corner of
// the tile to the next, triangulated by walking both lines together.
void Band(TileMesh* m, const std::vector<int32_t>& outer, int32_t T, int32_t F, int32_t edgeRow, int32_t edgeColumn,
    int32_t dRow, int32_t dColumn, int32_t inRow, int32_t inColumn)
{
    // Points along the side: the edge's from its start corner (edgeRow,
    // edgeColumn); the inner line's from (inRow, inColumn), F to T - F.
    const int32_t inner = (T - 2 * F) / F; // steps of the inner line
    auto outerVertex = [&](size_t i) {
        return m->Vertex(edgeRow + dRow * outer[i], edgeColumn + dColumn * outer[i]);
    };
    auto innerVertex = [&](int32_t j) { return m->Vertex(inRow + dRow * j * F, inColumn + dColumn * j * F); };
    size_t i = 0;
    int32_t j = 0;
    while (i + 1 < outer.size() || j < inner) {
        // Advance along the line whose next point lies nearer the start,
        // both measured as fractions of the side.
        bool stepOuter = j >= inner;
        if (i + 1 < outer.size() && j < inner)
            stepOuter = (int64_t)outer[i + 1] * (T - 2 * F) <= (int64_t)(j + 1) * F * T;
        if (stepOuter) {
            m->Triangle(outerVertex(i), innerVertex(j), outerVertex(i + 1));
            i++;
        } else {
            m->Triangle(outerVertex(i), innerVertex(j), innerVertex(j + 1));
            j++;
        }
    }
}

void WriteStrip(BitWriter* w, const std::vector<uint16_t>& idx, int32_t kind)
{
    lodwrite_AlignByte(w);
    uint32_t highest = 0;
    for (uint16_t v : idx)
        if (v > highest) highest = v;
    Put(w, (uint32_t)idx.size(), 16);
    Put(w, idx.empty() ? 0 : highest + 1, 15);
    Put(w, (uint32_t)kind, 1);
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

// A tile: an inner grid of step s (the finest that keeps the tile within the
// largest vertex count, coarser while the tolerance allows, at most half the
// tile) and, around it, the points its edges keep (EdgePoints). Each of the
// eight triangle lists takes every second, fourth, ... point of the inner
// grid and always every edge point, so that tiles of any level and any morph
// meet along the same points.
void WriteTile(BitWriter* w, const uint16_t* hf, int32_t level, int32_t row, int32_t column, int32_t tolerance)
{
    int32_t T = LOD_GRID >> level;
    int32_t s = T / 32 > 1 ? T / 32 : 1;
    while (s * 2 < T && GridError(hf, row, column, T, s * 2) <= tolerance)
        s *= 2;
    const int32_t g = T / s;
    const std::vector<int32_t> top = EdgePoints(hf, row, column, 0, 1, T, tolerance);
    const std::vector<int32_t> right = EdgePoints(hf, row, column + T, 1, 0, T, tolerance);
    const std::vector<int32_t> bottom = EdgePoints(hf, row + T, column, 0, 1, T, tolerance);
    const std::vector<int32_t> left = EdgePoints(hf, row, column, 1, 0, T, tolerance);
    // The edges run from the corner the band starts at: the bottom from the
    // right, the left from the bottom.
    auto reversed = [T](const std::vector<int32_t>& v) {
        std::vector<int32_t> r;
        for (auto it = v.rbegin(); it != v.rend(); ++it)
            r.push_back(T - *it);
        return r;
    };
    const std::vector<int32_t> bottomBack = reversed(bottom), leftBack = reversed(left);

    TileMesh m { T, {}, {}, {}, {} };
    // The vertices: the inner grid first, then the edge points.
    for (int32_t vr = 1; vr < g; vr++)
        for (int32_t vc = 1; vc < g; vc++)
            m.Vertex(vr * s, vc * s);
    for (int32_t p : top)
        m.Vertex(0, p);
    for (int32_t p : right)
        m.Vertex(p, T);
    for (int32_t p : bottom)
        m.Vertex(T, p);
    for (int32_t p : left)
        m.Vertex(p, 0);
    std::vector<std::vector<uint16_t>> lists;
    for (int32_t k = 0; k < LOD_STRIPS; k++) {
        int32_t f = 1 << k;
        if (f > g / 2) f = g / 2;
        const int32_t F = s * f;
        m.idx.clear();
        for (int32_t r = F; r + F < T; r += F)
            for (int32_t c = F; c + F < T; c += F) {
                const uint16_t A = m.Vertex(r, c), B = m.Vertex(r, c + F), C = m.Vertex(r + F, c),
                               D = m.Vertex(r + F, c + F);
                m.Triangle(C, A, D);
                m.Triangle(D, A, B);
            }
        Band(&m, top, T, F, 0, 0, 0, 1, F, F);
        Band(&m, right, T, F, 0, T, 1, 0, F, T - F);
        Band(&m, bottomBack, T, F, T, T, 0, -1, T - F, T - F);
        Band(&m, leftBack, T, F, T, 0, -1, 0, T - F, F);
        lists.push_back(m.idx);
    }
    const int32_t n = (int32_t)m.a.size();
    const int32_t width = BitsFor((uint32_t)T);

    AlignDword(w);
    Put(w, 0, 10);
    Put(w, 0, 10);
    Put(w, (uint32_t)n, 16);
    Put(w, (uint32_t)width, 4);
    Put(w, LOD_STRIPS, 7);
    Put(w, level == 0 ? 1 : 0, 1); // only a one-tile level may end early
    Put(w, LODWRITE_RUN, 8);
    for (int32_t i = 0; i < n; i++) {
        Put(w, (uint32_t)m.a[(size_t)i], width);
        Put(w, (uint32_t)m.b[(size_t)i], width);
    }
    AlignDword(w);
    for (const auto& list : lists)
        WriteStrip(w, list, 0);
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
