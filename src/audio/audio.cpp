// The sound core: sound objects from files and images, the channel table with
// its queues and loop-back entries, handles, and the music stream's blocks.
#include <cstring>

#include "audio/audio_internal.h"
#include "audio/wave.h"
#include "core/bytes.h"
#include "core/file.h"
#include "core/loaderr.h"
#include "core/mem.h"
#include "core/str.h"

// Turns sound files and memory images into "AUD1" objects, and lets the main thread start, queue
// and stop them in this table, which the mixer reads on the timer thread. A start or a stop does
// no mixing itself: it writes an entry into the slot's ring and leaves the mixer to pick it up. An
// idle slot is one playing the shared silent sound, so most code here compares against that object
// instead of testing for null. The music stream uses slots 1 and 2 with its own pool of objects,
// filled by the caller one block at a time. audio_CoreInit must run first, since before it the
// slots hold null sounds.
AudioChannel g_audioChannels[AUDIO_SLOTS];
std::atomic<int32_t> g_audioReady { 0 };
// Raised through AudioBusy while the main thread changes slots, so that the mixer skips its pass
// instead of reading a half-written channel. Stream updates in this file raise the second word
// below, other slot updates this one.
std::atomic<int32_t> g_audioChannelBusy { 0 };
std::atomic<int32_t> g_audioStreamBusy { 0 };
std::mutex g_audioLock;

static std::atomic<int32_t> s_running { 0 };
static int32_t s_outputChannels = 2;
static int32_t s_streamVolume = 255;

// The silent sound: 10 zero 8-bit samples at 44100 Hz (and room for guards).
alignas(64) static uint8_t s_silentImage[sizeof(SoundObject) + 16];

// The stream objects, used as 8 pairs in turn.
struct StreamObject
{
    // The samples must follow the 16-byte head directly, because audio_Samples looks for them at
    // head + 16. The 64-byte alignment leaves the low six address bits zero, where a handle stores
    // its slot.
    alignas(64) SoundObject head;
    int16_t samples[AUDIO_STREAM_SAMPLES];
};
static StreamObject s_streamObjects[16];
// The pair handed out next, 0 to 7; pair n is objects 2n and 2n + 1.
static int32_t s_streamPair;

static const char kUnknownSound[] = "AUDIOMGR: Unknown Sound File .LWF";

// Builds the head on the first call and returns the same address ever after, which is what makes
// the pointer comparison for "idle" work. The samples, the guards and the width need no code:
// static storage starts as zero, and zero width means 8-bit.
SoundObject* audio_SilentSound()
{
    SoundObject* s = (SoundObject*)s_silentImage;
    if (memcmp(s->tag, "AUD1", 4) != 0) {
        memcpy(s->tag, "AUD1", 4);
        s->length = 10;
        s->baseStep = 0x20000000;
    }
    return s;
}

// ---- sound objects ---------------------------------------------------------------------

static void CopyGuard(SoundObject* s)
{
    // The guards repeat the sound's beginning, so read-ahead past the end meets the samples a loop
    // continues with. The modulo covers sounds shorter than the guard: with length 2 the four
    // guards are samples 0, 1, 0, 1. The length must not be 0, and the block must have room for 4
    // more samples.
    uint8_t* p = audio_Samples(s);
    size_t w = s->width ? 2 : 1;
    for (uint32_t i = 0; i < AUDIO_GUARD; i++)
        memcpy(p + (s->length + i) * w, p + (i % s->length) * w, w);
}

// The size the heap recorded for the block, or 0 when it has no header for it; FromHeadImage then
// falls back on the size it was given.
static int32_t BlockSize(void* block)
{
    ChunkHeader* h = fastmem_Header(block);
    return h ? h->size : 0;
}

