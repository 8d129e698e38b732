/*
 * Reads and writes WAVE data held in memory: 8-bit and 16-bit PCM, and mono IMA ADPCM at 4 bits a
 * sample. wave_Parse walks the chunks, checks the format and fills a WaveInfo with the place and
 * length of the sample bytes; it decodes nothing. wave_DecodeImaMono turns ADPCM bytes into 16-bit
 * samples, and wave_Write builds a whole file, through wave_EncodeImaMono when 4 bits are asked
 * for. Encoder and decoder share wave_ImaNibble, so their predictor and step index move in the
 * same way. That state lives in the callers' variables, nothing is kept between calls.
 */
#include "audio/wave.h"

#include <cstring>

#include "core/bytes.h"

static const int16_t kImaSteps[89] = { 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37,
    41, 45, 50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337,
    371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066,
    2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442,
    11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767 };

// Small codes (0-3) shrink the step by one place, large ones (4-7) grow it by 2 to 8. The second
// half repeats the first because bit 3 is only the sign.
static const int8_t kImaIndex[16] = { -1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8 };

static int32_t ClampIndex(int32_t i)
{
    return i < 0 ? 0 : (i > 88 ? 88 : i);
}

// The difference is step/8 plus step, step/2 and step/4 for bits 2, 1 and 0. At index 0 (step 7)
// nibble 7 gives 0 + 7 + 3 + 1 = 11, and the index moves to 8. The index is clamped on entry too,
// so one read from a damaged block head stays inside the table.
int16_t wave_ImaNibble(int nibble, int32_t* predictor, int32_t* index)
{
    int32_t i = ClampIndex(*index);
    int32_t step = kImaSteps[i];
    int32_t diff = step >> 3;
    if (nibble & 4) diff += step;
    if (nibble & 2) diff += step >> 1;
    if (nibble & 1) diff += step >> 2;
    int32_t p = *predictor + ((nibble & 8) ? -diff : diff);
    if (p > 32767) p = 32767;
    if (p < -32768) p = -32768;
    *predictor = p;
    *index = ClampIndex(i + kImaIndex[nibble & 15]);
    return (int16_t)p;
}

uint32_t wave_ImaMonoCapacity(size_t size, size_t block)
{
    if (block < WAVE_ADPCM_MIN_BLOCK) return 0;
    size_t whole = size / block, rest = size % block;
    // A block holds one sample in its 4-byte head and two in each later byte: 256 bytes give 1 +
    // 252 x 2 = 505.
    uint64_t n = (uint64_t)whole * (1 + (block - 4) * 2);
    // A cut last block counts once its head is whole; 1 to 3 stray bytes hold no sample.
    if (rest >= 4) n += 1 + (rest - 4) * 2;
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)n;
}

// Fills exactly count samples. Each block restarts predictor and index from its own head, so
// damage in one does not reach the next.
void wave_DecodeImaMono(const uint8_t* data, size_t size, size_t block, int16_t* out, uint32_t count)
{
    uint32_t done = 0;
    size_t at = 0;
    while (block >= WAVE_ADPCM_MIN_BLOCK && done < count && at + 4 <= size) {
        // The last block may be shorter than the rest; comparing what is left avoids adding past
        // the end of the data.
        size_t end = size - at > block ? at + block : size;
        int32_t predictor = le_I16(data + at);
        int32_t index = (int8_t)data[at + 2];
        out[done++] = (int16_t)predictor;
        for (size_t i = at + 4; i < end && done < count; i++) {
            // The low nibble is the earlier sample.
            out[done++] = wave_ImaNibble(data[i] & 15, &predictor, &index);
            if (done < count) out[done++] = wave_ImaNibble(data[i] >> 4, &predictor, &index);
        }
        at = end;
    }
    // Data that runs out early leaves silence, not stale memory.
    if (done < count) memset(out + done, 0, (size_t)(count - done) * 2);
}

