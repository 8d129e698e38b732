// The sound core: decoded mono sound objects ("AUD1") played on a fixed table
// of 24 channels, the mixer that turns them into 16-bit frames on the timer
// thread, the DirectSound output it keeps filled, and the reverb presets.
//
// Slots: 0 radio voice (its level moves the speaker's mouth), 1 and 2 the music
// stream (left and right), 3 dialog, 4-9 looping positional sounds, 10-23 handed
// out by audio_PlaySound.
//
// Sound parameters: pan is a byte around the listener (0 ahead, 64 left, 128
// behind, 192 right); volume and reverb level are bytes on a square-law curve;
// pitch is 16.16 with 0x10000 the sound's own rate.
#pragma once
#include <cstddef>
#include <cstdint>

enum
{
    AUDIO_SLOTS = 24,
    AUDIO_FIRST_FREE_SLOT = 10,
    AUDIO_QUEUE = 16, // ring entries; at most 15 wait
    AUDIO_GUARD = 4, // samples behind every sound's last, for the mixer's read-ahead
    AUDIO_STREAM_SAMPLES = 4100,
    AUDIO_STREAM_MAX = 4068, // samples per channel of one stream block
    AUDIO_STREAM_PCM8_MAX = 2048, // frames of an 8-bit stream block
    AUDIO_MAX_LENGTH = 0x3FFFFF, // samples: the mixer's position counts length x 512 in 31 bits
    AUDIO_RATE = 22050,
    AUDIO_RING_BYTES = 0x20000,
    AUDIO_REVERB_PRESETS = 20,
    AUDIO_REVERB_RING = 4096,
};

// The 16-byte head of a sound object; its samples follow at offset 16. The
// same layout is a stored image format, so the offsets are fixed.
struct SoundObject
{
    char tag[4]; // "AUD1"
    uint32_t length; // samples
    uint32_t baseStep; // rate x 2^29 / 44100, rounded (0x20000000 = 44100 Hz)
    uint8_t gainShift; // the channel's gains are shifted right by this many bits
    uint8_t reserved13;
    uint8_t reserved14;
    uint8_t width; // 1 = 16-bit samples, 0 = 8-bit (both signed)
};
static_assert(sizeof(SoundObject) == 16, "sound images begin with a 16-byte head");

inline uint8_t* audio_Samples(SoundObject* s)
{
    return (uint8_t*)s + sizeof(SoundObject);
}

// A playing sound: the object's address with its low six bits replaced by the
// slot (0-23); 0 = none. Held as a pointer-sized word on a 64-bit build.
typedef uintptr_t SoundHandle;

// ---- front end (main thread) ------------------------------------------------------

// Initialises the core (reverb presets, mixer state, every slot idle, output
// format and start) and marks audio running. Start-up calls it as audio_Enable.
void audio_Init();
// Releases the output and marks audio not running (audio_Disable).
void audio_Shutdown();
void audio_Enable();
void audio_Disable();
// 1 between audio_Init and audio_Shutdown.
int32_t audio_IsEnabled();
// The output's channel count: 6 gives 5.1 output, anything else stereo.
void audio_SetOutputMode(int32_t channels);
int32_t audio_GetOutputMode();

// Loads a sound file (WAVE, "SAMP" or "AUD1" image). NULL when it cannot be
// read; an unknown format ends the program.
SoundObject* audio_LoadSound(const char* name);
// Makes a sound from an image in a heap block of `size` bytes, which is
// consumed (it becomes the object, or is released). NULL when a block cannot
// be had; an unknown format ends the program.
SoundObject* audio_MakeSoundFromImage(void* image, int32_t size, const char* tag);
// 1 when audio_MakeSoundFromImage takes the image ("AUD1", "SAMP" or a WAVE
// file whose chunks and counts hold together), 0 when it would refuse it.
int audio_ImageKnown(const uint8_t* image, size_t size);
// Stops every channel that plays, loops or has queued the sound.
void audio_StopSound(SoundObject* sound);
// Releases a sound made by the two above, stopping its channels first.
void audio_FreeSound(SoundObject* sound);

SoundHandle audio_PlaySound(SoundObject* sound, int32_t pan, int32_t volume, int32_t reverb, uint32_t pitch);
SoundHandle audio_PlayInSlot(
    int32_t slot, SoundObject* sound, int32_t pan, int32_t volume, int32_t reverb, uint32_t pitch);
SoundHandle audio_PlayLoopInSlot(
    SoundObject* sound, int32_t pan, int32_t volume, int32_t reverb, uint32_t pitch, int32_t slot);
SoundHandle audio_SetChannel(SoundHandle h, int32_t pan, int32_t volume, int32_t reverb, uint32_t pitch);
SoundHandle audio_StopChannel(SoundHandle h);
SoundHandle audio_IsPlaying(SoundHandle h);
void audio_StopAll();
void audio_SetMixPreset(int32_t preset);
void audio_SetStreamVolume(int32_t volume);
int32_t audio_GetStreamVolume();

