// Sound trigger files: named triggers of up to eight layers that sound
// together, each choosing one of up to eight members per play, with pitch and
// volume ranges and distance bands. Sounds are loaded at first use (or
// preloaded), from their own files ("1FWL") or from images inside the file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "audio/audio.h"
#include "core/bytebuf.h"

enum
{
    SNDTRIG_MAX_LAYERS = 8,
    SNDTRIG_MAX_MEMBERS = 8,
    SNDTRIG_RECORD = 208, // the set record the header is read over
    SNDTRIG_ENTRY = 52,
    SNDTRIG_TRIGGER = 80,
    SNDTRIG_LAYER = 48,
    SNDTRIG_MEMBER = 28,
    SNDTRIG_REF = 12,
    SNDTRIG_FILE_NAME = 256,
};

// Layer flags.
enum : uint32_t
{
    SNDLAYER_POSITIONAL = 0x1,
    SNDLAYER_VIEW_OWN = 0x2,
    SNDLAYER_VIEW_OUTSIDE = 0x4,
    SNDLAYER_IN_ORDER = 0x10,
    SNDLAYER_ENVIRONMENT = 0x20,
    SNDLAYER_PRELOAD = 0x40,
    SNDLAYER_RANDOM_RUNS = 0x80,
    SNDLAYER_RUN_ACTIVE = 0x100,
};

struct SoundEntry
{
    char name[24];
    uint32_t imageOffset; // inside the trigger file (not "1FWL")
    uint32_t imageSize; // 0: the sound is absent (not "1FWL")
    uint8_t volume; // reported to dialogs
    uint8_t preload;
    uint8_t loaded;
    SoundObject* sound;
    const char* fileName; // "1FWL": its 256-byte name in the name table
    int32_t ownerId; // not "1FWL": owner id of the loaded sound's block
};

struct SoundMember
{
    SoundEntry* entry; // NULL: the member plays nothing
    uint32_t pitch; // 16.16
    uint32_t pitchSpread;
    uint32_t volume; // 0-255
    uint32_t cap; // volume cap and reverb level
};

struct SoundLayer
{
    uint16_t memberCount;
    uint16_t nextIndex;
    uint16_t farBand; // whole units, 0 = none
    uint16_t nearBand;
    uint32_t flags;
    uint16_t runEnd;
    SoundMember* members[SNDTRIG_MAX_MEMBERS];
};

struct SoundTrigger
{
    char name[24];
    uint32_t basePitch; // 16.16
    uint32_t pitchSpread;
    uint32_t layerCount; // at most 8 loaded
    SoundLayer* layers[SNDTRIG_MAX_LAYERS];
    uint16_t range; // whole world units
    uint32_t flags; // bit 0: the layers' environment bit must match the mask's
};

struct SoundTriggerSet
{
    // The header fields as the file's first bytes laid them over the record.
    uint8_t record[SNDTRIG_RECORD];
    uint32_t soundCount;
    uint32_t refCount;
    uint32_t triggerCount;
    SoundEntry* entries;
    uint8_t* refs;
    SoundTrigger* triggers;
    char* nameTable;
    uint32_t minPlayVolume;
    int32_t heapTag;
    int32_t loaded;
    int32_t fwl; // the sounds are separate files
    char fileName[SNDTRIG_RECORD]; // remembered to reopen the file
};
// Each trigger's layers lie in one block (layers[0]) and each layer's members
// in one block (members[0]).

struct SoundPlayParams
{
    uint32_t pitchScale; // 16.16, 0 = 1.0
    int32_t pan; // low byte used
    int32_t volume;
    int32_t unused;
    int32_t distance; // 16.16 world units
};

int sndtrig_LoadSet(const char* name, SoundTriggerSet* set, int32_t heapTag);
int sndtrig_Load(const char* name, SoundTriggerSet* set);
void sndtrig_FreeSet(SoundTriggerSet* set);
void sndtrig_UnloadSounds(SoundTriggerSet* set);
// Frees one entry's loaded sound (stopping its channels) and marks it unloaded.
void sndtrig_UnloadEntry(SoundEntry* entry);
SoundEntry* sndtrig_FindSound(const char* name, SoundTriggerSet* set);
SoundObject* sndtrig_LoadSoundByName(const char* name, SoundTriggerSet* set);
void sndtrig_LoadEntry(SoundEntry* entry, SoundTriggerSet* set, int unused);
int32_t sndtrig_GetSoundVolume(const char* name, SoundTriggerSet* set);
SoundTrigger* sndtrig_FindTrigger(const char* name, SoundTriggerSet* set);
int32_t sndtrig_Play(SoundTrigger* trigger, const SoundPlayParams* request, SoundTriggerSet* set);
int32_t sndtrig_PlayByName(const char* name, const SoundPlayParams* request, SoundTriggerSet* set);
SoundObject* sndtrig_PickSound(SoundTrigger* trigger, uint32_t* pitch, int32_t* volume, int32_t* band);
int sndtrig_PreloadTrigger(SoundTrigger* trigger, SoundTriggerSet* set);
int32_t sndtrig_SetEnvMask(int32_t mask);
int32_t sndtrig_FalloffVolume(int32_t distance, int32_t band, int32_t volume, int32_t cap);

// The results of the last play, for tests and tools.
struct SoundPlayResult
{
    SoundHandle handle;
    SoundObject* sound;
    uint32_t pitch;
    int32_t volume, reverb, pan;
};
int32_t sndtrig_LastResults(SoundPlayResult* out, int32_t cap);
// Random generator state (shared by every set).
void sndtrig_SetRandom(uint32_t state);

// Parses a whole trigger file image without loading sounds: 0, or -1 with
// `error` saying what is wrong. The tool and the fuzz target use it.
int sndtrig_ParseImage(const uint8_t* data, size_t size, SoundTriggerSet* set, char* error, size_t errorCap);

// ---- writing (tools and test fixtures) ---------------------------------------------------

struct SndTrigMemberDesc
{
    uint32_t entry;
    uint32_t pitch, pitchSpread, volume, cap;
};
struct SndTrigLayerDesc
{
    uint16_t farBand, nearBand;
    uint32_t flags;
    uint32_t memberCount;
    SndTrigMemberDesc members[16];
};
struct SndTrigDesc
{
    char name[24];
    uint32_t basePitch, pitchSpread;
    uint16_t range;
    uint32_t flags;
    uint32_t layerCount;
    SndTrigLayerDesc layers[16];
};
struct SndEntryDesc
{
    char name[24];
    uint8_t volume;
    const char* fileName; // "1FWL"
    const uint8_t* image; // otherwise: the sound image stored in the file
    uint32_t imageSize;
};
// Writes a trigger file: "1FWL" when `fwl`, else with the images inside.
int sndtrig_Write(ByteBuffer* out, int fwl, const SndEntryDesc* entries, uint32_t entryCount,
    const SndTrigDesc* triggers, uint32_t triggerCount, uint32_t minPlayVolume);
