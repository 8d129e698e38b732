// The HUD's two definition files: "hudfx.def" names the 3-D models drawn in
// the player's view, "hudpos.def" holds the layout (where every text, bar and
// icon goes), the fade timing of the weapon and stance pictures, the stance
// colours and the declutter masks. Both are read at every mission start; the
// layout is never cleared, so a key a later file lacks keeps its old value.
#pragma once
#include <cstdint>

#include "core/lineread.h"

struct ModelHeader;

enum
{
    HUD_MODELS = 9, // the HUD model, then power-up models 1 to 8
    HUD_MODEL_NAME = 16, // 15 characters and a terminator
    HUD_STANCES = 5,
    HUD_STANCE_FILE = 13, // 12 characters and a terminator
    HUD_STATEPLATES = 8,
    HUD_LDO_ROWS = 7,
    HUD_DECLUTTER = 23,
    HUD_LAYOUT_KEYS = 123,
};

// The declutter elements, by the index of their mask byte.
enum
{
    HUDDC_MSNTITLE = 0,
    HUDDC_FARPINFO,
    HUDDC_WAYPOINT,
    HUDDC_ALTGRP,
    HUDDC_SPEED,
    HUDDC_TMODE,
    HUDDC_CKPTCOND,
    HUDDC_DMGBAR,
    HUDDC_WPNGRP,
    HUDDC_CFGDISP,
    HUDDC_TRQIND,
    HUDDC_CTAPE,
    HUDDC_LOLLIS,
    HUDDC_HOLEINGRND,
    HUDDC_XHAIRS,
    HUDDC_VELVECT,
    HUDDC_FARPIND,
    HUDDC_TARGDMGDISP,
    HUDDC_SPINMAP,
    HUDDC_TRGTCNT,
    HUDDC_TEAMID,
    HUDDC_PWRBAR,
    HUDDC_CLOCK,
};

struct HudPoint
{
    int32_t x, y;
};

struct HudStanceDef
{
    HudPoint pos;
    char file[HUD_STANCE_FILE];
};

// "hudpos.def". Points are on the virtual 1024 x 768 screen.
struct HudLayout_t
{
    int32_t spinMapX1, spinMapX2, spinMapY1, spinMapY2; // the mini map's corners
    HudPoint weaponName;
    int32_t ammoCountX, ammoCountY;
    HudPoint timeClock;
    int32_t waypointX, waypointY; // right edge
    int32_t titleX, titleY; // right edge
    int32_t pingX, pingY, pingRight;
    int32_t baseAlpha, highAlpha; // 0..255 (the file gives percent)
    int32_t alphaFadeTime; // ticks; 0 switches the fading pictures off
    HudPoint mapCoords;
    int32_t clipDX, clipDY;
    HudPoint weaponIcon;
    HudPoint chatText, sysText;
    HudStanceDef stance[HUD_STANCES];
    HudPoint stancePos;
    HudPoint cargo;
    HudPoint roomTakeDownText, roomTakeDown;
    uint32_t stanceColorGood, stanceColorMiddle, stanceColorBad; // 0x00RRGGBB
    HudPoint scopeRange, binocsRange, scopeZero, scopeMag;
    HudPoint team;
    int32_t healthX, healthY, healthW, healthH;
    int32_t powerX, powerY, powerW, powerH;

    // Keys of the helicopter cockpit and the FARP, kept for the files that
    // carry them; nothing draws them.
    int32_t targetCam[4];
    int32_t chLine, tModeX, tModeY, lModeX, lModeY, bayX, bayY, gearX, gearY, targetsX, targetsY;
    int32_t aglRadius, aglTlx, aglBrx, aglY, aglLen, rocLen, vvr, vvx, vvy, vvLen;
    int32_t landWidth, landX, landY, farpInfoX, farpInfoY, targetNameX, targetNameY;
    HudPoint flagCarrier;
    int32_t ctr, hdtY1, hdtY2, hdtFov, wpc, ti, tiTy, tiBy, gsX, gsY, stateDX, stateDY;
    HudStanceDef statePlate[HUD_STATEPLATES];
    char ahzFront[HUD_STANCE_FILE], ahzBack[HUD_STANCE_FILE];
    int32_t ldo[HUD_LDO_ROWS][3]; // cannon, hydra, stinger, hellfire, artillery, flares; efamsempty (2)
};
extern HudLayout_t HudLayout;

// "hudfx.def": model names and the handles loaded from them.
struct HudModels_t
{
    char names[HUD_MODELS][HUD_MODEL_NAME];
    ModelHeader* handles[HUD_MODELS];
};
extern HudModels_t HudModels;

// One mask byte an element (bit L: shown at declutter level L), and the
// visibility words the drawing reads.
extern uint8_t HudDeclutterMask[HUD_DECLUTTER];
extern int32_t HudDeclutterVisible[HUD_DECLUTTER];
// The key of each element ("HUDDECLUT_SPINMAP" ...), by index.
const char* hud_DeclutterKey(int32_t index);
// Recomputes the visibility words: visible[i] = bit level of mask[i].
void hud_ComputeVisibility(int32_t level);

// The two line callbacks; both always return 0 so reading goes on.
int hud_ModelLine(TokenLine* line, int32_t lineNumber);
int hud_LayoutLine(TokenLine* line, int32_t lineNumber);
// The key at that position of the layout callback's table (NULL past the
// last); the tool lists the keys with it.
const char* hud_LayoutKeyName(int32_t index);

// hud_LoadDefs (hud.h) reads both at mission start: model names to their
// defaults, "hudfx.def", the models, the ping defaults, "hudpos.def", then
// the HUD's per-mission reset.
// Mission end: the model handles are forgotten (the model cache owns them).
void hud_ForgetModels();
// Program start and tests: every layout value, mask and name back to 0.
void hud_ClearDefs();
