// The map icons: see mapicon.h.
#include "hud/mapicon.h"

#include <algorithm>
#include <cmath>

#include "ai/aiteam.h"
#include "ai/brain.h"
#include "core/netgame.h"
#include "frontend/profile.h"
#include "gfx/draw2d.h"
#include "gfx/gdraw.h"
#include "gfx/ghw.h"
#include "gfx/ghwstate.h"
#include "gfx/gimg.h"
#include "gfx/gmat.h"
#include "hud/hud.h"
#include "hud/hudpanel.h"
#include "hud/playerlist.h"
#include "mp/clstatus.h"
#include "render/models/gpmfile.h"
#include "core/math.h"
#include "soldiers/charattr.h"
#include "soldiers/player.h"
#include "terrain/mapview.h"
#include "world/dcb.h"
#include "world/itemdef.h"
#include "core/settings.h"

namespace {

// Draws what the map views lay over the terrain: turned icons, flat building footprints, hill
// circles and the roster's players. Callers set the map transform first, then hand in objects; the
// object drawing picks a frame and colour, and the icon drawing sizes, culls and places the quad,
// or turns a building with collision faces into its footprint. Footprint corners collect in two
// shared vertex lists that reach the screen only on a flush, so a caller must flush before it
// draws something that belongs on top of them and before it leaves the map's viewport.
const uint32_t kColours[14] = { 0xFF707070u, 0xFF204080u, 0xFF204080u, 0xFF204080u, 0xFF802020u, 0xFF802020u,
    0xFF808000u, 0xFF008000u, 0xFF907000u, 0xFF802020u, 0xFF304080u, 0xFF208020u, 0xFF208020u, 0x7FFFFFFFu };

enum : uint32_t
{
    BLUE = 0xFF304080u,
    RED = 0xFF802020u,
    GREEN = 0xFF208020u,
    GREY = 0xFF707070u,
    ITEMA_EWEAP = ITEMA_WEAPON_STORE, // 0x20: an emplaced gun
    ITEMA_ARMORY = 0x80000,
    ITEMA_POWERUP_BIT = ITEMA_POWERUP,
};

// The shift also halves alpha, and the mask clears the bit each channel drops into the one below
// it: 0xFF304080 becomes 0x7F182040. A nonzero alpha passed to hud_DrawMapIcon later replaces the
// halved alpha.
uint32_t Halved(uint32_t c)
{
    return (c >> 1) & 0x7F7F7F7Fu;
}

// The unpaused update counter's blink: on for 32 updates, off for 32.
bool BlinkOn()
{
    return (UpdateCounters.unpausedUpdates & 0x20) != 0;
}

// The map point of a world position; z carries a length when it holds one.
void MapPoint(float out[3], int32_t x, int32_t y, int32_t z)
{
    const FixedVec p { x, y, z };
    polytrn_WorldToMap(out, &p);
}

// Takes whole world units, makes them 16.16 fixed point (10 becomes 655360) and returns their
// length in map pixels at the current scale.
float MapSize(double units)
{
    return polytrn_WorldToMapScale((int32_t)std::lround(units * 65536.0));
}

// Tests against the rectangle grown by reach on each side; a point exactly on the grown border
// still counts as inside.
bool OutsideBy(const float m[2], float reach, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    return m[0] + reach < (float)x0 || m[1] + reach < (float)y0 || m[0] - reach > (float)x1
        || m[1] - reach > (float)y1;
}

// The flash timer (of the HUD's sixteen) that an icon watches; -1 none.
int32_t FlashTimerOf(int32_t frame, uint32_t colour)
{
    // The first match wins, so the order matters: the pad frame comes before the colours, and the
    // colours before the person and generic frames. A red person therefore watches timer 13 and
    // not 10.
    if (frame == MAPICON_PAD) return 15;
    if (colour == 0xFF204080u) return 12;
    if (colour == 0xFF802020u) return 13;
    if (frame == MAPICON_PERSON) return 10;
    if (frame == MAPICON_GENERIC) return 11;
    return -1;
}

uint32_t TeamColour(int32_t side, uint32_t other)
{
    return side == 1 ? BLUE : side == 2 ? RED : other;
}

// The roster colour by team: code 10 blue, 9 red, 12 green.
uint32_t RosterColour(int32_t team)
{
    return hud_MapColour(team == 1 ? 10 : team == 2 ? 9 : 12);
}

// One roster player's icons.
void RosterPerson(const Dcb* person, const PlayerListEntry* entry, int32_t x0, int32_t y0, int32_t x1,
    int32_t y1, uint32_t angle, int32_t alpha)
{
    const Dcb* mine = LocalPlayer.body;
    // A class of 0 or less has no attributes to look up, so the test on char_class must come
    // first.
    const bool medic = person->char_class > 0 && charattr_HasAttribute(person->char_class, 8);
    // Without a body of his own the player has no side to compare, and nobody counts as an enemy.
    const bool enemy = mine && person->side != mine->side;
    if (enemy && !hud_GetEnemyTags()) return;
    const uint32_t colour = RosterColour(person->side);
    // A body that is not alive is drawn by its player-list entry. No entry, as in a game without a
    // network client, reads as mark 0 and gives the plain dead icon. The player's own marked body
    // shows the dead and revive icons together when his profile has autoCryOff and the entry's
    // flag is clear; other marked bodies show the revive icon alone, pulsing while the flag is
    // set.
    if (person->flags & DCB_NOT_ALIVE) {
        const int32_t mark = entry ? entry->markValue : 0;
        const int32_t flag = entry ? entry->markFlag : 0;
        if (mark == 0) {
            hud_DrawMapIcon(person, x0, y0, x1, y1, angle, alpha, colour, MAPICON_DEAD);
        } else if (person == mine && CurrentProfile && CurrentProfile->autoCryOff && !flag) {
            hud_DrawMapIcon(person, x0, y0, x1, y1, angle, alpha, colour, MAPICON_DEAD);
            hud_DrawMapIcon(person, x0, y0, x1, y1, angle, alpha, colour, MAPICON_REVIVE);
        } else {
            hud_DrawMapIcon(
                person, x0, y0, x1, y1, angle, alpha, flag ? hud_PulseToWhite(colour, hud_PulsePhase()) : colour, MAPICON_REVIVE);
        }
        return;
    }
    // The cross has a fixed size whatever the map scale. The centre is cut to whole pixels and the
    // box runs from 3.5 before it to 4.5 after it, so a point at 100.7 gives 96.5 to 104.5, 8
    // pixels across.
    if (medic && !enemy) {
        float m[3];
        MapPoint(m, person->place.x, person->place.y, 0);
        const float X = (float)(int32_t)m[0], Y = (float)(int32_t)m[1];
        hud_DrawMedicCross(X - 3.5f, Y - 3.5f, X + 4.5f, Y + 4.5f, 1, (uint32_t)alpha);
        return;
    }
    // Taking the soldier's yaw off the view's angle makes the icon show which way he faces on a
    // map that may itself be turned.
    hud_DrawMapIcon(person, x0, y0, x1, y1, angle - person->place.yaw, alpha, colour, MAPICON_PERSON);
}

} // namespace

