// Power-ups: items that give the person who touches them health, mana,
// ammunition or a weapon, and may come back after a while. What each gives
// is a PowerUpDef read from "powerup.def" at mission start and bound to the
// item definitions by name; the two actions "pickup" and "respawn" say what
// they sound and look like, and their functions powerup_pickup and
// powerup_respawn do the work.
#pragma once
#include <cstdint>

#include "core/lineread.h"

struct ActionDef;
struct Dcb;
struct NetStateCursor;
struct ItemDef;

enum
{
    POWERUP_MAX_DEFS = 64,
    POWERUP_NAME = 32, // at most 16 characters are kept
    POWERUP_NAME_KEPT = 16,
    POWERUP_AMMO_CLASSES = 30,
    POWERUP_FRAMES_PER_SECOND = 62,
    POWERUP_REFUSAL_TICKS = 186, // the refusal sound's least spacing
    POWERUP_NET_VALUE = 20, // the state message's value byte for a power-up (no other class uses 20)
    POWERUP_NET_BYTES = 1, // its class part: 1 shown, 0 taken (hidden)
};

struct PowerUpDef
{
    char name[POWERUP_NAME];
    ActionDef* pickup;
    ActionDef* respawn;
    int32_t respawn_time; // seconds; 0: it does not come back
    int32_t hp; // -1 heal to the maximum; n > 0 add n
    int32_t mana; // -1 fill; n add n
    int32_t weapon; // weapon id; 0 none; -1 "all" (gives nothing here)
    int32_t allammo; // 1 refills every ammunition of the person
    int32_t ammo[POWERUP_AMMO_CLASSES]; // per AmmoClass id: -1 fill, n add n
    int32_t max_respawns; // appearances; 0 unlimited
};

extern PowerUpDef* PowerUpDefs; // the table (tag "PowerUp Defs")
extern int32_t PowerUpDefsAllocated;
extern int32_t PowerUpDefCount; // stored

// "powerup.def" through the keyed reader: a counting pass allocates the
// table once (at most 64), the second pass parses. The reader's error when
// the first pass fails, else 0. Problems are logged and reading goes on.
int powerup_LoadDefs(const char* fileName, uint32_t key);
// The parser of one line (null after the last); a test feeds it lines.
int powerup_ParseLine(TokenLine* line, int32_t lineNumber);
// Resets the parser before a pass (the loader does it).
void powerup_BeginParse();
// Frees the table; both counts 0 (mission teardown and shutdown).
void powerup_FreeDefs();
// The definition of that name (case ignored); null when none.
PowerUpDef* powerup_FindDef(const char* name);

// A power-up object's words, kept in its class block.
struct PowerUpState
{
    int32_t def; // PowerUpDefs index + 1; 0 none
    int32_t countdown; // frames until it comes back; -1 none running
    int32_t appearances; // left; -1 unlimited
    int32_t effectPoint; // the model's "EFFECT" point, 1-based; 0 none
    int32_t idleEffect; // the item's idle effect (stock handle); 0 none
    int32_t idlePoint; // model point of the idle effect, 1-based; 0 none
    int32_t weapon; // the weapon id it gave
    int32_t light; // light handle; 0 none
};
PowerUpState* powerup_State(Dcb* object);
const PowerUpDef* powerup_DefOf(Dcb* object);

// Every in-use moving object whose item has the power-up flag is set up
// (mission start, after the objects are placed).
void powerup_SetupAll();
// Binds the object to its definition (by the item's power-up name); an
// object whose item names no known definition is removed.
void powerup_Setup(Dcb* object);
// The item handler of power-up item definitions, and the defaults a weapon's
// pick-up item gets.
void powerup_ItemInit(Dcb* object);
void powerup_ItemDefaults(ItemDef* def);
// A person touched the object: its pickup action's function runs.
void powerup_Touch(Dcb* person, Dcb* object);
// The object's move function: the respawn countdown on the game's server.
void powerup_Think(Dcb* object);
// The named action functions.
int powerup_pickup(ActionDef* action, void* object, Dcb* person);
int powerup_respawn(ActionDef* action, void* object, Dcb* unused);

// The save hook of the power-up class: the two words a saved game keeps of a
// power-up object (the respawn countdown and the appearances left), and the
// restore, which with flag 0 sets the object up again keeping them (while
// the countdown runs the object stays hidden).
enum { POWERUP_SAVED_WORDS = 2 };
void powerup_SaveWords(Dcb* object, int32_t out[POWERUP_SAVED_WORDS]);
void powerup_Restore(Dcb* object, const int32_t words[POWERUP_SAVED_WORDS], int32_t flag);
// The object record's class part of the power-up items (disk function
// "POWERUP"): the two words at record offsets 600 and 604, where only a
// person's record keeps anything.
enum { POWERUP_RECORD_AT = 600 };
int powerup_SaveClass(Dcb* object, uint8_t* record, int32_t direction);
// Installs it as the "POWERUP" class hook of the saved game's objects.
void powerup_InstallSaveHook();

// The power-up's part of an object-state message (value POWERUP_NET_VALUE,
// one byte: 1 shown, 0 taken). The server sends it whenever one is taken and
// hidden or comes back; a client hides or shows its copy and keeps a hidden
// one from being taken until the server shows it again. -1 for another
// value, a short or bad byte or an object without a definition.
int32_t powerup_NetState(NetStateCursor* cursor);
// The class part as the client reads it: 0 with 1 (shown) or 0 (taken) in
// *shown, or -1 when it is not exactly one byte of 0 or 1.
int32_t powerup_ReadNetState(const uint8_t* data, int32_t length, int32_t* shown);