// A ready-made image ("AUD1" or "SAMP"): bounded by the image and given its
// guard samples, in place when the block has room or in a new block.
// The sample count and width of a head image, or false when it claims more
// than it holds.
static bool HeadImageFits(const uint8_t* image, size_t size, uint32_t* length, uint32_t* width)
{
    // A "SAMP" image is 8-bit by definition here, so its byte 15 is ignored. The caller must have
    // checked that 16 bytes exist.
    bool samp = memcmp(image, "SAMP", 4) == 0;
    *length = le_U32(image + 4);
    *width = samp ? 0 : image[15];
    // The width doubles as a shift count, so it is tested before it is used: 100 samples of width
    // 1 need 16 + 200 = 216 bytes. A zero length is refused because CopyGuard divides by it.
    return *width <= 1 && *length != 0 && *length <= AUDIO_MAX_LENGTH
        && 16 + ((uint64_t)*length << *width) <= size;
}

int audio_ImageKnown(const uint8_t* image, size_t size)
{
    if (!image) return 0;
    uint32_t length, width;
    // A block with one of these tags is judged as a head image alone; it does not get a second
    // chance as a WAVE file. Nothing is allocated or changed, so this can be asked before
    // audio_MakeSoundFromImage, which ends the program on a refusal.
    if (size >= 16 && (memcmp(image, "SAMP", 4) == 0 || memcmp(image, "AUD1", 4) == 0))
        return HeadImageFits(image, size, &length, &width);
    WaveInfo w;
    return wave_Parse(image, size, &w) == WAVE_OK;
}

static SoundObject* FromHeadImage(uint8_t* image, int32_t size, const char* tag, bool samp, int* error)
{
    uint32_t length, width;
    if (!HeadImageFits(image, (size_t)size, &length, &width)) {
        *error = 1;
        return nullptr;
    }
    uint64_t bytes = (uint64_t)length << width;
    // Room for head, samples and guards: 10 samples of 8 bits need 16 + 14 = 30 bytes. A 26-byte
    // file loaded by audio_LoadSound sits in a 34-byte block, so it can stay in place.
    uint64_t need = 16 + (((uint64_t)length + AUDIO_GUARD) << width);
    int32_t have = BlockSize(image);
    uint8_t* obj = image;
    if ((uint64_t)(have > size ? have : size) < need) {
        obj = (uint8_t*)mem_AllocTagged((int32_t)need, 0, 0, tag);
        // Running out of memory is not a format error: the image is released, error stays 0 and
        // the caller gets null without the program ending.
        if (!obj) {
            mem_Free(image);
            return nullptr;
        }
        memcpy(obj, image, (size_t)(16 + bytes));
        mem_Free(image);
    }
    SoundObject* s = (SoundObject*)obj;
    // "SAMP" samples are unsigned and the mixer wants signed ones: 0x80 becomes 0 and 0xFF becomes
    // 0x7F. The tag is changed too, since CheckSound accepts nothing but "AUD1". The length, step
    // and gain shift of the head are kept.
    if (samp) {
        uint8_t* p = audio_Samples(s);
        for (uint32_t i = 0; i < s->length; i++)
            p[i] = (uint8_t)(p[i] - 0x80);
        memcpy(s->tag, "AUD1", 4);
        s->reserved13 = 0;
        s->width = 0;
    }
    CopyGuard(s);
    return s;
}

