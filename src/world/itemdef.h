// Item definitions from "items.def", their display names and the hit-point
// table "hparmdta.csv". Least form until the world is built: the record holds
// the fields start-up and the binding of class tags need, the reader stores
// those and accepts (without storing) the other keywords of the format; a
// keyword it does not know inside a record stops the reading, as the full
// reader will.
#pragma once
#include <cstdint>

struct Dcb;
struct Orient;
struct NetStateCursor;
struct TextResource;

typedef void (*ItemEventFn)(Dcb* object, int32_t event, int32_t argument);
typedef void (*ItemInitFn)(Dcb* object);
typedef void (*ItemTargetFn)(Dcb* object, int32_t unused, Orient* place, Dcb** target);
typedef int32_t (*ItemNetStateFn)(NetStateCursor* cursor);
typedef void (*ItemMoveFn)(Dcb* object);
typedef void (*ItemHookFn)();

// ItemKind
enum : int32_t {
    ITEM_VEHICLE = 1,
    ITEM_DECORATION = 2,
    ITEM_PERSON = 3,
    ITEM_MARKER = 4,
    ITEM_BUILDING = 5,
    ITEM_OBJECT = 6,
    ITEM_EFFECT = 8,
};

struct ItemDef
{
    char name[32]; // at most 30 characters; the display name after item_LoadNames
    char sid[8];
    int32_t id; // short id: the file's id minus 100000
    uint32_t attrib;
    int32_t kind;
    char graphic[16];
    char ai_function[8]; // class tags, NUL-padded, at most 7 characters
    ItemEventFn event_handler;
    char render_function[4]; // four characters, not NUL-terminated when all are used
    ItemHookFn render_hooks[2];
    ItemInitFn init_handler;
    ItemTargetFn target_handler;
    char move_function[8];
    ItemMoveFn move_fn;
    int32_t move_param;
    char disk_function[8];
    ItemNetStateFn netstate_handler;
    char input_function[8];
    ItemHookFn control_handlers[3];
    int16_t hp;
    int16_t armor[2];
    int16_t score;
};

extern ItemDef* ItemDefs; // the definition array (heap tag "Item Defs")
extern int32_t ItemDefCount; // records used
extern int32_t ItemDefAllocated; // records allocated

enum { ITEM_DEFS_INITIAL = 1000, ITEM_DEFS_GROW = 50 };

// Allocates the array and reads the file through the keyed definition reader.
// 1 (a file that cannot be read leaves the array empty).
int item_LoadDefs(const char* fileName, uint32_t key);
// "STR_ITM%04i" of the short id in section "Item Names" replaces the name
// when the table has it.
void item_LoadNames(const TextResource* table);
// Lines of five integers: 1,000,000 + short id, hit points, second armour
// value, first armour value, score. Values replace those of "items.def".
int item_LoadHpArmour(const char* fileName, uint32_t key);
// Index of the first definition with that short id, 0 when none.
int32_t item_IndexById(int32_t id);
// Index of the first definition with that name (case ignored), -1 when none.
int32_t item_IndexByName(const char* name);
// Frees the array (tests; the game keeps it to the end).
void item_FreeDefs();
