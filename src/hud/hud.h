// The HUD: its fonts, pictures, show flags, declutter level and flash timers,
// the frame record the panels and maps read, and the frame's drawing.
#pragma once
#include <cstdint>
#include <cstdio>

#include "core/math.h"
#include "gfx/draw2d.h" // HudFont and HudFonts: the HUD draws its text with them
#include "hud/boxframe.h" // the box styles mission start and end build and free

struct GFont;

// HudFonts (gfx/draw2d.h) are cleared at start-up, loaded by mission start,
// freed at teardown.
void hud_ClearFonts();

// Eight values the display-mode switch sets from the screen height.
enum
{
    OVERLAY_LAYOUT_VALUES = 8
};
extern int32_t OverlayLayout[OVERLAY_LAYOUT_VALUES];

// HUD show flags: 3 all, 0 none. 3 at start.
enum
{
    HUD_SHOW_ALL = 3,
    HUD_SHOW_NONE = 0
};
void hud_SetShowFlags(int32_t flags);
int32_t hud_GetShowFlags();

// A mission's HUD actions: entry `index` of the element mode table is the
// flash timer of that number (hud_FlashElement: the elements that watch it
// blink for `value` ticks and every element shows as at level 0); an index
// outside the 16 timers is ignored. The display switch is the waypoint
// indicator switch (1 after a HUD reset; 0 hides the waypoint name,
// distance and arrows).
void hud_SetElementMode(int32_t index, int32_t value);
void hud_SetDisplaySwitch(int32_t value);
extern int32_t HudDisplaySwitch;
// The HUD's view-state byte; bit 0 is read by mission triggers.
extern uint8_t HudViewState;

// The mission's HUD: definitions, textures, box styles and the multi-function
// displays, and the frame's HUD and network messages. Least form: the colour
// table is kept and every call is written to the service log.
enum
{
    HUD_COLOURS = 15,
};
// The HUD's colour table (ARGB); mission start sets it.
extern uint32_t HudColours[HUD_COLOURS];
void hud_LoadDefs();
void hud_LoadTextures();
void hud_FreeTextures();
int hud_Draw();
// Control registers "HUD_HEALTH" and "HUD_MANA" from the smoothed gauges
// over the player's definition's maximum hit points and mana: 0 below 0,
// 0x10000 from 1.0 up, else the ratio x 65536 truncated.
void hud_SetGaugeRegisters();
// One gauge's register value for a displayed value and its maximum (a
// maximum of 0 reads full while anything is left).
int32_t hud_GaugeRegister(float displayed, int32_t maximum);

// ---- the HUD's frame, state and pictures ----------------------------------------

struct Dcb;
struct GMaterial;
struct GImage;
struct WeaponType;
struct WeaponSlot;

// Palette entries of the HUD colour table (mission start fills 0..9; entry 11
// is the HUD colour the settings choose).
enum
{
    HUDCOL_WHITE = 0,
    HUDCOL_BLACK,
    HUDCOL_GREEN,
    HUDCOL_LIGHTBLUE,
    HUDCOL_YELLOW,
    HUDCOL_RED,
    HUDCOL_PINK,
    HUDCOL_ORANGE,
    HUDCOL_GREY,
    HUDCOL_BLUE,
    HUDCOL_HUD = 11,
};

// A HUD picture: its material (null when the file is missing) and size.
struct HudIcon
{
    GMaterial* material;
    int32_t width, height;
};

// The HUD's pictures of a mission.
enum
{
    HUDICON_CENTRE, // "halbcent.tga"
    HUDICON_LOCK, // "halblck2.tga", the target marker
    HUDICON_LOCKFRIEND, // "comlck2x.tga"
    HUDICON_COMPASS, // "compring.tga", the mini map's compass ring
    HUDICON_DMGSLICE, // "dmgslice.tga"
    HUDICON_FLAG, // "H_flag.tga"
    HUDICON_DOCUMENT, // "H_docmnt.tga"
    HUDICON_ROOMTD, // "H_roomtd.tga"
    HUD_ICONS
};
extern HudIcon HudIcons[HUD_ICONS];
extern HudIcon HudStanceIcons[5];
extern GImage* HudMapIcons; // "TSDicon.tga", square frames
extern GImage* HudWaypointImage; // "WPIndctr.tga", square frames
extern HudFont HudOwnFont; // "arial12.fnt"

// What the panels read of the viewer each frame; cleared and filled by
// hud_Draw.
struct HudInfo_t
{
    Dcb* viewer;
    WeaponType* weapon;
    WeaponSlot* slot;
    int32_t reserve; // -1 none
    int32_t clip; // -1 the weapon has no clip
    int32_t health; // 16.16, at most 1.0
    int32_t stance; // 0..4
    Dcb* target;
    uint32_t targetFlags; // HUDTGT_*
    int32_t range; // 16.16
    int32_t roomTakeDown;
    int32_t team;
    int32_t roundsPerPicture;
    int32_t waypointSet;
    int32_t waypoint[3]; // 16.16
};
enum : uint32_t
{
    HUDTGT_INSIGHT = 1,
    HUDTGT_SHOWMARKER = 2,
    HUDTGT_GREY = 4,
};
extern HudInfo_t HudInfo;
// The record's waypoint from the selected goal. hud_Draw fills it every
// frame; the full map alone (map mode 2) draws no HUD and fills it itself.
void hud_FillWaypointInfo();

