/*
 * Turns a binary sound set into linked records, where triggers point to layers, layers to members
 * and members to entries that hold the loaded sounds. Loading a set parses the image, frees it and
 * loads the entries marked for preload; other entries are loaded when first needed. Playing a
 * trigger picks one member from each layer that passes the environment mask, works out pitch,
 * volume and reverb, and only then starts the sounds. The mask, the random state and the last
 * results are shared by all sets. The writer at the end produces the layout that the parser reads.
 */
#include "audio/sndtrig.h"

#include <cstring>

#include "core/bytes.h"
#include "core/file.h"
#include "core/mem.h"
#include "core/str.h"

// The starting value 6 has both bits that LayerPasses looks at set, so at first a layer needs just
// one of them.
static int32_t s_envMask = 6;
static uint32_t s_random = 0x2B0749C1u;
static SoundPlayResult s_results[SNDTRIG_MAX_LAYERS];
static int32_t s_resultCount;

// `n` must be 1 to 31, as a shift by 32 is undefined.
static uint32_t Rotl(uint32_t v, int n)
{
    return (v << n) | (v >> (32 - n));
}

static uint32_t NextRandom()
{
    s_random = Rotl(s_random + Rotl(s_random, 11), 3);
    return s_random;
}

// Setting the same state repeats the same picks and spreads. Zero is a fixed point: from it each
// draw is 0, so random picks take the first member and spreads add nothing.
void sndtrig_SetRandom(uint32_t state)
{
    s_random = state;
}

// Returns the previous mask so that a caller can put it back later.
int32_t sndtrig_SetEnvMask(int32_t mask)
{
    int32_t old = s_envMask;
    s_envMask = mask;
    return old;
}

// ---- reading ---------------------------------------------------------------------

static void* Alloc(uint64_t bytes, const char* tag, int32_t id)
{
    // The upper bound also keeps the size positive when it is cast to int32_t.
    if (bytes == 0 || bytes > 0x10000000) return nullptr;
    void* p = mem_AllocTaggedId((int32_t)bytes, 0, 0, tag, id);
    // The parser and sndtrig_FreeSet rely on the zeros: a record not yet filled has null pointers
    // and counts of 0.
    if (p) memset(p, 0, (size_t)bytes);
    return p;
}

static int Fail(char* error, size_t cap, const char* text)
{
    str_Copy(error, cap, text);
    return -1;
}

// Compares with what is left after `offset` instead of adding, so huge values from a file cannot
// wrap. With size 100 and offset 96, a request for 8 bytes fails because only 4 remain.
static bool Inside(size_t size, uint64_t offset, uint64_t bytes)
{
    return offset <= size && bytes <= size - offset;
}

static void ReadName(const uint8_t* p, char* out, size_t n)
{
    ByteReader r = br_Make(p, n);
    br_Text(&r, out, n, n);
}

// Fills one trigger's layers and their members. Offsets outside the file give -1, with the blocks
// made so far left linked for sndtrig_FreeSet; a failed allocation gives 0 and leaves that trigger
// or layer empty.
static int ParseLayers(const uint8_t* data, size_t size, SoundTriggerSet* set, SoundTrigger* t,
    const uint8_t* rec, char* error, size_t cap)
{
    uint32_t count = t->layerCount > SNDTRIG_MAX_LAYERS ? (uint32_t)SNDTRIG_MAX_LAYERS : t->layerCount;
    if (count == 0) return 0;
    SoundLayer* layers = (SoundLayer*)Alloc((uint64_t)count * sizeof(SoundLayer), "SET LAYERS", set->heapTag);
    if (!layers) {
        t->layerCount = 0; // an allocation that fails leaves the trigger without its parts
        return 0;
    }
    // All layers share one block, so layers[0] is also the pointer to free. Linking them before
    // any is read lets a failure halfway through still be cleaned up.
    for (uint32_t i = 0; i < count; i++)
        t->layers[i] = &layers[i];
    for (uint32_t i = 0; i < count; i++) {
        // Layer and member offsets count from the start of the file, not from the record that
        // holds them.
        uint32_t off = le_U32(rec + 40 + 4 * i);
        if (!Inside(size, off, SNDTRIG_LAYER)) return Fail(error, cap, "layer outside the file");
        const uint8_t* l = data + off;
        SoundLayer* layer = &layers[i];
        uint32_t members = le_U16(l);
        layer->nextIndex = le_U16(l + 2);
        layer->farBand = le_U16(l + 4);
        layer->nearBand = le_U16(l + 6);
        layer->flags = le_U32(l + 8);
        layer->runEnd = le_U16(l + 12);
        members = members > SNDTRIG_MAX_MEMBERS ? (uint32_t)SNDTRIG_MAX_MEMBERS : members;
        // memberCount is still 0 here, so LayerPasses will skip this layer; the same holds when
        // the allocation below fails.
        if (members == 0) continue;
        SoundMember* m
            = (SoundMember*)Alloc((uint64_t)members * sizeof(SoundMember), "LAYER MEMBERS", set->heapTag);
        if (!m) continue;
        layer->memberCount = (uint16_t)members;
        // As with the layers, the members are one block that members[0] gives back.
        for (uint32_t k = 0; k < members; k++)
            layer->members[k] = &m[k];
        for (uint32_t k = 0; k < members; k++) {
            uint32_t moff = le_U32(l + 16 + 4 * k);
            if (!Inside(size, moff, SNDTRIG_MEMBER)) return Fail(error, cap, "layer member outside the file");
            const uint8_t* mp = data + moff;
            uint32_t index = le_U32(mp);
            // An index past the table means entry 0.
            if (index >= set->soundCount) index = 0;
            // With no sounds in the set the entry stays null, and the code that plays or loads
            // members tests for that.
            m[k].entry = set->soundCount ? &set->entries[index] : nullptr;
            m[k].pitch = le_U32(mp + 4);
            m[k].pitchSpread = le_U32(mp + 8);
            m[k].volume = le_U32(mp + 12);
            m[k].cap = le_U32(mp + 16);
        }
    }
    return 0;
}