int32_t hud_PulsePhase()
{
    // The subtraction is unsigned, so the first eight updates wrap cleanly into the end of a
    // cycle. Update 8 gives 0, update 40 gives 32, update 41 gives 30 and update 71 gives 0 again.
    int32_t t = (int32_t)((UpdateCounters.liveUpdates - 8u) & 63u);
    return t > 32 ? 63 - t : t;
}

uint32_t hud_MapColour(int32_t code)
{
    return code >= 0 && code < 14 ? kColours[code] : 0;
}

// ---- building outlines ----

namespace {

enum : int32_t
{
    FOOT_LIST = 512, // vertices of each shared list
    FOOT_LINES_FULL = 496, // a part's end flushes from here on
    FOOT_TRIS_FULL = 488,
    FOOT_EDGES = 128, // boundary edges of one part at most
};

// A batch of vertices already in screen pixels; count is the next free slot. Entries from several
// buildings gather here until hud_FlushMapLists empties the list.
struct FootList
{
    GScreenVertex v[FOOT_LIST];
    int32_t count;
};

FootList g_footTris, g_footLines;

void FootVertex(FootList* list, const float at[2], uint32_t colour)
{
    // A last guard against writing past the array. hud_DrawMapFootprint makes room for a whole
    // triangle or line beforehand, so that no primitive loses a corner here.
    if (list->count >= FOOT_LIST) return;
    GScreenVertex& v = list->v[list->count++];
    v = GScreenVertex {};
    v.x = at[0];
    v.y = at[1];
    // This depth lies between the two that the round mini map writes, 0.1 in its corners and
    // 0.999996 in its disc, so the depth test keeps footprints inside the circle.
    v.z = 0.2f;
    v.rhw = 0.5f;
    v.diffuse = colour;
}

// The fill of a building's outline by its team; alpha 0 counts as 255.
uint32_t FootColour(const Dcb* o, int32_t alpha)
{
    // Only the low byte of alpha is used: side 2 with alpha 0x60 gives 0x60A05040, and with alpha
    // 0 it gives 0xFFA05040.
    const uint32_t a = (uint32_t)(alpha == 0 ? 255 : alpha & 0xFF) << 24;
    if (o->side == 1) return a | 0x4050A0u;
    if (o->side == 2) return a | 0xA05040u;
    return a | ((o->def->attrib & ITEMA_CHANGE_TEAM) ? 0x60A060u : 0xA0A0A0u);
}

// The collision model that shows what stands: the husk's once destroyed.
const CollisionModel* FootModel(const Dcb* o)
{
    // A destroyed object without a husk model keeps showing its normal one. The result is null
    // when the model is missing or has no collision data.
    const ModelHeader* m = (o->flags & DCB_HUSK) && o->husk_model ? o->husk_model : o->model;
    return m ? m->collision : nullptr;
}

} // namespace

