// The mission script: a small IF / THEN / ELSE / ENDIF language compiled from
// "game.wac" and the mission's own ".wac" into one code area of 32-bit words,
// and the interpreter that runs one pass over it every 64 game updates.
//
// Argument words cannot hold addresses on a 64-bit machine, so each one names
// a slot instead: the high byte says which table (WACARG_*), the low 24 bits
// the index in it. The interpreter turns a slot back into an address, and a
// slot outside its table reads as a zero word.
#pragma once
#include <cstddef>
#include <cstdint>

enum
{
    WAC_CODE_WORDS = 4096, // 16384 bytes
    WAC_CODE_LIMIT = 4084, // compiling stops once the cursor passes this word
    WAC_NUMBERS = 512,
    WAC_STRING_SPACE = 4096,
    WAC_STRING_MARGIN = 16,
    WAC_MAX_IFS = 1024,
    WAC_MAX_BLOCKS = 50,
    WAC_TOKEN = 64,
    WAC_MAX_ARGS = 6,
    WAC_CONDITIONS = 38,
    WAC_ACTIONS = 83,
    WAC_SYSVARS = 46,
    WAC_GAME_VARS = 256,
    WAC_WEAPON_KINDS = 10,
    WAC_SQUAD_SLOTS = 4,
    WAC_STATE_BYTES = 6300,
    WAC_ERROR_TEXT = 256,
    WAC_SOUND_TRIGGERS = 256, // sound triggers one load's scripts can name
};

enum : uint32_t
{
    WAC_END_MARK = 0x78787878u,
    WAC_OP_JUMP = 0x45, // 'E'
    WAC_OP_IF = 0x49, // 'I'
    WAC_OP_THEN = 0x54, // 'T'
    WAC_CALL_ACTION = 0x8000u, // bit 15
    WAC_CALL_NOT = 0x80000000u, // bit 31
    WAC_COMBINE_AND = 0x41,
    WAC_COMBINE_OR = 0x4F,
    WAC_COMBINE_XOR = 0x58,
};

// Argument slot tables (high byte of an argument word).
enum : uint32_t
{
    WACARG_ZERO = 0, // the shared zero word
    WACARG_V = 1, // MissionVars
    WACARG_G = 2, // GameVars
    WACARG_SYS = 3, // system variables
    WACARG_NUM = 4, // number space
    WACARG_STR = 5, // byte offset into the string space
    WACARG_MUSIC = 6, // music script global n
};
inline uint32_t wac_Arg(uint32_t table, uint32_t index)
{
    return (table << 24) | (index & 0xFFFFFFu);
}

// The system variables, in table order.
enum
{
    WSV_RESULT,
    WSV_TICKS,
    WSV_GAMEOVER,
    WSV_WIN,
    WSV_LOSE,
    WSV_SQUADSSN,
    WSV_SQUADWHO,
    WSV_WIND,
    WSV_NEARTSSN,
    WSV_NEARDIST,
    WSV_NEARTYPE,
    WSV_NEARSSN,
    WSV_NEARATMAX,
    WSV_NEAREDMAX,
    WSV_NEAREDMIN,
    WSV_NEARFLYING,
    WSV_NEARGUARD,
    WSV_NEARBLIND,
    WSV_NEARCOWARD,
    WSV_NEARWP,
    WSV_NEARSUBWP,
    WSV_NEARGROUP,
    WSV_NEARTEAM,
    WSV_NEARMODE,
    WSV_NEARMOVE,
    WSV_NEARFACE,
    WSV_NEARHP,
    WSV_NEARFIRE,
    WSV_DEADDIST,
    WSV_DEADTYPE,
    WSV_DEADSSN,
    WSV_DEADMOVE,
    WSV_DEADGROUP,
    WSV_BADDIST,
    WSV_BADTYPE,
    WSV_BADSSN,
    WSV_BADMOVE,
    WSV_BADGROUP,
    WSV_SEATBELT,
    WSV_HEALTH,
    WSV_MANA,
    WSV_MOVE,
    WSV_FACE,
    WSV_SSN,
    WSV_TSSN,
    WSV_RND,
};