// Show flags: bit 1 draws the HUD. The F11 key toggles 3 and 0.
void hud_ToggleShow();
// Declutter level 0..3; the visibility words follow it.
void hud_SetDeclutterLevel(int32_t level);
int32_t hud_GetDeclutterLevel();
// Element i shown at the current level (false past the 23).
int hud_ElementVisible(int32_t index);

// Flash timers a mission blinks HUD elements with. Setting one resets every
// element to its level-0 visibility; the stored level is kept.
enum
{
    HUD_FLASH_TIMERS = 16
};
extern int32_t HudFlashTimers[HUD_FLASH_TIMERS];
void hud_FlashElement(int32_t timer, int32_t ticks);
// 1 while the element that watches the timer is hidden (running, bit 4 clear).
int hud_FlashHides(int32_t timer);
// Counts every running timer down by the ticks since the last call.
void hud_StepFlashTimers(int32_t tick);

// The waypoint indicator switch (1 after a reset).
void hud_SetWaypointIndicator(int32_t value);
int32_t hud_GetWaypointIndicator();

// Mission start after the definitions, a respawn: clears the per-mission
// state, the visibility follows the current level, the switch is 1.
void hud_ResetState();
// Mission end: the model handles and the first three icons' materials.
void hud_ForgetHandles();

// Pictures: a TGA or PCX by its name's extension (a PCX becomes white with
// its pixel as alpha); null when it is neither or unreadable.
struct GTexture* hud_LoadPicture(const char* file, int32_t* width, int32_t* height);
// Frames stacked vertically, each as tall as the picture is wide.
GImage* hud_LoadImage(const char* file, uint32_t materialFlags, uint32_t textureFlags);
// Fills the icon when the file exists and loads; else leaves it as it was.
void hud_LoadIcon(const char* file, HudIcon* icon);

// A weapon type's four HUD pictures. "weapon.def" names the files; mission
// start (hud_LoadTextures, after the weapons are read) loads them, each file
// once however many weapons name it, and mission end (hud_FreeTextures)
// destroys them. A missing or unreadable file leaves its icon empty.
struct HudWeaponPictures
{
    HudIcon crosshair, icon, clip, round;
};
void hud_LoadWeaponPictures();
// Null for a pointer that is not a row of the weapon table.
const HudWeaponPictures* hud_WeaponPictures(const WeaponType* weapon);
// A picture over a rectangle of the virtual screen.
void hud_DrawIcon(int32_t x, int32_t y, int32_t w, int32_t h, int32_t texW, int32_t texH, GMaterial* material,
    uint32_t colour);
// Centred on (x, y), moved inside the screen, orange when it had to move.
void hud_DrawIconCentered(int32_t x, int32_t y, int32_t w, int32_t h, GMaterial* material, uint32_t colour);
// The rectangle hud_DrawIconCentered uses; 1 when it was moved.
int hud_CenteredRect(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* rect);

// A camera-space point (x the depth, y across, z up; 16.16) onto the screen
// of the frame the HUD draws: first moved inside each side plane of the view
// that the player's own position is inside, along the line from the player
// (from a unit ahead of the camera when he is nearer than that, as in his own
// view); then, unless it lies nearer than the near distance, its pixel written into
// x and y. 1 when a plane moved it or it was not projected (too near), else
// 0; callers draw a moved point at the edge but skip one too near.
struct ViewFrustum;
// `projected` (optional) is set to 1 when the point was projected, 0 when it
// lay behind the near distance and was left as it was.
int hud_ProjectToScreen(FixedVec* point, int* projected = nullptr);
// The same with a given view and camera-space player position (tests).
int hud_ProjectWith(const ViewFrustum* view, const FixedVec* player, FixedVec* point, int* projected = nullptr);
enum
{
    HUD_NEAR_DISTANCE = 2048, // 1/32 unit, the view's own near test
    HUD_LINE_START = 65536, // 1 unit: the nearest start of the line to an off-view point
};

// Health state of an object: 2 good, 1 middle, 0 bad; and its threshold.
int32_t hud_HealthState(const Dcb* object);
int32_t hud_HealthThreshold(const Dcb* object, int32_t state);

// The HUD's 3-D models ("hudfx.def"), while the gun display is on (bit 0
// of "showgun") and the player holds a weapon (or, as a pilot, has a weapon
// of the helicopter selected): the HUD model over the whole
// view, then the model of each power-up the player holds (a reserve of
// ammunition class 21 + k for model k) in a cell a tenth of the view across
// at the view's left, four cells down from the top, four to a column.
// HudModelsDrawn: bit 0 the HUD model, bit k power-up model k, of the last
// frame.
void hud_DrawModels();
extern uint32_t HudModelsDrawn;
// A power-up model is shown for a reserve of at least 40, or blinking (while
// one of bits 0x18 of the update counter is set) below that.
int hud_PowerUpShown(int32_t reserve, uint32_t updateCounter);
// The fade byte of a fading picture: 0 at the change, 255 from fadeTime on.
int32_t hud_FadeByte(int32_t elapsed, int32_t fadeTime);

// Save games: a 16-byte block, its first word the waypoint indicator switch.
struct HudSaveEntry
{
    int32_t offset, count, size;
};
// 1 when the 16 bytes were written; the entry notes where.
int hud_SaveBlock(FILE* file, HudSaveEntry* entry);
// 1 when the block was read back; 0 for a short, oversized or bad entry.
int hud_LoadBlock(FILE* file, const HudSaveEntry* entry);
