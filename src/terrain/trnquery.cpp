// Terrain queries: see trnquery.h. All arithmetic is 32-bit two's complement
// (done on unsigned words where it may wrap) with 64-bit products.
#include "terrain/trnquery.h"

#include "terrain/trnstate.h"

// Answers point and segment questions about the ground by reading the shared Terrain record, which
// it does not change. Queries that respect the sector map pass a world position through
// polytrn_SectorCell to get a quadrant and cell, then read a map there; the others wrap the
// position straight onto the 1024-cell grid. Both segment tests share one march: MarchSegment
// shifts the ends into map coordinates, MarchStart sets the step, MarchStep advances, and MarchHit
// turns the stopping point back into world coordinates. MarchHit also leaves the step in
// TerrainLastStep, which polytrn_SegmentRefine reads right after its own polytrn_SegmentTest.
int32_t TerrainLastStep[3];
TerrainCamera TerrainQueryCamera;

static inline int32_t Add(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a + (uint32_t)b);
}
static inline int32_t Sub(int32_t a, int32_t b)
{
    return (int32_t)((uint32_t)a - (uint32_t)b);
}
static inline int32_t Neg(int32_t a)
{
    return (int32_t)(0u - (uint32_t)a);
}
// a x b in 16.16: the 64-bit product shifted right and truncated to 32 bits.
static inline int32_t MulF(int32_t a, int32_t b)
{
    return (int32_t)(uint32_t)(((int64_t)a * (int64_t)b) >> 16);
}
// Widened before negating, because the most negative int32_t has no positive counterpart in 32
// bits.
static inline int64_t Abs64(int32_t a)
{
    return a < 0 ? -(int64_t)a : (int64_t)a;
}

// Quadrant (slot - 1) of the sector under map point (u, v); -1 outside.
static int32_t QuadrantUV(int32_t u, int32_t v)
{
    // A sector is 512 units, 2^25 in 16.16, so the shift gives its index and rounds down for
    // negative positions as well. Slot 0 (no terrain) becomes -1.
    int32_t q = polytrn_SectorSlot(u >> 25, v >> 25) - 1;
    return (q >= 0 && q <= 3) ? q : -1;
}

int32_t polytrn_SectorSlot(int32_t column, int32_t row)
{
    int32_t sx = Sub(column, Terrain.sectorOriginX);
    int32_t sy = Sub(row, Terrain.sectorOriginY);
    // Without wrap a point beyond the map uses the edge sector.
    if (sx & Terrain.sectorMaskX) sx = sx < 0 ? 0 : 15;
    if (sy & Terrain.sectorMaskY) sy = sy < 0 ? 0 : 15;
    // With mask -16 an index of 17 has been clamped to 15 by now and -1 to 0. With mask 0 they
    // arrive unchanged and the & 15 wraps them to 1 and 15.
    return Terrain.SectorMap[sy & 15][sx & 15];
}

// row and column are written only when a quadrant is returned, so callers must test for -1 before
// using them. The position inside the sector is moved into the quadrant's half of the grid: x at
// 517 units is offset 5 in its sector, giving column 5 in quadrant 0 but 517 in quadrant 2.
int32_t polytrn_SectorCell(int32_t x, int32_t y, int32_t* row, int32_t* column)
{
    if (!Terrain.heightField) return -1;
    int32_t v = Neg(y);
    int32_t q = QuadrantUV(x, v);
    if (q < 0) return -1;
    *column = ((x >> 16) & 511) + ((q & 2) ? 512 : 0);
    *row = ((v >> 16) & 511) + ((q & 1) ? 512 : 0);
    return q;
}

static inline int32_t Sample(int32_t row, int32_t column)
{
    return Terrain.heightField[row * TERRAIN_GRID + column];
}

// A locked axis wraps inside its own 512-cell half, an unlocked one over the whole grid: 511 goes
// to 0 when locked and to 512 when not; 1023 goes to 512 or to 0.
static int32_t NextIndex(int32_t i, int32_t lock)
{
    return lock ? ((i + 1) & 511) + (i & 512) : (i + 1) & 1023;
}
static int32_t PrevIndex(int32_t i, int32_t lock)
{
    return lock ? ((i - 1) & 511) + (i & 512) : (i - 1) & 1023;
}

