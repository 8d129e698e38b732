// The map marker table: see mapmark.h.
#include "hud/mapmark.h"

#include "hud/mapicon.h"
#include "world/dcb.h"
#include "world/itemdef.h"

// Keeps a fixed table of marked objects, each with its icon frame and colour, and draws them on
// the maps. Setting a marker refreshes the object's entry or takes a free slot in the timed or
// persistent half, and ageing frees timed entries that have not been refreshed. Entries hold an
// object's index and not a pointer, so drawing looks the object up each time and skips an entry
// whose object is gone.
MapMarker MapMarkers[MAP_MARKERS] = {};

namespace {

// Indexed by colour code minus 33. The last entry has alpha 0, which mapmark_Set reads as no
// colour.
const uint32_t kOverride[10] = { 0xFFFFFFFFu, 0xFF000000u, 0xFF208020u, 0xFF304080u, 0xFFFFFF00u, 0xFF802020u,
    0xFFFF027Fu, 0xFF7F4000u, 0xFF3F3F3Fu, 0x00000000u };

void Free(MapMarker& m)
{
    m = MapMarker { -1, 0, 0, 0, 0 };
}

// The table starts free; zero-filled entries would all name object 0.
struct FreeAtStart
{
    FreeAtStart() { mapmark_Clear(); }
} s_freeAtStart;

void DrawRange(int32_t from, int32_t to, int which, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
    uint32_t angle, int32_t alpha)
{
    for (int32_t i = from; i < to; i++) {
        const Dcb* o = mapmark_Object(i);
        // An entry whose object cannot be found, or has no model, stays in the table and is only
        // passed over for this drawing.
        if (!o || !o->model) continue;
        // which: 0 every object with a model, 1 only buildings, 2 all else.
        const bool building = o->def && o->def->kind == ITEM_BUILDING;
        if ((which == 1 && !building) || (which == 2 && building)) continue;
        const MapMarker& m = MapMarkers[i];
        hud_DrawMapIcon(o, x0, y0, x1, y1, angle - o->place.yaw, alpha, m.colour, m.frame);
    }
}

} // namespace

void mapmark_Clear()
{
    for (MapMarker& m : MapMarkers)
        Free(m);
}

void mapmark_Set(int32_t object, int32_t frame, int32_t colourCode, int32_t flags)
{
    int32_t found = -1;
    // Both halves are searched before a slot is taken, so an object never gets a second entry.
    for (int32_t i = 0; i < MAP_MARKERS && found < 0; i++)
        if (MapMarkers[i].object == object) found = i;
    uint32_t colour;
    if (colourCode < 32) {
        // Codes 14..31 name no colour of the table: the message is dropped.
        if (colourCode < 0 || colourCode >= 14) return;
        colour = hud_MapColour(colourCode);
    } else {
        // Code 33 gives entry 0, white, and 37 gives entry 4, yellow. Code 32 gives -1 and is sent
        // to entry 9, as are codes above 42.
        int32_t k = colourCode - 33;
        if (k < 0 || k > 9) k = 9;
        colour = kOverride[k];
        if ((colour >> 24) == 0) return;
    }
    if (found >= 0) {
        MapMarker& m = MapMarkers[found];
        if (flags & MAP_MARKER_REMOVE) {
            Free(m);
            return;
        }
        m.colour = colour;
        m.frame = (uint8_t)frame;
        m.flags = (uint8_t)flags;
        m.life = MAP_MARKER_LIFE;
        return;
    }
    if (flags & MAP_MARKER_REMOVE) return;
    const int32_t from = (flags & MAP_MARKER_PERSISTENT) ? MAP_MARKERS_TIMED : 0;
    const int32_t to = (flags & MAP_MARKER_PERSISTENT) ? MAP_MARKERS : MAP_MARKERS_TIMED;
    // Takes the first free slot in the half that the flag chose; the other half is not used as an
    // overflow.
    for (int32_t i = from; i < to; i++)
        if (MapMarkers[i].object < 0) {
            MapMarkers[i] = MapMarker { object, colour, (uint8_t)frame, (uint8_t)flags, MAP_MARKER_LIFE };
            return;
        }
    // A full list drops the marker.
}

void mapmark_Age(int32_t ticks)
{
    for (int32_t i = 0; i < MAP_MARKERS_TIMED; i++) {
        MapMarker& m = MapMarkers[i];
        if (m.object < 0) continue;
        m.life -= ticks;
        if (m.life <= 0) Free(m);
    }
}

Dcb* mapmark_Object(int32_t entry)
{
    if (entry < 0 || entry >= MAP_MARKERS || MapMarkers[entry].object < 0) return nullptr;
    Dcb* d = dcb_ByNetIndex(MapMarkers[entry].object);
    // An object slot with type_index 0 is treated as empty.
    return d && d->type_index ? d : nullptr;
}

void mapmark_DrawAll(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t angle, int32_t alpha)
{
    // Persistent buildings are drawn and flushed first, so that the other persistent icons and
    // then the timed ones land on top of their footprints. The final flush sends out footprints
    // collected by the timed pass.
    DrawRange(MAP_MARKERS_TIMED, MAP_MARKERS, 1, x0, y0, x1, y1, angle, alpha);
    hud_FlushMapLists();
    DrawRange(MAP_MARKERS_TIMED, MAP_MARKERS, 2, x0, y0, x1, y1, angle, alpha);
    DrawRange(0, MAP_MARKERS_TIMED, 0, x0, y0, x1, y1, angle, alpha);
    hud_FlushMapLists();
}
