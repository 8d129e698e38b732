// WAVE files as the sound core reads them: a bounded walk over at most 12
// chunk heads, mono or the first channel of stereo, 8- or 16-bit PCM and mono
// IMA ADPCM in blocks of the file's block align (the game's own are 512 bytes). Also the IMA ADPCM decoder the music stream
// shares, and a writer for tools and test fixtures.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/bytebuf.h"

enum WaveForm
{
    WAVE_FORM_PCM8 = 8,
    WAVE_FORM_PCM16 = 16,
    WAVE_FORM_ADPCM = 4
};

enum WaveError
{
    WAVE_OK = 0,
    WAVE_ERR_SHORT = -1, // runs past the end of the image
    WAVE_ERR_CHUNK = -2, // a chunk over 2,048 bytes before "data"
    WAVE_ERR_NO_DATA = -3, // 12 chunk heads without a "data" chunk
    WAVE_ERR_NO_FMT = -4,
    WAVE_ERR_TWO_FMT = -5,
    WAVE_ERR_BITS = -6, // bits per sample other than 8, 16 or 4
    WAVE_ERR_ADPCM_STEREO = -7,
    WAVE_ERR_NO_FACT = -8,
    WAVE_ERR_EMPTY = -9, // no whole sample
    WAVE_ERR_RATE = -10,
    WAVE_ERR_NOT_WAVE = -11,
    WAVE_ERR_ADPCM_BLOCK = -12, // IMA ADPCM block align below 5 or above WAVE_ADPCM_MAX_BLOCK
    WAVE_ERR_ADPCM_BLOCK_SAMPLES = -13, // samples per block that the block align cannot hold
};

enum
{
    WAVE_MAX_HEADS = 12,
    WAVE_MAX_SKIP = 0x800,
    WAVE_ADPCM_BLOCK = 512,
    WAVE_ADPCM_BLOCK_SAMPLES = 1017,
    // A mono block is a 4-byte head and at least one byte of nibbles; 8 KiB
    // (16,377 samples) is far above what any encoder writes.
    WAVE_ADPCM_MIN_BLOCK = 5,
    WAVE_ADPCM_MAX_BLOCK = 8192
};

struct WaveInfo
{
    uint16_t formatTag; // carried, not looked at
    uint16_t channels;
    uint32_t rate;
    uint16_t blockAlign; // IMA ADPCM: bytes a block, within the bounds above
    uint16_t bits;
    uint32_t dataOffset; // from the image start
    uint32_t dataSize;
    int32_t hasFact;
    uint32_t factSamples;
    int32_t form; // WaveForm
    uint32_t length; // samples of the first channel the sound will have
};

// Reads the chunk structure of a "RIFF"/"WAVE" image of `size` bytes.
// WAVE_OK, or a WaveError; nothing outside the image is read.
int wave_Parse(const uint8_t* image, size_t size, WaveInfo* out);
const char* wave_ErrorText(int error);
// rate x 2^29 / 44100, rounded to nearest.
uint32_t wave_BaseStep(uint32_t rate);

// One IMA ADPCM nibble: updates the predictor (clamped to 16 bits) and the
// step index (clamped to 0-88) and returns the new sample.
int16_t wave_ImaNibble(int nibble, int32_t* predictor, int32_t* index);
// The nibble that brings the predictor closest to `sample`; updates both as
// the decoder will.
int wave_ImaEncodeNibble(int32_t sample, int32_t* predictor, int32_t* index);
// Decodes `count` mono samples from blocks of `block` bytes (head and
// nibbles, the last block may be cut short); samples past the data are 0.
void wave_DecodeImaMono(const uint8_t* data, size_t size, size_t block, int16_t* out, uint32_t count);
// Samples that `size` bytes of mono blocks of `block` bytes can give.
uint32_t wave_ImaMonoCapacity(size_t size, size_t block);
// Encodes mono samples into 512-byte blocks (the last one cut short), the
// inverse of the decoder; returns the bytes written to `out`.
int32_t wave_EncodeImaMono(const int16_t* samples, uint32_t count, ByteBuffer* out);

// Writes a WAVE file: 8-bit (unsigned) or 16-bit PCM of `channels`
// interleaved channels, or mono IMA ADPCM (`bits` 4, with a "fact" chunk).
// Samples are 16-bit; 8-bit output keeps their high byte. 0 or -1.
int wave_Write(
    ByteBuffer* out, const int16_t* samples, uint32_t frames, int channels, uint32_t rate, int bits);