int32_t polytrn_HeightAt(int32_t x, int32_t y)
{
    int32_t row, column;
    if (polytrn_SectorCell(x, y, &row, &column) < 0) return 0;
    return Sample(row, column) << 8;
}

int32_t polytrn_HeightAtSmooth(int32_t x, int32_t y)
{
    int32_t row, column;
    if (polytrn_SectorCell(x, y, &row, &column) < 0) return 0;
    int32_t fx = x & 0xFFFF, fv = Neg(y) & 0xFFFF;
    // The four weights are products of the cell fractions: at the centre, both 0x8000, each is
    // 0x4000. MulF rounds down, so at other points they can sum to slightly less than 0x10000.
    int32_t w00 = MulF(0x10000 - fv, 0x10000 - fx);
    int32_t w10 = MulF(0x10000 - fv, fx);
    int32_t w01 = MulF(fv, 0x10000 - fx);
    int32_t w11 = MulF(fv, fx);
    // The neighbours must follow the quadrant's locks; otherwise a locked quadrant's last row or
    // column would blend with ground from the quadrant beside it.
    const int32_t* lock = polytrn_LockPair(&Terrain, row, column);
    int32_t nc = NextIndex(column, lock[0]);
    int32_t nr = NextIndex(row, lock[1]);
    int32_t h00 = Sample(row, column) << 8, h10 = Sample(row, nc) << 8;
    int32_t h01 = Sample(nr, column) << 8, h11 = Sample(nr, nc) << 8;
    return Add(Add(MulF(h00, w00), MulF(h10, w10)), Add(MulF(h01, w01), MulF(h11, w11)));
}

void polytrn_HeightGradientAt(int32_t x, int32_t y, int32_t* dx, int32_t* dv)
{
    int32_t row, column;
    if (polytrn_SectorCell(x, y, &row, &column) < 0) return;
    // The differences stay in raw sample units: 256 means the ground rises one unit across the two
    // cells.
    const int32_t* lock = polytrn_LockPair(&Terrain, row, column);
    *dx = Sample(row, NextIndex(column, lock[0])) - Sample(row, PrevIndex(column, lock[0]));
    *dv = Sample(NextIndex(row, lock[1]), column) - Sample(PrevIndex(row, lock[1]), column);
}

int32_t polytrn_CoarseHeightAt(int32_t x, int32_t y)
{
    if (!Terrain.heightField || !Terrain.pyramidLevel[3]) return 0;
    // The maxima are for 16-unit blocks: moving the point 16 units back on
    // both map axes centres the bilinear weights on them.
    int32_t xs = Sub(x, 0x100000);
    int32_t vs = Neg(Add(y, 0x100000));
    int32_t q = QuadrantUV(xs, vs);
    if (q < 0) return 0;
    // Level 3 has 64 x 64 blocks, 32 to a sector side, so the quadrant adds 32 here where a
    // full-grid cell adds 512.
    int32_t col = ((xs >> 20) & 31) + ((q & 2) ? 32 : 0);
    int32_t row = ((vs >> 20) & 31) + ((q & 1) ? 32 : 0);
    int32_t fx = (xs >> 12) & 255, fv = (vs >> 12) & 255;
    const uint8_t* l3 = Terrain.pyramidLevel[3];
    auto m = [&](int32_t r, int32_t c) { return (int32_t)l3[2 * ((r & 63) * 64 + (c & 63)) + 1]; };
    int32_t sum = m(row, col) * (256 - fx) * (256 - fv) + m(row, col + 1) * fx * (256 - fv)
        + m(row + 1, col) * (256 - fx) * fv + m(row + 1, col + 1) * fx * fv;
    // The weights sum to 65536, so halving leaves the byte << 15, half a unit per step: four
    // maxima of 100 give 3276800, which is 50 units.
    return sum >> 1;
}