// The encoder picks each nibble as the decoder will read it back.
int wave_ImaEncodeNibble(int32_t sample, int32_t* predictor, int32_t* index)
{
    int32_t step = kImaSteps[*index];
    int32_t diff = sample - *predictor;
    int nibble = 0;
    if (diff < 0) {
        nibble = 8;
        diff = -diff;
    }
    if (diff >= step) nibble |= 4, diff -= step;
    if (diff >= step >> 1) nibble |= 2, diff -= step >> 1;
    if (diff >= step >> 2) nibble |= 1;
    wave_ImaNibble(nibble, predictor, index);
    return nibble;
}

// Appends to out and returns the bytes added. The predictor restarts at each block's first sample,
// while the index carries over and is stored in the head. The last block is not padded: 4 samples
// take 4 + 2 bytes.
int32_t wave_EncodeImaMono(const int16_t* samples, uint32_t count, ByteBuffer* out)
{
    int32_t start = out->size;
    int32_t index = 0;
    uint32_t at = 0;
    while (at < count) {
        int32_t predictor = samples[at++];
        bytebuf_WriteU16(out, (uint16_t)predictor);
        bytebuf_WriteU8(out, (uint32_t)index);
        bytebuf_WriteU8(out, 0);
        for (int i = 0; i < WAVE_ADPCM_BLOCK - 4 && at < count; i++) {
            int lo = wave_ImaEncodeNibble(samples[at++], &predictor, &index);
            // An odd sample count leaves the last high nibble 0, without stepping the state.
            int hi = at < count ? wave_ImaEncodeNibble(samples[at++], &predictor, &index) : 0;
            bytebuf_WriteU8(out, (uint32_t)(lo | (hi << 4)));
        }
    }
    return out->size - start;
}

// The rate over 44100 with 29 fraction bits, rounded to nearest: 44100 gives 0x20000000, 22050
// gives 0x10000000. The product needs 64 bits.
uint32_t wave_BaseStep(uint32_t rate)
{
    return (uint32_t)((((uint64_t)rate << 29) + 22050) / 44100);
}

static bool Tag(const uint8_t* p, const char* t)
{
    return memcmp(p, t, 4) == 0;
}