int32_t hud_FootprintEdges(const int32_t (*faces)[3], int32_t faceCount, int32_t (*edges)[2], int32_t maxEdges)
{
    // Works as a toggle: the first use of an edge adds it and the next use takes it out. For a
    // square cut into triangles 0,1,2 and 0,2,3 the edge 2-0 goes in with the first and out with
    // the second, which leaves 0-1, 1-2, 2-3 and 3-0.
    int32_t n = 0;
    for (int32_t f = 0; f < faceCount; f++)
        for (int32_t k = 0; k < 3; k++) {
            const int32_t a = faces[f][k], b = faces[f][(k + 1) % 3];
            int32_t found = -1;
            // Both directions are compared because two neighbouring faces may run along their
            // shared edge in opposite directions.
            for (int32_t e = 0; e < n && found < 0; e++)
                if ((edges[e][0] == a && edges[e][1] == b) || (edges[e][0] == b && edges[e][1] == a)) found = e;
            if (found >= 0) {
                // Shared by two faces: inside the outline. The last takes its place.
                edges[found][0] = edges[n - 1][0];
                edges[found][1] = edges[n - 1][1];
                n--;
            } else if (n < maxEdges) {
                // A new edge is stored only while there is room, so the caller's array cannot
                // overflow; a full list drops it.
                edges[n][0] = a;
                edges[n][1] = b;
                n++;
            }
        }
    return n;
}

int hud_HasFootprint(const Dcb* object)
{
    // hud_DrawMapIcon uses this answer to choose the footprint over an icon. One part with faces,
    // vertices and normals is enough; which way the faces look is tested only while drawing.
    const CollisionModel* c = object ? FootModel(object) : nullptr;
    if (!c || !c->parts) return 0;
    for (int32_t p = 0; p < c->partCount; p++)
        if (c->parts[p].faces && c->parts[p].vertices && c->parts[p].normals && c->parts[p].faceCount > 0) return 1;
    return 0;
}