// What a handler is called with: the value behind each argument (never null;
// a missing or string argument points at a zero word) and, for string
// arguments, the text ("" otherwise).
struct WacCall
{
    int32_t* v[WAC_MAX_ARGS];
    const char* s[WAC_MAX_ARGS];
    int32_t count;
};
typedef int32_t (*WacHandler)(WacCall* call);

struct ScriptKeyword
{
    char name[12];
    WacHandler handler;
    int32_t paramCount;
};
extern const ScriptKeyword WacConditions[WAC_CONDITIONS];
extern const ScriptKeyword WacActions[WAC_ACTIONS];
// The keyword a call word names (bit 15: an action, else a condition; the row
// in bits 0..14), null when the row is past its table.
const ScriptKeyword* wac_CallKeyword(uint32_t word);
extern const char WacSysVarNames[WAC_SYSVARS][12];

// Name lookups of other subsystems the compiler asks; a null entry knows no
// names. Results: animation id or -1, ammunition index or 0, effect handle or
// 0, sound trigger or 0, music global n present (non-zero) or not.
struct WacNameLookups
{
    int32_t (*anim)(const char* name);
    int32_t (*ammo)(const char* name);
    int32_t (*effect)(const char* name);
    int32_t (*sound)(const char* name);
    int32_t* (*music)(int32_t index); // null when no music plays
};
extern WacNameLookups WacLookups;
// The face expression index of a name ("HAPPY"), -1 when unknown.
int32_t wac_FaceExpression(const char* name);

// ---- code area and compile state (shared by both files of a load) ----
extern uint32_t WacCode[WAC_CODE_WORDS];
extern int32_t WacCodeLength; // words up to and including the end mark; 0 = nothing loaded
extern int32_t WacIfCount;
extern int32_t WacNumbers[WAC_NUMBERS];
extern int32_t WacNumberCount;
extern char WacStrings[WAC_STRING_SPACE + WAC_STRING_MARGIN];
extern int32_t WacStringUsed;
extern char WacErrorText[WAC_ERROR_TEXT]; // the first error of the load, "" when none
// Called for every compile error (the first is also kept in WacErrorText),
// so a tool can list them all; null by default.
extern void (*WacErrorHook)(const char* fileName, int32_t line, const char* message);

// Resets the compile state: no code, no IFs, number word 0 = 0, empty
// strings, no error.
void wac_ResetCompiler();
// Compiles length bytes of source at the cursor (a word index, advanced past
// what is written). 0 when the text was compiled to its end, 1 after "Over
// Buffersize". Errors never stop the compilation.
int wac_Compile(const char* fileName, int32_t* cursor, int32_t limit, const char* text, int32_t length);
// Writes the end mark at the cursor and makes the code runnable.
void wac_FinishCode(int32_t cursor);

// ---- run-time state ----
extern int32_t GameVars[WAC_GAME_VARS];
extern int32_t WacSysVars[WAC_SYSVARS];
extern int32_t WacCurrentIf;
extern int32_t WacUpdateCounter;
extern int32_t WacTicks;
extern int32_t WacConditionTimes[WAC_MAX_IFS];
extern uint32_t WacRandomState;
extern int32_t WacWeaponFired[WAC_WEAPON_KINDS];
extern int32_t WacBlockFire[WAC_WEAPON_KINDS];
struct SquadEvent
{
    int32_t eventId;
    int32_t missionId;
    int32_t who;
    int32_t lifetime; // script ticks left; 0 = free
};
extern SquadEvent WacSquadEvents[WAC_SQUAD_SLOTS];
extern int32_t WacSquadLastMatched; // slot index, -1 none
extern int32_t WacColourFadeTime; // world ticks
extern int32_t WacForceAnimation; // 0 = off
extern uint8_t MoveFaceTable[256];

