// Item definitions from "items.def" (and, in folder mode, the loose "*.nsi"
// files before it), their display names and the hit-point table
// "hparmdta.csv": one growable array kept for the whole run. A keyword the
// reader does not know inside a record stops the reading of that file, and
// the error log says where.
#pragma once
#include <cstdint>

#include "render/models/gpmhooks.h"

struct Dcb;
struct Orient;
struct NetStateCursor;
struct TextResource;
struct ModelHeader;
struct TokenLine;

typedef void (*ItemEventFn)(Dcb* object, int32_t event, int32_t argument);
typedef void (*ItemInitFn)(Dcb* object);
typedef void (*ItemTargetFn)(Dcb* object, int32_t unused, Orient* place, Dcb** target);
typedef int32_t (*ItemNetStateFn)(NetStateCursor* cursor);
typedef void (*ItemMoveFn)(Dcb* object);
typedef void (*ItemHookFn)();
// The three callbacks of a control type: the command handler (non-zero when
// it took the command), the end of every input pass, and the camera (1 when
// it placed the camera).
typedef int (*ItemCommandFn)(int32_t id, int32_t arg1, int32_t arg2, int32_t arg3, int32_t reverse);
typedef void (*ItemPassFn)();
typedef int (*ItemCameraFn)(Dcb* body, Orient* out);

// ItemKind
enum : int32_t
{
    ITEM_VEHICLE = 1,
    ITEM_DECORATION = 2,
    ITEM_PERSON = 3,
    ITEM_MARKER = 4,
    ITEM_BUILDING = 5,
    ITEM_OBJECT = 6,
    ITEM_EFFECT = 8,
};

enum
{
    ITEM_SOUNDLOOPS = 7,
    ITEM_ADDEWEAPS = 4,
    ITEM_DEATHFX = 5,
    ITEM_SOUND_TRIGGERS = 17,
    ITEM_HUSK_SUB_PARTS = 16,
};

struct ItemDeathFx
{
    uint8_t used;
    char effect[32];
    char node[19];
    float time; // fraction of the death
};

struct ItemDef
{
    char name[32]; // at most 30 characters; the display name after item_LoadNames
    char sid[8];
    int32_t id; // short id: the file's id minus 100000
    uint32_t attrib; // ItemAttrib
    int32_t kind; // ItemKind, 0 when not given
    char graphic[16];
    char husk[16];
    char husk_final[16];
    char graphic_enemy[16];
    char shadow[16];
    char husk_shadow[16];
    char anim_def[16];
    char virtual_display[16];
    ModelHeader* model_normal;
    ModelHeader* model_husk;
    ModelHeader* model_husk_final;
    ModelHeader* model_enemy;
    uint8_t husk_sub_parts;
    uint8_t husk_sub_part_types[ITEM_HUSK_SUB_PARTS];
    void* shadow_model;
    ModelHeader* husk_shadow_model;
    float shadow_params[4];
    int32_t loaded_word;
    ModelHeader* model_display;
    char ai_function[8]; // class tags, NUL-padded, at most 7 characters
    ItemEventFn event_handler;
    char render_function[4]; // four characters, not NUL-terminated when all are used
    // From the render class: the draw hook that replaces the level draw
    // hooks of the item's models, and the control hook its draw runs.
    ModelDrawHook render_draw;
    ModelControlHook render_control;
    ItemInitFn init_handler;
    ItemTargetFn target_handler;
    char move_function[8];
    ItemMoveFn move_fn;
    int32_t move_param;
    char disk_function[8];
    ItemNetStateFn netstate_handler;
    char input_function[8];
    ItemCommandFn control_command;
    ItemPassFn control_pass;
    ItemCameraFn control_camera;
    int16_t radar_signature;
    int16_t heat_signature;
    float kz;
    int16_t hp; // 0 = indestructible
    int16_t mana;
    int16_t armor[2];
    int16_t score;
    uint8_t unit_type;
    // Not 0: a carrier of linked guns, the vehicles of its link byte (the
    // placement's second byte) riding on its "agun" nodes.
    uint8_t linked_guns;
    // Bit n: model node n (1..31) breaks off when a blast reaches its centre.
    uint32_t breakable_parts;
    float husk_swap_at;
    float husk_swap_at_sec;
    int32_t destroy_timing[3]; // ticks
    int16_t reverb;
    int16_t music;
    int32_t effect_word;
    uint32_t scale; // 16.16, 0 = unscaled
    float debris_scale;
    char soundloop[ITEM_SOUNDLOOPS][24];
    void* soundloop_triggers[ITEM_SOUNDLOOPS];
    char addeweap_points[ITEM_ADDEWEAPS][11];
    int32_t addeweap_ids[ITEM_ADDEWEAPS];
    uint8_t addeweap_nodes[ITEM_ADDEWEAPS];
    int32_t foliage_debris; // 1..8 = a foliage debris set, 0 = none
    char particlefx[32];
    char particlefx2[16];
    char particledeath[32];
    char particlefire[32];
    char particleother[32];
    char particlefinale[32];
    char particlespawn[32];
    char textid[32];
    char sounddeath[32];
    ItemDeathFx deathfx[ITEM_DEATHFX];
    char ups_pfx[55];
    uint8_t target_node;
    uint8_t look_node;
    uint8_t parent_flag;
    char primary_weapon[32];
    char ammo_closeattack[32];
    char ammo_marker3[32];
    char ammo_easyrocket[32];
    char ammo_advancedrocket[32];
    char launchups_closeattack[16];
    char launchups_rocket[16];
    char launchups_marker3[16];
    char interrupt_sound_id[24];
    char interrupt_sound_id2[24];
    char SSNightDead[24];
    char SSFallDead[24];
    char SSFallAlive[24];
    char SSLFootGND[24];
    char SSRFootGND[24];
    char SSLFootOBJ[24];
    char SSRFootOBJ[24];
    char SSFootWater[24];
    char SSAudio1[24];
    char SSAudio2[24];
    char SSAudio3[24];
    char SSAudio4[24];
    char SSAudio5[24];
    char SSAudio6[24];
    void* sound_triggers[ITEM_SOUND_TRIGGERS];
    int32_t class_params[5];
};

