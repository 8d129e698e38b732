// Weapon types: every hand weapon, thrown weapon and carried device is one
// record of a table of 60 filled from "weapon.def" at every mission start.
// The weapon id used in objects, commands, messages and statistics is the
// record's index; record 0 is "null" and never a real weapon.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math.h"

struct ActionDef;
struct AnimController;
struct ModelHeader;
struct TokenLine;
struct WsndTrigger;

enum
{
    WPN_TABLE_SIZE = 60,
    WPN_NAME = 32,
    WPN_POINT_NAME = 16,
    WPN_SOUND_NAME = 24,
    WPN_ICON_NAME = 32,
    WPN_ANIM_FILE = 255,
    WPN_SIGHTS = 4,
    WPN_ACTIONS = 9,
    WPN_CATEGORIES = 10,
    WPN_RANKS = 18,
    WPN_CLASSES = 30, // AmmoClass ids 0..29
    WPN_DROP_ENTRIES = 40,
    WPN_DROP_STEP = 25, // whole units between drop-table entries
    WPN_ITEM_BASE = 9900,
    WPN_ITEM_LAST = 9999,
};

// Degrees to BinAngle.
constexpr int32_t WPN_DEGREE = 11930464;

// WeaponAction: the nine weapon states.
enum : int32_t
{
    WA_IDLE = 0,
    WA_EMPTYIDLE = 1,
    WA_FIRE = 2,
    WA_RECOIL = 3,
    WA_RELOAD = 4,
    WA_EMPTY = 5,
    WA_SWITCHTO = 6,
    WA_SWITCHFROM = 7,
    WA_SWITCHRANK = 8,
};

// WeaponFlag
enum : uint32_t
{
    WF_SCOPED = 0x1,
    WF_SIGHTED = 0x2,
    WF_UNDERWATER = 0x4,
    WF_AUTOLOB = 0x8,
    WF_NOCLIPSNODRAW = 0x10,
    WF_BURST = 0x20,
    WF_NOTDROPABLE = 0x40,
    WF_EMPLACED = 0x80,
    WF_AUTO = 0x100,
    WF_NORANGECHECK = 0x200,
    WF_PRIMARY = 0x400,
    WF_SECONDARY = 0x800,
    WF_SNIPER = 0x1000,
    WF_OKWHILEJUMPING = 0x2000,
};

// weapon_class
enum : int32_t
{
    WCLASS_ACCESSORY = 0,
    WCLASS_PRIMARY = 1,
    WCLASS_SECONDARY = 2,
    WCLASS_GRENADE = 3,
};

struct WpnNameBit
{
    const char* name;
    uint32_t bit;
};
extern const WpnNameBit WeaponFlagNames[14];
// AmmoClass names with their ids (1..29).
extern const WpnNameBit AmmoClassNames[29];
extern const char* const WeaponActionNames[WPN_ACTIONS];

// A HUD picture: texture binding and size; the file it came from.
struct WpnIcon
{
    uint32_t texture; // 0 without a graphics device
    int32_t width, height;
    char file[WPN_ICON_NAME];
};

struct WpnSight
{
    uint32_t texture;
    uint32_t material; // material flag word of the blend
    int32_t x, y, w, h;
    int32_t slide; // slide value
    uint8_t scale; // scale flag
    uint8_t slideOn; // slide flag
    char file[WPN_ICON_NAME];
};

