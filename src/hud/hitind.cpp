/*
 * Turns reports of hits, near shots and homing objects into twelve direction sectors and draws
 * them round the mini map. Reports wait in a fixed table until the update step ages them and
 * rebuilds the red and olive sector flags from scratch. The threat ring and the bezel read those
 * flags, so the update must run before either is drawn. Both blink by the tick that update stored
 * and so stay in step. Homing objects sit in a separate list that does not age and has to be
 * emptied by the caller.
 */
#include "hud/hitind.h"

#include <algorithm>

#include <cstring>

#include "frontend/cfgfile.h"
#include "gfx/draw2d.h"
#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/gmat.h"
#include "hud/hud.h"
#include "hud/huddef.h"
#include "hud/mapmark.h"
#include "hud/mapview.h"
#include "soldiers/player.h"
#include "world/dcb.h"

namespace {

struct HudHitMarker
{
    Dcb* source;
    FixedVec at;
    int32_t life; // 0: a free entry
    int32_t kind;
};

struct MapBlip
{
    // Read again when the bezel states are worked out, so an entry must not outlive its object.
    Dcb* object;
    FixedVec at;
};

HudHitMarker s_markers[HUD_HIT_MARKERS];
int32_t s_lastTick;
uint8_t s_red[HUD_SECTORS], s_olive[HUD_SECTORS];
MapBlip s_blips[HUD_MAP_BLIPS];
int32_t s_blipCount;

enum : uint32_t
{
    HOST_NO_TRACERS = 0x1, // host option: the tracers (and these reports) off
    SECTOR_START = 0x0AAAA800u, // sector 0 starts half a sector left of ahead
    // Twelve of these make 0xFFFFC000, a hair under a full turn, and four SECTOR_STEPs make
    // exactly one, so neighbouring sectors share their edge angle.
    SECTOR_TURN = 0x15555000u,
    SECTOR_STEP = 0x05555400u, // a quarter of a sector
    BLINK_BIT = 0x8, // lit sectors show while this bit of the tick is set
};

bool TracersOff()
{
    return (GameSettings.mpattrib & HOST_NO_TRACERS) != 0;
}

FixedVec Position(const Dcb* o)
{
    return FixedVec { o->place.x, o->place.y, o->place.z };
}

// Converts a length by mapping the point (v, 0), so it follows the horizontal scale alone and
// relies on 0 mapping to 0.
int32_t Across(int32_t v)
{
    int32_t y = 0;
    draw2d_ToScreen(&Screen, &v, &y);
    return v;
}

} // namespace

void hud_AddHitIndicator(Dcb* shooter, const FixedVec* position, int32_t kind)
{
    if (!position || TracersOff()) return;
    // The position is copied, so the lit direction stays with the place of the report even if the
    // shooter moves on.
    for (HudHitMarker& m : s_markers)
        if (m.life <= 0) {
            m = HudHitMarker { shooter, *position, HUD_HIT_LIFE, kind };
            return;
        }
}

void hud_AddMapBlip(Dcb* object)
{
    if (!object) return;
    // A repeated object only refreshes its position, so reporting it again takes no second entry,
    // even when the list is full.
    for (int32_t i = 0; i < s_blipCount; i++)
        if (s_blips[i].object == object) {
            s_blips[i].at = Position(object);
            return;
        }
    if (s_blipCount >= HUD_MAP_BLIPS) return;
    s_blips[s_blipCount++] = MapBlip { object, Position(object) };
}

void hud_ClearMapBlips()
{
    memset(s_blips, 0, sizeof s_blips);
    s_blipCount = 0;
}

int32_t hud_MapBlipCount()
{
    return s_blipCount;
}

// The subtraction wraps, and scaling the top 16 bits by 12 gives the sector. With bearing equal to
// yaw, a is 0xF5555800, its top half 62805, and 62805 * 12 / 65536 is 11.5: straight ahead is the
// middle of sector 11, not sector 0.
int32_t hud_Sector(BinAngle bearing, BinAngle yaw)
{
    const uint32_t a = bearing - yaw - SECTOR_START;
    return (int32_t)((((a >> 16) * 12u) >> 16) % HUD_SECTORS);
}

void hud_UpdateHitMarkers(int32_t tick)
{
    // A second call in the same tick keeps the flags as they are; a report added since then lights
    // its sector at the next tick.
    if (tick == s_lastTick) return;
    const int64_t elapsed = (int64_t)tick - s_lastTick;
    s_lastTick = tick;
    memset(s_red, 0, sizeof s_red);
    memset(s_olive, 0, sizeof s_olive);
    const Dcb* viewer = HudInfo.viewer;
    // Without a viewer the reports still age, with bearings taken from the origin.
    const FixedVec v = viewer ? Position(viewer) : FixedVec {};
    const BinAngle yaw = viewer ? viewer->place.yaw : 0;
    for (HudHitMarker& m : s_markers) {
        if (m.life <= 0) continue;
        // A clock that went back ages nothing; one that jumped frees all.
        if (elapsed > 0 && m.life <= elapsed) {
            m.life = 0;
            continue;
        }
        if (elapsed > 0) m.life -= (int32_t)elapsed;
        const int32_t sector = hud_Sector(hud_Bearing(&v, &m.at), yaw);
        if (m.kind == HUDHIT_HIT)
            s_red[sector] = 1;
        else if (m.kind == HUDHIT_SHOT_AT)
            s_olive[sector] = 1;
        else if (m.kind == HUDHIT_SELF)
            memset(s_red, 1, sizeof s_red);
    }
    if (elapsed > 0) mapmark_Age((int32_t)std::min<int64_t>(elapsed, INT32_MAX));
}

