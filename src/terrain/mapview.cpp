// The terrain's map views: see mapview.h.
#include "terrain/mapview.h"

#include <cmath>

#include "core/svclog.h"

MapTransform PolytrnMap = { { 0, 0, 0 }, 0, 0, 1.0f, 0.0f, 1.0f };

void polytrn_LoadMapIcons()
{
    svclog_Add("polytrn_LoadMapIcons");
}

void polytrn_DrawMapQuad(const FixedVec* origin, const float rect[4], float scale, BinAngle heading,
    int32_t blend, uint32_t colour)
{
    if (!origin || !rect) return;
    const double t = (double)(uint16_t)((heading - 0x40000000u) >> 16) * 2.0 * M_PI / 65536.0;
    MapTransform& m = PolytrnMap;
    m.origin = *origin;
    m.centreX = (int32_t)((rect[0] + rect[2]) / 2);
    m.centreY = (int32_t)((rect[1] + rect[3]) / 2);
    // A zero scale would turn every point into infinity.
    m.scale = scale > 0.0f ? scale : 1.0f;
    m.sine = (float)std::sin(t);
    m.cosine = (float)std::cos(t);
    svclog_Add("polytrn_DrawMapQuad %g %g %g  %g %g %g %g  %g %08x %d %08x", origin->x / 65536.0,
        origin->y / 65536.0, origin->z / 65536.0, rect[0], rect[1], rect[2], rect[3], scale, heading, blend,
        colour);
}

void polytrn_WorldToMapRotated(float out[3], const FixedVec* p, float cosine, float sine)
{
    const MapTransform& m = PolytrnMap;
    const double k = 1.0 / (m.scale * 65536.0);
    const double dx = ((double)p->x - m.origin.x) * k;
    const double dy = -((double)p->y - m.origin.y) * k;
    out[0] = (float)(dx * cosine - dy * sine + m.centreX);
    out[1] = (float)(dy * cosine + dx * sine + m.centreY);
    out[2] = (float)(p->z * k);
}

void polytrn_WorldToMap(float out[3], const FixedVec* p)
{
    polytrn_WorldToMapRotated(out, p, PolytrnMap.cosine, PolytrnMap.sine);
}

float polytrn_WorldToMapScale(int32_t length)
{
    return (float)(length / PolytrnMap.scale / 65536.0);
}
