// 2-D polygon clipping of screen triangles against the clip rectangle.
#include "gfx/gdraw.h"

// All zero until gdraw_SetClipRect is called. The edges themselves count as inside.
static float s_clip[4]; // left, top, right, bottom
// Work area of gdraw_ClipTriangle: the triangle's corners in slots 0 to 2, crossings after them.
// It is shared by all calls, so two triangles cannot be clipped at once.
static GScreenVertex s_scratch[GDRAW_CLIP_SCRATCH];

void gdraw_SetClipRect(const float* rect)
{
    for (int i = 0; i < 4; i++)
        s_clip[i] = rect[i];
}

// Points at the live rectangle, so a caller that wants to restore it later must copy the four
// values before setting another.
const float* gdraw_GetClipRect()
{
    return s_clip;
}

// The crossing at t along A->B with coordinate `axis` (0 x, 1 y) set to edge.
static void Cross(const GScreenVertex* a, const GScreenVertex* b, GScreenVertex* out, float edge, int axis)
{
    // Intersect calls this only when the ends lie on different sides of the edge, so their
    // coordinates differ and the divisor is not zero.
    const float t = axis == 0 ? (edge - a->x) / (b->x - a->x) : (edge - a->y) / (b->y - a->y);
    *out = *a;
    // The edge is stored exactly rather than computed, so rounding cannot leave the crossing
    // outside it.
    if (axis == 0) {
        out->x = edge;
        out->y = a->y + t * (b->y - a->y);
    } else {
        out->y = edge;
        out->x = a->x + t * (b->x - a->x);
    }
    out->z = a->z + t * (b->z - a->z);
    // Example for the texture step: halfway from u 0, rhw 1 to u 1, rhw 3, rhw is 2 and u is 0.5 *
    // 1 * 3 / 2 = 0.75, not 0.5.
    out->rhw = a->rhw + t * (b->rhw - a->rhw);
    // Perspective-correct: u / w interpolates linearly on the screen.
    out->tu0 = (t * b->tu0 * b->rhw + (1 - t) * a->tu0 * a->rhw) / out->rhw;
    out->tv0 = (t * b->tv0 * b->rhw + (1 - t) * a->tv0 * a->rhw) / out->rhw;
    // The second pair is not used by the clipper's callers; it follows the first.
    out->tu1 = out->tu0;
    out->tv1 = out->tv0;
}

static int Intersect(bool aIn, bool bIn, const GScreenVertex* a, const GScreenVertex* b, GScreenVertex* out,
    float edge, int axis)
{
    if (aIn && bIn) return 0;
    if (!aIn && !bIn) return -1;
    Cross(a, b, out, edge, axis);
    // 2 when the side leaves the region, 1 when it enters; Pass relies on these codes.
    return aIn ? 2 : 1;
}

int gdraw_IntersectLeft(const GScreenVertex* a, const GScreenVertex* b, GScreenVertex* out, float edge)
{
    return Intersect(a->x >= edge, b->x >= edge, a, b, out, edge, 0);
}
int gdraw_IntersectRight(const GScreenVertex* a, const GScreenVertex* b, GScreenVertex* out, float edge)
{
    return Intersect(a->x <= edge, b->x <= edge, a, b, out, edge, 0);
}
int gdraw_IntersectTop(const GScreenVertex* a, const GScreenVertex* b, GScreenVertex* out, float edge)
{
    return Intersect(a->y >= edge, b->y >= edge, a, b, out, edge, 1);
}
int gdraw_IntersectBottom(const GScreenVertex* a, const GScreenVertex* b, GScreenVertex* out, float edge)
{
    return Intersect(a->y <= edge, b->y <= edge, a, b, out, edge, 1);
}

typedef int (*IntersectFn)(const GScreenVertex*, const GScreenVertex*, GScreenVertex*, float);