int wave_Parse(const uint8_t* image, size_t size, WaveInfo* out)
{
    memset(out, 0, sizeof *out);
    if (!image || size < 12) return WAVE_ERR_SHORT;
    if (!Tag(image, "RIFF") || !Tag(image + 8, "WAVE")) return WAVE_ERR_NOT_WAVE;
    const uint8_t* fmt = nullptr;
    uint32_t fmtSize = 0;
    size_t at = 12;
    bool found = false;
    for (int heads = 0; heads < WAVE_MAX_HEADS; heads++) {
        // The skip below can carry at past the end, so that is tested before the subtraction,
        // which would wrap.
        if (at > size || size - at < 8) return WAVE_ERR_SHORT;
        const uint8_t* h = image + at;
        uint32_t chunkSize = le_U32(h + 4);
        if (Tag(h, "RIFF") || Tag(h, "LIST")) {
            // A nested form or list: its chunks follow its 12-byte head.
            if (size - at < 12) return WAVE_ERR_SHORT;
            at += 12;
            continue;
        }
        // An empty data chunk is passed over like an unknown one, and the search goes on.
        if (Tag(h, "data") && chunkSize > 0) {
            out->dataOffset = (uint32_t)(at + 8);
            out->dataSize = chunkSize;
            found = true;
            break;
        }
        if (Tag(h, "fmt ")) {
            if (fmt) return WAVE_ERR_TWO_FMT;
            fmt = h + 8;
            fmtSize = chunkSize;
        } else if (Tag(h, "fact")) {
            if (chunkSize >= 4 && size - at - 8 >= 4) {
                out->hasFact = 1;
                out->factSamples = le_U32(h + 8);
            }
        }
        if (chunkSize > WAVE_MAX_SKIP) return WAVE_ERR_CHUNK;
        at += 8 + (size_t)chunkSize;
    }
    if (!found) return WAVE_ERR_NO_DATA;
    // The walk stops at the data, so a format chunk placed after it counts as absent.
    if (!fmt) return WAVE_ERR_NO_FMT;
    // The format record must lie inside its chunk and the image.
    if (fmtSize < 16 || (size_t)(fmt - image) + 16 > size) return WAVE_ERR_SHORT;
    ByteReader r = br_Make(fmt, 16);
    out->formatTag = br_U16(&r);
    out->channels = br_U16(&r);
    out->rate = br_U32(&r);
    br_U32(&r); // average bytes a second
    out->blockAlign = br_U16(&r);
    out->bits = br_U16(&r);
    // The head check in the walk keeps dataOffset within size, so this cannot wrap.
    if (out->dataSize > size - out->dataOffset) return WAVE_ERR_SHORT;
    if (out->rate == 0 || out->rate > 1000000) return WAVE_ERR_RATE;
    bool stereo = out->channels != 1;
    uint64_t length;
    // The bit depth picks the form, not formatTag. Length counts frames, and a partial one is
    // dropped: 10 bytes of 16-bit stereo make 2.
    switch (out->bits) {
    case 8:
        out->form = WAVE_FORM_PCM8;
        length = stereo ? out->dataSize / 2 : out->dataSize;
        break;
    case 16:
        out->form = WAVE_FORM_PCM16;
        length = stereo ? out->dataSize / 4 : out->dataSize / 2;
        break;
    case 4: {
        if (stereo) return WAVE_ERR_ADPCM_STEREO;
        if (!out->hasFact) return WAVE_ERR_NO_FACT;
        // Blocks are as long as the file says (sox writes 256 bytes at
        // 22,050 Hz), and a samples-per-block count in the format extension
        // must be what such a block holds.
        if (out->blockAlign < WAVE_ADPCM_MIN_BLOCK || out->blockAlign > WAVE_ADPCM_MAX_BLOCK)
            return WAVE_ERR_ADPCM_BLOCK;
        if (fmtSize >= 20 && (size_t)(fmt - image) + 20 <= size && le_U16(fmt + 16) >= 2
            && le_U16(fmt + 18) != 1 + (out->blockAlign - 4) * 2)
            return WAVE_ERR_ADPCM_BLOCK_SAMPLES;
        out->form = WAVE_FORM_ADPCM;
        // A "fact" count beyond what the data can hold is cut to it.
        uint32_t cap = wave_ImaMonoCapacity(out->dataSize, out->blockAlign);
        length = out->factSamples < cap ? out->factSamples : cap;
        break;
    }
    default:
        return WAVE_ERR_BITS;
    }
    if (length == 0) return WAVE_ERR_EMPTY;
    // Longer sounds are cut: the mixer counts the position in 31 bits.
    out->length = length > 0x3FFFFF ? 0x3FFFFF : (uint32_t)length;
    return WAVE_OK;
}

// The texts spell out the chunk limits as figures, so they need editing when WAVE_MAX_SKIP or
// WAVE_MAX_HEADS changes.
const char* wave_ErrorText(int error)
{
    switch (error) {
    case WAVE_OK:
        return "ok";
    case WAVE_ERR_SHORT:
        return "runs past the end of the file";
    case WAVE_ERR_CHUNK:
        return "a chunk over 2048 bytes before the data";
    case WAVE_ERR_NO_DATA:
        return "no data chunk within 12 chunks";
    case WAVE_ERR_NO_FMT:
        return "no fmt chunk";
    case WAVE_ERR_TWO_FMT:
        return "two fmt chunks";
    case WAVE_ERR_BITS:
        return "bits per sample not 8, 16 or 4";
    case WAVE_ERR_ADPCM_STEREO:
        return "stereo IMA ADPCM";
    case WAVE_ERR_NO_FACT:
        return "IMA ADPCM without a fact chunk";
    case WAVE_ERR_EMPTY:
        return "no whole sample";
    case WAVE_ERR_RATE:
        return "sample rate out of range";
    case WAVE_ERR_NOT_WAVE:
        return "not a RIFF WAVE file";
    case WAVE_ERR_ADPCM_BLOCK:
        return "IMA ADPCM block size out of range";
    case WAVE_ERR_ADPCM_BLOCK_SAMPLES:
        return "IMA ADPCM samples per block do not match the block size";
    default:
        return "unknown error";
    }
}

