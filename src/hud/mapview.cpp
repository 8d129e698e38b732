/*
 * Draws the full map, the mini map, the respawn map, the compass ring and the grid coordinates.
 * Each map works out its pixel rectangle, narrows the device viewport and 2-D clip to it, and
 * draws the terrain quad, which also sets the transform that later world positions are placed
 * with. Markers, players, spawn letters and lines follow, and the footprint lists are flushed
 * before the old viewport comes back. Changing that order would put overlays in the wrong place or
 * let them be cut by the wrong rectangle. The map's north and the grid's reference object are
 * shared state, set up before drawing.
 */
#include "hud/mapview.h"

#include <algorithm>
#include <cmath>

#include "core/str.h"
#include "gfx/draw2d.h"
#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gimg.h"
#include "gfx/gmat.h"
#include "hud/hud.h"
#include "hud/hudtext.h"
#include "hud/hudwaypoint.h"
#include "hud/mapicon.h"
#include "hud/mapmark.h"
#include "hud/overlay.h"
#include "hud/playerlist.h"
#include "mp/client.h"
#include "soldiers/player.h"
#include "terrain/mapview.h"
#include "world/bms.h"
#include "world/dcb.h"
#include "world/itemdef.h"

// The reference points into the marker pool or is null; hud_SetMapNorth fills it in, and the grid
// origin and its labels depend on it.
HudMapState_t HudMapState;