// Expects a zeroed set in which the caller has put heapTag and fileName, and copies what it keeps,
// so `data` may be freed afterwards. On -1 the set is partly filled and has to go through
// sndtrig_FreeSet.
int sndtrig_ParseImage(const uint8_t* data, size_t size, SoundTriggerSet* set, char* error, size_t cap)
{
    if (cap) error[0] = 0;
    if (!data || size < 24) return Fail(error, cap, "shorter than a header");
    uint32_t h = le_U32(data);
    if (h < 24 || h > size) return Fail(error, cap, "header length outside the file");
    // The header lands over the front of the set record; what would run past
    // the record is not copied.
    memcpy(set->record, data, h < (uint32_t)SNDTRIG_RECORD ? h : (uint32_t)SNDTRIG_RECORD);
    // In an "1FWL" set each sound is a file of its own, named in a table; otherwise the sound
    // images lie in this file at imageOffset.
    set->fwl = memcmp(set->record + 4, "1FWL", 4) == 0;
    set->soundCount = le_U32(set->record + 8);
    set->refCount = le_U32(set->record + 12);
    uint32_t triggerOffset = le_U32(set->record + 16);
    uint32_t nameOffset = le_U32(set->record + 20);
    if (h > 60) ReadName(set->record + 60, set->fileName, SNDTRIG_RECORD - 60 - 16);
    // The field takes bytes 192 to 195, so the header must be at least 196 long to hold it.
    // Without it the minimum is 0.
    set->minPlayVolume = h >= 196 ? le_U32(set->record + 192) : 0;

    // Entries follow the header directly and references follow the entries. The counts are 32-bit
    // file values, so the products are taken in 64 bits before the check.
    uint64_t entryBytes = (uint64_t)set->soundCount * SNDTRIG_ENTRY;
    uint64_t refBytes = (uint64_t)set->refCount * SNDTRIG_REF;
    if (!Inside(size, h, entryBytes) || !Inside(size, h + entryBytes, refBytes))
        return Fail(error, cap, "sound entries or references outside the file");
    if (set->soundCount) {
        set->entries = (SoundEntry*)Alloc(
            (uint64_t)set->soundCount * sizeof(SoundEntry), "SNDTRIG DATA", set->heapTag);
        if (!set->entries) return Fail(error, cap, "out of memory");
    }
    for (uint32_t i = 0; i < set->soundCount; i++) {
        const uint8_t* e = data + h + (size_t)i * SNDTRIG_ENTRY;
        SoundEntry* entry = &set->entries[i];
        ReadName(e, entry->name, sizeof entry->name);
        entry->imageOffset = le_U32(e + 24);
        entry->imageSize = le_U32(e + 28);
        entry->volume = e[33];
        entry->ownerId = (int32_t)le_U32(e + 48);
    }
    if (set->refCount) {
        set->refs = (uint8_t*)Alloc(refBytes, "SNDTRIG TRIGGERS", set->heapTag);
        if (!set->refs) return Fail(error, cap, "out of memory");
        memcpy(set->refs, data + h + entryBytes, (size_t)refBytes);
    }

    // An offset of 0 means the set has no triggers.
    if (triggerOffset != 0) {
        if (!Inside(size, triggerOffset, 4)) return Fail(error, cap, "trigger block outside the file");
        uint32_t l = le_U32(data + triggerOffset);
        // The block head starts with its own length. It is copied to record + 36, cut to the room
        // left there, and the minimum of 12 ensures that the count at 40 and the array offset at
        // 44 come from the file.
        uint64_t copy = l < SNDTRIG_RECORD - 36 ? l : (uint32_t)(SNDTRIG_RECORD - 36);
        if (!Inside(size, triggerOffset, copy) || l < 12)
            return Fail(error, cap, "trigger block head outside the file");
        memcpy(set->record + 36, data + triggerOffset, (size_t)copy);
        uint32_t count = le_U32(set->record + 40);
        uint32_t arrayOffset = le_U32(set->record + 44);
        // Checking the whole array first also limits the count by the file's size before memory is
        // asked for.
        if (!Inside(size, arrayOffset, (uint64_t)count * SNDTRIG_TRIGGER))
            return Fail(error, cap, "trigger array outside the file");
        if (count) {
            set->triggers
                = (SoundTrigger*)Alloc((uint64_t)count * sizeof(SoundTrigger), "SNDTRIG SETS", set->heapTag);
            if (!set->triggers) return Fail(error, cap, "out of memory");
        }
        // Set before the loop, so that after a failure inside it sndtrig_FreeSet reaches the
        // layers read so far; triggers not yet read are zeroed and are skipped there.
        set->triggerCount = count;
        for (uint32_t i = 0; i < count; i++) {
            const uint8_t* rec = data + arrayOffset + (size_t)i * SNDTRIG_TRIGGER;
            SoundTrigger* t = &set->triggers[i];
            ReadName(rec + 4, t->name, sizeof t->name);
            t->basePitch = le_U32(rec + 28);
            t->pitchSpread = le_U32(rec + 32);
            // Layers past the eighth are not loaded.
            t->layerCount = le_U32(rec + 36);
            if (t->layerCount > SNDTRIG_MAX_LAYERS) t->layerCount = SNDTRIG_MAX_LAYERS;
            t->range = le_U16(rec + 72);
            t->flags = le_U32(rec + 76);
            if (ParseLayers(data, size, set, t, rec, error, cap) != 0) return -1;
        }
    }

    if (set->fwl && set->soundCount) {
        uint64_t bytes = (uint64_t)set->soundCount * SNDTRIG_FILE_NAME;
        if (!Inside(size, nameOffset, bytes)) return Fail(error, cap, "file name table outside the file");
        set->nameTable = (char*)Alloc(bytes, "ENTRY_FNAMES", set->heapTag);
        if (!set->nameTable) return Fail(error, cap, "out of memory");
        memcpy(set->nameTable, data + nameOffset, (size_t)bytes);
        for (uint32_t i = 0; i < set->soundCount; i++) {
            char* name = set->nameTable + (size_t)i * SNDTRIG_FILE_NAME;
            // The file may fill the whole field, so the last byte is made a terminator. The
            // entries point into this table, which must live as long as they do.
            name[SNDTRIG_FILE_NAME - 1] = 0;
            set->entries[i].fileName = name;
        }
    }

    // Preload marks: the first entry of each preloading member's name.
    for (uint32_t i = 0; i < set->triggerCount; i++) {
        SoundTrigger* t = &set->triggers[i];
        for (uint32_t k = 0; k < t->layerCount; k++) {
            SoundLayer* layer = t->layers[k];
            if (!layer || !(layer->flags & SNDLAYER_PRELOAD)) continue;
            for (uint32_t m = 0; m < layer->memberCount; m++) {
                SoundEntry* e = layer->members[m]->entry;
                if (!e || e->loaded) continue;
                // Names can repeat, and the mark goes to the first entry of that name, which need
                // not be the member's own. The search ends there even if that entry holds no image
                // and stays unmarked.
                for (uint32_t j = 0; j < set->soundCount; j++) {
                    SoundEntry* same = &set->entries[j];
                    if (str_ICmp(same->name, e->name) != 0) continue;
                    if (set->fwl || same->imageSize != 0) same->preload = 1;
                    break;
                }
            }
        }
    }
    return 0;
}