static SoundObject* FromWave(uint8_t* image, int32_t size, const char* tag, int* error)
{
    // Everything needed later is copied into w here, because the in-place path below writes over
    // the file's own header chunks.
    WaveInfo w;
    if (wave_Parse(image, (size_t)size, &w) != WAVE_OK) {
        *error = 1;
        return nullptr;
    }
    const uint8_t* data = image + w.dataOffset;
    bool stereo = w.channels != 1;
    if (w.form == WAVE_FORM_ADPCM) {
        // Each 4-bit code grows to a 16-bit sample, so the result cannot share the file's block.
        // The size is the head, 2 bytes a sample and 8 bytes for the four guards.
        int32_t need = (int32_t)(16 + 2 * w.length + 8);
        SoundObject* s = (SoundObject*)mem_AllocTagged(need, 0, 0, tag);
        if (!s) {
            mem_Free(image);
            return nullptr;
        }
        memset(s, 0, 16);
        memcpy(s->tag, "AUD1", 4);
        s->length = w.length;
        s->baseStep = wave_BaseStep(w.rate);
        s->width = 1;
        wave_DecodeImaMono(data, w.dataSize, w.blockAlign, (int16_t*)audio_Samples(s), w.length);
        CopyGuard(s);
        mem_Free(image);
        return s;
    }
    // In place: every sample is written at or before where it was read.
    SoundObject* s = (SoundObject*)image;
    // Of a stereo file the first channel is kept and the other dropped. With 16-bit stereo, frame
    // 3 is read at data + 12 and written at out + 6. Walking forward is required, as a backward
    // pass would overwrite frames not yet read.
    uint8_t* out = audio_Samples(s);
    if (w.form == WAVE_FORM_PCM8) {
        size_t frame = stereo ? 2 : 1;
        for (uint32_t i = 0; i < w.length; i++)
            out[i] = (uint8_t)(data[i * frame] - 0x80);
    } else {
        size_t frame = stereo ? 4 : 2;
        for (uint32_t i = 0; i < w.length; i++)
            memmove(out + 2 * i, data + i * frame, 2);
    }
    memcpy(s->tag, "AUD1", 4);
    s->length = w.length;
    s->baseStep = wave_BaseStep(w.rate);
    s->gainShift = 0;
    s->reserved13 = 0;
    s->width = w.form == WAVE_FORM_PCM16 ? 1 : 0;
    CopyGuard(s);
    return s;
}

// Chooses the converter by tag; the size tests come first so that no tag is read past the block.
// The block belongs to this call from here on, and the returned object may be the same address or
// a new one, so the caller must use the result alone.
SoundObject* audio_MakeSoundFromImage(void* block, int32_t size, const char* tag)
{
    if (!block) return nullptr;
    uint8_t* image = (uint8_t*)block;
    int error = 0;
    SoundObject* s = nullptr;
    if (size >= 16 && memcmp(image, "SAMP", 4) == 0)
        s = FromHeadImage(image, size, tag, true, &error);
    else if (size >= 16 && memcmp(image, "AUD1", 4) == 0)
        s = FromHeadImage(image, size, tag, false, &error);
    else if (size >= 12 && memcmp(image, "RIFF", 4) == 0 && memcmp(image + 8, "WAVE", 4) == 0)
        s = FromWave(image, size, tag, &error);
    else
        error = 1;
    // A null result with error still 0 means that memory ran out, which is left to the caller.
    if (error) sys_ProgramError(kUnknownSound);
    return s;
}

SoundObject* audio_LoadSound(const char* name)
{
    int32_t size = file_RawLoaderEx(name, nullptr);
    if (size <= 0) return nullptr;
    // Room for the guard samples of a ready-made image that has none.
    void* block = mem_AllocTagged(size + 8, 0, 0, "AudioWav");
    if (!block) return nullptr;
    // A short read counts as a failure, so a partly filled block is not parsed.
    if (file_RawLoadBlockEx(name, block, 0, size) != size) {
        mem_Free(block);
        return nullptr;
    }
    SoundObject* s = audio_MakeSoundFromImage(block, size, name);
    if (s) mem_SetTag(s, name);
    return s;
}

// A sound can be referenced from three places in a slot: as the one playing, as the loop-back
// entry and in the waiting ring entries from readIndex up to writeIndex. One hit is enough to
// reset the whole slot, which also drops other sounds queued there. Null stops nothing.
void audio_StopSound(SoundObject* sound)
{
    for (int32_t slot = 0; sound && slot < AUDIO_SLOTS; slot++) {
        const AudioChannel& c = g_audioChannels[slot];
        bool uses = c.playing == sound || c.loopBack.sound == sound;
        for (uint32_t i = c.readIndex; !uses && i != c.writeIndex; i = (i + 1) & 15)
            uses = c.queue[i].sound == sound;
        if (uses) audio_StopSlot(slot);
    }
}