void hud_DrawMapFootprint(const Dcb* object, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t alpha)
{
    if (!object || !object->def) return;
    const CollisionModel* c = FootModel(object);
    if (!c || !c->parts) return;
    const uint32_t fill = FootColour(object, alpha);
    // The corners below go through object->transform, so it has to be brought up to date before
    // the first one is placed.
    dcb_ReadyTransform(const_cast<Dcb*>(object));
    for (int32_t p = 0; p < c->partCount; p++) {
        const CollisionPart& part = c->parts[p];
        if (!part.faces || !part.vertices || !part.normals) continue;
        // The faces that look up (roofs and floors) make the building seen
        // from above; the edges only one of them uses are its outline.
        int32_t faces[FOOT_LIST / 3][3];
        int32_t faceCount = 0;
        // A part gives at most 512 / 3 = 170 upward faces; further ones are left out, which keeps
        // the local array in bounds.
        for (int32_t f = 0; f < part.faceCount && faceCount < FOOT_LIST / 3; f++) {
            const CollisionFace& face = part.faces[f];
            // The normal's index is checked before it is used. A z of 8192 or less means the face
            // is a wall or looks down, and it adds nothing to the view from above.
            if (face.normal < 0 || face.normal >= part.normalCount || part.normals[face.normal].z <= 8192) continue;
            bool ok = true;
            // A face that names a vertex outside the part is skipped whole, so the corner lookup
            // further down needs no check of its own.
            for (int k = 0; k < 3; k++) ok = ok && face.vertex[k] >= 0 && face.vertex[k] < part.vertexCount;
            if (!ok) continue;
            for (int k = 0; k < 3; k++) faces[faceCount][k] = face.vertex[k];
            faceCount++;
        }
        if (faceCount == 0) continue;
        // A vertex onto the map: collision corners are 1/256 of a unit in the
        // object's own space; its transform turns them into the world.
        auto at = [&](int32_t i, float out[2]) {
            const CollisionVertex& cv = part.vertices[i];
            // Multiplying by 256 takes the corner to 16.16 fixed point: 384, which is 1.5 units,
            // becomes 98304.
            const FixedVec local { cv.x * 256, cv.y * 256, cv.z * 256 };
            FixedVec world;
            math_TransformPoint(&object->transform, &local, &world);
            float m[3];
            MapPoint(m, world.x, world.y, 0);
            out[0] = m[0];
            out[1] = m[1];
        };
        int32_t edges[FOOT_EDGES][2];
        const int32_t edgeCount = hud_FootprintEdges(faces, faceCount, edges, FOOT_EDGES);
        for (int32_t f = 0; f < faceCount; f++) {
            // Flushing before the triangle, not inside it, keeps its three corners in one batch.
            // With 510 vertices held, 513 would not fit in 512, so the list is drawn first.
            if (g_footTris.count + 3 > FOOT_LIST) hud_FlushMapLists();
            for (int k = 0; k < 3; k++) {
                float m[2];
                at(faces[f][k], m);
                FootVertex(&g_footTris, m, fill);
            }
        }
        for (int32_t e = 0; e < edgeCount; e++) {
            if (g_footLines.count + 2 > FOOT_LIST) hud_FlushMapLists();
            for (int k = 0; k < 2; k++) {
                float m[2];
                at(edges[e][k], m);
                // The outline is black at half alpha whatever alpha the fill was given.
                FootVertex(&g_footLines, m, 0x80000000u);
            }
        }
        if (g_footLines.count >= FOOT_LINES_FULL || g_footTris.count >= FOOT_TRIS_FULL) hud_FlushMapLists();
    }
}

void hud_FlushMapLists()
{
    // Returning early leaves the selected material alone, so callers may flush at each stage
    // without checking whether something was collected.
    if (g_footTris.count == 0 && g_footLines.count == 0) return;
    // Depth-tested, no depth writes, no culling.
    gmat_Select(ghw_GetStdMaterial(2), 0x500000u);
    // Fills go before lines, and neither writes depth, so the outlines stay visible on top. The
    // remainder is cut off so that only complete triangles and lines are drawn.
    if (g_footTris.count >= 3) gdraw_Primitive(D3DPT_TRIANGLELIST, g_footTris.v, g_footTris.count - g_footTris.count % 3);
    if (g_footLines.count >= 2) gdraw_Primitive(D3DPT_LINELIST, g_footLines.v, g_footLines.count - g_footLines.count % 2);
    g_footTris.count = 0;
    g_footLines.count = 0;
}