// Returns 1 when the set is loaded, or already was, whatever `name` says; 0 on failure. The
// `loaded` flag is read before the set is cleared, so a new set must be zeroed by its owner.
int sndtrig_LoadSet(const char* name, SoundTriggerSet* set, int32_t heapTag)
{
    if (!set) return 0;
    if (set->loaded) return 1;
    memset(set, 0, sizeof *set);
    int32_t size = 0;
    uint8_t* data = (uint8_t*)file_LoadFileSizedEx(name, &size);
    if (!data) return 0;
    set->heapTag = heapTag;
    str_Copy(set->fileName, sizeof set->fileName, name);
    char error[96];
    int r = sndtrig_ParseImage(data, (size_t)size, set, error, sizeof error);
    mem_Free(data);
    if (r != 0) {
        // A malformed file loads as an empty set.
        fprintf(stderr, "%s: %s\n", name, error);
        sndtrig_FreeSet(set);
        return 0;
    }
    // A preload that fails does not fail the set: the entry stays unloaded and is tried again when
    // needed.
    for (uint32_t i = 0; i < set->soundCount; i++) {
        SoundEntry* e = &set->entries[i];
        if (!e->preload) continue;
        sndtrig_LoadEntry(e, set, 0);
        // Replaces the owner id that sndtrig_LoadEntry may have given the sound.
        if (e->sound) mem_SetId(e->sound, set->heapTag);
    }
    set->loaded = 1;
    return 1;
}