// Clips a polygon, given as scratch indexes, against one edge. With the left edge at 0, the
// triangle (-10, 0), (10, 0), (10, 20) becomes slots 3, 4, 1, 2: two crossings replace corner 0
// and the order round the polygon is kept. The in and out lists must be different arrays.
static int Pass(IntersectFn fn, GScreenVertex* scratch, int32_t* nextFree, int count, const uint16_t* in,
    uint16_t* out, float edge)
{
    int n = 0;
    for (int k = 0; k < count; k++) {
        // The corner before the first is the last, which closes the polygon.
        const uint16_t i = in[k], p = in[k == 0 ? count - 1 : k - 1];
        // A triangle has at most 7 corners after four sides; the guards only
        // keep malformed input inside the scratch areas.
        if (*nextFree >= GDRAW_CLIP_SCRATCH || n + 2 > GDRAW_CLIP_POLY) return n;
        // The crossing is written into the next free slot, but the slot is taken only when the
        // result is positive.
        const int r = fn(&scratch[p], &scratch[i], &scratch[*nextFree], edge);
        if (r == 0) {
            out[n++] = i;
        } else if (r > 0) {
            out[n++] = (uint16_t)(*nextFree)++;
            // An entering side adds its crossing and then the corner; a leaving side adds the
            // crossing alone.
            if (r == 1) out[n++] = i;
        }
    }
    return n;
}

int gdraw_ClipLeft(GScreenVertex* s, int32_t* f, int c, const uint16_t* in, uint16_t* out, float e)
{
    return Pass(gdraw_IntersectLeft, s, f, c, in, out, e);
}
int gdraw_ClipRight(GScreenVertex* s, int32_t* f, int c, const uint16_t* in, uint16_t* out, float e)
{
    return Pass(gdraw_IntersectRight, s, f, c, in, out, e);
}
int gdraw_ClipTop(GScreenVertex* s, int32_t* f, int c, const uint16_t* in, uint16_t* out, float e)
{
    return Pass(gdraw_IntersectTop, s, f, c, in, out, e);
}
int gdraw_ClipBottom(GScreenVertex* s, int32_t* f, int c, const uint16_t* in, uint16_t* out, float e)
{
    return Pass(gdraw_IntersectBottom, s, f, c, in, out, e);
}

static bool Inside(const GScreenVertex& v)
{
    return v.x >= s_clip[0] && v.x <= s_clip[2] && v.y >= s_clip[1] && v.y <= s_clip[3];
}

int gdraw_ClipTriangle(GScreenVertex* vertices, int32_t* vertexCount, const uint16_t* triangle, uint16_t* out,
    int32_t firstShared)
{
    const GScreenVertex &a = vertices[triangle[0]], &b = vertices[triangle[1]], &c = vertices[triangle[2]];
    // A triangle wholly inside keeps its own indexes and adds no vertices.
    if (Inside(a) && Inside(b) && Inside(c)) {
        out[0] = triangle[0];
        out[1] = triangle[1];
        out[2] = triangle[2];
        return 3;
    }
    s_scratch[0] = a;
    s_scratch[1] = b;
    s_scratch[2] = c;
    uint16_t listA[GDRAW_CLIP_POLY] = { 0, 1, 2 }, listB[GDRAW_CLIP_POLY];
    int32_t next = 3;
    // The two lists swap roles at each pass, so after four the result is back in listA. An empty
    // polygon skips the remaining passes.
    int n = gdraw_ClipLeft(s_scratch, &next, 3, listA, listB, s_clip[0]);
    if (n) n = gdraw_ClipRight(s_scratch, &next, n, listB, listA, s_clip[2]);
    if (n) n = gdraw_ClipTop(s_scratch, &next, n, listA, listB, s_clip[1]);
    if (n) n = gdraw_ClipBottom(s_scratch, &next, n, listB, listA, s_clip[3]);
    if (!n) return 0;
    for (int k = 0; k < n; k++) {
        const uint16_t m = listA[k];
        // Slots 0 to 2 are the original corners, which the caller's array already holds.
        if (m <= 2) {
            out[k] = triangle[m];
            continue;
        }
        const GScreenVertex& v = s_scratch[m];
        int32_t found = -1;
        // A crossing already appended for a neighbouring triangle is reused if position and first
        // texture pair match exactly. The search starts at firstShared; a negative value searches
        // from 0.
        for (int32_t j = firstShared < 0 ? 0 : firstShared; j < *vertexCount; j++) {
            const GScreenVertex& w = vertices[j];
            if (w.x == v.x && w.y == v.y && w.z == v.z && w.tu0 == v.tu0 && w.tv0 == v.tv0) {
                found = j;
                break;
            }
        }
        if (found < 0) {
            // The caller's array must have room after its count for the new corners, and the count
            // must stay within 16-bit indexes.
            found = (*vertexCount)++;
            vertices[found] = v;
        }
        out[k] = (uint16_t)found;
    }
    return n;
}
