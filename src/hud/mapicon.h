// The objects, hill circles and roster players the map views draw over the
// terrain, in the map transform the view has just set (polytrn_DrawMapQuad):
// icons cut from the frames of "TSDicon.tga", turned with the view.
// Rectangles are screen pixels; angle is the view's map angle; alpha 0..255,
// where 0 keeps the colour's own alpha.
#pragma once
#include <cstdint>

struct Dcb;
struct Screen2D;

// Icon frames of "TSDicon.tga" the maps choose.
enum
{
    MAPICON_GENERIC = 0,
    MAPICON_WAYPOINT_HERE = 1,
    MAPICON_FLAG = 2,
    MAPICON_PERSON = 3,
    MAPICON_GUN = 4,
    MAPICON_PAD = 5,
    MAPICON_BASE = 6,
    MAPICON_WAYPOINT_ARROW = 7,
    MAPICON_DEAD = 8,
    MAPICON_LARGE = 9, // drawn 1.2 times its computed size
    MAPICON_REVIVE = 14,
};

// Draws and empties the shared building-outline lists.
void hud_FlushMapLists();
// A building seen from above on the map: the faces of its collision model
// that look up, filled flat in its team's colour, with the edges only one of
// them uses (the outline) as lines; collected in the shared lists, which a
// part's end flushes when nearly full. The rectangle and angle are not used:
// the map transform places and turns every corner.
void hud_DrawMapFootprint(
    const Dcb* object, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t angle, int32_t alpha);
// 1 when the object's model (its husk's once destroyed) has faces to outline.
int hud_HasFootprint(const Dcb* object);
// The outline of a set of triangles (vertex numbers): the edges an odd number
// of them use, at most maxEdges; their count.
int32_t hud_FootprintEdges(const int32_t (*faces)[3], int32_t faceCount, int32_t (*edges)[2], int32_t maxEdges);
// 1 with frame and colour for a flag or flag base of a flag game.
int32_t hud_GameModeIcon(const Dcb* object, int32_t* frame, uint32_t* colour);
// A circle as a line strip of at most 64 segments, integer pixels.
void hud_DrawCircle(Screen2D* screen, int32_t x, int32_t y, int32_t radius, uint32_t colour);
void hud_DrawHillCircle(const Dcb* object, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t alpha);
// One icon, culled against the rectangle (100 pixels of slack, then its own
// size), sized by the object's model and kind.
void hud_DrawMapIcon(const Dcb* object, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t angle,
    int32_t alpha, uint32_t colour, int32_t frame);
// Chooses frame and colour by the object's kind, team and item.
void hud_DrawMapObject(
    const Dcb* object, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t angle, int32_t alpha);
// The players of the client's team roster; in a game without a network
// client, the player's own body.
void hud_DrawRosterIcons(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t angle, int32_t alpha);
// Colour of a marker colour code of the first table (codes 0..13), 0 for
// another code.
uint32_t hud_MapColour(int32_t code);
// The maps' pulse toward white (hud_PulseToWhite): a triangle wave 0..32..0
// over 64 live updates, peaking 40 updates in.
int32_t hud_PulsePhase();