struct WeaponType
{
    int32_t category; // 0..9, the slot column
    int32_t rank; // 0..17 within the category
    int32_t statid;
    int32_t clipsize; // -1: no clip, shots come straight from the reserve
    int32_t startrounds;
    int32_t classrounds[4]; // cqb, medic, sniper, gunner; 0 = startrounds
    int32_t round_type; // AmmoDef index, -1 none
    uint32_t flags; // WF_*
    uint32_t charfilter; // 1 cqb, 2 medic, 4 sniper, 8 gunner
    int32_t scope_max_zero;
    int32_t scope_max_mag;
    int32_t zeroStep; // whole units per zero setting
    int32_t special_hold;
    int32_t attack_anim;
    int32_t run_anim;
    int32_t error_up; // 16.16
    int32_t error_hip; // 16.16
    int32_t itemType; // item id of the weapon's pick-up item
    int32_t ammoclass; // AmmoClass id, 0 none
    int32_t clipslot; // 0 own clip, 1..9 shared clip
    int32_t roundsPerShot; // reserve units one shot uses
    int32_t pos[6]; // x y z (whole units), yaw pitch roll (BinAngle)
    int32_t viewPos[6];
    int32_t tpos[6];
    BinAngle targetpitchmax;
    BinAngle targetpitchmin;
    BinAngle targetyawrange[2];
    float renderfov;
    ModelHeader* gfx1;
    ModelHeader* gfx1alt;
    ModelHeader* gfx3;
    ModelHeader* gfxhands;
    AnimController* animObject;
    WpnIcon crosshair;
    WpnIcon hudicon;
    WpnSight sights[WPN_SIGHTS];
    int32_t sightCount;
    WpnIcon hudclipgfx;
    int32_t hudclipPos[2];
    WpnIcon hudrndgfx;
    int32_t hudrndPos[4];
    const WsndTrigger* soundfireloop;
    const WsndTrigger* soundtrailoff;
    const WsndTrigger* soundhead;
    ActionDef* actions[WPN_ACTIONS];
    uint8_t launchPointIndex; // 1-based model point on gfx3, 0 none
    uint8_t scopePointIndex;
    uint8_t hudrndCount;
    char name[WPN_NAME]; // "" = free record
    char launchuserpoint[WPN_POINT_NAME];
    char soundfireloopName[WPN_SOUND_NAME];
    char soundtrailoffName[WPN_SOUND_NAME];
    char soundheadName[WPN_SOUND_NAME];
    char loadout_menu_icon[WPN_NAME + 1]; // room for 32 characters and the end
    const char* loadout_menu_textid;
    const char* attachtextid;
    int32_t weapon_class; // WCLASS_*
    int32_t loadout_selectable;
    int32_t loadout_subclasses;
    BinAngle dropTable[WPN_DROP_ENTRIES];
    int32_t cycleTicks; // frames per shot
};

extern WeaponType WeaponTable[WPN_TABLE_SIZE];
// Carry maximum per AmmoClass id; kept from mission to mission.
extern int32_t ammoclass_max_carry[WPN_CLASSES];
// Set once the weapons have been read in this run: item binding happens
// only before it.
extern int32_t WeaponsLoadedOnce;

// Program start (and tests): the carry maxima, the item binding and its
// offset start again.
void wpn_ResetRun();
// Clears the table, names record 0 "null" and finishes it like a weapon.
void wpn_ResetTable();
// Mission start, after the ammunition: the table is cleared and read, the
// weapons' animations reset and "Weapon Table CRC: %x" logged. The reader's
// result. The power-ups follow, then wpn_MissionFinish.
int wpn_MissionLoad(const char* fileName, uint32_t key);
// The sounds preloaded, model points bound and drop tables built.
void wpn_MissionFinish();
// Reads the file through the keyed definition reader. The reader's result.
int wpn_LoadDefs(const char* fileName, uint32_t key);
int wpn_ParseDefLine(TokenLine* line, int32_t lineNumber);
// Composes "weapon.def: <weapon>[ in item <item>][ with param <p>][: <msg>]"
// for the error log; nothing while reports are off.
void wpn_DefError(const char* weapon, const char* item, const char* param, const char* message);
void wpn_ResetAnimObjects();
void wpn_BindModelPoints();
void wpn_BuildDropTables();
// Sight elevation for a range (16.16); *drop gets the drop (16.16).
BinAngle wpn_DropAngle(const WeaponType* weapon, int32_t range, int32_t* drop);
void wpn_PreloadSounds();

WeaponType* wpn_GetType(int32_t id); // ids 1..59 with a name
int32_t wpn_IdOf(const WeaponType* weapon); // -1 outside the table
int32_t wpn_FindIndex(const char* name);
WeaponType* wpn_FindByName(const char* name);
WeaponType* wpn_FindByStatId(int32_t statid);
int32_t wpn_GetRoundType(int32_t id);
// Lowers the angle to the upper limit, then raises it to the lower one
// (signed comparison); 1 when it changed.
int wpn_ClampAim(BinAngle* angle, BinAngle upper, BinAngle lower);

// The integrity challenge: a record's checksum over its data fields only
// (no models, controllers, actions, textures or text pointers, which differ
// from machine to machine and with the graphics device), and the table's.
uint32_t wpn_RecordChecksum(int32_t id);
uint32_t wpn_TableCrc();
// The bytes the record checksum covers (tools and tests); their count.
size_t wpn_RecordBytes(const WeaponType* weapon, uint8_t* out, size_t cap);

// AmmoClass id of a name, 0 when unknown (case ignored).
int32_t ammo_FindClass(const char* name);

// Installed by the front end: the player's face choice is 2 in a network
// game (then "gfx1b" replaces "gfx1a"). Null: never.
extern int (*WpnUseAltFace)();

