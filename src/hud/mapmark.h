// The map marker table: the objects the game server has each client show on
// its maps (SC_MAP_MARKER sets or removes one entry, SC_MAP_MARKERS_CLEAR
// empties the table before a full set). Entries 0-255 are the timed list,
// which vanishes 248 ticks after the last message for it; 256-511 the
// persistent list (message flag 0x10). An entry stays in the list it was
// first put in.
#pragma once
#include <cstdint>

struct Dcb;

enum
{
    MAP_MARKERS = 512,
    MAP_MARKERS_TIMED = 256, // entries 0..255; the persistent list follows
    MAP_MARKER_LIFE = 248, // ticks: 4 seconds at 62 a second
    MAP_MARKER_PERSISTENT = 0x10,
    MAP_MARKER_REMOVE = 0x20,
};

struct MapMarker
{
    int32_t object; // the object's network index, -1 free
    uint32_t colour; // ARGB
    uint8_t frame; // of "TSDicon.tga"
    uint8_t flags; // of the message that set it
    int32_t life; // ticks left of a timed entry
};
extern MapMarker MapMarkers[MAP_MARKERS];

// Frees every entry (also the start state).
void mapmark_Clear();
// Sets, refreshes or (flag 0x20) removes the entry of an object. Colour
// codes below 32 select the marker colours (14 to 31 name none: ignored),
// 32 and above the override colours (code - 33; beyond the last, and 32,
// the last, which is no colour and leaves the table untouched).
void mapmark_Set(int32_t object, int32_t frame, int32_t colourCode, int32_t flags);
// Counts the timed entries down by that many ticks.
void mapmark_Age(int32_t ticks);
// The object of a table entry; null for a free entry, an entry outside
// 0..MAP_MARKERS-1 or an object index that names nothing.
Dcb* mapmark_Object(int32_t entry);
// Every entry's icon at its object's current position.
void mapmark_DrawAll(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t angle, int32_t alpha);