void hud_HitSectors(uint8_t red[HUD_SECTORS], uint8_t olive[HUD_SECTORS])
{
    if (red) memcpy(red, s_red, sizeof s_red);
    if (olive) memcpy(olive, s_olive, sizeof s_olive);
}

int32_t hud_LiveHitMarkers()
{
    int32_t n = 0;
    for (const HudHitMarker& m : s_markers)
        n += m.life > 0;
    return n;
}

void hud_ClearHitMarkers()
{
    memset(s_markers, 0, sizeof s_markers);
    s_lastTick = 0;
    memset(s_red, 0, sizeof s_red);
    memset(s_olive, 0, sizeof s_olive);
    hud_ClearMapBlips();
}

void hud_DrawThreatRing()
{
    GMaterial* slice = HudIcons[HUDICON_DMGSLICE].material;
    if (!slice || TracersOff() || !((uint32_t)s_lastTick & BLINK_BIT)) return;
    const HudLayout_t& L = HudLayout;
    int32_t x0 = L.spinMapX1, y0 = L.spinMapY1, x1 = L.spinMapX2, y1 = L.spinMapY2;
    if (x1 <= x0 || y1 <= y0) return;
    draw2d_ToScreen(&Screen, &x0, &y0);
    draw2d_ToScreen(&Screen, &x1, &y1);
    const float cx = (float)(x0 + x1) / 2, cy = (float)(y0 + y1) / 2;
    const float half = (cx - (float)x0) * 1.25f;
    for (uint32_t i = 0; i < HUD_SECTORS; i++) {
        if (!s_red[i] && !s_olive[i]) continue;
        // The two constants add up so that the angle wraps to exactly 0 at i = 2; sector 0 comes
        // to 0xD5555580, which is 300 degrees.
        const BinAngle phi = (i + 1) * 0x15555540u + 0xC0000040u;
        hud_DrawTurnedSquare(slice, cx, cy, half, phi, s_red[i] ? 0xFFFF2020u : 0xFF808020u);
    }
}

// Blips alarm steadily and only red hits blink; olive sectors never reach the bezel. Bearings of
// blips are taken afresh from the objects' present places.
void hud_BezelStates(uint32_t tick, uint8_t states[HUD_SECTORS])
{
    memset(states, 0, HUD_SECTORS);
    const Dcb* p = LocalPlayer.body;
    if (p) {
        const FixedVec at = Position(p);
        for (int32_t i = 0; i < s_blipCount; i++) {
            const Dcb* o = s_blips[i].object;
            const FixedVec b = o ? Position(o) : s_blips[i].at;
            states[hud_Sector(hud_Bearing(&at, &b), p->place.yaw)] = 2;
        }
    }
    if (!TracersOff() && (tick & BLINK_BIT))
        for (int32_t k = 0; k < HUD_SECTORS; k++)
            if (s_red[k]) states[k] = 2;
}

void hud_DrawMiniMapBezel(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    if (x1 <= x0 || y1 <= y0) return;
    // Taken in layout units before the corners are converted, then scaled by Across: a map 200
    // wide gives 96.
    const int32_t r0 = (x1 - x0) / 2 - 4;
    draw2d_ToScreen(&Screen, &x0, &y0);
    draw2d_ToScreen(&Screen, &x1, &y1);
    const float cx = (float)(x0 + x1) / 2, cy = (float)(y0 + y1) / 2;
    const float r = (float)Across(r0 > 0 ? r0 : 0);
    uint8_t states[HUD_SECTORS];
    hud_BezelStates((uint32_t)s_lastTick, states);
    const float a = (float)Across(2), rr = r - a;
    // Four radii bound three bands: a solid one between two thin edges that fade to zero alpha.
    const float radii[4] = { rr - 1, rr, rr + a, rr + a + 1 };
    static const uint32_t kQuiet[4] = { 0x000F0F0Fu, 0x807F7F7Fu, 0x807F7F7Fu, 0x000F0F0Fu };
    static const uint32_t kAlarm[4] = { 0x00800F0Fu, 0xFFFF4040u, 0xFFFF4040u, 0x00800F0Fu };
    if (gmat_Select(ghw_GetStdMaterial(2), GMAT_NOZWRITE | GMAT_NOZTEST | GMAT_NOCULL) != 0) return;
    for (uint32_t k = 0; k < HUD_SECTORS; k++) {
        const int32_t state = states[k];
        const uint32_t* c = state ? kAlarm : kQuiet;
        for (int b = 0; b < 3; b++) {
            // State 2 pushes the innermost and outermost radius 4 pixels further out from the
            // band, so an alarm gets a wider glow; the casts snap radii to whole pixels.
            const float inner = (float)(int32_t)(b == 0 ? radii[0] - 2.0f * (float)state : radii[b]);
            const float outer = (float)(int32_t)(b == 2 ? radii[3] + 2.0f * (float)state : radii[b + 1]);
            GScreenVertex v[10] = {};
            for (uint32_t j = 0; j < 5; j++) {
                int32_t sn = 0, cs = 0;
                math_SinCosNearest(SECTOR_START + k * SECTOR_TURN + j * SECTOR_STEP, &sn, &cs);
                const float fc = (float)cs / 4194304.0f, fs = (float)sn / 4194304.0f;
                const float rad[2] = { inner, outer };
                for (int e = 0; e < 2; e++) {
                    GScreenVertex& p = v[j * 2 + e];
                    p.x = cx + rad[e] * fc;
                    p.y = cy - rad[e] * fs;
                    p.z = 0.1f;
                    p.rhw = 1.0f;
                    p.diffuse = c[b + e];
                }
            }
            gdraw_Primitive(D3DPT_TRIANGLESTRIP, v, 10);
        }
    }
}