int sndtrig_Load(const char* name, SoundTriggerSet* set)
{
    return sndtrig_LoadSet(name, set, -1);
}

// Does nothing for a null or loaded entry. On failure `loaded` stays 0, so a later call tries
// again.
void sndtrig_LoadEntry(SoundEntry* e, SoundTriggerSet* set, int)
{
    if (!e || e->loaded) return;
    if (set->fwl) {
        e->sound = e->fileName ? audio_LoadSound(e->fileName) : nullptr;
        e->loaded = e->sound ? 1 : 0;
        return;
    }
    if (e->imageSize == 0 || e->imageSize > 0x10000000) return;
    void* block = mem_AllocTagged((int32_t)e->imageSize + 8, 0, 0, "SNDTRIG SOUND");
    if (!block) return;
    // The image is read from the set's file again, as the parser keeps just its offset and size. A
    // short read counts as failure.
    if (file_RawLoadBlockEx(set->fileName, block, (int32_t)e->imageOffset, (int32_t)e->imageSize)
        != (int32_t)e->imageSize) {
        mem_Free(block);
        return;
    }
    e->sound = audio_MakeSoundFromImage(block, (int32_t)e->imageSize, set->fileName);
    if (!e->sound) return;
    e->loaded = 1;
    mem_SetId(e->sound, e->ownerId);
}

// Keeps the entry's name, offset and size, so it can be loaded again.
void sndtrig_UnloadEntry(SoundEntry* e)
{
    if (!e) return;
    if (e->sound) audio_FreeSound(e->sound);
    e->sound = nullptr;
    e->loaded = 0;
}

void sndtrig_UnloadSounds(SoundTriggerSet* set)
{
    for (uint32_t i = 0; set && set->entries && i < set->soundCount; i++)
        sndtrig_UnloadEntry(&set->entries[i]);
}

// Sounds go first because they are reached through the entries, and layers and members before the
// triggers that point to them. Pointers to entries or triggers obtained from the set are invalid
// afterwards.
void sndtrig_FreeSet(SoundTriggerSet* set)
{
    if (!set) return;
    sndtrig_UnloadSounds(set);
    for (uint32_t i = 0; set->triggers && i < set->triggerCount; i++) {
        SoundTrigger* t = &set->triggers[i];
        // Null when the trigger has no layers or their allocation failed.
        if (!t->layers[0]) continue;
        for (uint32_t k = 0; k < t->layerCount; k++)
            if (t->layers[k] && t->layers[k]->members[0]) mem_Free(t->layers[k]->members[0]);
        mem_Free(t->layers[0]);
    }
    if (set->entries) mem_Free(set->entries);
    if (set->refs) mem_Free(set->refs);
    if (set->triggers) mem_Free(set->triggers);
    if (set->nameTable) mem_Free(set->nameTable);
    // Clears `loaded` and all pointers, so a second call finds nothing to free and the set can be
    // loaded again.
    memset(set, 0, sizeof *set);
}

// ---- lookups ----------------------------------------------------------------------

SoundEntry* sndtrig_FindSound(const char* name, SoundTriggerSet* set)
{
    if (!name || !set) return nullptr;
    for (uint32_t i = 0; i < set->soundCount; i++) {
        SoundEntry* e = &set->entries[i];
        if (str_ICmp(e->name, name) != 0) continue;
        // The first entry of that name decides: if it has no image the result is null, even when a
        // later entry shares the name.
        return (!set->fwl && e->imageSize == 0) ? nullptr : e;
    }
    return nullptr;
}