// Appends a complete file to out; returns 0, or -1 with nothing written for bad arguments. Samples
// are interleaved, frames counts one per channel set. The sample bytes go to a temporary buffer
// first, because the heads need their size.
int wave_Write(
    ByteBuffer* out, const int16_t* samples, uint32_t frames, int channels, uint32_t rate, int bits)
{
    if (!out || (!samples && frames) || channels < 1 || channels > 8 || rate == 0) return -1;
    if (bits != 8 && bits != 16 && bits != 4) return -1;
    if (bits == 4 && channels != 1) return -1;
    ByteBuffer data;
    bytebuf_Init(&data);
    uint32_t count = frames * (uint32_t)channels;
    if (bits == 4) {
        wave_EncodeImaMono(samples, frames, &data);
    } else {
        for (uint32_t i = 0; i < count; i++) {
            if (bits == 8)
                bytebuf_WriteU8(&data, (uint32_t)((samples[i] >> 8) + 0x80));
            else
                bytebuf_WriteU16(&data, (uint16_t)samples[i]);
        }
    }
    uint16_t align = bits == 4 ? (uint16_t)WAVE_ADPCM_BLOCK : (uint16_t)(channels * bits / 8);
    uint32_t avg = bits == 4 ? rate * 256 / WAVE_ADPCM_BLOCK_SAMPLES * 2 : rate * align;
    uint32_t fmtSize = bits == 4 ? 20 : 16;
    // Counts everything after the first 8 bytes, pad byte included: 3 frames of 8-bit mono give 4
    // + 24 + 8 + 3 + 1 = 40.
    uint32_t riffSize = 4 + (8 + fmtSize) + (bits == 4 ? 12 : 0) + 8 + (uint32_t)data.size + (data.size & 1);
    bytebuf_Write(out, "RIFF", 4);
    bytebuf_WriteU32(out, riffSize);
    bytebuf_Write(out, "WAVE", 4);
    bytebuf_Write(out, "fmt ", 4);
    bytebuf_WriteU32(out, fmtSize);
    bytebuf_WriteU16(out, bits == 4 ? 0x11 : 1);
    bytebuf_WriteU16(out, (uint32_t)channels);
    bytebuf_WriteU32(out, rate);
    bytebuf_WriteU32(out, avg);
    bytebuf_WriteU16(out, align);
    bytebuf_WriteU16(out, (uint32_t)bits);
    if (bits == 4) {
        bytebuf_WriteU16(out, 2); // extension: samples per block
        bytebuf_WriteU16(out, WAVE_ADPCM_BLOCK_SAMPLES);
        bytebuf_Write(out, "fact", 4);
        bytebuf_WriteU32(out, 4);
        // The exact count lets wave_Parse drop the unused last nibble: 4 samples fill 6 bytes,
        // which could hold 5.
        bytebuf_WriteU32(out, frames);
    }
    bytebuf_Write(out, "data", 4);
    bytebuf_WriteU32(out, (uint32_t)data.size);
    if (data.size) bytebuf_Write(out, data.data, data.size);
    // Chunks end on an even byte; the pad is left out of the data chunk's own size.
    if (data.size & 1) bytebuf_WriteU8(out, 0);
    bytebuf_Release(&data);
    return 0;
}
