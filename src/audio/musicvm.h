// The music script machine: a compiled "SCR0" image run one slice at a time
// by a small stack machine with 32-bit values (true -1, false 0).
//
// Addresses the script sees are 32-bit values in its own address space, so
// every load and store is checked against what it names:
//   0x10000000 + offset  the script image (constants, code)
//   0x20000000 + offset  the data block: globals, then locals
//   0x30000000           the running script instance (reads as zeros)
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/bytebuf.h"

enum : uint32_t
{
    MUSICVM_IMAGE_BASE = 0x10000000u,
    MUSICVM_DATA_BASE = 0x20000000u,
    MUSICVM_INSTANCE = 0x30000000u,
};

enum
{
    MUSICVM_STACK = 1024,
    MUSICVM_MIN_SLICE = 32, // instructions before an empty stack ends a slice
    MUSICVM_MAX_SLICE = 100000, // a slice that never yields is stopped here
    MUSICVM_RECORD = 72,
    MUSICVM_MAX_DATA = 0x10000, // globals + locals
    MUSICVM_MAX_IMAGE = 0x0FFFFFFF,
};

// A built-in gets its arguments from the top of the operand stack: args[0]
// is the top value, args[1] the one below (0 when the stack is shallower).
typedef int32_t (*MusicBuiltin)(const int32_t* args);
struct MusicBuiltinEntry
{
    const char* name;
    MusicBuiltin fn;
};

// The play-entry hook that opcodes 61 and 62 call.
typedef void (*MusicPlayHook)(int32_t entry);
void music_SetPlayHook(MusicPlayHook hook);

void music_RegisterBuiltins(const MusicBuiltinEntry* table, int32_t count);
// Loads a script image file; 0, or -1 (no image) when missing or not "SCR0".
int music_LoadScript(const char* file);
// Takes an image already in memory (copied). 0 or -1 with `error` filled.
int music_LoadScriptImage(const uint8_t* data, size_t size, char* error, size_t errorCap);
void music_FreeScript();
int music_ScriptLoaded();
void music_ScriptStart(const char* name);
void music_ScriptStop();
int music_ScriptRunning();
void music_ScriptStep();
void music_PostEvent(int32_t event);
void music_ScriptSetVar(int32_t index, int32_t value);
int32_t* music_ScriptVarPtr(int32_t index);

// Memory of the machine by script address: NULL unless `bytes` lie inside one region.
uint8_t* music_ScriptMemory(uint32_t address, uint32_t bytes);

// The running script's state, for the save record and tests.
struct MusicScriptState
{
    uint32_t pc; // offset from the script record
    int32_t state;
    int32_t globalsSize, localsSize;
    int32_t pendingEvent;
    int32_t lastEvent; // the last event given to the script since it started (0 none)
    uint32_t lastSliceSteps; // instructions the last slice ran
};
int music_ScriptGetState(MusicScriptState* out);
// Sets the program counter (offset from the record) and the state number.
void music_ScriptSetPosition(uint32_t pcOffset, int32_t state);
uint8_t* music_ScriptGlobals();
uint8_t* music_ScriptLocals();

// ---- writing (tools and tests) ------------------------------------------------------

struct MusicScriptDesc
{
    const char* name;
    int32_t globalsSize, localsSize;
    const uint8_t* code; // the code area; jumps count from its start
    uint32_t codeSize;
    const uint32_t* states; // code offsets; 0xFFFFFFFF = no state
    uint32_t stateCount;
    int32_t startState;
    const uint32_t* constants; // offsets into the constant data
    uint32_t constantCount;
    const uint8_t* constantData;
    uint32_t constantDataSize;
    int32_t paramOffset; // inside the locals
    int32_t eventEntry; // code offset, -1 = none
};
// Writes an "SCR0" image of the scripts and built-in names.
int music_WriteScript(ByteBuffer* out, const MusicScriptDesc* scripts, uint32_t count,
    const char* const* builtins, uint32_t builtinCount);
