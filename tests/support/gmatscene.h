// The built-in materials' reference frames, shared by their test and by the
// tool that regenerates the stored images (tools/d3dref): each frame selects
// one built-in material and draws through RIra's pools. Header only, so that
// the tool can use it without the test libraries.
//
// Every frame (RIra started at GMATSCENE_SIZE square, windowed):
//   - cleared to GMATSCENE_CLEAR, depth 1;
//   - the left half (x 0..32) covered by an opaque quad of GMATSCENE_BACK at
//     depth 0.2, drawn with built-in material 1;
//   - then, with the material under test: a quad of GMATSCENE_QUAD from
//     (16,16) to (48,48) at depth 0.5, and below it a strip from (8,52) to
//     (56,60) at depth 0.5 running from transparent black on the left to
//     opaque white on the right.
#pragma once
#include <cstdint>

#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gmat.h"
#include "platform/d3d8/d3d8test.h"

enum { GMATSCENE_SIZE = D3DTEST_SCENE_SIZE, GMATSCENE_KINDS = 6 };
constexpr uint32_t GMATSCENE_CLEAR = 0xFF204060u;
constexpr uint32_t GMATSCENE_BACK = 0xFFC0A080u;
constexpr uint32_t GMATSCENE_QUAD = 0x80FF8040u;

// "material_1" .. "material_6"; NULL outside 1..6.
inline const char* gmatscene_Name(int kind)
{
    static const char* const names[GMATSCENE_KINDS] = {"material_1", "material_2", "material_3",
                                                       "material_4", "material_5", "material_6"};
    return kind >= 1 && kind <= GMATSCENE_KINDS ? names[kind - 1] : nullptr;
}

// A clockwise strip (top-left, top-right, bottom-left, bottom-right): drawn
// whatever culling the material asks for.
inline void gmatscene_Rect(GScreenVertex* v, float x0, float y0, float x1, float y1, float z, uint32_t left,
                           uint32_t right)
{
    const float p[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    const uint32_t c[4] = {left, right, left, right};
    for (int k = 0; k < 4; k++)
        v[k] = GScreenVertex{p[k][0], p[k][1], z, 1.0f, c[k], 0xFF000000u, 0, 0, 0, 0};
}

// Draws the frame of a built-in material kind (1..6) into the back buffer and
// leaves it there unpresented. 0, or -1 when a step failed.
inline int gmatscene_Draw(int kind)
{
    GMaterial* opaque = ghw_GetStdMaterial(1);
    GMaterial* tested = ghw_GetStdMaterial(kind);
    if (!opaque || !tested || ghw_BeginScene() != 0)
        return -1;
    int bad = 0;
    GScreenVertex v[4];
    ghw_SetClearColor(GMATSCENE_CLEAR);
    ghw_SetClearDepth(1.0f);
    bad |= ghw_Clear(nullptr, 3);
    bad |= gmat_Select(opaque, 0);
    gmatscene_Rect(v, 0, 0, 32, (float)GMATSCENE_SIZE, 0.2f, GMATSCENE_BACK, GMATSCENE_BACK);
    bad |= gdraw_Primitive(D3DPT_TRIANGLESTRIP, v, 4);
    bad |= gmat_Select(tested, 0);
    gmatscene_Rect(v, 16, 16, 48, 48, 0.5f, GMATSCENE_QUAD, GMATSCENE_QUAD);
    bad |= gdraw_Primitive(D3DPT_TRIANGLESTRIP, v, 4);
    gmatscene_Rect(v, 8, 52, 56, 60, 0.5f, 0x00000000u, 0xFFFFFFFFu);
    bad |= gdraw_Primitive(D3DPT_TRIANGLESTRIP, v, 4);
    bad |= ghw_EndScene();
    return bad ? -1 : 0;
}