// The bilinear arithmetic shared by the height field and the shadow map.
static int32_t CellBilinear(const uint16_t* map, int32_t u, int32_t v)
{
    int32_t c = (int32_t)(((uint32_t)u >> 16) & 1023), r = (int32_t)(((uint32_t)v >> 16) & 1023);
    int64_t fu = u & 0xFFFF, fv = v & 0xFFFF;
    int32_t c1 = (c + 1) & 1023, r1 = (r + 1) & 1023;
    auto s = [&](int32_t rr, int32_t cc) { return (int64_t)map[rr * TERRAIN_GRID + cc]; };
    // Both sides are kept at twice the sample value to save half a step, and the final << 7 then
    // matches sample << 8. Samples 10 and 11 at fv 0x8000 give 20 + 1 = 21, and 21 << 7 is 2688,
    // or 10.5 x 256.
    int64_t left = 2 * s(r, c) + (((s(r1, c) - s(r, c)) * fv) >> 15);
    int64_t right = 2 * s(r, c1) + (((s(r1, c1) - s(r, c1)) * fv) >> 15);
    return (int32_t)(uint32_t)((uint64_t)((((right - left) * fu) >> 16) + left) << 7);
}

int32_t polytrn_HeightAtCell(int32_t u, int32_t v)
{
    // The sector map and the locks are not consulted, so empty sectors still return the height
    // stored in the grid.
    if (!Terrain.heightField) return 0;
    return CellBilinear(Terrain.heightField, u, v);
}

// A refused march reports its start, with no step, so that a refinement that
// follows never walks from a stale point.
static void StartAsHit(const FixedVec* a, FixedVec* hit, int32_t z)
{
    if (hit) *hit = FixedVec { a->x, a->y, z };
    TerrainLastStep[0] = TerrainLastStep[1] = TerrainLastStep[2] = 0;
}

// The march shared by the coarse and fine tests.
struct March
{
    // The current point is split into the sector's corner (bx0, bv0) and the offset inside it (px,
    // pv), which stays within 0 to 0x1FFFFFF whenever a cell is looked up.
    int32_t bx0, bv0, px, pv, z;
    // s is the share of the segment covered by one step and t the share still to go, both 16.16.
    int32_t sx, sv, sz, s, t;
    int32_t q; // quadrant of the current sector, -1 none
};

static void MarchSector(March& m)
{
    m.q = Terrain.heightField ? QuadrantUV(m.bx0, m.bv0) : -1;
}

static void MarchStart(
    March& m, int32_t ax, int32_t av, int32_t z, int32_t dx, int32_t dv, int32_t dz, int64_t span)
{
    int64_t big = Abs64(dx) > Abs64(dv) ? Abs64(dx) : Abs64(dv);
    // Scaled so that the longer map axis moves about span per step. For dx of 100 units and a span
    // of one, s is 655 and sx 65500, just under a cell. big must not be zero; both callers deal
    // with short segments before they get here.
    m.s = (int32_t)(span * 65536 / big);
    m.sx = MulF(dx, m.s);
    m.sv = MulF(dv, m.s);
    m.sz = MulF(dz, m.s);
    m.t = 0x10000;
    m.bx0 = (int32_t)((uint32_t)ax & 0xFE000000u);
    m.bv0 = (int32_t)((uint32_t)av & 0xFE000000u);
    m.px = ax & 0x1FFFFFF;
    m.pv = av & 0x1FFFFFF;
    m.z = z;
    MarchSector(m);
}

// One step; 1 when the segment's end is passed.
static int MarchStep(March& m)
{
    m.px = Add(m.px, m.sx);
    m.pv = Add(m.pv, m.sv);
    m.z = Add(m.z, m.sz);
    m.t -= m.s;
    // Checked before the sector is updated, so a point at or past the end is never tested against
    // the ground.
    if (m.t <= 0) return 1;
    // Any bit above the low 25 means the offset left the sector, a negative one included. With bx0
    // 0x2000000 and px -0x8000, the new corner is 0 and the offset 0x1FF8000. The corners must be
    // worked out before the offsets are masked.
    if (((uint32_t)m.px | (uint32_t)m.pv) & 0xFE000000u) {
        m.bx0 = (int32_t)((uint32_t)Add(m.bx0, m.px) & 0xFE000000u);
        m.bv0 = (int32_t)((uint32_t)Add(m.bv0, m.pv) & 0xFE000000u);
        m.px &= 0x1FFFFFF;
        m.pv &= 0x1FFFFFF;
        MarchSector(m);
    }
    return 0;
}

