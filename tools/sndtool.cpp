// sndtool: what the game's sound readers see in a file, decoding through
// them, mixing a few voices through the game's mixer into a WAVE file, and
// making the starter sounds (tones, IMA ADPCM).
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/wave.h"
#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/mem.h"
#include "platform/dsound/dsoundtest.h"
#include "toolsupport.h"

static const char* kTool = "sndtool";

static int Usage()
{
    fprintf(stderr,
            "usage:\n"
            "  sndtool info FILE.wav                 the chunks and format the game reads\n"
            "  sndtool decode FILE.wav OUT.wav       through the game's reader to 16-bit PCM\n"
            "  sndtool mix SCRIPT OUT.wav            voices through the game's mixer\n"
            "      script lines: 'channels 2|6', 'length MS', 'preset N',\n"
            "      'voice FILE pan=P volume=V reverb=R pitch=X at=MS loop=0|1'\n"
            "  sndtool tone OUT.wav HZ MS [RATE [BITS [VOLUME [SHAPE]]]]\n"
            "      BITS 8, 16 or 4 (IMA ADPCM); VOLUME 0-1; SHAPE sine, square, noise, chirp\n"
            "  sndtool encode IN.wav OUT.wav         16-bit mono PCM to IMA ADPCM\n");
    return 2;
}

static bool Init()
{
    if (!tool_Init()) return false;
    dsoundtest_SetBackend(DSBACKEND_NONE);
    return true;
}

// The file in a heap block with room behind it, as audio_LoadSound reads it.
static SoundObject* LoadThroughGame(const char* path, std::string* why)
{
    std::string bytes;
    if (!tool_ReadFile(path, &bytes)) {
        *why = "cannot read " + std::string(path);
        return nullptr;
    }
    const uint8_t* p = (const uint8_t*)bytes.data();
    bool head = bytes.size() >= 16 && (memcmp(p, "AUD1", 4) == 0 || memcmp(p, "SAMP", 4) == 0);
    if (!head) {
        WaveInfo w;
        int r = wave_Parse(p, bytes.size(), &w);
        if (r != WAVE_OK) {
            *why = std::string("unknown sound file: ") + wave_ErrorText(r);
            return nullptr;
        }
    } else {
        uint32_t length = le_U32(p + 4), width = memcmp(p, "SAMP", 4) == 0 ? 0 : p[15];
        if (width > 1 || length == 0 || length > AUDIO_MAX_LENGTH || 16 + ((uint64_t)length << width) > bytes.size()) {
            *why = "unknown sound file: bad sound image";
            return nullptr;
        }
    }
    void* block = mem_AllocTagged((int32_t)bytes.size() + 8, 0, 0, "AudioWav");
    if (!block) {
        *why = "out of memory";
        return nullptr;
    }
    memcpy(block, bytes.data(), bytes.size());
    SoundObject* s = audio_MakeSoundFromImage(block, (int32_t)bytes.size(), path);
    if (!s) *why = "out of memory";
    return s;
}

static uint32_t RateOf(const SoundObject* s)
{
    return (uint32_t)(((uint64_t)s->baseStep * 44100 + (1u << 28)) >> 29);
}

static int Info(const char* path)
{
    std::string bytes;
    if (!tool_ReadFile(path, &bytes)) return tool_Fail(kTool, std::string("cannot read ") + path);
    const uint8_t* p = (const uint8_t*)bytes.data();
    if (bytes.size() >= 16 && (memcmp(p, "AUD1", 4) == 0 || memcmp(p, "SAMP", 4) == 0)) {
        printf("image %.4s: %u samples, base step 0x%08X (%u Hz), gain shift %u, %s\n", (const char*)p,
               le_U32(p + 4), le_U32(p + 8), (uint32_t)(((uint64_t)le_U32(p + 8) * 44100 + (1u << 28)) >> 29),
               p[12], memcmp(p, "SAMP", 4) == 0 ? "8-bit unsigned" : (p[15] ? "16-bit" : "8-bit"));
        return 0;
    }
    WaveInfo w;
    int r = wave_Parse(p, bytes.size(), &w);
    if (r != WAVE_OK) return tool_Fail(kTool, std::string("unknown sound file: ") + wave_ErrorText(r));
    printf("WAVE: format tag %u, %u channel(s), %u Hz, %u bits, block align %u\n", w.formatTag, w.channels, w.rate,
           w.bits, w.blockAlign);
    printf("data: %u bytes at %u", w.dataSize, w.dataOffset);
    if (w.hasFact) printf(", fact %u samples", w.factSamples);
    printf("\nsound: %u samples (%s, first channel), base step 0x%08X\n", w.length,
           w.form == WAVE_FORM_ADPCM ? "IMA ADPCM" : (w.form == WAVE_FORM_PCM16 ? "16-bit" : "8-bit"),
           wave_BaseStep(w.rate));
    return 0;
}