namespace {

enum : uint32_t
{
    // Angles use all 32 bits for one turn, so adding and subtracting them wraps around by itself.
    QUARTER_TURN = 0x40000000u,
    HALF_TURN = 0x80000000u,
    LINES_NO_DEPTH = GMAT_NOZWRITE | GMAT_NOZTEST, // 0x300000
    DEPTH_WRITE_ONLY = GMAT_NOZTEST | GMAT_NOCULL, // 0x600000
};

constexpr float kMapDepthRange = 0.99997f;

HudFont* BoldFont()
{
    return &HudFonts[1];
}

HudFont* TitleFont()
{
    return &HudFonts[2];
}

// Virtual-screen lengths in pixels, across and down.
int32_t Across(int32_t v)
{
    // The converter works on a pair, so the axis that is not wanted gets a throwaway variable.
    int32_t y = 0;
    draw2d_ToScreen(&Screen, &v, &y);
    return v;
}

int32_t Down(int32_t v)
{
    int32_t x = 0;
    draw2d_ToScreen(&Screen, &x, &v);
    return v;
}

// A virtual length converted across and then, the result again, down; never
// below the length itself.
int32_t SquareAtLeast(int32_t v)
{
    int32_t s = v;
    draw2d_ToScreen(&Screen, &s, &s);
    return std::max(s, v);
}

int32_t Trunc32(int64_t v)
{
    // Clamps and does not wrap, so a sum beyond 32 bits ends at the edge of the world instead of
    // on its far side.
    return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

// The player's viewer: the object the HUD reports on.
const Dcb* Viewer()
{
    return LocalPlayer.object;
}

FixedVec Position(const Dcb* o)
{
    return FixedVec { o->place.x, o->place.y, o->place.z };
}

// A triangle wave 0..32..0 over 64 live updates, peaking 40 updates in.
int32_t PulsePhase()
{
    // The same wave as hud_PulsePhase, which the roster icons use; the two have to stay equal for
    // spawn letters and icons to pulse together.
    int32_t t = (int32_t)((UpdateCounters.liveUpdates - 8u) & 63u);
    return t > 32 ? 63 - t : t;
}

uint32_t PulseToWhite(uint32_t colour, int32_t t)
{
    uint32_t out = colour & 0xFF000000u;
    // Moves each colour channel t/32 of the way to 255 and leaves alpha alone. With t = 16 a
    // channel of 96 gains 159 * 16 / 32 = 79 and becomes 175; t = 32 gives full white, and t = 0
    // changes nothing.
    for (int shift = 0; shift <= 16; shift += 8) {
        uint32_t c = (colour >> shift) & 0xFF;
        c += ((255 - c) * (uint32_t)t) >> 5;
        out |= (c & 0xFF) << shift;
    }
    return out;
}

GScreenVertex Vertex(float x, float y, float z, uint32_t colour)
{
    GScreenVertex v {};
    v.x = x;
    v.y = y;
    v.z = z;
    // The vertices are already in screen space, so the reciprocal depth is a plain 1.
    v.rhw = 1.0f;
    v.diffuse = colour;
    return v;
}

void Lines(const GScreenVertex* v, int32_t count, uint32_t selectFlags)
{
    gmat_Select(ghw_GetStdMaterial(2), selectFlags);
    gdraw_Primitive(D3DPT_LINELIST, v, count);
}

void Line(float x0, float y0, float x1, float y1, uint32_t colour, uint32_t selectFlags)
{
    const GScreenVertex v[2] = { Vertex(x0, y0, 0.5f, colour), Vertex(x1, y1, 0.5f, colour) };
    Lines(v, 2, selectFlags);
}

// The map's own viewport (and 2-D clip) for one pass; the device's is put back
// by Restore.
struct ViewportScope
{
    // There is no destructor, so each Enter needs its own Restore. The map functions do their
    // early returns before Enter for that reason.
    D3DVIEWPORT8 saved {};
    IDirect3DDevice8* device = nullptr;

    void Enter(const int32_t r[4])
    {
        device = ghw_GetDevice();
        if (device) {
            device->GetViewport(&saved);
            // The viewport fields are unsigned; without the clamps a negative corner or an
            // inverted rectangle would turn into a huge number.
            D3DVIEWPORT8 v { (DWORD)std::max(r[0], 0), (DWORD)std::max(r[1], 0),
                (DWORD)std::max(r[2] - r[0], 0), (DWORD)std::max(r[3] - r[1], 0), 0.0f, kMapDepthRange };
            device->SetViewport(&v);
        }
    }
    void Restore()
    {
        // Without a device Enter saved nothing, so there is nothing to put back.
        if (device) device->SetViewport(&saved);
    }
};

void RectToPixels(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r[4])
{
    r[0] = x0;
    r[1] = y0;
    r[2] = x1;
    r[3] = y1;
    draw2d_ToScreen(&Screen, &r[0], &r[1]);
    draw2d_ToScreen(&Screen, &r[2], &r[3]);
}

void TerrainQuad(const FixedVec& centre, const int32_t r[4], int32_t inset, float scale, BinAngle heading,
    int32_t blend, uint32_t colour)
{
    const float rect[4]
        = { (float)(r[0] + inset), (float)(r[1] + inset), (float)(r[2] - inset), (float)(r[3] - inset) };
    // This call also fixes the map transform, so it has to come before polytrn_WorldToMap or an
    // icon is used for the same view.
    polytrn_DrawMapQuad(&centre, rect, scale, heading, blend, colour);
}

bool IsSpawnPoint(const Dcb* o)
{
    return o && o->type_index && o->def && (o->def->attrib & ITEMA_SPAWN_POINT);
}

// Every object of the marker pool with that item id.
template <typename Fn> void EachMarkerOfItem(int32_t id, Fn fn)
{
    if (!MarkerItems) return;
    // The count is held to the pool's size so that the loop stays inside the array.
    const int32_t n = std::clamp(MarkerCount, 0, (int32_t)DCB_MARKERS);
    for (int32_t i = 0; i < n; i++) {
        const Dcb* o = &MarkerItems[i];
        if (o->type_index && o->def && o->def->id == id) fn(o);
    }
}

void HillCircles(const int32_t r[4], int32_t alpha)
{
    EachMarkerOfItem(
        MAP_ITEM_HILL, [&](const Dcb* o) { hud_DrawHillCircle(o, r[0], r[1], r[2], r[3], alpha); });
}

int32_t PlayerTeam()
{
    const Dcb* p = LocalPlayer.body;
    return p ? p->side : 0;
}

// The waypoint's height against the player's: its colour and the height
// indicator's frame (0 above, 1 below, 2 level, within 2 units).
struct WaypointHeight
{
    uint32_t colour;
    int32_t state;
};

WaypointHeight HeightOfWaypoint()
{
    const Dcb* p = LocalPlayer.body;
    // The difference is taken in 64 bits because two far-apart fixed-point heights could overflow
    // 32. Two units are 131072, so a waypoint 3 units higher gives 196608 and state 0. Without a
    // body the player's height counts as 0.
    const int64_t dz = (int64_t)HudInfo.waypoint[2] - (p ? p->place.z : 0);
    if (dz < -(2 << 16)) return { 0xFF20407Fu, 1 };
    if (dz > (2 << 16)) return { 0xFF7F5000u, 0 };
    return { 0xFF007000u, 2 };
}

FixedVec WaypointPosition()
{
    return FixedVec { HudInfo.waypoint[0], HudInfo.waypoint[1], HudInfo.waypoint[2] };
}

// The waypoint arrow from the centre C: on the ring of radius R toward the
// waypoint, or the waypoint's own mark when it lies inside the ring.
void WaypointArrow(float cx, float cy, BinAngle theta, float radius, float half, bool integerRadius)
{
    int32_t si = 0, ci = 0;
    math_SinCosNearest(theta, &si, &ci);
    const float cs = (float)ci / (float)MATH_ONE, sn = (float)si / (float)MATH_ONE;
    // Screen y grows downward, so the sine is subtracted to make positive angles turn upward.
    float ax = cx + radius * cs, ay = cy - radius * sn;
    float h = half;
    int32_t frame = 7;
    uint32_t colour = HeightOfWaypoint().colour;
    float mp[3];
    const FixedVec w = WaypointPosition();
    polytrn_WorldToMap(mp, &w);
    const double dx = mp[0] - cx, dy = mp[1] - cy;
    // Clamped before the cast, because converting a double beyond the 64-bit range is undefined.
    const int64_t d2 = (int64_t)std::clamp(dx * dx + dy * dy, 0.0, 9.0e18);
    const double r2 = integerRadius ? (double)(int64_t)(radius * radius) : (double)radius * radius;
    // Inside the ring the mark moves to the waypoint's own map point, shrinks to three quarters,
    // takes frame 1 and blinks between full and half brightness every 32 live updates.
    if ((double)d2 < r2) {
        ax = mp[0];
        ay = mp[1];
        h *= 0.75f;
        frame = 1;
        if (UpdateCounters.liveUpdates & 0x20) colour = (colour & 0xFF000000u) | ((colour >> 1) & 0x7F7F7Fu);
    }
    // Doubles each channel in one multiplication. Setting bit 23 first lets it move up into alpha
    // and keep that at 0xFF, while the top bit falls off: 0xFF007000 becomes 0xFF00E000.
    const uint32_t lineColour = (colour | 0xFF800000u) * 2u;
    Line(cx, cy, ax, ay, lineColour, GMAT_NOZTEST);
    // The line above needs no image, so it is drawn even when the icons are absent.
    if (!HudMapIcons) return;
    const float u = h * cs, v = -h * sn;
    const float quad[8]
        = { ax + u + v, ay + v - u, ax + u - v, ay + u + v, ax - u - v, ay + u - v, ax - u + v, ay - u - v };
    gimg_DrawQuad(HudMapIcons, quad, colour, frame);
}

// The bearing from the player's soldier to the waypoint as a turn fraction.
BinAngle WaypointBearing()
{
    // Needs the player's body to exist; ArrowShows tests for it, so call this only after that has
    // returned true.
    const FixedVec p = Position(LocalPlayer.body);
    const FixedVec w = WaypointPosition();
    return hud_Bearing(&p, &w);
}

// The waypoint arrows: the indicator switch on, a waypoint set, and the
// arrows' flash timer (5) not hiding them.
bool ArrowShows()
{
    // At 0 the timer leaves the arrows steady; otherwise they show only while bit 0x10 is set.
    const int32_t flash = HudFlashTimers[5];
    return hud_GetWaypointIndicator() && HudInfo.waypointSet && (flash == 0 || (flash & 0x10))
        && LocalPlayer.body;
}

// Spawn points of the marker table in order, lettered A, B, C, ...
template <typename Fn> void EachSpawnPoint(Fn fn)
{
    int32_t n = 0;
    for (int32_t i = 0; i < MAP_MARKERS; i++) {
        const Dcb* o = mapmark_Object(i);
        // The letter advances only for entries that are spawn points at this moment. The full map
        // and the respawn map both walk the table through here, so a point has the same letter on
        // both.
        if (!IsSpawnPoint(o)) continue;
        fn(o, n);
        n++;
    }
}

void Letter(int32_t n, char* out, size_t cap)
{
    str_Format(out, cap, "%c", (char)(unsigned char)('A' + n));
}

// The lettered grid of the full map.
void Grid(const int32_t r[4], uint32_t lineColour, uint32_t labelColour)
{
    const BinAngle north = HudMapState.north;
    const Dcb* p = LocalPlayer.body;
    // The lines are drawn straight along the screen axes, so only a north of 0 or a half turn can
    // have a grid.
    if ((north != 0 && north != HALF_TURN) || !p) return;
    int32_t ox, oy;
    hud_GridOrigin(&ox, &oy);
    // The number of lines drawn each way, 90 or more. They start half that many cells before the
    // player's cell, so the grid follows him.
    const int32_t n = SquareAtLeast(90);
    const float cell = polytrn_WorldToMapScale(MAP_CELL);
    const int64_t half = n >> 1;
    // Worked out in 64 bits, since stepping back this many cells can pass the 32-bit limit before
    // Trunc32 clamps it.
    const int64_t sx = ((int64_t)(p->place.x / MAP_CELL) - half) * MAP_CELL - (25 << 16);
    const int64_t sy = ((int64_t)(p->place.y / MAP_CELL) - half) * MAP_CELL;
    const FixedVec s { Trunc32(sx), Trunc32(sy), 0 };
    const bool mirrored = north == HALF_TURN;
    float at[3];
    polytrn_WorldToMapRotated(at, &s, mirrored ? -1.0f : 1.0f, 0.0f);
    float x = at[0], y = at[1];
    int64_t k = (sy - oy) / MAP_CELL - (mirrored ? 0 : 1);
    int64_t u = sx - ox - (mirrored ? MAP_CELL : 0);
    // On a half-turned map the step is negative: the world column and row still count up in the
    // loops while the position on screen moves the other way.
    const float step = mirrored ? -cell : cell;
    char text[MAP_CELL_TEXT];
    for (int32_t i = 0; i < n; i++) {
        Line(x, (float)r[1], x, (float)r[3], lineColour, LINES_NO_DEPTH);
        hud_GridColumnName(Trunc32(u), text, sizeof text);
        // The label sits near the middle of its cell, half a cell on from the line.
        hud_DrawTextCentered(TitleFont(), (int32_t)(x + cell / 2 - 2), r[1], text, labelColour, 0);
        x += step;
        u += MAP_CELL;
    }
    for (int32_t i = 0; i < n; i++) {
        Line((float)r[0], y, (float)r[2], y, lineColour, LINES_NO_DEPTH);
        str_Format(text, sizeof text, "%d", (int)Trunc32(k));
        hud_DrawTextCentered(TitleFont(), r[0] + 15, (int32_t)(y + cell / 2 - 6), text, labelColour, 0);
        y -= step;
        k++;
    }
}

} // namespace

void hud_SetMapNorth(BinAngle north)
{
    HudMapState.north = north;
    // Cleared first, because the scan below keeps the first reference item it meets and would
    // otherwise hold on to the old one. Only items already in the marker pool can be found, so the
    // pool must be filled before this call.
    HudMapState.reference = nullptr;
    EachMarkerOfItem(MAP_ITEM_REFERENCE, [](const Dcb* o) {
        if (!HudMapState.reference) HudMapState.reference = o;
    });
}

void hud_InitMapGrid()
{
    MissionHeader h = {};
    const uint8_t* bytes = mission_HeaderBytes();
    // A missing header, or one that fails to parse, leaves the map unturned.
    const bool turned = bytes && mission_ParseHeader(bytes, &h) == 0 && (h.flags & MISSION_MAP_TURNED);
    hud_SetMapNorth(turned ? 0x80000000u : 0);
}

void hud_GridOrigin(int32_t* x, int32_t* y)
{
    // The origin is the reference's position cut to whole cells, or 0,0 without one. A reference
    // at -1.5 cells gives -1 cell.
    const Dcb* o = HudMapState.reference;
    // C division truncates toward zero, as the grid wants.
    *x = o ? o->place.x / MAP_CELL * MAP_CELL : 0;
    *y = o ? o->place.y / MAP_CELL * MAP_CELL : 0;
}

void hud_GridColumnName(int32_t x, char* out, size_t cap)
{
    enum
    {
        LETTERS = 26,
        CYCLE = LETTERS * LETTERS
    }; // 676 columns
    int32_t b = x / MAP_CELL;
    // Shifts the first letter of a two-letter name. To the right of the origin it is -1, so column
    // 25 is Z, 26 is AA and 675 is YZ; to the left it is 0.
    int32_t k = -1;
    if (b == 0) {
        // Division gives 0 on both sides of the origin, so the sign of x tells the two cells
        // apart: the first cell on the left is ZZ, while the one on the right is A.
        if (x < 0) {
            b = CYCLE - 1;
            k = 0;
        }
    } else if (b < 0) {
        // Column -1 becomes 674, which reads ZY, so names run backward from ZZ on the way left.
        b += CYCLE - 1;
        k = 0;
        // Further left the names go round the cycle again.
        if (b < 0) b = (b % CYCLE + CYCLE) % CYCLE;
    } else if (b >= CYCLE) {
        // Past 676 columns the names start over, so column 676 is A again.
        b %= CYCLE;
    }
    if (b < LETTERS)
        str_Format(out, cap, "%c", (char)('A' + b));
    else
        str_Format(out, cap, "%c%c", (char)(b / LETTERS + k + 'A'), (char)(b % LETTERS + 'A'));
}

void hud_GridCellText(int32_t x, int32_t y, char* out, size_t cap)
{
    int32_t ox, oy;
    hud_GridOrigin(&ox, &oy);
    char column[MAP_COLUMN_NAME];
    hud_GridColumnName(Trunc32((int64_t)x - ox - (25 << 16)), column, sizeof column);
    // Taking 1 off and giving it back only to results above 0 makes the later cut toward zero
    // round down on both sides: 1.5 cells gives row 1, and -0.5 becomes -1.5 and gives row -1.
    float v = (float)(((double)y - oy) / (double)MAP_CELL) - 1.0f;
    if (v > 0) v += 1.0f;
    str_Format(out, cap, "(%s,%d)", column, (int)v);
}

void hud_FullMapRect(int32_t mode, int32_t rect[4])
{
    if (mode == 2) {
        rect[0] = rect[1] = 0;
        rect[2] = Screen.width;
        rect[3] = Screen.height;
        return;
    }
    // One side length serves both axes, so the window is square in pixels even where the screen
    // scales them differently.
    const int32_t s = SquareAtLeast(360);
    rect[0] = rect[1] = 15;
    rect[2] = rect[3] = 15 + s;
}

void hud_DrawFullMap()
{
    const Dcb* viewer = Viewer();
    if (!viewer) return;
    // Mode 2 fills the screen and is opaque; other modes draw a small translucent window, which is
    // why each alpha below has two values.
    const bool window = MapViewMode != 2;
    const uint32_t terrainAlpha = window ? 0x80 : 0xFF;
    const int32_t markerAlpha = window ? 0x60 : 0xFF;
    const uint32_t gridAlpha = window ? 0x40 : 0x80;
    const uint32_t labelAlpha = window ? 0x80 : 0xFF;
    int32_t r[4];
    hud_FullMapRect(window ? 1 : 2, r);
    const int32_t a = Across(2), b = Down(10);
    const float cx = (float)(r[0] + r[2]) / 2, cy = (float)(r[1] + r[3]) / 2;
    // Half the map's width less a small margin; the arrow's own half size comes off later so that
    // it stays inside the edge.
    const int32_t r0 = (r[2] - r[0]) / 2 - a;

    ViewportScope vp;
    vp.Enter(r);
    draw2d_SetClip(&Screen, r[0], r[1], r[2], r[3]);
    const BinAngle angle = HudMapState.north + QUARTER_TURN;
    TerrainQuad(Position(viewer), r, 0, (float)(LocalPlayer.mapRange / 65536.0), angle, 0,
        terrainAlpha << 24 | 0x606060u);
    mapmark_DrawAll(r[0], r[1], r[2], r[3], angle, markerAlpha);
    hud_DrawRosterIcons(r[0], r[1], r[2], r[3], angle, markerAlpha);
    hud_FlushMapLists();

    const int32_t team = PlayerTeam();
    // While a respawn delay runs the wave is held at 0, so the player's own spawn letters keep
    // their plain colour.
    const int32_t pulse = client_GetRespawnDelay() ? 0 : PulsePhase();
    EachSpawnPoint([&](const Dcb* o, int32_t n) {
        uint32_t colour = o->side == 1 ? 0xFF6060FFu : o->side == 2 ? 0xFFFF6060u : 0xFF60FF60u;
        if (o->side == team) colour = PulseToWhite(colour, pulse);
        float at[3];
        const FixedVec pos = Position(o);
        polytrn_WorldToMap(at, &pos);
        char text[4];
        Letter(n, text, sizeof text);
        hud_DrawTextCentered(
            BoldFont(), (int32_t)at[0] - Across(8) / 2, (int32_t)at[1] - Down(16) / 2, text, colour, 1);
    });
    HillCircles(r, markerAlpha);
    hud_DrawPlayerWaypoints(r, markerAlpha);
    if (ArrowShows()) WaypointArrow(cx, cy, 0xC0000040u - WaypointBearing(), (float)(r0 - b), (float)b, true);
    hud_FlushMapLists();

    // Comes after the flush, so the grid and its labels lie over the building footprints.
    Grid(r, gridAlpha << 24 | 0xFFFF7Fu, labelAlpha << 24 | 0xFFFF7Fu);
    char cell[MAP_CELL_TEXT];
    hud_GridCellText(viewer->place.x, viewer->place.y, cell, sizeof cell);
    hud_DrawTextCentered(TitleFont(), r[2] - 50, r[3] - 25, cell, labelAlpha << 24 | 0xFFFF7Fu, 1);

    vp.Restore();
    draw2d_ResetClip(&Screen);
}

void hud_DrawMiniMap(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t mask)
{
    const Dcb* viewer = Viewer();
    if (!viewer) return;
    int32_t r[4];
    RectToPixels(x0, y0, x1, y1, r);
    const int32_t width = r[2] - r[0];
    // An empty (or inverted) rectangle has no scale to draw at.
    if (width <= 0 || r[3] <= r[1]) return;
    const float cx = (float)(r[0] + r[2]) / 2, cy = (float)(r[1] + r[3]) / 2;
    ViewportScope vp;
    vp.Enter(r);
    draw2d_SetClip(&Screen, r[0], r[1], r[2], r[3]);
    const int32_t a = Across(2), b = Down(10);
    // World units for each pixel: a wider map gets a smaller value, so the range shown does not
    // depend on its size on screen.
    const float zoom = (float)LocalPlayer.radarRange / ((float)width * 400.0f);
    const float radius = (float)(width / 2 - a);

    if (mask) {
        // Near depth in the corners, far inside the disc: what is drawn
        // depth-tested afterwards shows only inside the circle.
        gmat_Select(ghw_GetStdMaterial(2), DEPTH_WRITE_ONLY);
        // A zero colour is used for both shapes because only the depth they write is wanted.
        ghw_SetDrawColor(0);
        ghw_SetDrawDepth(0.1f);
        const float tex[4] = { 0, 0, 1, 1 };
        const float screen[4] = { (float)r[0], (float)r[1], (float)r[2], (float)r[3] };
        gdraw_TexturedRect(tex, screen);
        // The disc is a fan of 32 triangles around vertex 0. The indices run 0,1,2 then 0,2,3, and
        // the last is 0,32,1, which closes the rim without a repeated vertex.
        constexpr int32_t RIM = 32;
        GScreenVertex disc[RIM + 1];
        disc[0] = Vertex(cx, cy, 0.999996f, 0);
        for (int32_t k = 0; k < RIM; k++) {
            const double t = k * 2.0 * M_PI / RIM;
            disc[k + 1]
                = Vertex(cx + radius * (float)std::cos(t), cy + radius * (float)std::sin(t), 0.999996f, 0);
        }
        uint16_t index[RIM * 3];
        for (int32_t k = 0; k < RIM; k++) {
            index[k * 3] = 0;
            index[k * 3 + 1] = (uint16_t)(k + 1);
            index[k * 3 + 2] = (uint16_t)(k + 1 < RIM ? k + 2 : 1);
        }
        gdraw_IndexedPrimitive(D3DPT_TRIANGLELIST, disc, RIM + 1, index, RIM * 3);
    }
    const BinAngle yaw = viewer->place.yaw;
    // The terrain is inset by the same margin that was taken off the radius, so its edge and the
    // disc's rim line up.
    TerrainQuad(Position(viewer), r, a, zoom, yaw, 1, 0xD0606060u);
    if (HudMapIcons) {
        mapmark_DrawAll(r[0], r[1], r[2], r[3], yaw, 255);
        HillCircles(r, 255);
        hud_DrawRosterIcons(r[0], r[1], r[2], r[3], yaw, 255);
        const GScreenVertex cross[4]
            = { Vertex(cx - radius, cy, 0.5f, 0x40FFFFFFu), Vertex(cx + radius, cy, 0.5f, 0x40FFFFFFu),
                  Vertex(cx, cy - radius, 0.5f, 0x40FFFFFFu), Vertex(cx, cy + radius, 0.5f, 0x40FFFFFFu) };
        // The cross ignores depth, so the mask does not cut it; its ends are placed on the circle
        // instead.
        Lines(cross, 4, LINES_NO_DEPTH);
        if (ArrowShows())
            WaypointArrow(
                cx, cy, WaypointBearing() - LocalPlayer.body->place.yaw, radius - (float)b, (float)b, false);
    }
    // Has to happen while the map's viewport and mask depth still apply, or the collected
    // footprints would be drawn over the rest of the screen.
    hud_FlushMapLists();
    draw2d_ResetClip(&Screen);
    vp.Restore();

    // Drawn after the viewport is back because the height indicator stands to the left of the map:
    // with a width of 320 its right edge is 10 pixels out. It moves up for a waypoint above and
    // down for one below, and does not follow the arrows' flash timer.
    if (hud_GetWaypointIndicator() && HudInfo.waypointSet && HudWaypointImage) {
        const WaypointHeight wh = HeightOfWaypoint();
        const int32_t x = r[0] - (width >> 5);
        int32_t y = (r[1] + r[3]) / 2;
        const int32_t w = Across(10), h = Down(10), d = Down(8);
        if (wh.state == 0) y -= d;
        if (wh.state == 1) y += d;
        const int32_t box[4] = { x - 2 * w, y - h, x, y + h };
        gimg_DrawFrame(HudWaypointImage, box, wh.colour, wh.state);
    }
}

void hud_DrawTurnedSquare(GMaterial* material, float cx, float cy, float half, BinAngle phi, uint32_t colour)
{
    // A nonzero result from the select means the material cannot be used, and the square is
    // skipped.
    if (!material || gmat_Select(material, GMAT_NOZWRITE | GMAT_NOZTEST | GMAT_CLAMP0) != 0) return;
    const double t = (double)(phi >> 16) * 2.0 * M_PI / 65536.0;
    // The square stays still while its texture coordinates turn about 0.5, 0.5. At angle 0 they
    // run from 0.05 to 0.95; at an eighth of a turn a corner reaches about 1.14, which is why the
    // material is selected with clamping.
    const float c = 0.45f * (float)std::cos(t), s = 0.45f * (float)std::sin(t);
    GScreenVertex v[4]
        = { Vertex(cx - half, cy - half, 0.9f, colour), Vertex(cx + half, cy - half, 0.9f, colour),
              Vertex(cx - half, cy + half, 0.9f, colour), Vertex(cx + half, cy + half, 0.9f, colour) };
    const float uv[4][2] = { { 0.5f - c + s, 0.5f - c - s }, { 0.5f + c + s, 0.5f - c + s },
        { 0.5f - c - s, 0.5f + c - s }, { 0.5f + c - s, 0.5f + c + s } };
    for (int i = 0; i < 4; i++) {
        v[i].tu0 = uv[i][0];
        v[i].tv0 = uv[i][1];
    }
    gdraw_Primitive(D3DPT_TRIANGLESTRIP, v, 4);
}

BinAngle hud_Bearing(const FixedVec* from, const FixedVec* to)
{
    if (!from || !to) return 0;
    // Swapping the y difference puts 0 toward -y: a target toward +x gives a quarter turn,
    // 0x40000000, and one toward +y gives 0x80000000. Doubles keep far-apart positions from
    // overflowing.
    const double a = std::atan2((double)to->x - from->x, (double)from->y - to->y);
    // Going through a 64-bit integer lets negative angles wrap into the turn, so a target toward
    // -x comes out as 0xC0000000.
    return (BinAngle)(int64_t)std::llround(a * 2147483648.0 / M_PI);
}

void hud_DrawCompassRing(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const Dcb* viewer = Viewer();
    GMaterial* ring = HudIcons[HUDICON_COMPASS].material;
    if (!ring) return;
    int32_t r[4];
    RectToPixels(x0, y0, x1, y1, r);
    const float cx = (float)(r[0] + r[2]) / 2, cy = (float)(r[1] + r[3]) / 2;
    // The ring reaches a quarter beyond the rectangle: 100 pixels across gives a half size of
    // 62.5.
    const float half = (cx - (float)r[0]) * 1.25f;
    const BinAngle phi = HudMapState.north - (viewer ? viewer->place.yaw : 0) + 0x3FFFFFC0u;
    hud_DrawTurnedSquare(ring, cx, cy, half, phi, 0xFFFFFFFFu);
}

void hud_DrawMapCoords(int32_t x, int32_t y, uint32_t colour)
{
    const Dcb* viewer = Viewer();
    if (!viewer) return;
    char text[MAP_CELL_TEXT];
    hud_GridCellText(viewer->place.x, viewer->place.y, text, sizeof text);
    // Takes a virtual-screen position; after the conversion x is the right edge that the text ends
    // at.
    draw2d_ToScreen(&Screen, &x, &y);
    hud_DrawTextRight(BoldFont(), x, y, text, colour, 1);
}

void hud_DrawRespawnMap(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    int32_t r[4];
    // The screen area is fixed here. The function's own rectangle holds the world bounds that the
    // map has to show, not screen coordinates.
    RectToPixels(272, 144, 752, 624, r);
    const int32_t ox = Across(12), oy = Down(20);
    const int32_t delay = client_GetRespawnDelay();
    const Dcb* body = LocalPlayer.body;
    // Guards the scale's division by the height, and leaves before the viewport has been touched.
    if (r[3] <= r[1]) return;

    ViewportScope vp;
    vp.Enter(r);
    // Summed in 64 bits, because two large coordinates can overflow before they are halved.
    const FixedVec centre { Trunc32(((int64_t)x0 + x1) / 2), Trunc32(((int64_t)y0 + y1) / 2),
        body ? body->place.z : 0 };
    // The larger side of the bounds decides the scale, and at least 150 units are shown, so bounds
    // around a single point do not zoom in without limit.
    const int64_t extent = std::max({ (int64_t)150 << 16, (int64_t)x1 - x0, (int64_t)y1 - y0 });
    // The factor leaves a margin around the bounds: 300 units on 480 pixels gives 0.625, and with
    // it 0.75 units for each pixel.
    const float scale = (float)((double)extent / 65536.0 / (r[3] - r[1]) * 1.2);
    TerrainQuad(centre, r, 0, scale, QUARTER_TURN, 0, 0xD0606060u);
    draw2d_SetClip(&Screen, r[0], r[1], r[2], r[3]);
    mapmark_DrawAll(r[0], r[1], r[2], r[3], 0x3FFFFFC0u, 255);
    hud_DrawRosterIcons(r[0], r[1], r[2], r[3], QUARTER_TURN, 255);
    hud_FlushMapLists();

    const int32_t team = PlayerTeam();
    const int32_t pulse = PulsePhase();
    EachSpawnPoint([&](const Dcb* o, int32_t n) {
        // An alpha of 0 lets the icon keep the alpha of its own colour.
        hud_DrawMapObject(o, r[0], r[1], r[2], r[3], QUARTER_TURN - o->place.yaw, 0);
        // Sends out a spawn building's footprint now, so that its letter is drawn over it and not
        // under.
        hud_FlushMapLists();
        uint32_t colour = o->side == 1 ? 0xFF4040FFu : o->side == 2 ? 0xFFFF4040u : 0xFFA0A0A0u;
        const bool ours = o->side == team;
        if (ours) colour = PulseToWhite(colour, delay ? 0 : pulse);
        float at[3];
        const FixedVec pos = Position(o);
        polytrn_WorldToMap(at, &pos);
        const int32_t x = (int32_t)at[0] - ox / 2, y = (int32_t)at[1] - oy / 2;
        char text[16];
        Letter(n, text, sizeof text);
        hud_DrawTextCentered(BoldFont(), x, y, text, colour, 1);
        // While the delay runs, the points of the player's own side show its remaining value one
        // text row above their letter.
        if (delay && ours) {
            str_Format(text, sizeof text, "%ld", (long)delay);
            hud_DrawTextCentered(BoldFont(), x, y - oy, text, colour, 1);
        }
    });

    if (body) {
        float q[3];
        const FixedVec pos = Position(body);
        polytrn_WorldToMap(q, &pos);
        uint32_t colour = body->side == 1 ? 0x704040FFu : body->side == 2 ? 0x70FF4040u : 0x70A0A0A0u;
        // The cross hairs keep pulsing during a respawn delay, unlike the letters; their alpha of
        // 0x70 is not changed by the pulse.
        colour = PulseToWhite(colour, pulse);
        const GScreenVertex cross[4]
            = { Vertex((float)r[0], q[1], 0.5f, colour), Vertex((float)r[2], q[1], 0.5f, colour),
                  Vertex(q[0], (float)r[1], 0.5f, colour), Vertex(q[0], (float)r[3], 0.5f, colour) };
        // The lines span the whole rectangle and meet at the body's map point, so the player can
        // find it even among crowded icons.
        Lines(cross, 4, (uint32_t)GMAT_SELECT_NOLIGHT | LINES_NO_DEPTH);
    }
    hud_FlushMapLists();
    vp.Restore();
    draw2d_ResetClip(&Screen);
}