// The march runs in map coordinates moved by shift (a whole cell for the
// coarse test, half a cell for the fine one).
struct Segment
{
    int32_t ax, av, dx, dv, dz;
};
static Segment MarchSegment(const FixedVec* a, const FixedVec* b, int32_t shift)
{
    Segment g;
    g.ax = Add(a->x, shift);
    g.av = Sub(shift, a->y);
    g.dx = Sub(Add(b->x, shift), g.ax);
    g.dv = Sub(Sub(shift, b->y), g.av);
    g.dz = Sub(b->z, a->z);
    return g;
}

// The point where a march stopped, back in world coordinates, and its step
// for the refinement; always 0 (blocked).
static int MarchHit(const March& m, int32_t shift, FixedVec* hit)
{
    if (hit) *hit = FixedVec { Sub(Add(m.bx0, m.px), shift), Sub(shift, Add(m.bv0, m.pv)), m.z };
    TerrainLastStep[0] = m.sx;
    TerrainLastStep[1] = m.sv;
    TerrainLastStep[2] = m.sz;
    return 0;
}

int polytrn_LineOfSight(const FixedVec* a, const FixedVec* b, FixedVec* hit)
{
    Segment g = MarchSegment(a, b, 0x10000);
    int32_t ax = g.ax, av = g.av, dx = g.dx, dv = g.dv, dz = g.dz;
    // Under two units on both axes there is too little length to march in 4-unit steps, so only
    // the two ends are compared with their cells' samples.
    if (Abs64(dx) < 0x20000 && Abs64(dv) < 0x20000) {
        if (polytrn_HeightAt(a->x, a->y) > a->z || polytrn_HeightAt(b->x, b->y) > b->z) {
            StartAsHit(a, hit, a->z);
            return 0;
        }
        return 1;
    }
    if (!Terrain.heightField || !Terrain.pyramidLevel[1]) {
        StartAsHit(a, hit, a->z);
        return 0;
    }
    March m;
    MarchStart(m, ax, av, a->z, dx, dv, dz, 0x40000);
    const uint8_t* l1 = Terrain.pyramidLevel[1];
    for (;;) {
        if (m.q >= 0) {
            int32_t row = ((m.pv >> 18) & 127) + ((m.q & 1) ? 128 : 0);
            int32_t col = ((m.px >> 18) & 127) + ((m.q & 2) ? 128 : 0);
            // The first byte of the pair is the block's minimum, in half units: 40 blocks a ray at
            // 20 units or lower. A ray between a block's lowest and highest ground still passes.
            if (((int32_t)l1[2 * (row * 256 + col)] << 15) >= m.z) break;
        } else if (m.z <= 0) {
            break; // sea level where there is no terrain
        }
        if (MarchStep(m)) return 1;
    }
    return MarchHit(m, 0x10000, hit);
}

int polytrn_SegmentTest(const FixedVec* a, const FixedVec* b, FixedVec* hit)
{
    Segment g = MarchSegment(a, b, 0x8000);
    int32_t ax = g.ax, av = g.av, dx = g.dx, dv = g.dv, dz = g.dz;
    if (Abs64(dx) < 0x1000 && Abs64(dv) < 0x1000) {
        int32_t h = polytrn_HeightAt(a->x, a->y);
        // Below a sixteenth of a unit on both axes one sample decides: the result is 1 when both
        // ends lie strictly on the same side of it. A given hit is filled in either case, with the
        // ground height as its z.
        int r = (h < a->z && h < b->z) || (h > a->z && h > b->z);
        if (!r || hit) StartAsHit(a, hit, h);
        return r;
    }
    if (!Terrain.heightField) {
        StartAsHit(a, hit, a->z);
        return 0;
    }
    March m;
    MarchStart(m, ax, av, a->z, dx, dv, dz, 0x10000);
    for (;;) {
        if (m.q >= 0) {
            // The half-cell shift in MarchSegment makes this truncation pick the nearest sample;
            // it is taken off again for the smooth height.
            int32_t row = ((m.pv >> 16) & 511) + ((m.q & 1) ? 512 : 0);
            int32_t col = ((m.px >> 16) & 511) + ((m.q & 2) ? 512 : 0);
            // The bilinear height is paid for only where the cell's sample
            // is at or above the ray.
            if ((Sample(row, col) << 8) >= m.z
                && polytrn_HeightAtSmooth(Sub(Add(m.bx0, m.px), 0x8000), Sub(Sub(0x8000, m.pv), m.bv0))
                    >= m.z)
                break;
        } else if (m.z <= 0) {
            break;
        }
        if (MarchStep(m)) return 1;
    }
    return MarchHit(m, 0x8000, hit);
}