static int WriteWave(const char* out, const std::vector<int16_t>& samples, uint32_t frames, int channels,
                     uint32_t rate, int bits)
{
    ByteBuffer b;
    bytebuf_Init(&b);
    if (wave_Write(&b, samples.data(), frames, channels, rate, bits) != 0) {
        bytebuf_Release(&b);
        return tool_Fail(kTool, "cannot encode");
    }
    bool ok = tool_WriteFile(out, b.data, (size_t)b.size);
    bytebuf_Release(&b);
    return ok ? 0 : tool_Fail(kTool, std::string("cannot write ") + out);
}

static int Decode(const char* in, const char* out)
{
    std::string why;
    SoundObject* s = LoadThroughGame(in, &why);
    if (!s) return tool_Fail(kTool, why);
    std::vector<int16_t> samples(s->length);
    const uint8_t* p = audio_Samples(s);
    for (uint32_t i = 0; i < s->length; i++)
        samples[i] = s->width ? le_I16(p + 2 * i) : (int16_t)((int8_t)p[i] * 256);
    int r = WriteWave(out, samples, s->length, 1, RateOf(s), 16);
    audio_FreeSound(s);
    return r;
}

static int Tone(int argc, char** argv)
{
    if (argc < 5) return Usage();
    const char* out = argv[2];
    double hz = atof(argv[3]);
    int ms = atoi(argv[4]);
    uint32_t rate = argc > 5 ? (uint32_t)atoi(argv[5]) : 22050;
    int bits = argc > 6 ? atoi(argv[6]) : 16;
    double volume = argc > 7 ? atof(argv[7]) : 0.5;
    std::string shape = argc > 8 ? argv[8] : "sine";
    if (ms <= 0 || ms > 60000 || rate < 4000 || rate > 96000) return Usage();
    uint32_t n = (uint32_t)((uint64_t)rate * ms / 1000);
    std::vector<int16_t> s(n);
    uint32_t noise = 0x12345678;
    double phase = 0;
    for (uint32_t i = 0; i < n; i++) {
        double t = (double)i / rate;
        // A short fade at both ends keeps the edges from clicking.
        double env = std::min(1.0, std::min(i, n - 1 - i) / (rate * 0.005));
        double f = shape == "chirp" ? hz * (1 + 2 * t * 1000 / ms) : hz;
        phase += 2 * M_PI * f / rate;
        double v;
        if (shape == "square")
            v = std::sin(phase) >= 0 ? 0.6 : -0.6;
        else if (shape == "noise") {
            noise = noise * 1664525u + 1013904223u;
            v = ((int32_t)noise / 2147483648.0) * std::exp(-t * 1000 / ms * 4);
        } else
            v = std::sin(phase);
        s[i] = (int16_t)std::lround(32767 * volume * env * v);
    }
    return WriteWave(out, s, n, 1, rate, bits);
}

static int Encode(const char* in, const char* out)
{
    std::string why;
    SoundObject* s = LoadThroughGame(in, &why);
    if (!s) return tool_Fail(kTool, why);
    if (!s->width) {
        audio_FreeSound(s);
        return tool_Fail(kTool, "needs 16-bit samples");
    }
    std::vector<int16_t> samples(s->length);
    memcpy(samples.data(), audio_Samples(s), s->length * 2);
    int r = WriteWave(out, samples, s->length, 1, RateOf(s), 4);
    audio_FreeSound(s);
    return r;
}

// ---- mix ------------------------------------------------------------------------

struct Voice
{
    std::string file;
    int pan = 0, volume = 255, reverb = 0, loop = 0;
    double pitch = 1.0;
    int at = 0;  // ms
    SoundObject* sound = nullptr;
};

