// Framed boxes in the "stdbox" look: a frame picture cut into a 4 x 4 grid of
// cells, a small pattern tiled over the whole screen and laid over the frame,
// and an emblem drawn darkened in the middle of the box. Styles are built at
// mission start and freed at mission end.
#pragma once
#include <cstdint>

#include "gfx/ghw.h"

struct GTexture;
struct GMaterial;

// One frame cell: its size in pixels and its texture rectangle.
struct BoxPart
{
    int32_t width, height;
    float u0, v0, u1, v1;
};

// Parts in record order: the frame's corners and edges, the title tab and
// the centre cell (whose pixels become the centre texture).
enum
{
    BOXPART_TOPLEFT,
    BOXPART_TOP,
    BOXPART_TOPRIGHT,
    BOXPART_LEFT,
    BOXPART_RIGHT,
    BOXPART_BOTTOMLEFT,
    BOXPART_BOTTOM,
    BOXPART_BOTTOMRIGHT,
    BOXPART_TITLELEFT,
    BOXPART_TITLE,
    BOXPART_TITLERIGHT,
    BOXPART_CENTRE,
    BOXPARTS
};

enum
{
    BOXSTYLE_MAX = 8,
    BOXSTYLE_NAME = 32,
};

// The textures and materials are held by reference: the graphics layer
// destroys every object at mission end, and a style must then neither draw
// with nor destroy them again.
struct StdBoxStyle
{
    char name[BOXSTYLE_NAME]; // compared without regard to case
    GObjRef frameTexture;
    GObjRef patternTexture;
    GObjRef centreTexture;
    GObjRef emblemTexture;
    GObjRef frameMaterial; // frame on stage 0, pattern on stage 1
    GObjRef centreMaterial;
    GObjRef emblemMaterial;
    BoxPart parts[BOXPARTS];
    float patternWidth, patternHeight;
    int32_t insetLeft, insetTop, insetRight, insetBottom;
    float emblemAspect; // width / height; 0 without an emblem
};

extern StdBoxStyle BoxStyles[BOXSTYLE_MAX];
extern int32_t BoxStyleCount;

// The next free record with the name (cut to 31 characters); null when all
// eight are taken or there is no name.
StdBoxStyle* hud_AddBoxStyle(const char* name);
// The first style of that name in any case, or null.
StdBoxStyle* hud_FindBoxStyle(const char* name);
// Reads the three TGA pictures and makes the style's textures, materials and
// parts. A missing or unusable frame or pattern picture (a frame must be at
// least 4 x 4) leaves the style as it was; a missing emblem builds the style
// without one. 0, or -1 when the style was not built.
int hud_BuildBoxStyle(
    StdBoxStyle* style, const char* frameFile, const char* patternFile, const char* emblemFile);
// One box over the pixel rectangle {x0, y0, x1, y1}; titleWidth pixels (not
// scaled, 0 for none) of title tab in the top edge; alpha 0-255.
void hud_DrawBox(
    const StdBoxStyle* style, const int32_t* rect, int32_t titleWidth, float scale, uint32_t alpha);
// A 4-vertex strip over the screen rectangle {x0, y0, x1, y1}: stage 0 takes
// the texture rectangle, stage 1 the screen position over the tile size.
void hud_DrawBoxQuad(
    const float* texRect, const float* screenRect, float tileWidth, float tileHeight, uint32_t colour);
// Destroys every style's textures and materials and empties the table.
void hud_FreeBoxStyles();