int polytrn_SegmentClear(const FixedVec* a, const FixedVec* b)
{
    return polytrn_SegmentTest(a, b, nullptr);
}

int polytrn_SegmentRefine(const FixedVec* a, const FixedVec* b, FixedVec* hit)
{
    int r = polytrn_SegmentTest(a, b, hit);
    if (r != 0 || !hit) return r;
    // The walk uses quarter steps in world axes, so the v step changes sign to become a y step.
    int32_t qx = TerrainLastStep[0] >> 2, qy = Neg(TerrainLastStep[1]) >> 2, qz = TerrainLastStep[2] >> 2;
    int32_t x = hit->x, y = hit->y, z = hit->z;
    auto H = [&]() { return polytrn_HeightAtSmooth(x, y); };
    auto back = [&]() {
        x = Sub(x, qx);
        y = Sub(y, qy);
        z = Sub(z, qz);
    };
    auto fore = [&]() {
        x = Add(x, qx);
        y = Add(y, qy);
        z = Add(z, qz);
    };
    // Backs out of the ground, then the next loop moves forward to it, each by at most nine
    // quarter steps. The count also ends the loops when the step is zero after a refused march,
    // where the point cannot move.
    for (int32_t n = 8; z < H(); n--) {
        back();
        if (n == 0) break;
    }
    for (int32_t n = 8; z > H(); n--) {
        fore();
        if (n == 0) break;
    }
    // Closes in on the surface with a step halved each round: a quarter step of 0x4000 is down to
    // 0x80 in the last one.
    for (int32_t i = 0; i < 8; i++) {
        if (z < H())
            back();
        else
            fore();
        qx >>= 1;
        qy >>= 1;
        qz >>= 1;
    }
    *hit = FixedVec { x, y, z };
    return 0;
}

int polytrn_SegmentIntersect(const FixedVec* a, const FixedVec* b, FixedVec* hit)
{
    return polytrn_SegmentRefine(a, b, hit);
}

int polytrn_PointVisibleFrom(const TerrainCamera* camera, const FixedVec* p, int32_t size)
{
    FixedVec p0 { p->x, p->y, Add(p->z, size) };
    if (polytrn_LineOfSight(&camera->position, &p0, nullptr) == 1) return 1;
    FixedVec A { MulF(camera->axisA.x, size), MulF(camera->axisA.y, size), MulF(camera->axisA.z, size) };
    int32_t half = size >> 1;
    FixedVec B { MulF(camera->axisB.x, half), MulF(camera->axisB.y, half), MulF(camera->axisB.z, half) };
    // MulF with an axis in 2^22 scale leaves the result 64 times too large, hence >> 6. This point
    // lies size back along axisA and half of size back along axisB; p2 adds A >> 5, twice size, to
    // reach the opposite side along axisA.
    FixedVec p1 { Sub(Sub(p0.x, B.x >> 6), A.x >> 6), Sub(Sub(p0.y, B.y >> 6), A.y >> 6),
        Sub(Sub(p0.z, B.z >> 6), A.z >> 6) };
    if (polytrn_LineOfSight(&camera->position, &p1, nullptr) == 1) return 1;
    FixedVec p2 { Add(p1.x, A.x >> 5), Add(p1.y, A.y >> 5), Add(p1.z, A.z >> 5) };
    return polytrn_LineOfSight(&camera->position, &p2, nullptr);
}

int polytrn_PointVisibleFromCamera(const FixedVec* p, int32_t size)
{
    return polytrn_PointVisibleFrom(&TerrainQueryCamera, p, size);
}