// ---- the music stream (slots 1 and 2) -----------------------------------------------

// Decodes one block of 1024-byte stereo IMA ADPCM blocks (`bytes` of data;
// missing bytes decode as silence) into the next object pair and queues it.
// 0 when queued, -1 when the count is outside 1-4068 or the queue is full.
int audio_QueueStereoAdpcm(const uint8_t* data, int32_t bytes, int32_t samples);
// Splits interleaved unsigned 8-bit stereo bytes into the next pair and
// queues it. -1 for fewer than 4 or more than 2048 frames.
int audio_QueueStereoPcm8(const uint8_t* data, int32_t bytes, uint32_t shifts);
// Splits interleaved 16-bit stereo frames at 22050 Hz (left first) into the
// next pair and queues it. -1 for fewer than 4 or more than 4068 frames or a
// full queue. A pair is reused eight blocks later: keep fewer queued.
int audio_QueueStereoPcm16(const int16_t* frames, int32_t count);
int32_t audio_StreamQueued();
void audio_StreamStop();

// ---- inner operations -------------------------------------------------------------

int audio_QueueSound(
    int32_t slot, SoundObject* sound, uint32_t pitch, int32_t pan, int32_t volume, int32_t reverb);
SoundHandle audio_StartOnce(
    int32_t slot, SoundObject* sound, int32_t pan, int32_t volume, int32_t reverb, uint32_t pitch);
SoundHandle audio_StartLoop(
    int32_t slot, SoundObject* sound, int32_t pan, int32_t volume, int32_t reverb, uint32_t pitch);
void audio_StopSlot(int32_t slot);
void audio_CoreInit();
SoundObject* audio_SilentSound();

// ---- mixer (timer thread) --------------------------------------------------------

// The gains, step and tap offsets of a slot from its current values.
void audio_ComputeGains(
    int32_t slot, SoundObject* sound, int32_t pan, int32_t volume, int32_t reverb, uint32_t pitch);
void audio_BeginSound(
    int32_t slot, SoundObject* sound, int32_t pan, int32_t volume, int32_t reverb, uint32_t pitch);
void audio_ClearMixState();
void audio_SetOutputFormat();
// Mixes into `buffer` unless the core is not ready or a main-thread update is
// under way; returns the bytes written (whole frames), 0 when it skipped.
int32_t audio_MixGate(void* buffer, int32_t bytes);
// Writes floor(bytes / bytes per frame) frames; returns the bytes written.
int32_t audio_Mix(void* buffer, int32_t bytes);
int32_t audio_BytesPerFrame();

// The mixer's view of a slot, for tests and tools.
struct AudioSlotInfo
{
    SoundObject* playing;
    int32_t position; // 1/512 sample, counting up toward 0
    uint32_t step;
    int16_t gains[8]; // front left, front right, centre, LFE, back left, back right, reverb x2
    int32_t pan, volume, reverb;
    uint32_t pitch;
    int32_t queued;
};
void audio_GetSlotInfo(int32_t slot, AudioSlotInfo* out);
// The two smoothed levels of slot 0 (0-1023) for the speaker's mouth.
int32_t audio_VoiceLevel1();
int32_t audio_VoiceLevel2();
// A row of the pan tables: 8 signed gain bytes (1/127 steps).
const int8_t* audio_PanRow(int32_t sixChannels, int32_t pan);

// ---- DirectSound output ----------------------------------------------------------

void audio_DSoundStart();
void audio_DSoundRelease();
void audio_DSoundRestart();
// Timer-thread pump: tops the buffer up to 200 ms unless re-entered.
void audio_DSoundPump();
void audio_DSoundFill();
void audio_OnActivate();
void audio_OnDeactivate();
// 2: output wanted at priority level; 0: no output (DirectSound missing).
int32_t audio_DSoundMode();
void audio_SetDSoundMode(int32_t mode);
int32_t audio_DSoundActive();
uint32_t audio_DSoundWriteOffset();
uint32_t audio_DSoundRingLength();

// ---- reverb ----------------------------------------------------------------------

struct ReverbPreset
{
    int16_t firstGain[2];
    int16_t secondGain[2];
    int32_t secondOffset; // frames from the write position (negative: a delay)
    int32_t firstOffset;
    int16_t inputLevel[2];
};

// Reads "reverb.def" (disk only) into the presets; rows it does not reach keep
// their values. Errors end the program.
void audio_LoadReverb();
// The whole disk file in a block tagged "Reverb", or NULL.
void* audio_LoadReverbFile(const char* name, int32_t* size);
// Parses reverb text into `rows` (20). 0, or -1 with `error` filled (the
// text the game shows) on a bad number or line.
int audio_ParseReverb(const uint8_t* text, size_t size, ReverbPreset* rows, char* error, size_t errorCap);
// Puts every row at its silent default.
void audio_DefaultReverb(ReverbPreset* rows);
ReverbPreset* audio_ReverbPresets();
int32_t audio_GetMixPreset();