extern ItemDef* ItemDefs; // the definition array (heap tag "Item Defs")
extern int32_t ItemDefCount; // records used
extern int32_t ItemDefAllocated; // records allocated

enum
{
    ITEM_DEFS_INITIAL = 1000,
    ITEM_DEFS_GROW = 50
};

// ItemAttrib
enum : uint32_t
{
    ITEMA_MOVECB = 0x1, // touching it runs the flag and carry rules
    ITEMA_POWERUP = 0x2,
    ITEMA_WEAPON_STORE = 0x20, // a manned gun that carries its own ammunition
    ITEMA_DOOR = 0x80,
    ITEMA_NO_TARGET = 0x100,
    ITEMA_LANDABLE = 0x200,
    ITEMA_MISSILE = 0x400,
    ITEMA_FAST_ROPE = 0x1000, // an AI helicopter that draws its winch rope
    ITEMA_TAKEABLE = 0x2000,
    ITEMA_GOAL = 0x8000, // a goal object of the mission
    ITEMA_4TEAM = 0x10000,
    ITEMA_CHANGE_TEAM = 0x20000,
    ITEMA_SPAWN_POINT = 0x40000,
    ITEMA_AIDATA = 0x100000,
};

// A door-bearing definition's door count and its first door node, the two
// low bytes of the first class word.
inline int32_t item_DoorCount(const ItemDef* def)
{
    return ((const uint8_t*)&def->class_params[0])[0];
}

inline int32_t item_FirstDoorNode(const ItemDef* def)
{
    return ((const uint8_t*)&def->class_params[0])[1];
}

// Allocates the array and reads the file through the keyed definition reader.
// In folder mode every "*.nsi" file of the working folder is read first, as
// plain text from the disk, in the order the folder lists them; a record
// still open at the end of one of them is closed there, and a file that
// cannot be read is logged and passed over. 1 (a file that cannot be read
// leaves the array empty).
int item_LoadDefs(const char* fileName, uint32_t key);
// "STR_ITM%04i" of the short id in section "Item Names" replaces the name
// when the table has it.
void item_LoadNames(const TextResource* table);
// Lines of five integers: 1,000,000 + short id, hit points, second armour
// value, first armour value, score. Values replace those of "items.def".
int item_LoadHpArmour(const char* fileName, uint32_t key);
// Index of the first definition with that short id, 0 when none.
int32_t item_IndexById(int32_t id);
// The same, but -1 when no definition has the id (0 is then a real match).
int32_t item_FindById(int32_t id);
// Loads the models of the definition with that short id; an id no
// definition has loads nothing. The index, or -1.
int32_t item_EnableById(int32_t id);
// Index of the first definition with that name (case ignored), -1 when none.
int32_t item_IndexByName(const char* name);
// Appends one zeroed definition (growing the array as "begin" does); null
// when no memory is left.
ItemDef* item_NewDef();
// The reader's line callback: 0, or 1 for a key it does not know in a record.
int item_DefLine(TokenLine* line, int32_t lineNumber);
// Rebinds the object to the definition of its type index: handlers, move
// function (not the move word), models, timers, hit points; then the init
// handler. Nothing for index 0 or past the last definition.
void dcb_BindItemDef(Dcb* object);
// Loads the definition's models on first use; an index outside the array is
// logged and ignored.
void dcb_EnableItemType(int32_t index);
// Mission teardown: the loaded models are forgotten.
void item_ForgetModels();
// Mission start: every non-empty sound name of every definition (the seven
// loops, the two interrupt sounds, the death sound and the 14 SS names) is
// resolved into its trigger through the audio's lookup hook; an empty or
// unmatched name, or no hook, gives null.
void item_ResolveSounds();
extern void* (*ItemSoundTriggerHook)(const char* name);
// Enables the common definition (short id 1904) and keeps its index.
int32_t item_EnableCommonType();
// Frees the array (tests; the game keeps it to the end).
void item_FreeDefs();