// Loads the entry on first use. Null means either that no such entry was found or that loading
// failed.
SoundObject* sndtrig_LoadSoundByName(const char* name, SoundTriggerSet* set)
{
    SoundEntry* e = sndtrig_FindSound(name, set);
    if (!e) return nullptr;
    if (!e->loaded) sndtrig_LoadEntry(e, set, 0);
    if (e->sound) mem_SetId(e->sound, set->heapTag);
    return e->sound;
}

int32_t sndtrig_GetSoundVolume(const char* name, SoundTriggerSet* set)
{
    SoundEntry* e = sndtrig_FindSound(name, set);
    return e ? e->volume : -1;
}

// Case is ignored and the first match wins. The result points into the set.
SoundTrigger* sndtrig_FindTrigger(const char* name, SoundTriggerSet* set)
{
    if (!name || !set) return nullptr;
    for (uint32_t i = 0; i < set->triggerCount; i++)
        if (str_ICmp(set->triggers[i].name, name) == 0) return &set->triggers[i];
    return nullptr;
}

// Loads each member, since a later play may pick any of them. The result is 1 even for a null
// trigger or a failed load.
int sndtrig_PreloadTrigger(SoundTrigger* t, SoundTriggerSet* set)
{
    for (uint32_t k = 0; t && k < t->layerCount; k++) {
        SoundLayer* layer = t->layers[k];
        for (uint32_t m = 0; layer && m < layer->memberCount; m++) {
            SoundEntry* e = layer->members[m]->entry;
            if (e && !e->loaded) sndtrig_LoadEntry(e, set, 0);
        }
    }
    return 1;
}

// ---- playing ---------------------------------------------------------------------

static bool LayerPasses(const SoundTrigger* t, const SoundLayer* layer)
{
    if (!layer || layer->memberCount == 0) return false;
    // The layer and the mask must share bit 2 or bit 4: a layer with only 4 is silent under a mask
    // of 2.
    if ((layer->flags & (uint32_t)s_envMask & 6) == 0) return false;
    // Bit 1 of the trigger's flags adds a stricter test: layer and mask must agree on the
    // environment flag, set in both or clear in both.
    if ((t->flags & 1) && ((layer->flags ^ (uint32_t)s_envMask) & SNDLAYER_ENVIRONMENT)) return false;
    return true;
}

// Scales the low 8 random bits to 0 .. count - 1. With a count of 5, 100 gives 500 >> 8 = 1 and
// 255 gives 1275 >> 8 = 4.
static uint32_t RandomIndex(uint32_t count)
{
    return ((NextRandom() & 255) * count) >> 8;
}

// Needs a layer with members, which LayerPasses ensures, because the index is taken modulo the
// count. The position is kept in the layer, so each pick affects the next one.
static SoundMember* ChooseMember(SoundLayer* layer)
{
    uint32_t count = layer->memberCount;
    // The stored index comes from the file and may be too large; it then starts at 0.
    uint32_t next = layer->nextIndex < count ? layer->nextIndex : 0;
    uint32_t pick;
    if (layer->flags & SNDLAYER_IN_ORDER) {
        pick = next;
        layer->nextIndex = (uint16_t)((next + 1) % count);
    } else if (!(layer->flags & SNDLAYER_RANDOM_RUNS)) {
        pick = RandomIndex(count);
    } else if (!(layer->flags & SNDLAYER_RUN_ACTIVE)) {
        // Begins a run: the random pick is played and marks where the run stops, but nextIndex is
        // left alone. With 4 members, nextIndex 0 and a pick of 2, the calls play 2, then 0, then
        // 1; nextIndex is then 2, the run ends and the next call picks at random again.
        pick = RandomIndex(count);
        layer->runEnd = (uint16_t)pick;
        layer->flags |= SNDLAYER_RUN_ACTIVE;
    } else {
        pick = next;
        layer->nextIndex = (uint16_t)((next + 1) % count);
        if (layer->nextIndex == layer->runEnd) layer->flags &= ~SNDLAYER_RUN_ACTIVE;
    }
    return layer->members[pick];
}

// Adds a random part that stays below a nonzero `spread`: at most 255/256 of it, so a spread of 64
// adds 0 to 63.
static uint32_t Spread(uint32_t base, uint32_t spread)
{
    return base + (((NextRandom() & 255) * spread) >> 8);
}

// Multiplies 16.16 values, where 0x10000 is one: 0x18000 times 0x8000 gives 0xC000. The 64-bit
// product keeps the high bits until the shift.
static uint32_t Mul16(uint32_t a, uint32_t b)
{
    return (uint32_t)(((uint64_t)a * b) >> 16);
}