static int Mix(const char* scriptPath, const char* out)
{
    std::string text;
    if (!tool_ReadFile(scriptPath, &text)) return tool_Fail(kTool, std::string("cannot read ") + scriptPath);
    std::istringstream lines(text);
    std::string line;
    int channels = 2, lengthMs = 1000, preset = 0, lineNo = 0;
    std::vector<Voice> voices;
    std::string folder = std::filesystem::path(scriptPath).parent_path().string();
    while (std::getline(lines, line)) {
        lineNo++;
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#') continue;
        if (word == "channels") {
            words >> channels;
        } else if (word == "length") {
            words >> lengthMs;
        } else if (word == "preset") {
            words >> preset;
        } else if (word == "voice") {
            Voice v;
            words >> v.file;
            if (!v.file.empty() && v.file[0] != '/' && !folder.empty()) v.file = folder + "/" + v.file;
            while (words >> word) {
                size_t eq = word.find('=');
                if (eq == std::string::npos) return tool_Fail(kTool, "line " + std::to_string(lineNo) + ": " + word);
                std::string key = word.substr(0, eq), val = word.substr(eq + 1);
                if (key == "pan") v.pan = atoi(val.c_str());
                else if (key == "volume") v.volume = atoi(val.c_str());
                else if (key == "reverb") v.reverb = atoi(val.c_str());
                else if (key == "pitch") v.pitch = atof(val.c_str());
                else if (key == "at") v.at = atoi(val.c_str());
                else if (key == "loop") v.loop = atoi(val.c_str());
                else return tool_Fail(kTool, "line " + std::to_string(lineNo) + ": unknown " + key);
            }
            voices.push_back(v);
        } else {
            return tool_Fail(kTool, "line " + std::to_string(lineNo) + ": unknown " + word);
        }
    }
    if ((channels != 2 && channels != 6) || lengthMs <= 0 || lengthMs > 600000 || voices.size() > 24)
        return tool_Fail(kTool, "bad channels, length or voice count");
    for (Voice& v : voices) {
        std::string why;
        v.sound = LoadThroughGame(v.file.c_str(), &why);
        if (!v.sound) return tool_Fail(kTool, why);
    }
    audio_SetOutputMode(channels);
    audio_SetDSoundMode(0);
    audio_Init();
    audio_SetMixPreset(preset);
    uint32_t frames = (uint32_t)((uint64_t)AUDIO_RATE * lengthMs / 1000);
    std::vector<int16_t> mix((size_t)frames * channels);
    // Voices start at their times; each goes to its own slot from 10 up.
    uint32_t done = 0;
    std::vector<bool> started(voices.size());
    while (done < frames) {
        uint32_t next = frames;
        for (size_t i = 0; i < voices.size(); i++) {
            uint32_t at = (uint32_t)((uint64_t)AUDIO_RATE * voices[i].at / 1000);
            if (!started[i] && at <= done) {
                const Voice& v = voices[i];
                uint32_t pitch = (uint32_t)std::lround(v.pitch * 65536);
                int slot = 10 + (int)i % 14;
                if (v.loop)
                    audio_PlayLoopInSlot(v.sound, v.pan, v.volume, v.reverb, pitch, slot);
                else
                    audio_PlayInSlot(slot, v.sound, v.pan, v.volume, v.reverb, pitch);
                started[i] = true;
            } else if (!started[i] && at < next) {
                next = at;
            }
        }
        uint32_t n = next - done;
        audio_Mix(mix.data() + (size_t)done * channels, (int32_t)(n * 2 * channels));
        done = next;
    }
    audio_StopAll();
    audio_Shutdown();
    for (Voice& v : voices) audio_FreeSound(v.sound);
    return WriteWave(out, mix, frames, channels, AUDIO_RATE, 16);
}

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    if (!Init()) return 1;
    std::string cmd = argv[1];
    if (cmd == "info") return Info(argv[2]);
    if (cmd == "decode" && argc == 4) return Decode(argv[2], argv[3]);
    if (cmd == "mix" && argc == 4) return Mix(argv[2], argv[3]);
    if (cmd == "tone") return Tone(argc, argv);
    if (cmd == "encode" && argc == 4) return Encode(argv[2], argv[3]);
    return Usage();
}