int32_t hud_GameModeIcon(const Dcb* object, int32_t* frame, uint32_t* colour)
{
    // On a 0 return neither output is written, so a caller must have its own frame and colour for
    // that case, as hud_DrawMapObject does. Both pointers may be null.
    if (!object || !object->def || !NetGame || (object->flags & DCB_INACTIVE)) return 0;
    const int32_t type = GameSettings.mp_gametype;
    if (type != 7 && type != 8) return 0;
    struct Row
    {
        int32_t id, frame;
        uint32_t colour;
    };
    static const Row rows[] = { { 4091, MAPICON_FLAG, BLUE }, { 4093, MAPICON_FLAG, RED },
        { 4095, MAPICON_FLAG, GREEN }, { 4098, MAPICON_BASE, BLUE }, { 4100, MAPICON_BASE, RED },
        { 4102, MAPICON_BASE, GREEN }, { 4103, MAPICON_BASE, GREEN } };
    for (const Row& r : rows)
        if (r.id == object->def->id) {
            if (frame) *frame = r.frame;
            if (colour) *colour = r.colour;
            return 1;
        }
    return 0;
}

void hud_DrawCircle(Screen2D*, int32_t x, int32_t y, int32_t radius, uint32_t colour)
{
    // One segment for about each pixel of the circumference, up to 64: radius 5 gives 31 segments,
    // radius 11 would give 69 and gets 64. Radius 0 would give none, so it is raised to 1 to keep
    // the step's division valid.
    int32_t n = (int32_t)std::min((double)radius * 6.28318, 64.0);
    if (n <= 0) n = 1;
    const float step = 6.28318f / (float)n;
    // One vertex more than the most segments, because the strip closes by repeating its first
    // point at i = n.
    GScreenVertex v[65];
    for (int32_t i = 0; i <= n; i++) {
        v[i] = GScreenVertex {};
        v[i].x = (float)x + std::sin((float)i * step) * (float)radius;
        v[i].y = (float)y + std::cos((float)i * step) * (float)radius;
        v[i].z = 0.5f;
        v[i].rhw = 1.0f;
        v[i].diffuse = colour;
        v[i].specular = 0xFF000000u;
    }
    gmat_Select(ghw_GetStdMaterial(1), 0);
    gdraw_Primitive(D3DPT_LINESTRIP, v, n + 1);
}

void hud_DrawHillCircle(const Dcb* object, int32_t, int32_t, int32_t, int32_t, int32_t alpha)
{
    if (!object) return;
    float m[3];
    // The radius travels in the z slot and comes back as m[2], a length in map pixels and not a
    // height.
    MapPoint(m, object->place.x, object->place.y, object->radius);
    const uint32_t a = (uint32_t)(alpha & 0xFF) << 24;
    const uint32_t colour
        = a + (object->side == 1 ? 0x4060FFu : object->side == 2 ? 0xFF2020u : 0xFFFF20u);
    hud_DrawCircle(&Screen, (int32_t)m[0], (int32_t)m[1], (int32_t)m[2], colour);
}

