// Hit indicators and warning sectors: from which direction the local player
// is hit or shot at, and which homing objects close on him. Reports age into
// twelve sectors round the viewer; the HUD shows them as the threat ring
// (slices of "dmgslice.tga" over the mini map) and as the warning bezel just
// outside the mini map's circle.
#pragma once
#include <cstdint>

#include "core/math.h"

struct Dcb;

enum
{
    HUD_HIT_MARKERS = 128,
    HUD_MAP_BLIPS = 64,
    HUD_SECTORS = 12,
    HUD_HIT_LIFE = 62, // ticks a report lives
};

// Kinds of a report.
enum
{
    HUDHIT_HIT = 0, // hit: its sector red
    HUDHIT_SHOT_AT = 1, // shot at by another team: its sector olive
    HUDHIT_SELF = 255, // hurt by himself: every sector red
};

// A report from that position; dropped while the host's tracer option is
// off (host option bit 0x1) or when all the markers live.
void hud_AddHitIndicator(Dcb* shooter, const FixedVec* position, int32_t kind);
// A homing object closing on the player; reported every frame (the list is
// emptied at the end of every HUD frame). A full list drops it.
void hud_AddMapBlip(Dcb* object);
void hud_ClearMapBlips();
int32_t hud_MapBlipCount();

// Ages the reports to the game tick (also while the HUD is hidden) and
// lights the sectors of those still alive round the frame's viewer.
void hud_UpdateHitMarkers(int32_t tick);
// The sector (0..11) of a bearing seen with that yaw.
int32_t hud_Sector(BinAngle bearing, BinAngle yaw);
// The lit sectors of the last update: red (hit) and olive (shot at).
void hud_HitSectors(uint8_t red[HUD_SECTORS], uint8_t olive[HUD_SECTORS]);
// Reports still alive.
int32_t hud_LiveHitMarkers();

void hud_DrawThreatRing();
void hud_DrawMiniMapBezel(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The bezel's sector states (0 quiet, 2 alarm) for the player's soldier at
// the tick: blips alarm their sector, lit red sectors blink with bit 3 of
// the tick (unless the tracer option is off).
void hud_BezelStates(uint32_t tick, uint8_t states[HUD_SECTORS]);
// Mission start and a respawn: no reports, no blips, no lit sectors.
void hud_ClearHitMarkers();