// ---- the radio voice ----
struct SoundObject;
struct SoundTrigger;
struct Dcb;
struct RadioVoice
{
    SoundObject* wave; // a file wave the voice owns; null for a trigger's sound
    uintptr_t channel; // the playing wave's handle, 0 when silent
    const Dcb* source; // where the wave is heard from; null or the player: no distance
    const Dcb* talker; // the person shown speaking, may be null
    int32_t pitch; // 16.16
    int32_t range; // 16.16 distance at which the wave falls silent
    int32_t volume; // 0..255
};
extern RadioVoice WacRadio;
// A radio message of the network game: heard positionally at the speaker
// while a wave still plays, else the voice's new wave (the trigger picks the
// sound, its pitch, volume and range; the speaker is source and talker).
void wac_PlayRadioWave(SoundTrigger* trigger, const Dcb* speaker);
// Plays the sound in slot 0 at the distance, pan and fall-off volume of the
// voice's source; keeps the handle.
void wac_StartRadioWave(SoundObject* sound);
// The script's file waves: the current wave stops, the file is loaded and
// played from source (null: the player) with the talker shown speaking,
// falling silent at rangeUnits, at the dialogue level's voice volume. 0, or
// 1 when the file cannot be loaded or this machine presents no sound.
int32_t wac_PlayFileWave(const char* file, const Dcb* source, const Dcb* talker, int32_t rangeUnits);
// Once a frame: a wave whose source is gone or dead stops; a finished wave is
// freed; a playing one follows its source's distance and side.
void wac_UpdateRadio();
// Stops and frees the wave; no source or talker (script load and teardown).
void wac_StopRadio();

// Sound triggers by the numbers scripts hold: 1.., 0 for none or when the
// table is full; the table empties at every script load.
int32_t wac_SoundTriggerNumber(SoundTrigger* trigger);
SoundTrigger* wac_SoundTrigger(int32_t number);
void wac_ClearSoundTriggers();
// A compass bearing in degrees (0 north, 90 east) as the heading a person
// wants: ((90 - degrees) x 65536 / 360, truncated) x 65536.
int32_t wac_BearingToHeading(int32_t degrees);
// Fills every lookup the tests have not set with the game's: animations by
// name, ammunition, effect stock handles and sound triggers.
void wac_UseGameLookups();

// Compiles "game.wac" then the mission's script (MissionFileName with its
// extension replaced by "wac"), resets the run-time state (GameVars kept
// when MissionEndCode is 8) and runs the first pass with "ticks" 0.
int wac_Load();
// The same from two source texts in memory (either may be null).
int wac_LoadSources(const char* gameText, int32_t gameLength, const char* missionName,
    const char* missionText, int32_t missionLength);
// Once per game update: every 64th runs a pass.
int wac_Tick();
// One pass from the given word.
int wac_Run(int32_t first);
void wac_RefreshSysVars();
void wac_Free();
void wac_SaveState(uint8_t* dest); // WAC_STATE_BYTES
void wac_RestoreState(const uint8_t* src);
int32_t wac_PostSquadEvent(int32_t missionId, int32_t who, int32_t eventId, int32_t lifetime);
// One step of the script's random generator: r in 1..n (1 for n 0 or 1).
int32_t wac_Random(int32_t n);

// ---- compiled code file ----
// "WACC", version 1, then the code words, the number space and the string
// space, each with its count; little-endian. The reader refuses counts
// beyond the tables, a code area without its end mark, jumps that do not go
// forward inside the code and calls whose arguments run past the end.
int wac_WriteCode(struct ByteBuffer* out);
// Reads a code file into the code area (the compile state is replaced);
// 0, or -1 with the reason in wac_LastLoadError().
int wac_ReadCode(const uint8_t* data, size_t size);
const char* wac_LastLoadError();
// Checks WacCode[0..length) as wac_ReadCode does; 0 or -1.
int wac_CheckCode(const uint32_t* code, int32_t length, char* why, size_t whyCap);
// The text form of one word at pos (its arguments included); returns the
// number of words it took (at least 1).
int32_t wac_Disassemble(const uint32_t* code, int32_t length, int32_t pos, char* out, size_t cap);
