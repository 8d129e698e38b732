// Interactive music: stereo pieces streamed from an "SBF0" bank block by
// block onto the stream slots, sequenced by a compiled music script that
// reacts to game events and variables. The front end plays "MENUMUS.SBF" with
// "MENUMUS.BIN", a mission "GAMEMUS.SBF" with "GAMEMUS.BIN"; both run the
// script "kvqmusic".
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/bytebuf.h"

enum
{
    MUSIC_READ_BUFFER = 4352,
    MUSIC_BLOCK_SAMPLES = 4068,
    MUSIC_AHEAD = 7, // blocks kept queued
    MUSIC_SAVE_SIZE = 144,
    MUSIC_SAVE_GLOBALS = 32,
    MUSIC_BANK_ENTRY = 32,
    MUSIC_NO_PLAY = 65536, // block sizes from here on mark an entry that does not play
};

struct MusicBankEntry
{
    uint32_t dataOffset;
    uint32_t dataLength;
    uint32_t blockSize;
    uint32_t samples; // per channel
};

struct MusicSaveState
{
    uint32_t size; // 144
    uint32_t count; // saved globals, at most 32
    int32_t globals[MUSIC_SAVE_GLOBALS];
    uint32_t pc; // offset from the script record
    int32_t state;
};
static_assert(sizeof(MusicSaveState) == MUSIC_SAVE_SIZE, "the save block is 144 bytes");

int music_Open(const char* bank, const char* script);
int music_Start(const char* bank, const char* script, const char* name);
void music_Update();
int music_Stop();
void music_Close();
void music_PlayEntry(int32_t entry);
void music_SendEvent(int32_t event);
void music_SetVar(int32_t index, int32_t value);
int32_t* music_GetVarPtr(int32_t index);
void music_SetVolume(int32_t volume);
void music_SaveState(MusicSaveState* record);
void music_RestoreState(const MusicSaveState* record);
// The save block as stored (little-endian, field by field) and read back;
// reading refuses a size word other than 144.
void music_WriteSaveState(const MusicSaveState* record, uint8_t out[MUSIC_SAVE_SIZE]);
int music_ReadSaveState(const uint8_t* data, size_t size, MusicSaveState* out);

// Where the music is: the bank entry playing (-1 none), the bytes of it
// heard (read and no longer queued) and the fade. Setting it plays the entry
// from the whole block at or before that point (the queue is dropped); an
// entry outside the bank changes nothing.
struct MusicPosition
{
    int32_t entry;
    int32_t heardBytes;
    int32_t fade, fadeTarget, fadeStep; // 16.16, 255.0 = full
};
void music_GetPosition(MusicPosition* out);
void music_SetPosition(const MusicPosition* position);

// The nine built-ins the scripts call by name.
struct MusicBuiltinEntry;
const MusicBuiltinEntry* music_BuiltinTable(int32_t* count);
// Random state of GGRnd (0xBABEFACE at start).
void music_SetRandom(uint32_t state);

// 1 while music plays (the main loop refreshes the stream then).
int32_t music_IsMenuMusicPlaying();
int32_t music_IsPlaying();

// The stream's state, for tests and tools.
struct MusicStreamInfo
{
    int32_t open, playing;
    int32_t format; // 1 = 8-bit blocks, else IMA ADPCM
    uint32_t entryCount;
    int32_t remainingBytes, remainingSamples, blockSize, blockSamples;
    int32_t master, fade, fadeTarget, fadeStep; // 16.16, 255.0 = full
    int32_t lastBlockSamples; // samples per channel of the last queued block
};
void music_GetInfo(MusicStreamInfo* out);

// Reads a bank's header and entry table from memory: 0 or -1 with `error`.
int music_ParseBank(const uint8_t* data, size_t size, int32_t* format, MusicBankEntry* entries, uint32_t cap,
    uint32_t* count, char* error, size_t errorCap);
// Writes a bank: `format` 1 for 8-bit blocks, else IMA ADPCM; each piece is
// interleaved 16-bit stereo at 22050 Hz, cut into blocks of 4068 frames
// (ADPCM) or 2048 frames (8-bit).
int music_WriteBank(
    ByteBuffer* out, int32_t format, const int16_t* const* pieces, const uint32_t* frames, uint32_t count);