// u^2 x v >> 32, with u a 16-bit fraction.
static int32_t Curve(int64_t v, uint64_t u)
{
    return (int32_t)(((uint64_t)v * u * u) >> 32);
}

// Returns the volume shifted left by 8 with the reverb level in the low bits, or 0 at or beyond
// the band. The volume falls with the square of the nearness. At distance 512 of a band of 1024, u
// is 32767; volume 128 with a cap of 127 then gives 31 and a reverb of 126, packed as 8062.
int32_t sndtrig_FalloffVolume(int32_t distance, int32_t band, int32_t volume, int32_t cap)
{
    if (band <= 0 || distance >= band) return 0;
    uint64_t u = 0xFFFF - (uint64_t)(((int64_t)(distance < 0 ? 0 : distance) << 16) / band);
    int32_t e = Curve(volume < 0 ? 0 : volume, u);
    if (e > cap) e = cap;
    if (e <= 0) return 0;
    // Shifting by 15 instead of 16 doubles the linear fade, so the reverb stays near the cap over
    // the closer half of the band.
    int32_t r = (int32_t)(((uint64_t)(uint32_t)cap * u) >> 15);
    return (e << 8) | (r > cap ? cap : r);
}

// Fills one result for each layer that passes and has an entry, then starts the sounds. Returns
// how many results come before the first one without a sound; with a null argument it returns 0
// and leaves no results.
int32_t sndtrig_Play(SoundTrigger* t, const SoundPlayParams* req, SoundTriggerSet* set)
{
    memset(s_results, 0, sizeof s_results);
    s_resultCount = 0;
    if (!t || !req || !set) return 0;
    int32_t n = 0;
    for (uint32_t k = 0; k < t->layerCount && n < SNDTRIG_MAX_LAYERS; k++) {
        SoundLayer* layer = t->layers[k];
        if (!LayerPasses(t, layer)) continue;
        SoundMember* m = ChooseMember(layer);
        if (!m || !m->entry) continue;
        SoundEntry* e = m->entry;
        if (!e->loaded) {
            sndtrig_LoadEntry(e, set, 0);
            if (e->sound) mem_SetId(e->sound, set->heapTag);
        }
        // The slot is taken even if loading failed, with a null sound that stops the start loop
        // below.
        SoundPlayResult& r = s_results[n++];
        r.sound = e->sound;
        r.pan = (layer->flags & SNDLAYER_POSITIONAL) ? (req->pan & 255) : 0;
        uint32_t pitch = Mul16(Spread(t->basePitch, t->pitchSpread), Spread(m->pitch, m->pitchSpread));
        // A pitchScale of 0 stands for no change.
        r.pitch = Mul16(pitch, req->pitchScale ? req->pitchScale : 0x10000);
        // The extra 1 offsets the curve's rounding down: request 127 with member volume 256 gives
        // 128, which the far curve at distance 0 turns into 127.
        int64_t v = ((int64_t)(req->volume + 1) * (int64_t)m->volume) >> 8;
        int64_t d = req->distance;
        int32_t cap = (int32_t)m->cap;
        // Bands are whole units and the distance is 16.16, hence the shift. Inside the near band
        // the sound fades in, from 0 at no distance to almost full at the band's edge; halfway u
        // is 32767, about a quarter of the volume.
        if (layer->nearBand && d < (int64_t)layer->nearBand << 16) {
            if (d <= 0) {
                v = 0;
            } else {
                uint64_t n16 = (uint64_t)layer->nearBand << 16;
                uint64_t u = 0xFFFF - (((n16 - (uint64_t)d) << 16) / n16);
                v = Curve(v, u);
                if (v > cap) v = cap;
            }
        }
        if (layer->farBand) {
            int64_t f16 = (int64_t)layer->farBand << 16;
            if (d >= f16) {
                // The silent result keeps its slot, and is still started if the set's minimum
                // volume is 0.
                r.volume = r.reverb = 0;
            } else {
                uint64_t u = 0xFFFF - (uint64_t)(((d < 0 ? 0 : d) << 16) / f16);
                int32_t vol = Curve(v < 0 ? 0 : v, u);
                r.volume = vol > cap ? cap : vol;
                // The same doubled linear fade as in sndtrig_FalloffVolume; a volume of 0 silences
                // the reverb too.
                int32_t rev = (int32_t)(((uint64_t)(uint32_t)cap * u) >> 15);
                r.reverb = r.volume == 0 ? 0 : (rev > cap ? cap : rev);
            }
        } else {
            // Without a far band there is no distance fade, and the request's volume passes
            // unchanged.
            r.volume = req->volume;
            r.reverb = 0;
        }
    }
    int32_t gone = 0;
    // Runs after all layers are ready, so loading one sound does not delay another between starts.
    // It stops at the first missing sound: if the second of three is missing, only the first can
    // start and the result is 1. A result too quiet to start is still counted.
    for (; gone < n && s_results[gone].sound; gone++) {
        SoundPlayResult& r = s_results[gone];
        if (r.volume >= (int32_t)set->minPlayVolume)
            r.handle = audio_PlaySound(r.sound, r.pan, r.volume, r.reverb, r.pitch);
    }
    s_resultCount = n;
    return gone;
}