void hud_DrawMapIcon(const Dcb* object, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t angle,
    int32_t alpha, uint32_t colour, int32_t frame)
{
    // Without the icon image nothing is drawn at all, not even a building's footprint, which does
    // not need the image.
    if (!object || !object->def || !HudMapIcons) return;
    const ItemDef* def = object->def;
    // Centre: the object's centre offset turned with it, at its position.
    FixedMatrix turn;
    math_OrientToFixedMatrix(&turn, &object->place);
    FixedVec centre;
    math_TransformPoint(&turn, &object->body_offset, &centre);
    float m[3];
    MapPoint(m, centre.x, centre.y, object->radius);
    // A cheap first cull, before the true size is known. It allows the object's own radius or 100
    // pixels, whichever is more.
    if (OutsideBy(m, std::max(m[2], 100.0f), x0, y0, x1, y1)) return;

    // Half sizes from the model's extent, else 10 units.
    float w = MapSize(10), h = w;
    // halfSize is already fixed point, so it goes to the scale function directly and not through
    // MapSize.
    if (object->model && object->model->halfSize > 0) w = h = polytrn_WorldToMapScale(object->model->halfSize);
    float smallest = 6;
    bool upright = false;
    bool changeTeamRule = true;
    const uint32_t attrib = def->attrib;
    // The first matching case wins. A building without a usable footprint falls through to the
    // attribute and frame tests below, and keeps its model's size if none of them applies.
    if (attrib & ITEMA_ARMORY) {
        w = h = MapSize(4);
        upright = true;
        changeTeamRule = false;
    } else if (def->kind == ITEM_PERSON) {
        w = h = MapSize(2);
        upright = (object->flags & DCB_NOT_ALIVE) != 0;
        changeTeamRule = false;
    } else if (def->kind == ITEM_BUILDING && hud_HasFootprint(object)) {
        // The footprint replaces the icon, so the culling by size has to happen here as well; the
        // steps further down are not reached.
        if (OutsideBy(m, w + h, x0, y0, x1, y1)) return;
        hud_DrawMapFootprint(object, x0, y0, x1, y1, angle, alpha);
        return;
    } else if (attrib & ITEMA_EWEAP) {
        w = h = MapSize(4);
        smallest = 4;
        upright = true;
    } else if (attrib & ITEMA_POWERUP_BIT) {
        w = h = MapSize(1);
        smallest = 3;
    } else if (frame == MAPICON_BASE || frame == MAPICON_FLAG) {
        w = h = MapSize(4);
        upright = true;
        if (frame == MAPICON_BASE) smallest = 12;
    }
    // Things that can change team are kept at a half size of at least 12 pixels and blink to half
    // brightness. The armoury and persons opted out of this above.
    if (changeTeamRule && (attrib & ITEMA_CHANGE_TEAM)) {
        smallest = 12;
        if (BlinkOn()) colour = Halved(colour);
    }
    if (frame == MAPICON_LARGE) {
        w *= 1.2f;
        h *= 1.2f;
    } else if (frame != MAPICON_GENERIC) {
        // Other frames are held to a half size of 32 pixels, with both sides scaled alike: 48
        // gives a factor of 2/3 and ends at 32. Generic and large icons may grow further with the
        // map.
        const float larger = std::max(w, h);
        if (larger > 32) {
            const float k = 32 / larger;
            w *= k;
            h *= k;
        }
    }
    // The lower limit is applied after the cap and the large frame's factor, so zooming out cannot
    // shrink an icon below it.
    w = std::max(w, smallest);
    h = std::max(h, smallest);
    // A turned icon's corner lies at most w + h from its centre, so this test never drops an icon
    // that still reaches into the rectangle.
    if (OutsideBy(m, w + h, x0, y0, x1, y1)) return;
    const int32_t timer = FlashTimerOf(frame, colour);
    // A timer at 0 leaves the icon visible; while one holds a value, the icon is hidden whenever
    // bit 0x10 is set, which makes it flash.
    if (timer >= 0 && (HudFlashTimers[timer] & 0x10)) return;

    if (upright) angle = 0;
    // Only the top 16 bits of the angle are used, with 65536 to a full turn: 0x40000000 becomes
    // 0x4000, a quarter turn.
    const double t = (double)(angle >> 16) * 2.0 * M_PI / 65536.0;
    const float c = (float)std::cos(t), n = (float)std::sin(t);
    const float ax = w * n, ay = -w * c; // w along (n, -c)
    const float bx = h * c, by = h * n; // h along (c, n)
    // At angle 0 the corners run top left, top right, bottom right, bottom left, because screen y
    // grows downward.
    const float quad[8] = { m[0] + ax - bx, m[1] + ay - by, m[0] + ax + bx, m[1] + ay + by, m[0] - ax + bx,
        m[1] - ay + by, m[0] - ax - bx, m[1] - ay - by };
    if (alpha) colour = (colour & 0xFFFFFFu) | (uint32_t)(alpha & 0xFF) << 24;
    ghw_SetDrawDepth(0.5f);
    gimg_DrawQuad(HudMapIcons, quad, colour, frame);
}

