// World debug lines: see worldline.h.
#include "hud/worldline.h"

#include <cstdlib>

#include "gfx/draw2d.h"
#include "world/frustum.h"

namespace {

// The same distance as the 0x8000 test in hud_DrawWorldLine (0x8000 / 65536 = 0.5), so the two
// must change together. Project divides by the depth and relies on it being at least this much.
constexpr double kNear = 0.5; // units in front of the eye

// Saturates to the int32_t range, so a point beyond the edge of the world coordinates stays at the
// edge instead of wrapping to the far side.
int32_t Trunc(int64_t v)
{
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

// Screen pixels of a camera-space point (units; depth, horizontal,
// vertical) in front of the near distance.
void Project(const double p[3], double f, double cx, double cy, int32_t out[2])
{
    // Horizontal and vertical are subtracted, so positive values go left and up on the screen.
    // With f 500, cx 320, depth 2 and horizontal 1, x is 320 - 250 = 70.
    const double x = cx - f * p[1] / p[0];
    const double y = cy - f * p[2] / p[0];
    // A point just past the near distance far to the side lands far off the
    // screen; the 2-D clipper takes integers.
    out[0] = (int32_t)(x < -1e9 ? -1e9 : x > 1e9 ? 1e9 : x);
    out[1] = (int32_t)(y < -1e9 ? -1e9 : y > 1e9 ? 1e9 : y);
}

} // namespace

int32_t hud_DrawWorldLine(const FixedVec* a, const FixedVec* b, uint32_t colour, int32_t fade)
{
    if (!a || !b || fade >= 256) return 0;
    FixedVec ca, cb;
    math_TransformPoint(&WorldView.view, a, &ca);
    math_TransformPoint(&WorldView.view, b, &cb);
    // Past this test at least one end is deeper than kNear, which keeps the divisor of the clip
    // below above zero.
    if (ca.x <= 0x8000 && cb.x <= 0x8000) return 0;
    double p[3] = { ca.x / 65536.0, ca.y / 65536.0, ca.z / 65536.0 };
    double q[3] = { cb.x / 65536.0, cb.y / 65536.0, cb.z / 65536.0 };
    // The end behind the near distance moves along the segment onto it.
    double* front = p[0] >= q[0] ? p : q;
    // Pointers into p and q, so the clip changes the right end in place and the line keeps its
    // direction from a to b.
    double* back = front == p ? q : p;
    if (back[0] < kNear) {
        // The share of the way from front to back at which the depth is kNear. Front 2.5 and back
        // -1.5 give t = 2 / 4 = 0.5, and the new depth is 2.5 - 0.5 * 4 = 0.5.
        const double t = (front[0] - kNear) / (front[0] - back[0]);
        for (int i = 0; i < 3; i++)
            back[i] = front[i] + t * (back[i] - front[i]);
    }
    const double f = (double)WorldView.distance;
    const double cx = WorldView.centreX16 / 65536.0, cy = WorldView.centreY16 / 65536.0;
    int32_t s0[2], s1[2];
    Project(p, f, cx, cy, s0);
    Project(q, f, cx, cy, s1);
    // The alpha, fade * 255 modulo 256, equals 256 - fade for 1..255: fade 1 gives 255, fade 255
    // gives 1. Fade 0 would wrap to alpha 0, so it needs the opaque call.
    if (fade == 0)
        draw2d_LinePixels(&Screen, s0, s1, colour);
    else
        draw2d_LineAlphaPixels(&Screen, s0[0], s0[1], s1[0], s1[1], colour, (uint32_t)(fade * 255) & 0xFF);
    return 1;
}

int32_t hud_DrawWorldArrow(const FixedVec* a, const FixedVec* b, uint32_t colour, int32_t fade)
{
    // This also covers null ends, which hud_DrawWorldLine answers with 0, so a and b may be
    // dereferenced from here on.
    if (!hud_DrawWorldLine(a, b, colour, fade)) return 0;
    // Subtracted as unsigned because a signed difference of far points could overflow, which is
    // undefined.
    const FixedVec d { (int32_t)((uint32_t)b->x - (uint32_t)a->x), (int32_t)((uint32_t)b->y - (uint32_t)a->y),
        (int32_t)((uint32_t)b->z - (uint32_t)a->z) };
    const FixedVec up { 0, 0, 0x10000 };
    FixedVec side;
    math_CrossFixed(&side, &d, &up);
    int32_t length = math_FastDistance(std::abs(side.x), std::abs(side.y), 0);
    // A vertical shaft is parallel to up and its cross product is zero. The diagonal also keeps
    // the divisions below from dividing by zero.
    if (length == 0) {
        side = FixedVec { 0x10000, 0x10000, 0 };
        length = math_FastDistance(side.x, side.y, 0);
    }
    // A quarter unit (16384) across.
    side.x = Trunc((int64_t)side.x * 16384 / length);
    side.y = Trunc((int64_t)side.y * 16384 / length);
    // The head's base lies 5/6 of the way from a to b and its tip 12/13: with a at 0 and b at 78,
    // base is 65 and tip 72. The sums are 64-bit because five or twelve times a coordinate can
    // overflow 32 bits.
    const FixedVec base { Trunc((5LL * b->x + a->x) / 6), Trunc((5LL * b->y + a->y) / 6),
        Trunc((5LL * b->z + a->z) / 6) };
    const FixedVec tip { Trunc((12LL * b->x + a->x) / 13), Trunc((12LL * b->y + a->y) / 13),
        Trunc((12LL * b->z + a->z) / 13) };
    const FixedVec left { Trunc((int64_t)base.x + side.x), Trunc((int64_t)base.y + side.y), base.z };
    const FixedVec right { Trunc((int64_t)base.x - side.x), Trunc((int64_t)base.y - side.y), base.z };
    // Each edge of the head is clipped by itself, and the results do not change the return value.
    hud_DrawWorldLine(&tip, &left, colour, fade);
    hud_DrawWorldLine(&tip, &right, colour, fade);
    hud_DrawWorldLine(&left, &right, colour, fade);
    return 1;
}

int32_t hud_DrawWorldRing(const FixedVec* centre, int32_t radius, uint32_t colour, int32_t fade)
{
    if (!centre || fade >= 256) return 0;
    FixedVec p[9];
    // Nine points for eight segments: at k = 8 the angle 8 * 0x20000000 wraps to 0, so the last
    // point equals the first and closes the ring.
    for (int k = 0; k <= 8; k++) {
        int32_t s = 0, c = 0;
        math_SinCosNearest((BinAngle)((uint32_t)k * 0x20000000u), &s, &c);
        p[k] = FixedVec { Trunc(centre->x + (((int64_t)radius * c) >> 22)),
            Trunc(centre->y - (((int64_t)radius * s) >> 22)), centre->z };
    }
    int32_t drawn = 0;
    for (int k = 0; k < 8; k++)
        drawn += hud_DrawWorldLine(&p[k], &p[k + 1], colour, fade);
    return drawn;
}