int32_t polytrn_MaterialAt(int32_t x, int32_t y)
{
    if (!Terrain.materialMap) return TSD_DIRT;
    int32_t row, column;
    if (polytrn_SectorCell(x, y, &row, &column) < 0) return TSD_UNDERWATER;
    // Scales a 1024-grid index down to the map's resolution: with materialExp 9, k is 1 and column
    // 517 reads map column 258.
    int32_t k = 10 - Terrain.materialExp;
    int32_t value = Terrain.materialMap[(row >> k) * Terrain.materialWidth + (column >> k)];
    // Overrides are compared in unwrapped map coordinates, so they do not repeat with the terrain.
    // 64 bits keep the negation and the far edge of a square from overflowing.
    int64_t px = x, pv = -(int64_t)y;
    for (int32_t i = 0; i < Terrain.overrideCount; i++) {
        const TileOverride& o = Terrain.overrides[i];
        int64_t x0 = o.x, v0 = -(int64_t)o.w;
        if (x0 <= px && px <= x0 + 0x100000 && v0 <= pv && pv <= v0 + 0x100000)
            return Terrain.materialTable[o.kind];
    }
    return value;
}

int32_t polytrn_ShadowFactorAt(int32_t x, int32_t y, int32_t z)
{
    if (!Terrain.shadowMap) return 0;
    int32_t row, column;
    int32_t q = polytrn_SectorCell(x, y, &row, &column);
    if (q < 0) return 0;
    int32_t u = (x & 0x1FFFFFF) + ((q & 2) ? 0x2000000 : 0);
    int32_t v = (Neg(y) & 0x1FFFFFF) + ((q & 1) ? 0x2000000 : 0);
    int32_t s = CellBilinear(Terrain.shadowMap, u, v);
    // Two units below the shadow surface give 0x20000 >> 3 = 0x4000, a quarter shadow; points
    // above it go negative and clamp to 0.
    int32_t f = Sub(s, z) >> 3;
    return f < 0 ? 0 : (f > 0x10000 ? 0x10000 : f);
}

uint32_t polytrn_ColorAt(int32_t x, int32_t y)
{
    if (!Terrain.colorMap) return 0;
    return Terrain.colorMap[((Neg(y) >> 16) & 1023) * TERRAIN_GRID + ((x >> 16) & 1023)];
}

uint32_t polytrn_LitColorAt(int32_t x, int32_t y)
{
    uint32_t c = polytrn_ColorAt(x, y);
    uint32_t out = c & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        // A tint of 128 leaves a channel unchanged and 255 nearly doubles it: 100 becomes 199,
        // while 200 would become 398 and is held at 255.
        uint32_t v = (((c >> shift) & 255) * ((Terrain.terrainColor >> shift) & 255)) >> 7;
        out |= (v > 255 ? 255 : v) << shift;
    }
    return out;
}

uint8_t polytrn_FoliageMaskAt(int32_t x, int32_t y)
{
    if (!Terrain.foliageMap) return 0;
    int32_t row, column;
    if (polytrn_SectorCell(x, y, &row, &column) < 0) return 0;
    int32_t k = 10 - Terrain.foliageExp;
    return Terrain.foliageMap[(row >> k) * Terrain.foliageWidth + (column >> k)];
}

uint8_t polytrn_FoliageMaskAtCell(int32_t x, int32_t y)
{
    // Unlike polytrn_FoliageMaskAt this skips the sector map, so the mask repeats every 1024
    // units, even over empty sectors.
    if (!Terrain.foliageMap) return 0;
    int32_t k = 10 - Terrain.foliageExp;
    return Terrain
        .foliageMap[(((Neg(y) >> 16) & 1023) >> k) * Terrain.foliageWidth + (((x >> 16) & 1023) >> k)];
}

int polytrn_TileOverrideNear(int32_t x, int32_t v, int32_t margin)
{
    int64_t px = x, pv = v, r = margin;
    for (int32_t i = 0; i < Terrain.overrideCount; i++) {
        const TileOverride& o = Terrain.overrides[i];
        int64_t x0 = o.x, v0 = -(int64_t)o.w;
        // Overlap test between the override square and a box of margin around the point; touching
        // edges count. The caller passes v, not y.
        if (x0 <= px + r && v0 <= pv + r && x0 + 0x100000 >= px - r && v0 + 0x100000 >= pv - r) return 1;
    }
    return 0;
}
