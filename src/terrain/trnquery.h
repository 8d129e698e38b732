// Terrain queries: exact integer point and segment tests over the maps in
// Terrain (trnstate.h). Positions are 16.16 world units, z up; map
// coordinates are u = x, v = -y; a cell is one unit. With no height field
// every query answers as outside the terrain.
#pragma once
#include <cstdint>

#include "core/math.h"

// The step (x, v, z) of the last segment march that ended in a hit; the
// refinement of polytrn_SegmentIntersect reads it, so it must follow its
// own march directly.
extern int32_t TerrainLastStep[3];

// Sector slot of a world point: the quadrant q (0-3) and the height-field
// cell; -1 outside the terrain.
// The sector map's slot (0 no terrain, 1-4) of a sector: columns along x,
// rows along v, in 512-unit sectors.
int32_t polytrn_SectorSlot(int32_t column, int32_t row);
int32_t polytrn_SectorCell(int32_t x, int32_t y, int32_t* row, int32_t* column);

int32_t polytrn_HeightAt(int32_t x, int32_t y);
int32_t polytrn_HeightAtSmooth(int32_t x, int32_t y);
// Sample differences across the cell (next - previous, over two cells);
// nothing written outside the terrain.
void polytrn_HeightGradientAt(int32_t x, int32_t y, int32_t* dx, int32_t* dv);
int32_t polytrn_CoarseHeightAt(int32_t x, int32_t y);
// Bilinear height at map coordinates, both axes wrapping at 1024 cells.
int32_t polytrn_HeightAtCell(int32_t u, int32_t v);

// 1 clear, 0 blocked (coarse: 4-unit blocks against their lowest ground).
// On 0 a given hit holds the blocking point, or the start when the terrain
// has no pyramid.
int polytrn_LineOfSight(const FixedVec* from, const FixedVec* to, FixedVec* hit);
// Fine test against every cell: 1 when the segment stays clear of the
// ground. On 0 a given hit holds the first point found below the ground.
int polytrn_SegmentTest(const FixedVec* from, const FixedVec* to, FixedVec* hit);
int polytrn_SegmentClear(const FixedVec* from, const FixedVec* to);
// polytrn_SegmentTest, then the hit walked onto the smooth surface.
int polytrn_SegmentRefine(const FixedVec* from, const FixedVec* to, FixedVec* hit);
int polytrn_SegmentIntersect(const FixedVec* from, const FixedVec* to, FixedVec* hit);

// The camera the visibility test looks from: its position and two
// directions across the line of sight in the 2^22 scale of FixedMatrix.
// The view set-up sets it each frame.
struct TerrainCamera
{
    FixedVec position;
    FixedVec axisA;
    FixedVec axisB;
};
extern TerrainCamera TerrainQueryCamera;
int polytrn_PointVisibleFrom(const TerrainCamera* camera, const FixedVec* point, int32_t size);
int polytrn_PointVisibleFromCamera(const FixedVec* point, int32_t size);

// TerrainMaterial code: 1 (dirt) with no material map, 7 (underwater)
// outside the terrain; the first tile override that holds the point wins.
int32_t polytrn_MaterialAt(int32_t x, int32_t y);
// 0 lit .. 0x10000 fully in shadow (eight units below the shadow surface).
int32_t polytrn_ShadowFactorAt(int32_t x, int32_t y, int32_t z);
uint32_t polytrn_ColorAt(int32_t x, int32_t y);
uint32_t polytrn_LitColorAt(int32_t x, int32_t y);
uint8_t polytrn_FoliageMaskAt(int32_t x, int32_t y);
uint8_t polytrn_FoliageMaskAtCell(int32_t x, int32_t y);
// 1 when some override square grown by margin holds (x, v).
int polytrn_TileOverrideNear(int32_t x, int32_t v, int32_t margin);
