// The mixer: 24 channels into 16-bit frames at 22050 Hz, stereo or 5.1, with
// four-word saturating accumulators, a 128-frame low-pass that carries the
// low-frequency mix, a 64-frame delay and the reverb stage.
#include <cmath>
#include <cstring>

#include "audio/audio_internal.h"
#include "core/sys.h"

int32_t g_audioBytesPerFrame = 4;
int32_t g_audioChannelCount = 2;

// Pan rows: front left, front right, centre, LFE, back left, back right, reverb x2.
static int8_t s_panStereo[256][8];
static int8_t s_panSix[256][8];
static bool s_panReady;

struct MixState
{
    uint32_t frame;
    int16_t lowSum[4];
    int16_t lowRing[128][4];
    int16_t delayA[64][4];
    int16_t delayB[64][4];
    int32_t meter;
    int32_t level1, level2;
};
static MixState s_mix;
static int16_t s_reverbRing[AUDIO_REVERB_RING][2];
// Frames in a row whose reverb write was zero (the ring starts silent).
static uint32_t s_reverbQuiet = AUDIO_REVERB_RING;

static inline int16_t Sat(int32_t v)
{
    return (int16_t)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

static inline int16_t HighHalf(int32_t a, int32_t b)
{
    return (int16_t)((a * b) >> 16);
}

static int8_t Round127(double x)
{
    return (int8_t)std::floor(x + 0.5);
}

static void BuildSixRow(int p, int8_t* row)
{
    // Speaker columns: 0 front left, 1 front right, 2 centre, 4 back left, 5 back right.
    static const int kPos[6] = { 0, 32, 96, 160, 224, 256 };
    static const int kCol[6] = { 2, 0, 4, 5, 1, 2 };
    memset(row, 0, 8);
    row[3] = 90;
    row[6] = row[7] = 127;
    if (p >= 33 && p <= 48) {
        double q = p - 32, s = q / (2 * q + 32);
        row[0] = Round127(127 * std::sqrt(1 - s));
        row[2] = Round127(127 * std::sqrt(s));
        return;
    }
    if (p >= 208 && p <= 223) {
        double q = 224 - p, s = q / (2 * q + 32);
        row[1] = Round127(127 * std::sqrt(1 - s));
        row[2] = Round127(127 * std::sqrt(s));
        return;
    }
    for (int i = 0; i < 5; i++) {
        if (p >= kPos[i] && p < kPos[i + 1]) {
            double t = (double)(p - kPos[i]) / (kPos[i + 1] - kPos[i]);
            row[kCol[i]] = Round127(127 * std::sqrt(1 - t));
            row[kCol[i + 1]] = Round127(127 * std::sqrt(t));
            return;
        }
    }
}

static void BuildStereoRow(int p, int8_t* row)
{
    double l, r;
    if (p <= 64) {
        l = 127 * std::sqrt((64.0 + p) / 128);
        r = 127 * std::sqrt((64.0 - p) / 128);
    } else if (p <= 128) {
        double q = 128 - p, f = 1 - (p - 64) / 256.0;
        l = f * 127 * std::sqrt((64 + q) / 128);
        r = -f * 127 * std::sqrt((64 - q) / 128);
    } else if (p <= 192) {
        double q = p - 128, f = 1 - (192 - p) / 256.0;
        l = -f * 127 * std::sqrt((64 - q) / 128);
        r = f * 127 * std::sqrt((64 + q) / 128);
    } else {
        double q = 256 - p;
        l = 127 * std::sqrt((64 - q) / 128);
        r = 127 * std::sqrt((64 + q) / 128);
    }
    static const int8_t kRest[6] = { 90, 90, 90, 90, 127, 127 };
    row[0] = Round127(l);
    row[1] = Round127(r);
    memcpy(row + 2, kRest, 6);
}

void audio_InitPanTables()
{
    if (s_panReady) return;
    for (int p = 0; p < 256; p++) {
        BuildStereoRow(p, s_panStereo[p]);
        BuildSixRow(p, s_panSix[p]);
    }
    s_panReady = true;
}

const int8_t* audio_PanRow(int32_t sixChannels, int32_t pan)
{
    audio_InitPanTables();
    return sixChannels ? s_panSix[pan & 255] : s_panStereo[pan & 255];
}

// ---- per-channel values ----------------------------------------------------------------

// Square law: v = b x 257 / 2, q = v^2 >> 16, doubled.
static int32_t LevelCurve(int32_t b)
{
    int32_t v = ((b & 255) * 257) >> 1;
    int32_t q = (int32_t)(((int64_t)v * v) >> 16);
    return Sat(q + q);
}

void audio_ComputeGains(
    int32_t slot, SoundObject* sound, int32_t pan, int32_t volume, int32_t reverb, uint32_t pitch)
{
    AudioChannel& c = g_audioChannels[slot];
    c.pitch = pitch;
    c.pan = pan & 255;
    c.volume = volume < 0 ? 0 : (volume > 255 ? 255 : volume);
    c.reverb = reverb < 0 ? 0 : (reverb > 255 ? 255 : reverb);
    const int8_t* row = audio_PanRow(g_audioBytesPerFrame != 4, c.pan);
    int32_t qVol = LevelCurve(c.volume), qRev = LevelCurve(c.reverb);
    for (int i = 0; i < 8; i++) {
        uint8_t b = (uint8_t)row[i];
        int32_t P = (int16_t)(uint16_t)((b << 8) | b);
        int32_t q = i < 6 ? qVol : qRev;
        int32_t g = Sat(HighHalf(q, P) * 2);
        c.gains[i] = (int16_t)(g >> sound->gainShift);
    }
    uint32_t step = (uint32_t)((((uint64_t)pitch * sound->baseStep) >> 32) + 4) >> 3;
    if (step == 0) step = 1;
    // The taps read up to 1.5 x (step / 2) ahead: past four guard samples a
    // step of four samples or more would read beyond the sound.
    if (step > 4 * 512 - 1) step = 4 * 512 - 1;
    c.step = step;
    int32_t h = (int32_t)(step >> 1) > 256 ? (int32_t)(step >> 1) : 256;
    c.taps[0] = 0;
    c.taps[1] = h;
    c.taps[2] = h >> 1;
    c.taps[3] = h + (h >> 1);
}

void audio_BeginSound(
    int32_t slot, SoundObject* sound, int32_t pan, int32_t volume, int32_t reverb, uint32_t pitch)
{
    AudioChannel& c = g_audioChannels[slot];
    c.playing = sound;
    audio_ComputeGains(slot, sound, pan, volume, reverb, pitch);
    c.position = (int32_t)(-(int64_t)sound->length * 512 - (int64_t)c.step);
}

void audio_ResetMixer()
{
    memset(&s_mix, 0, sizeof s_mix);
}

void audio_ClearMixState()
{
    std::lock_guard<std::mutex> guard(g_audioLock);
    audio_ResetMixer();
}

int32_t audio_VoiceLevel1()
{
    return s_mix.level1;
}

int32_t audio_VoiceLevel2()
{
    return s_mix.level2;
}

int32_t audio_BytesPerFrame()
{
    return g_audioBytesPerFrame;
}

// The mixer leaves out the words a format does not hear: the core clears the
// mixer state before it changes the format.
void audio_SetOutputFormat()
{
    g_audioChannelCount = audio_GetOutputMode();
    g_audioBytesPerFrame = 2 * g_audioChannelCount;
    if (AppActive) audio_DSoundStart();
}

// ---- one pass ----------------------------------------------------------------------

// The next queue entry, or the loop-back entry when the queue is empty.
static void NextEntry(int32_t slot)
{
    AudioChannel& c = g_audioChannels[slot];
    AudioQueueEntry e;
    if (c.readIndex != c.writeIndex) {
        e = c.queue[c.readIndex & 15];
        c.readIndex = (c.readIndex + 1) & 15;
    } else {
        e = c.loopBack;
    }
    audio_BeginSound(slot, e.sound, e.pan, e.volume, e.reverb, e.pitch);
}

// ---- accumulation ------------------------------------------------------------------
// Each slot adds (gain x x) >> 16 to the eight accumulator words of every
// frame with signed saturation, slots in order 0-23 within a frame. Running
// the slots one after another over a block of frames keeps that order for
// every frame, so the block form gives the same words as a frame-by-frame pass.
//
// The words are kept word by word (a row of frames for each), so that one
// slot's run turns into a row of x values and then, for each word, eight
// frames to an instruction. Adding (g x 0) >> 16 = 0 leaves a word as it is:
// a run's row of x is padded with zeros to whole groups of eight, and a gain
// of 0 is not added at all.

enum
{
    MIX_BLOCK = 512,
    MIX_GROUP = 8, // frames to a vector
};

// Words whose value reaches the output: group A and the reverb send (B3)
// always, the back pair only in six channels. A2 is heard only as the
// six-channel centre and B2 nowhere. Words left out stay 0; the delay line
// and low-pass keep 0 for them too, and a change of output format clears
// the mixer state (the core's init does both) before the words change.
static const uint8_t kStereoWords[] = { 0, 1, 3, 7 };
static const uint8_t kSixWords[] = { 0, 1, 2, 3, 4, 5, 7 };

alignas(16) static int16_t s_acc[8][MIX_BLOCK + MIX_GROUP];
alignas(16) static int16_t s_x[MIX_BLOCK + MIX_GROUP];

struct alignas(16) Acc
{
    int16_t w[8]; // A0-A3, B0-B3
};

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// acc[w][at + f] += (gain w x x[f]) >> 16, saturating, for f in 0..groups x 8.
static void AddRun(const int16_t* gains, const uint8_t* words, int32_t wordCount, int32_t at, int32_t groups)
{
    for (int32_t j = 0; j < wordCount; j++) {
        const int16_t g = gains[words[j]];
        if (g == 0) continue;
        int16_t* acc = s_acc[words[j]] + at;
#if defined(__SSE2__)
        const __m128i gv = _mm_set1_epi16(g);
        for (int32_t k = 0; k < groups; k++) {
            __m128i x = _mm_load_si128((const __m128i*)s_x + k);
            __m128i* a = (__m128i*)acc + k;
            _mm_storeu_si128(a, _mm_adds_epi16(_mm_loadu_si128(a), _mm_mulhi_epi16(x, gv)));
        }
#else
        for (int32_t f = 0; f < groups * MIX_GROUP; f++)
            acc[f] = Sat(acc[f] + HighHalf(g, s_x[f]));
#endif
    }
}

static inline const uint8_t* SamplesEnd(const AudioChannel& c)
{
    return (const uint8_t*)c.playing + sizeof(SoundObject) + ((size_t)c.playing->length << c.playing->width);
}

// The x values of `n` frames of one slot that all lie before the end of its
// sound, into s_x. Positions stay below 0 all run, so the taps index back
// from the end of the samples.
template <typename Sample, bool EightBit> static void MixTaps(AudioChannel& c, int32_t n)
{
    const Sample* end = (const Sample*)SamplesEnd(c);
    intptr_t pos = c.position;
    const intptr_t step = (intptr_t)c.step, t1 = c.taps[1], t2 = c.taps[2], t3 = c.taps[3];
    for (int32_t f = 0; f < n; f++) {
        pos += step;
        int32_t sum = end[pos >> 9] + end[(pos + t1) >> 9] + end[(pos + t2) >> 9] + end[(pos + t3) >> 9];
        s_x[f] = (int16_t)(EightBit ? sum * 64 : sum >> 2);
    }
    c.position = (int32_t)pos;
}

#if defined(__SSE2__)
// With a step up to 513 the taps lie at 0, 1/4, 1/2 and 3/4 of a sample past
// the position: they read only the samples i and i + 1 (i = position >> 9),
// and b = (position >> 7) & 3 of them read i + 1, so the four add up to
// (4 - b) x s[i] + b x s[i + 1]. The pairs are fetched one frame at a time and
// weighed eight frames at a time. Rows are padded with zero pairs to whole
// groups, which give x = 0.
alignas(16) static uint32_t s_pairs[MIX_BLOCK + MIX_GROUP];

// The weights (4 - b, b) of the pairs of four frames at the positions `pos`.
static inline __m128i PairWeights(__m128i pos)
{
    __m128i b = _mm_and_si128(_mm_srai_epi32(pos, 7), _mm_set1_epi32(3));
    return _mm_add_epi32(_mm_slli_epi32(b, 16), _mm_sub_epi32(_mm_set1_epi32(4), b));
}

template <bool EightBit> static void MixPairs(AudioChannel& c, int32_t n)
{
    const uint8_t* end = SamplesEnd(c);
    const int32_t step = (int32_t)c.step;
    const int32_t groups = (n + MIX_GROUP - 1) / MIX_GROUP;
    int32_t pos = c.position;
    // The pair of frame f: samples i and i + 1, i <= -1; i + 1 is at most the first guard sample.
    if (EightBit) {
        uint16_t* pairs = (uint16_t*)s_pairs;
        for (int32_t f = 0; f < n; f++) {
            pos += step;
            memcpy(&pairs[f], end + (pos >> 9), 2);
        }
        memset(pairs + n, 0, sizeof(uint16_t) * (size_t)(groups * MIX_GROUP - n));
    } else {
        for (int32_t f = 0; f < n; f++) {
            pos += step;
            memcpy(&s_pairs[f], end + (pos >> 9) * 2, 4);
        }
        memset(s_pairs + n, 0, sizeof(uint32_t) * (size_t)(groups * MIX_GROUP - n));
    }
    // Padding frames run past the end in wrapping vector lanes; their pairs are 0.
    const int32_t p0 = c.position;
    __m128i p = _mm_setr_epi32(p0 + step, p0 + 2 * step, p0 + 3 * step, p0 + 4 * step);
    const __m128i four = _mm_set1_epi32(4 * step);
    for (int32_t k = 0; k < groups; k++) {
        __m128i wa = PairWeights(p);
        p = _mm_add_epi32(p, four);
        __m128i wb = PairWeights(p);
        p = _mm_add_epi32(p, four);
        __m128i x;
        if (EightBit) {
            // Sums of 8-bit samples times 64: every step wraps in 16 bits,
            // the result lies in range, so the wrapped words are exact.
            __m128i v = _mm_load_si128((const __m128i*)((const uint16_t*)s_pairs + k * MIX_GROUP));
            __m128i s0 = _mm_srai_epi16(_mm_slli_epi16(v, 8), 8), s1 = _mm_srai_epi16(v, 8);
            __m128i b = _mm_packs_epi32(_mm_srli_epi32(wa, 16), _mm_srli_epi32(wb, 16));
            x = _mm_add_epi16(
                _mm_slli_epi16(s0, 8), _mm_slli_epi16(_mm_mullo_epi16(b, _mm_sub_epi16(s1, s0)), 6));
        } else {
            __m128i a = _mm_madd_epi16(_mm_load_si128((const __m128i*)s_pairs + 2 * k), wa);
            __m128i b = _mm_madd_epi16(_mm_load_si128((const __m128i*)s_pairs + 2 * k + 1), wb);
            x = _mm_packs_epi32(_mm_srai_epi32(a, 2), _mm_srai_epi32(b, 2));
        }
        _mm_store_si128((__m128i*)s_x + k, x);
    }
    c.position = pos;
}
#endif

// Fills s_x[0..n) for the slot's run and pads it with zeros to whole groups.
static void MixRun(AudioChannel& c, int32_t n)
{
    const int32_t padded = (n + MIX_GROUP - 1) / MIX_GROUP * MIX_GROUP;
#if defined(__SSE2__)
    if (c.taps[1] == 256) {
        c.playing->width ? MixPairs<false>(c, n) : MixPairs<true>(c, n);
        return;
    }
#endif
    c.playing->width ? MixTaps<int16_t, false>(c, n) : MixTaps<int8_t, true>(c, n);
    memset(s_x + n, 0, sizeof(int16_t) * (size_t)(padded - n));
}

// One slot over a block of frames, beginning the next entries as sounds end.
static void MixSlot(
    int32_t slot, int32_t frames, const uint8_t* words, int32_t wordCount, int16_t* meterX, uint8_t* meterSet)
{
    AudioChannel& c = g_audioChannels[slot];
    int32_t f = 0;
    int restarts = 0;
    while (f < frames) {
        // Additions that leave the position below 0; the next one ends the sound.
        uint32_t room = c.position < 0 ? (uint32_t)((-(int64_t)c.position - 1) / c.step) : 0;
        if (room == 0) {
            // What follows starts in the same frame; the bound keeps a chain
            // of empty entries from holding the pass.
            if (++restarts > AUDIO_QUEUE + 2) {
                f++;
                restarts = 0;
                continue;
            }
            NextEntry(slot);
            continue;
        }
        restarts = 0;
        int32_t n = frames - f < (int64_t)room ? frames - f : (int32_t)room;
        MixRun(c, n);
        AddRun(c.gains, words, wordCount, f, (n + MIX_GROUP - 1) / MIX_GROUP);
        if (meterX) {
            memcpy(meterX + f, s_x, sizeof(int16_t) * (size_t)n);
            memset(meterSet + f, 1, (size_t)n);
        }
        f += n;
    }
}

// Frames k .. k + 7 of the eight word rows, as eight frames of eight words.
static void GatherFrames(Acc* out, int32_t k)
{
#if defined(__SSE2__)
    __m128i r[8], t[8];
    for (int w = 0; w < 8; w++)
        r[w] = _mm_load_si128((const __m128i*)(s_acc[w] + k));
    for (int i = 0; i < 4; i++) {
        t[i] = _mm_unpacklo_epi16(r[2 * i], r[2 * i + 1]);
        t[i + 4] = _mm_unpackhi_epi16(r[2 * i], r[2 * i + 1]);
    }
    // t[0..3]: frames 0-3 of word pairs 01, 23, 45, 67; t[4..7]: frames 4-7.
    for (int h = 0; h < 2; h++) {
        const __m128i* q = t + 4 * h;
        __m128i a = _mm_unpacklo_epi32(q[0], q[1]), b = _mm_unpacklo_epi32(q[2], q[3]);
        __m128i c = _mm_unpackhi_epi32(q[0], q[1]), d = _mm_unpackhi_epi32(q[2], q[3]);
        _mm_store_si128((__m128i*)out[4 * h + 0].w, _mm_unpacklo_epi64(a, b));
        _mm_store_si128((__m128i*)out[4 * h + 1].w, _mm_unpackhi_epi64(a, b));
        _mm_store_si128((__m128i*)out[4 * h + 2].w, _mm_unpacklo_epi64(c, d));
        _mm_store_si128((__m128i*)out[4 * h + 3].w, _mm_unpackhi_epi64(c, d));
    }
#else
    for (int f = 0; f < 8; f++)
        for (int w = 0; w < 8; w++)
            out[f].w[w] = s_acc[w][k + f];
#endif
}

// Doubles both groups, feeds A into the 128-frame moving average and swaps
// both groups through the 64-frame delay line.
static inline void DoubleLowPassDelay(Acc* acc, uint32_t fr)
{
    int16_t* ring = s_mix.lowRing[fr & 127];
    int16_t* dA = s_mix.delayA[fr & 63];
    int16_t* dB = s_mix.delayB[fr & 63];
#if defined(__SSE2__)
    __m128i v = _mm_load_si128((const __m128i*)acc->w);
    v = _mm_adds_epi16(v, v);
    __m128i L = _mm_srai_epi16(_mm_adds_epi16(v, _mm_set1_epi16(64)), 7);
    __m128i sum = _mm_loadl_epi64((const __m128i*)s_mix.lowSum);
    __m128i old = _mm_loadl_epi64((const __m128i*)ring);
    sum = _mm_adds_epi16(_mm_subs_epi16(sum, old), L);
    _mm_storel_epi64((__m128i*)s_mix.lowSum, sum);
    _mm_storel_epi64((__m128i*)ring, L);
    __m128i delayed
        = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)dA), _mm_loadl_epi64((const __m128i*)dB));
    _mm_storel_epi64((__m128i*)dA, v);
    _mm_storel_epi64((__m128i*)dB, _mm_unpackhi_epi64(v, v));
    _mm_store_si128((__m128i*)acc->w, delayed);