void audio_FreeSound(SoundObject* sound)
{
    // The silent sound is static storage, not a heap block, and idle slots point to it, so a
    // request to free it is ignored.
    if (!sound || sound == audio_SilentSound()) return;
    // The mixer must not read a freed sound: its channels stop first.
    audio_StopSound(sound);
    mem_Free(sound);
}

// ---- channels -------------------------------------------------------------------------

static void CheckSound(SoundObject* sound)
{
    if (memcmp(sound->tag, "AUD1", 4) != 0) sys_ProgramError("AUDIOMGR: Invalid Sound Pointer");
}

static void CheckSlot(int32_t slot)
{
    if (slot < 0 || slot >= AUDIO_SLOTS) sys_ProgramError("AUDIOMGR: Bad Channel Register");
}

// Packs sound and slot in one word: an object at 0x12340 in slot 12 gives 0x1234C. Two objects
// within the same 64-byte span would give equal handles in the same slot.
static SoundHandle HandleOf(SoundObject* sound, int32_t slot)
{
    return ((uintptr_t)sound & ~(uintptr_t)63) + (uintptr_t)slot;
}

// A handle holds no table entry of its own; it is valid as long as rebuilding it from the slot's
// current sound gives the same word. It goes stale when the slot moves to another sound, and an
// old handle becomes valid again if the same sound is restarted in the same slot. The range test
// comes first because six bits can hold slots up to 63.
static int32_t ValidSlot(SoundHandle h)
{
    if (h == 0) return -1;
    int32_t slot = (int32_t)(h & 63);
    if (slot >= AUDIO_SLOTS) return -1;
    return HandleOf(g_audioChannels[slot].playing, slot) == h ? slot : -1;
}