int32_t sndtrig_PlayByName(const char* name, const SoundPlayParams* req, SoundTriggerSet* set)
{
    // Cleared here as well, so a name that is not found does not leave the previous play's results
    // to be read.
    s_resultCount = 0;
    if (!name || !set || set->triggerCount == 0) return 0;
    SoundTrigger* t = sndtrig_FindTrigger(name, set);
    return t ? sndtrig_Play(t, req, set) : 0;
}

// Copies at most `cap` results but returns the full count, so a value above `cap` tells the caller
// that some were left out.
int32_t sndtrig_LastResults(SoundPlayResult* out, int32_t cap)
{
    int32_t n = s_resultCount < cap ? s_resultCount : cap;
    if (n > 0) memcpy(out, s_results, sizeof(SoundPlayResult) * (size_t)n);
    return s_resultCount;
}

// Chooses as sndtrig_Play does, but stops at the first usable layer and starts nothing. It still
// advances that layer's order or run. Each output pointer may be null, and none is written when no
// layer qualifies.
SoundObject* sndtrig_PickSound(SoundTrigger* t, uint32_t* pitch, int32_t* volume, int32_t* band)
{
    for (uint32_t k = 0; t && k < t->layerCount; k++) {
        SoundLayer* layer = t->layers[k];
        if (!LayerPasses(t, layer)) continue;
        SoundMember* m = ChooseMember(layer);
        if (!m || !m->entry) continue;
        SoundEntry* e = m->entry;
        if (!e->sound && e->fileName) {
            e->sound = audio_LoadSound(e->fileName);
            e->loaded = e->sound ? 1 : 0;
        }
        if (pitch) *pitch = Mul16(Spread(t->basePitch, t->pitchSpread), Spread(m->pitch, m->pitchSpread));
        if (volume) *volume = (int32_t)m->volume;
        // Converted to 16.16, the form in which sndtrig_Play compares distances.
        if (band) *band = (int32_t)layer->farBand << 16;
        return e->sound;
    }
    return nullptr;
}

// ---- writing -----------------------------------------------------------------------

