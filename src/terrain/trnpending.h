// Until the terrain maps and queries arrive from their own modules: the
// loaders and queries the definition's life cycle and the terrain tool call.
#pragma once
#include <cstdint>

#include "core/math.h"

int polytrn_LoadHeightField();
int polytrn_BuildPyramid();
void polytrn_LoadMaterialMap();
void polytrn_LoadFoliageMap();
void polytrn_BuildShadowMap();
void polytrn_InitTextures();
void polytrn_ReleaseTextures();
int32_t polytrn_HeightAt(int32_t x, int32_t y);
int32_t polytrn_HeightAtSmooth(int32_t x, int32_t y);
int32_t polytrn_MaterialAt(int32_t x, int32_t y);
int polytrn_LineOfSight(const FixedVec* a, const FixedVec* b, FixedVec* hit);
int polytrn_SegmentIntersect(const FixedVec* a, const FixedVec* b, FixedVec* hit);