#else
    int16_t* A = acc->w;
    int16_t* B = acc->w + 4;
    for (int i = 0; i < 4; i++) {
        A[i] = Sat(A[i] + A[i]);
        B[i] = Sat(B[i] + B[i]);
    }
    for (int i = 0; i < 4; i++) {
        int16_t L = (int16_t)(Sat(A[i] + 64) >> 7);
        s_mix.lowSum[i] = Sat(Sat(s_mix.lowSum[i] - ring[i]) + L);
        ring[i] = L;
    }
    for (int i = 0; i < 4; i++) {
        int16_t t = dA[i];
        dA[i] = A[i];
        A[i] = t;
        t = dB[i];
        dB[i] = B[i];
        B[i] = t;
    }
#endif
}

int32_t audio_Mix(void* buffer, int32_t bytes)
{
    int32_t bpf = g_audioBytesPerFrame;
    // Before the first initialisation the channels hold no sounds at all.
    if (!buffer || bytes < bpf || !audio_SilentSound()->length || !g_audioChannels[0].playing) return 0;
    audio_InitPanTables();
    bool active[AUDIO_SLOTS];
    SoundObject* silent = audio_SilentSound();
    for (int32_t s = 0; s < AUDIO_SLOTS; s++) {
        const AudioChannel& c = g_audioChannels[s];
        active[s] = !(c.playing == silent && c.readIndex == c.writeIndex);
    }
    ReverbPreset rv = audio_ReverbPresets()[audio_GetMixPreset() % AUDIO_REVERB_PRESETS];
    int32_t frames = bytes / bpf;
    int16_t* out = (int16_t*)buffer;
    static int16_t meterX[MIX_BLOCK];
    static uint8_t meterSet[MIX_BLOCK];
    uint32_t fr = s_mix.frame;
    int32_t meter = s_mix.meter;
    const bool fed = rv.inputLevel[0] || rv.inputLevel[1];
    const uint8_t* words = bpf == 4 ? kStereoWords : kSixWords;
    const int32_t wordCount = bpf == 4 ? (int32_t)sizeof kStereoWords : (int32_t)sizeof kSixWords;
    for (int32_t base = 0; base < frames; base += MIX_BLOCK) {
        int32_t n = frames - base < MIX_BLOCK ? frames - base : MIX_BLOCK;
        for (int32_t j = 0; j < wordCount; j++)
            memset(s_acc[words[j]], 0, sizeof(int16_t) * (size_t)n);
        if (active[0]) memset(meterSet, 0, (size_t)n);
        for (int32_t s = 0; s < AUDIO_SLOTS; s++)
            if (active[s])
                MixSlot(s, n, words, wordCount, s == 0 ? meterX : nullptr, s == 0 ? meterSet : nullptr);
        Acc frame[MIX_GROUP];
        for (int32_t k = 0; k < n; k++) {
            if (k % MIX_GROUP == 0) GatherFrames(frame, k);
            Acc* acc = &frame[k % MIX_GROUP];
            int16_t* A = acc->w;
            int16_t* B = acc->w + 4;
            // The radio slot's level meter, frame by frame as the slot sounded.
            if (active[0] && meterSet[k] && meterX[k] > meter) meter += 16;
            DoubleLowPassDelay(acc, fr);
            // Reverb: a stereo feedback echo with two taps, its sides crossed.
            // With the whole ring silent and nothing coming in, the stage
            // reads zeros, adds nothing and writes zeros: skip it.
            int16_t iL = 0, iR = 0;
            if (fed) {
                iL = HighHalf(B[3], rv.inputLevel[0]);
                iR = HighHalf(B[3], rv.inputLevel[1]);
            }
            if (s_reverbQuiet < AUDIO_REVERB_RING || iL || iR) {
                const int16_t* ra = s_reverbRing[(fr + (uint32_t)rv.firstOffset) & 4095];
                const int16_t* rb = s_reverbRing[(fr + (uint32_t)rv.secondOffset) & 4095];
                int16_t a0 = Sat(HighHalf(ra[0], rv.firstGain[0]) * 2);
                int16_t a1 = Sat(HighHalf(ra[1], rv.firstGain[1]) * 2);
                int16_t b0 = Sat(HighHalf(rb[0], rv.secondGain[0]) * 2);
                int16_t b1 = Sat(HighHalf(rb[1], rv.secondGain[1]) * 2);
                int16_t m0 = Sat(a0 + b0), m1 = Sat(a1 + b1);
                int16_t* w = s_reverbRing[fr & 4095];
                w[0] = Sat(m1 + iL);
                w[1] = Sat(m0 + iR);
                A[0] = Sat(A[0] + w[0]);
                A[1] = Sat(A[1] + w[1]);
                A[2] = Sat(A[2] + b1);
                A[3] = Sat(A[3] + b0);
                s_reverbQuiet = (w[0] | w[1]) ? 0 : s_reverbQuiet + 1;
            }
            if (bpf == 4) {
                // The fronts lose their lows and carry the low-passed LFE mix instead.
#if defined(__SSE2__)
                __m128i sum = _mm_loadl_epi64((const __m128i*)s_mix.lowSum);
                __m128i v = _mm_adds_epi16(_mm_subs_epi16(_mm_load_si128((const __m128i*)A), sum),
                    _mm_shufflelo_epi16(sum, _MM_SHUFFLE(3, 3, 3, 3)));
                const int32_t pair = _mm_cvtsi128_si32(v);
                memcpy(out, &pair, 4);
#else
                out[0] = Sat(Sat(A[0] - s_mix.lowSum[0]) + s_mix.lowSum[3]);
                out[1] = Sat(Sat(A[1] - s_mix.lowSum[1]) + s_mix.lowSum[3]);
#endif
                out += 2;
            } else {
                out[0] = A[0];
                out[1] = A[1];
                out[2] = A[2];
                out[3] = s_mix.lowSum[3];
                out[4] = B[0];
                out[5] = B[1];
                out += 6;
            }
            if ((fr & 1023) == 0) {
                int32_t level = ((meter * meter) >> 15) - 1024;
                level = level < 0 ? 0 : (level > 1023 ? 1023 : level);
                s_mix.level1 = (s_mix.level1 + level) >> 1;
                s_mix.level2 = (s_mix.level2 + s_mix.level1) >> 1;
                meter = 0;
            }
            fr++;
        }
    }
    s_mix.frame = fr;
    s_mix.meter = meter;
    return frames * bpf;
}

int32_t audio_MixGate(void* buffer, int32_t bytes)
{
    if (g_audioReady.load() != 1 || g_audioChannelBusy.load() || g_audioStreamBusy.load()) return 0;
    // The timer thread never waits: a main-thread update in progress skips the pass.
    std::unique_lock<std::mutex> guard(g_audioLock, std::try_to_lock);
    if (!guard.owns_lock()) return 0;
    if (g_audioChannelBusy.load() || g_audioStreamBusy.load()) return 0;
    return audio_Mix(buffer, bytes);
}