static int32_t ClampByte(int32_t v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Appends to the queue; the caller holds a busy word.
static int QueueLocked(int32_t slot, const AudioQueueEntry& e)
{
    AudioChannel& c = g_audioChannels[slot];
    // Equal indices mean an empty ring, so one of the 16 entries stays unused and 15 is full. The
    // mask handles wrapping: write 2 and read 14 give (2 - 14) & 15 = 4 waiting.
    if (((c.writeIndex - c.readIndex) & 15) >= AUDIO_QUEUE - 1) return -1;
    c.queue[c.writeIndex & 15] = e;
    // The index moves after the entry is stored. The position set below works because positions
    // count up toward 0 in 1/512 samples, so -1 is the very end of the silent sound.
    c.writeIndex = (c.writeIndex + 1) & 15;
    // An idle slot ends its silent sound at the mixer's next step.
    if (c.playing == audio_SilentSound()) c.position = -1;
    return 0;
}

int audio_QueueSound(
    int32_t slot, SoundObject* sound, uint32_t pitch, int32_t pan, int32_t volume, int32_t reverb)
{
    if (!sound) return -1;
    CheckSound(sound);
    CheckSlot(slot);
    AudioChannel& c = g_audioChannels[slot];
    // Tested before the busy word is raised, so a full queue is refused without making the mixer
    // skip a pass.
    if (((c.writeIndex - c.readIndex) & 15) >= AUDIO_QUEUE - 1) return -1;
    AudioBusy busy(g_audioChannelBusy);
    // Pan is an angle and wraps, so -64 becomes 192, while volume and reverb are levels and are
    // clamped, so 300 becomes 255.
    return QueueLocked(
        slot, AudioQueueEntry { sound, pitch, pan & 255, ClampByte(volume), ClampByte(reverb) });
}

// Replaces whatever the slot was doing. The order matters: the ring is emptied, the slot is made
// to look idle so that QueueLocked sets the position to its end, and then the real sound is put in
// playing so that the returned handle is valid before the mixer has reached the entry. The ring is
// empty at that point, so QueueLocked cannot fail.
static SoundHandle Start(
    int32_t slot, SoundObject* sound, int32_t pan, int32_t volume, int32_t reverb, uint32_t pitch, bool loop)
{
    if (!sound) return 0;
    CheckSound(sound);
    CheckSlot(slot);
    AudioQueueEntry e { sound, pitch, pan & 255, ClampByte(volume), ClampByte(reverb) };
    AudioBusy busy(g_audioChannelBusy);
    AudioChannel& c = g_audioChannels[slot];
    if (loop) c.loopBack = e;
    c.readIndex = c.writeIndex = 0;
    c.playing = audio_SilentSound();
    QueueLocked(slot, e);
    c.playing = sound;
    // A one-shot sound falls back to silence when it ends. Its volume is stored at once because
    // audio_PlaySound compares volumes, and a second call may come before the mixer has begun this
    // sound.
    if (!loop) {
        c.pitch = pitch;
        c.pan = e.pan;
        c.volume = e.volume;
        c.reverb = e.reverb;
        c.loopBack = AudioQueueEntry { audio_SilentSound(), 0x100, 0, 0, 0 };
    }
    return HandleOf(sound, slot);
}

SoundHandle audio_StartOnce(
    int32_t slot, SoundObject* sound, int32_t pan, int32_t volume, int32_t reverb, uint32_t pitch)
{
    return Start(slot, sound, pan, volume, reverb, pitch, false);
}

SoundHandle audio_StartLoop(
    int32_t slot, SoundObject* sound, int32_t pan, int32_t volume, int32_t reverb, uint32_t pitch)
{
    return Start(slot, sound, pan, volume, reverb, pitch, true);
}

// Stopping is starting the silent sound: the queue and the loop are dropped, handles to the old
// sound go stale, and the volume of 0 makes the slot a first choice for audio_PlaySound.
void audio_StopSlot(int32_t slot)
{
    audio_StartOnce(slot, audio_SilentSound(), 0, 0, 0, 0x1000);
}

SoundHandle audio_PlaySound(SoundObject* sound, int32_t pan, int32_t volume, int32_t reverb, uint32_t pitch)
{
    if (!sound) return 0;
    int32_t best = -1;
    uint32_t bestValue = 0xFFFFFFFFu;
    // Takes the slot with the lowest volume, scanning from 23 down to 10, so among equally quiet
    // slots the highest number wins. The chosen sound is cut off even when it is louder than the
    // new one. Lower slots have fixed uses and are not considered.
    for (int32_t slot = AUDIO_SLOTS - 1; slot >= AUDIO_FIRST_FREE_SLOT; slot--) {
        uint32_t v = (uint32_t)g_audioChannels[slot].volume & 255;
        if (v < bestValue) {
            best = slot;
            bestValue = v;
        } else if (g_audioChannels[slot].playing == sound) {
            // A channel already playing this sound competes at 7/8 of its volume.
            uint32_t w = v - v / 8;
            if (w <= bestValue) {
                best = slot;
                bestValue = w;
            }
        }
    }
    if (best < 0) return 0;
    return audio_StartOnce(best, sound, pan, volume, reverb, pitch);
}

SoundHandle audio_PlayInSlot(
    int32_t slot, SoundObject* sound, int32_t pan, int32_t volume, int32_t reverb, uint32_t pitch)
{
    return audio_StartOnce(slot, sound, pan, volume, reverb, pitch);
}

SoundHandle audio_PlayLoopInSlot(
    SoundObject* sound, int32_t pan, int32_t volume, int32_t reverb, uint32_t pitch, int32_t slot)
{
    return audio_StartLoop(slot, sound, pan, volume, reverb, pitch);
}

SoundHandle audio_SetChannel(SoundHandle h, int32_t pan, int32_t volume, int32_t reverb, uint32_t pitch)
{
    int32_t slot = ValidSlot(h);
    if (slot < 0) return 0;
    AudioBusy busy(g_audioChannelBusy);
    AudioChannel& c = g_audioChannels[slot];
    // A looping slot also needs its loop-back entry changed, or the next pass of the loop would
    // start with the old values. A one-shot sound keeps its silent entry.
    if (c.loopBack.sound != audio_SilentSound()) {
        c.loopBack.pitch = pitch;
        c.loopBack.pan = pan & 255;
        c.loopBack.volume = ClampByte(volume);
        c.loopBack.reverb = ClampByte(reverb);
    }
    audio_ComputeGains(slot, c.playing, pan, volume, reverb, pitch);
    return h;
}

SoundHandle audio_StopChannel(SoundHandle h)
{
    // The check keeps a late stop from silencing a different sound that has since taken over the
    // slot.
    int32_t slot = ValidSlot(h);
    if (slot < 0) return 0;
    audio_StopSlot(slot);
    return h;
}

SoundHandle audio_IsPlaying(SoundHandle h)
{
    return ValidSlot(h) < 0 ? 0 : h;
}

void audio_StopAll()
{
    for (int32_t slot = AUDIO_SLOTS - 1; slot >= 0; slot--)
        audio_StopSlot(slot);
}

// Takes effect with the next block queued, since QueuePair copies the volume into each entry;
// blocks already waiting keep theirs.
void audio_SetStreamVolume(int32_t volume)
{
    s_streamVolume = volume > 255 ? 255 : (volume < 0 ? 0 : volume);
}

int32_t audio_GetStreamVolume()
{
    return s_streamVolume;
}

// ---- stream blocks ----------------------------------------------------------------------

static void NextPair(SoundObject** a, SoundObject** b)
{
    *a = &s_streamObjects[2 * s_streamPair].head;
    *b = &s_streamObjects[2 * s_streamPair + 1].head;
    // The counter goes 6, 7, 0, so a pair is overwritten eight calls later whether or not it has
    // been played.
    s_streamPair = (s_streamPair + 1) & 7;
}

static void InitStreamHead(SoundObject* s, uint32_t length, int width, int shift)
{
    memcpy(s->tag, "AUD1", 4);
    s->length = length;
    s->baseStep = 0x10000000; // 22050 Hz
    s->gainShift = (uint8_t)shift;
    s->reserved13 = 0;
    s->width = (uint8_t)width;
}

static int QueuePair(SoundObject* a, SoundObject* b)
{
    // Both entries go in under one busy word, so the mixer does not see one side of a block
    // without the other. Object a goes to slot 1 at pan 64, the left, and b to slot 2 at pan 192,
    // the right.
    if (audio_StreamQueued() >= AUDIO_QUEUE - 1) return -1;
    AudioBusy busy(g_audioStreamBusy);
    int r = QueueLocked(1, AudioQueueEntry { a, 0x10000, 64, s_streamVolume, 0 });
    if (r == 0) r = QueueLocked(2, AudioQueueEntry { b, 0x10000, 192, s_streamVolume, 0 });
    return r;
}

int audio_QueueStereoAdpcm(const uint8_t* data, int32_t bytes, int32_t samples)
{
    // Null data is accepted with 0 bytes and gives a block of pure silence.
    if (samples < 1 || samples > AUDIO_STREAM_MAX || bytes < 0 || (!data && bytes)) return -1;
    // Asked before NextPair, so that a refused block neither uses up a pair nor overwrites its
    // samples.
    if (audio_StreamQueued() >= AUDIO_QUEUE - 1) return -1;
    SoundObject *a, *b;
    NextPair(&a, &b);
    InitStreamHead(a, (uint32_t)samples, 1, 0);
    InitStreamHead(b, (uint32_t)samples, 1, 0);
    int16_t* outB = (int16_t*)audio_Samples(b); // the first channel
    int16_t* outA = (int16_t*)audio_Samples(a);
    int32_t done = 0;
    for (int32_t block = 0; done < samples; block++) {
        int32_t at = block * 1024;
        // A block the data does not hold decodes as silence.
        if (at + 1024 > bytes) {
            for (; done < samples; done++)
                outA[done] = outB[done] = 0;
            break;
        }
        // Each 1024-byte block opens with 4 bytes per channel: a 16-bit starting sample, which is
        // also output as the first sample, and a step index. The remaining 1016 bytes are 127
        // groups of 8 samples, so a block gives 1 + 127 * 8 = 1017 samples per channel, and the
        // limit of 4068 is four blocks.
        const uint8_t* p = data + at;
        int32_t pB = le_I16(p), iB = (int8_t)p[2];
        int32_t pA = le_I16(p + 4), iA = (int8_t)p[6];
        int32_t n = done;
        outB[n] = (int16_t)pB;
        outA[n] = (int16_t)pA;
        n++;
        for (int g = 0; g < 127 && n < samples; g++) {
            // A group holds 4 bytes of one channel and then 4 of the other, low nibble first: k =
            // 5 is the high nibble of byte 2.
            const uint8_t* q = p + 8 + g * 8;
            for (int k = 0; k < 8 && n + k < samples; k++) {
                int shift = (k & 1) * 4;
                outB[n + k] = wave_ImaNibble((q[k / 2] >> shift) & 15, &pB, &iB);
                outA[n + k] = wave_ImaNibble((q[4 + k / 2] >> shift) & 15, &pA, &iA);
            }
            n += 8;
        }
        // n advances by whole groups and can pass the end. With 10 samples it goes 1, 9, 17, and
        // only sample 9 of the second group is written, so the count is cut back to 10.
        done = n < samples ? n : samples;
    }
    for (int i = 0; i < 3; i++)
        outA[samples + i] = outB[samples + i] = 0;
    return QueuePair(a, b);
}

int audio_QueueStereoPcm8(const uint8_t* data, int32_t bytes, uint32_t shifts)
{
    // An odd last byte is ignored.
    int32_t frames = bytes / 2;
    if (!data || frames < 4 || frames > AUDIO_STREAM_PCM8_MAX) return -1;
    if (audio_StreamQueued() >= AUDIO_QUEUE - 1) return -1;
    SoundObject *a, *b;
    NextPair(&a, &b);
    // The low byte of shifts is the gain shift of a and the next byte that of b: 0x0201 gives 1
    // and 2.
    InitStreamHead(a, (uint32_t)frames, 0, shifts & 255);
    InitStreamHead(b, (uint32_t)frames, 0, (shifts >> 8) & 255);
    uint8_t* outA = audio_Samples(a);
    uint8_t* outB = audio_Samples(b);
    for (int32_t i = 0; i < frames; i++) {
        outA[i] = (uint8_t)(data[2 * i] - 0x80);
        outB[i] = (uint8_t)(data[2 * i + 1] - 0x80);
    }
    // The guards hold the last sample instead of wrapping to the first as CopyGuard does, because
    // a stream block is followed by the next block and not by its own beginning.
    for (int32_t i = 0; i < AUDIO_GUARD; i++) {
        outA[frames + i] = outA[frames - 1];
        outB[frames + i] = outB[frames - 1];
    }
    return QueuePair(a, b);
}

int audio_QueueStereoPcm16(const int16_t* frames, int32_t count)
{
    if (!frames || count < 4 || count > AUDIO_STREAM_MAX) return -1;
    if (audio_StreamQueued() >= AUDIO_QUEUE - 1) return -1;
    SoundObject *a, *b;
    NextPair(&a, &b);
    InitStreamHead(a, (uint32_t)count, 1, 0);
    InitStreamHead(b, (uint32_t)count, 1, 0);
    int16_t* outA = (int16_t*)audio_Samples(a);
    int16_t* outB = (int16_t*)audio_Samples(b);
    for (int32_t i = 0; i < count; i++) {
        outA[i] = frames[2 * i];
        outB[i] = frames[2 * i + 1];
    }
    for (int32_t i = 0; i < AUDIO_GUARD; i++) {
        outA[count + i] = outA[count - 1];
        outB[count + i] = outB[count - 1];
    }
    return QueuePair(a, b);
}

// Read under the lock: the mixer (timer thread) moves the read index, and a
// count read here orders the reuse of the object pair it has left behind.
int32_t audio_StreamQueued()
{
    std::lock_guard<std::mutex> guard(g_audioLock);
    // QueuePair fills slots 1 and 2 together, so slot 1 stands for both.
    const AudioChannel& c = g_audioChannels[1];
    return (int32_t)((c.writeIndex - c.readIndex) & 15);
}

// Does for both stream slots what audio_StopSlot does for one, but under a single stream busy
// word, so left and right stop together. The silent entry it queues counts as one waiting block in
// audio_StreamQueued until the mixer takes it.
void audio_StreamStop()
{
    AudioBusy busy(g_audioStreamBusy);
    for (int32_t slot = 1; slot <= 2; slot++) {
        AudioChannel& c = g_audioChannels[slot];
        c.readIndex = c.writeIndex = 0;
        c.playing = audio_SilentSound();
        QueueLocked(slot, AudioQueueEntry { audio_SilentSound(), 0x1000, 0, 0, 0 });
        c.pitch = 0x1000;
        c.pan = c.volume = c.reverb = 0;
        c.loopBack = AudioQueueEntry { audio_SilentSound(), 0x100, 0, 0, 0 };
    }
}

// ---- start and end -----------------------------------------------------------------------

void audio_CoreInit()
{
    audio_InitPanTables();
    audio_LoadReverb();
    // Clearing the flag keeps the mixer out until the last line sets it again. audio_StopAll must
    // come before the loop below, because it is what puts the silent sound in each loop-back
    // entry; on a first start those entries are null.
    g_audioReady.store(0);
    audio_ClearMixState();
    audio_StopAll();
    {
        std::lock_guard<std::mutex> guard(g_audioLock);
        for (int32_t slot = AUDIO_SLOTS - 1; slot >= 0; slot--) {
            const AudioQueueEntry& e = g_audioChannels[slot].loopBack;
            audio_BeginSound(slot, e.sound, e.pan, e.volume, e.reverb, e.pitch);
        }
    }
    audio_SetOutputFormat();
    g_audioChannelBusy.store(0);
    g_audioStreamBusy.store(0);
    g_audioReady.store(1);
}

void audio_Init()
{
    audio_CoreInit();
    s_running.store(1);
}

void audio_Shutdown()
{
    audio_DSoundRelease();
    s_running.store(0);
}

void audio_Enable()
{
    audio_Init();
}

void audio_Disable()
{
    audio_Shutdown();
}

int32_t audio_IsEnabled()
{
    return s_running.load();
}

void audio_SetOutputMode(int32_t channels)
{
    // Records the choice without touching the output here; a count such as 8 falls back to 2.
    s_outputChannels = channels == 6 ? 6 : 2;
}

int32_t audio_GetOutputMode()
{
    return s_outputChannels;
}

void audio_GetSlotInfo(int32_t slot, AudioSlotInfo* out)
{
    // Cleared before the range test, so a bad slot yields a null sound and zeros. The lock then
    // keeps the copied fields from one moment.
    memset(out, 0, sizeof *out);
    if (slot < 0 || slot >= AUDIO_SLOTS) return;
    std::lock_guard<std::mutex> guard(g_audioLock);
    const AudioChannel& c = g_audioChannels[slot];
    out->playing = c.playing;
    out->position = c.position;
    out->step = c.step;
    memcpy(out->gains, c.gains, sizeof out->gains);
    out->pan = c.pan;
    out->volume = c.volume;
    out->reverb = c.reverb;
    out->pitch = c.pitch;
    out->queued = (int32_t)((c.writeIndex - c.readIndex) & 15);
}