int sndtrig_Write(ByteBuffer* out, int fwl, const SndEntryDesc* entries, uint32_t entryCount,
    const SndTrigDesc* triggers, uint32_t triggerCount, uint32_t minPlayVolume)
{
    if (!out || (entryCount && !entries) || (triggerCount && !triggers)) return -1;
    // Layout: header (196 bytes when a minimum volume is given, else 24),
    // entries, trigger block head, trigger array, layers, members, then the
    // name table or the images.
    uint32_t h = minPlayVolume ? 196 : 24;
    uint32_t entriesAt = h;
    uint32_t headAt = entriesAt + entryCount * SNDTRIG_ENTRY;
    uint32_t arrayAt = headAt + (triggerCount ? 12 : 0);
    uint32_t layersAt = arrayAt + triggerCount * SNDTRIG_TRIGGER;
    uint32_t layerTotal = 0, memberTotal = 0;
    for (uint32_t i = 0; i < triggerCount; i++) {
        if (triggers[i].layerCount > 16) return -1;
        layerTotal += triggers[i].layerCount;
        for (uint32_t k = 0; k < triggers[i].layerCount; k++) {
            if (triggers[i].layers[k].memberCount > 16) return -1;
            memberTotal += triggers[i].layers[k].memberCount;
        }
    }
    uint32_t membersAt = layersAt + layerTotal * SNDTRIG_LAYER;
    uint32_t tailAt = membersAt + memberTotal * SNDTRIG_MEMBER;
    int32_t start = out->size;
    bytebuf_WriteU32(out, h);
    bytebuf_Write(out, fwl ? "1FWL" : "0FWL", 4);
    bytebuf_WriteU32(out, entryCount);
    bytebuf_WriteU32(out, 0); // no references
    bytebuf_WriteU32(out, triggerCount ? headAt : 0);
    bytebuf_WriteU32(out, fwl ? tailAt : 0);
    // The zeros fill bytes 24 to 195, with the minimum volume in the last four.
    if (h > 24) {
        uint8_t pad[196 - 24] = {};
        le_PutU32(pad + (192 - 24), minPlayVolume);
        bytebuf_Write(out, pad, sizeof pad);
    }
    uint32_t imageAt = tailAt;
    for (uint32_t i = 0; i < entryCount; i++) {
        uint8_t rec[SNDTRIG_ENTRY] = {};
        str_CopyN((char*)rec, 24, entries[i].name, 23);
        if (!fwl) {
            le_PutU32(rec + 24, imageAt);
            le_PutU32(rec + 28, entries[i].imageSize);
            // Images are packed without gaps in entry order, matching the last loop below. In an
            // fwl set offset and size stay 0.
            imageAt += entries[i].imageSize;
        }
        rec[33] = entries[i].volume;
        bytebuf_Write(out, rec, sizeof rec);
    }
    if (triggerCount) {
        // The head is three words: its length of 12, which is the least the parser accepts, the
        // count and the array offset.
        bytebuf_WriteU32(out, 12);
        bytebuf_WriteU32(out, triggerCount);
        bytebuf_WriteU32(out, arrayAt);
    }
    uint32_t layerAt = layersAt, memberAt = membersAt;
    for (uint32_t i = 0; i < triggerCount; i++) {
        const SndTrigDesc& t = triggers[i];
        uint8_t rec[SNDTRIG_TRIGGER] = {};
        str_CopyN((char*)rec + 4, 24, t.name, 23);
        le_PutU32(rec + 28, t.basePitch);
        le_PutU32(rec + 32, t.pitchSpread);
        le_PutU32(rec + 36, t.layerCount);
        // Eight offsets fill bytes 40 to 71; a ninth would land on the range at 72. Further layers
        // are still written, so the running offset moves by the full count.
        for (uint32_t k = 0; k < t.layerCount && k < 8; k++)
            le_PutU32(rec + 40 + 4 * k, layerAt + k * SNDTRIG_LAYER);
        le_PutU16(rec + 72, t.range);
        le_PutU32(rec + 76, t.flags);
        layerAt += t.layerCount * SNDTRIG_LAYER;
        bytebuf_Write(out, rec, sizeof rec);
    }
    for (uint32_t i = 0; i < triggerCount; i++) {
        for (uint32_t k = 0; k < triggers[i].layerCount; k++) {
            const SndTrigLayerDesc& l = triggers[i].layers[k];
            uint8_t rec[SNDTRIG_LAYER] = {};
            le_PutU16(rec, (uint16_t)l.memberCount);
            le_PutU16(rec + 4, l.farBand);
            le_PutU16(rec + 6, l.nearBand);
            le_PutU32(rec + 8, l.flags);
            // The same limit of eight offsets applies to members, and memberAt again steps over
            // all of them.
            for (uint32_t m = 0; m < l.memberCount && m < 8; m++)
                le_PutU32(rec + 16 + 4 * m, memberAt + m * SNDTRIG_MEMBER);
            memberAt += l.memberCount * SNDTRIG_MEMBER;
            bytebuf_Write(out, rec, sizeof rec);
        }
    }
    for (uint32_t i = 0; i < triggerCount; i++) {
        for (uint32_t k = 0; k < triggers[i].layerCount; k++) {
            const SndTrigLayerDesc& l = triggers[i].layers[k];
            for (uint32_t m = 0; m < l.memberCount; m++) {
                uint8_t rec[SNDTRIG_MEMBER] = {};
                le_PutU32(rec, l.members[m].entry);
                le_PutU32(rec + 4, l.members[m].pitch);
                le_PutU32(rec + 8, l.members[m].pitchSpread);
                le_PutU32(rec + 12, l.members[m].volume);
                le_PutU32(rec + 16, l.members[m].cap);
                bytebuf_Write(out, rec, sizeof rec);
            }
        }
    }
    // The tail is either the name table, one fixed-size field per entry, or the images themselves.
    for (uint32_t i = 0; i < entryCount; i++) {
        if (fwl) {
            char name[SNDTRIG_FILE_NAME] = {};
            str_Copy(name, sizeof name, entries[i].fileName);
            bytebuf_Write(out, name, sizeof name);
        } else if (entries[i].imageSize) {
            bytebuf_Write(out, entries[i].image, (int32_t)entries[i].imageSize);
        }
    }
    // Success means that `out` has grown.
    return out->size > start ? 0 : -1;
}