void hud_DrawMapObject(
    const Dcb* object, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t angle, int32_t alpha)
{
    if (!object || !object->def) return;
    const ItemDef* def = object->def;
    // The kind is tested before the attributes, so a building or person never takes the gun or
    // flag icon. The branches that set changeTeam let the colour blink for items that can change
    // team.
    int32_t frame = MAPICON_GENERIC;
    uint32_t colour;
    bool changeTeam = false;
    if (def->kind == ITEM_BUILDING) {
        colour = TeamColour(object->side, GREY);
    } else if (def->kind == ITEM_PERSON) {
        frame = MAPICON_PERSON;
        colour = TeamColour(object->side, GREEN);
        // The player's own body blinks when not alive, on bit 0x10: 16 updates each way, twice as
        // fast as BlinkOn.
        if (object == LocalPlayer.body && (object->flags & DCB_NOT_ALIVE)
            && (UpdateCounters.unpausedUpdates & 0x10))
            colour = Halved(colour);
    } else if (def->kind == ITEM_DECORATION) {
        return; // no FARP pad in this game: other decorations draw nothing
    } else if (def->attrib & ITEMA_EWEAP) {
        // A gun mounted on a vehicle gets no icon of its own, nor does one that is no longer
        // alive.
        const Dcb* carrier = object->mounted_on;
        if ((carrier && carrier->def && carrier->def->kind == ITEM_VEHICLE) || (object->flags & DCB_NOT_ALIVE))
            return;
        frame = MAPICON_GUN;
        colour = 0xFF907000u;
        changeTeam = true;
    } else if (hud_GameModeIcon(object, &frame, &colour)) {
        changeTeam = true;
    } else {
        // Side 0 is green, 1 blue, 2 red, and any other value grey.
        colour = object->side == 0 ? GREEN : TeamColour(object->side, GREY);
        changeTeam = true;
    }
    if (changeTeam && (def->attrib & ITEMA_CHANGE_TEAM) && BlinkOn()) colour = Halved(colour);
    hud_DrawMapIcon(object, x0, y0, x1, y1, angle, alpha, colour, frame);
}

void hud_DrawRosterIcons(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t angle, int32_t alpha)
{
    if (!NetGame) {
        // A game without a network client has no roster message: the player's
        // own body and the men of his squad (the AI team he is in) are its
        // roster, so that he finds them after sending them off.
        const Dcb* body = LocalPlayer.body;
        if (!body) return;
        RosterPerson(body, nullptr, x0, y0, x1, y1, angle, alpha);
        const AITeam* squad = aiteam_Find(aiteam_PlayerTeamNumber());
        // The squad may not exist, and its count is held to the size of the member array before
        // the loop trusts it.
        const int32_t n = squad ? std::clamp(squad->memberCount, 0, (int32_t)AITEAM_MEMBERS) : 0;
        for (int32_t i = 0; i < n; i++) {
            const Dcb* mate = squad->members[i] ? squad->members[i]->owner : nullptr;
            // The player was drawn before the loop and is skipped here. Unlike him, squad mates
            // who are not alive get no icon.
            if (!mate || mate == body || !mate->def || (mate->flags & DCB_NOT_ALIVE)) continue;
            RosterPerson(mate, nullptr, x0, y0, x1, y1, angle, alpha);
        }
        return;
    }
    const int32_t n = std::clamp(ClientRoster.count, 0, (int32_t)CLIENT_PLAYERS);
    for (int32_t i = 0; i < n; i++) {
        const ClientRosterEntry& r = ClientRoster.entries[i];
        const PlayerListEntry* e = clstatus_Player(r.player);
        // A row needs both its roster person and a player-list entry in use with a person of its
        // own; the entry supplies the marks that RosterPerson reads for a body that is not alive.
        if (!e || !e->inUse || !e->person || !r.person || !r.person->def) continue;
        RosterPerson(r.person, e, x0, y0, x1, y1, angle, alpha);
    }
}
