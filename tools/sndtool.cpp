// sndtool: what the game's sound readers see in a file, decoding through
// them, mixing a few voices through the game's mixer into a WAVE file, and
// making the starter sounds (tones, IMA ADPCM).
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "audio/music.h"
#include "audio/musicvm.h"
#include "audio/sndtrig.h"
#include "audio/wave.h"
#include "core/bytebuf.h"
#include "core/bytes.h"
#include "core/mem.h"
#include "core/str.h"
#include "platform/dsound/dsoundtest.h"
#include "toolsupport.h"

// Inspects, converts and makes sound files, with the game's own audio code doing the parsing,
// mixing and writing. main sets up the tool and picks one command by name and argument count; that
// command runs to its end and returns the exit code. Commands that need samples load a SoundObject
// through LoadThroughGame and must free it, and those that produce a WAVE file finish in
// WriteWave. Steps and pitches pass through as fixed-point integers, turned into readable numbers
// only for printing. The trigger and music commands keep to the same pattern: read the whole file,
// let the game's reader check it, then print or write.
static const char* kTool = "sndtool";

// Returns 2, so that a command can end with "return Usage()" when its arguments do not fit.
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
        "  sndtool encode IN.wav OUT.wav         16-bit mono PCM to IMA ADPCM\n"
        "  sndtool trig FILE                     the sound trigger file as the game reads it\n"
        "  sndtool trigpack TEXT OUT             builds a \"1FWL\" trigger file from text lines:\n"
        "      'sound NAME FILE [VOLUME]', 'trigger NAME [pitch=X] [spread=X] [range=N] [flags=N]',\n"
        "      'layer [far=N] [near=N] [flags=N]', 'member SOUND [pitch=X] [spread=X] [volume=N] [cap=N]',\n"
        "      'minvolume N'\n"
        "  sndtool bank FILE.sbf                 the music bank's entries\n"
        "  sndtool script FILE.bin               the music script image's scripts and built-ins\n"
        "  sndtool music OUT.sbf OUT.bin [mission]\n"
        "                                        a starter tune (the menu's, or with \"mission\" the\n"
        "                                        missions' march) and its \"kvqmusic\" script\n");
    return 2;
}

// Runs once before any command. With the backend set to none, Mix gets its samples by calling
// audio_Mix itself instead of through a sound device.
static bool Init()
{
    if (!tool_Init()) return false;
    dsoundtest_SetBackend(DSBACKEND_NONE);
    return true;
}

// The file in a heap block with room behind it, as audio_LoadSound reads it.
static SoundObject* LoadThroughGame(const char* path, std::string* why)
{
    // On success the caller owns the sound and gives it back with audio_FreeSound. On failure the
    // result is null and *why holds the reason.
    std::string bytes;
    if (!tool_ReadFile(path, &bytes)) {
        *why = "cannot read " + std::string(path);
        return nullptr;
    }
    const uint8_t* p = (const uint8_t*)bytes.data();
    // The game's own test decides. wave_Parse runs only after a refusal, to find words for it:
    // either the file is no WAVE at all, or it is one with something the reader does not take.
    if (!audio_ImageKnown(p, bytes.size())) {
        WaveInfo w;
        int r = wave_Parse(p, bytes.size(), &w);
        *why = std::string("unknown sound file: ")
            + (r == WAVE_ERR_NOT_WAVE ? "not a sound image or WAVE file" : wave_ErrorText(r));
        return nullptr;
    }
    // The 8 extra bytes are the room behind the file's data. The sound is made from this block,
    // not from the string, which goes away on return.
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
    // Undoes the base step, in which 1 << 29 stands for 44100 Hz. Adding 1 << 28, half a unit,
    // rounds to the nearest hertz: a step of 0x10000000 gives 22050.5 before the cut, so 22050.
    // The product needs 64 bits, as 0x10000000 * 44100 is far beyond 32.
    return (uint32_t)(((uint64_t)s->baseStep * 44100 + (1u << 28)) >> 29);
}

static int Info(const char* path)
{
    std::string bytes;
    if (!tool_ReadFile(path, &bytes)) return tool_Fail(kTool, std::string("cannot read ") + path);
    const uint8_t* p = (const uint8_t*)bytes.data();
    // Sound images have a 16-byte header and no WAVE chunks, so they are recognised by their first
    // four bytes and printed straight from it. The length test comes first because memcmp and the
    // field reads need those 16 bytes.
    if (bytes.size() >= 16 && (memcmp(p, "AUD1", 4) == 0 || memcmp(p, "SAMP", 4) == 0)) {
        // The rate is worked out as in RateOf, but from the header, as no SoundObject is made
        // here. Byte 15 tells 16-bit from 8-bit samples for "AUD1" only; "SAMP" is printed as
        // 8-bit unsigned whatever that byte holds.
        printf("image %.4s: %u samples, base step 0x%08X (%u Hz), gain shift %u, %s\n", (const char*)p,
            le_U32(p + 4), le_U32(p + 8), (uint32_t)(((uint64_t)le_U32(p + 8) * 44100 + (1u << 28)) >> 29),
            p[12], memcmp(p, "SAMP", 4) == 0 ? "8-bit unsigned" : (p[15] ? "16-bit" : "8-bit"));
        return 0;
    }
    WaveInfo w;
    int r = wave_Parse(p, bytes.size(), &w);
    if (r != WAVE_OK) return tool_Fail(kTool, std::string("unknown sound file: ") + wave_ErrorText(r));
    printf("WAVE: format tag %u, %u channel(s), %u Hz, %u bits, block align %u\n", w.formatTag, w.channels,
        w.rate, w.bits, w.blockAlign);
    printf("data: %u bytes at %u", w.dataSize, w.dataOffset);
    // The fact chunk is optional, so its count appears only when the file had one.
    if (w.hasFact) printf(", fact %u samples", w.factSamples);
    printf("\nsound: %u samples (%s, first channel), base step 0x%08X\n", w.length,
        w.form == WAVE_FORM_ADPCM ? "IMA ADPCM" : (w.form == WAVE_FORM_PCM16 ? "16-bit" : "8-bit"),
        wave_BaseStep(w.rate));
    return 0;
}

// frames counts samples per channel, so samples must hold frames * channels values, interleaved.
// Returns an exit code, with the error already reported.
static int WriteWave(const char* out, const std::vector<int16_t>& samples, uint32_t frames, int channels,
    uint32_t rate, int bits)
{
    ByteBuffer b;
    bytebuf_Init(&b);
    // The bit count is not checked by the callers; one that wave_Write does not take ends up here
    // as "cannot encode".
    if (wave_Write(&b, samples.data(), frames, channels, rate, bits) != 0) {
        bytebuf_Release(&b);
        return tool_Fail(kTool, "cannot encode");
    }
    // The file is written before the release, since b.data belongs to the buffer.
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
    // A non-zero width means 16-bit samples, two bytes each. 8-bit samples are signed here and are
    // scaled by 256 to fill the 16-bit range: -128 becomes -32768 and 127 becomes 32512.
    for (uint32_t i = 0; i < s->length; i++)
        samples[i] = s->width ? le_I16(p + 2 * i) : (int16_t)((int8_t)p[i] * 256);
    // The sound is freed only after this call, because the rate is still taken from it.
    int r = WriteWave(out, samples, s->length, 1, RateOf(s), 16);
    audio_FreeSound(s);
    return r;
}

// Synthesises a test sound. Arguments after MS are optional by position, so giving SHAPE means
// giving RATE, BITS and VOLUME as well.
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
    // Text that is no number reads as 0 and is refused here, and a negative rate turns into a huge
    // unsigned one and is refused too. The lower limits also keep n above zero: 1 ms at 4000 Hz is
    // 4 samples, so n - 1 - i in the loop cannot wrap.
    if (ms <= 0 || ms > 60000 || rate < 4000 || rate > 96000) return Usage();
    // Multiplied in 64 bits before dividing: 60000 ms at 96000 Hz is 5760000000, past 32 bits. 500
    // ms at 22050 Hz gives 11025 samples.
    uint32_t n = (uint32_t)((uint64_t)rate * ms / 1000);
    std::vector<int16_t> s(n);
    // A fixed start value makes the noise the same on every run.
    uint32_t noise = 0x12345678;
    double phase = 0;
    for (uint32_t i = 0; i < n; i++) {
        double t = (double)i / rate;
        // A short fade at both ends keeps the edges from clicking.
        double env = std::min(1.0, std::min(i, n - 1 - i) / (rate * 0.005));
        // t * 1000 / ms runs from 0 to just under 1, so a chirp climbs from hz to three times hz:
        // 440 ends near 1320.
        double f = shape == "chirp" ? hz * (1 + 2 * t * 1000 / ms) : hz;
        // The phase is added up step by step rather than computed as f * t, so the wave stays
        // continuous while a chirp changes its frequency.
        phase += 2 * M_PI * f / rate;
        double v;
        if (shape == "square")
            v = std::sin(phase) >= 0 ? 0.6 : -0.6;
        else if (shape == "noise") {
            // The 32-bit product wraps on purpose, as this kind of generator needs. Read as signed
            // and divided by 2^31 it lies between -1 and 1, and the decay brings it down to about
            // 0.018 (e^-4) at the end. HZ has no effect on this shape.
            noise = noise * 1664525u + 1013904223u;
            v = ((int32_t)noise / 2147483648.0) * std::exp(-t * 1000 / ms * 4);
        } else
            v = std::sin(phase);
        // With VOLUME at most 1 the product stays within 32767 either way, which fits the 16-bit
        // sample.
        s[i] = (int16_t)std::lround(32767 * volume * env * v);
    }
    return WriteWave(out, s, n, 1, rate, bits);
}

static int Encode(const char* in, const char* out)
{
    std::string why;
    SoundObject* s = LoadThroughGame(in, &why);
    if (!s) return tool_Fail(kTool, why);
    // The copy below takes two bytes per sample, so a sound with 8-bit samples is turned away
    // first, and freed, since it is already loaded.
    if (!s->width) {
        audio_FreeSound(s);
        return tool_Fail(kTool, "needs 16-bit samples");
    }
    std::vector<int16_t> samples(s->length);
    memcpy(samples.data(), audio_Samples(s), s->length * 2);
    // 4 bits selects IMA ADPCM in the writer.
    int r = WriteWave(out, samples, s->length, 1, RateOf(s), 4);
    audio_FreeSound(s);
    return r;
}

// ---- mix ------------------------------------------------------------------------

struct Voice
{
    // One "voice" line of a mix script. The defaults here are what a line that names only its file
    // gets.
    std::string file;
    int pan = 0, volume = 255, reverb = 0, loop = 0;
    double pitch = 1.0;
    int at = 0; // ms
    // Stays null while the script is read; filled once the whole script has been accepted, and
    // freed after the mixer is shut down.
    SoundObject* sound = nullptr;
};

// Works in three stages: read the whole script, load the sounds, then mix piece by piece into one
// buffer and write it out.
static int Mix(const char* scriptPath, const char* out)
{
    std::string text;
    if (!tool_ReadFile(scriptPath, &text)) return tool_Fail(kTool, std::string("cannot read ") + scriptPath);
    std::istringstream lines(text);
    std::string line;
    int channels = 2, lengthMs = 1000, preset = 0, lineNo = 0;
    std::vector<Voice> voices;
    // Relative voice paths are taken from the script's folder, not from the folder the tool is run
    // in.
    std::string folder = std::filesystem::path(scriptPath).parent_path().string();
    while (std::getline(lines, line)) {
        lineNo++;
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#') continue;
        if (word == "channels") {
            // Text that is no number sets this to 0, which the range check after the loop refuses;
            // a line with the number left out keeps the earlier value. The same holds for
            // "length".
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
                // Options must be key=value in one word. A stray space, as in "pan= 5", leaves "5"
                // standing alone and stops here.
                if (eq == std::string::npos)
                    return tool_Fail(kTool, "line " + std::to_string(lineNo) + ": " + word);
                std::string key = word.substr(0, eq), val = word.substr(eq + 1);
                if (key == "pan")
                    v.pan = atoi(val.c_str());
                else if (key == "volume")
                    v.volume = atoi(val.c_str());
                else if (key == "reverb")
                    v.reverb = atoi(val.c_str());
                else if (key == "pitch")
                    v.pitch = atof(val.c_str());
                else if (key == "at")
                    v.at = atoi(val.c_str());
                else if (key == "loop")
                    v.loop = atoi(val.c_str());
                else
                    return tool_Fail(kTool, "line " + std::to_string(lineNo) + ": unknown " + key);
            }
            voices.push_back(v);
        } else {
            return tool_Fail(kTool, "line " + std::to_string(lineNo) + ": unknown " + word);
        }
    }
    // Checked after the last line, so the settings may stand anywhere in the script, and a later
    // one replaces an earlier one.
    if ((channels != 2 && channels != 6) || lengthMs <= 0 || lengthMs > 600000 || voices.size() > 24)
        return tool_Fail(kTool, "bad channels, length or voice count");
    // Sounds are loaded before the audio system starts, so an unreadable file ends the command
    // with nothing mixed or written.
    for (Voice& v : voices) {
        std::string why;
        v.sound = LoadThroughGame(v.file.c_str(), &why);
        if (!v.sound) return tool_Fail(kTool, why);
    }
    audio_SetOutputMode(channels);
    audio_SetDSoundMode(0);
    audio_Init();
    audio_SetMixPreset(preset);
    // In 64 bits, because a sample rate times up to 600000 ms can pass 32.
    uint32_t frames = (uint32_t)((uint64_t)AUDIO_RATE * lengthMs / 1000);
    std::vector<int16_t> mix((size_t)frames * channels);
    // Voices start at their times; each goes to its own slot from 10 up.
    uint32_t done = 0;
    std::vector<bool> started(voices.size());
    // Mixes in stretches that end where the next voice begins, so a voice starts on its exact
    // frame. With voices at 0 and 500 ms in a 1000 ms mix, the first turn starts one voice and
    // mixes to 500 ms, the second starts the other and mixes to the end.
    while (done < frames) {
        uint32_t next = frames;
        for (size_t i = 0; i < voices.size(); i++) {
            // A start time at or past the end of the mix is never reached, so that voice stays
            // silent.
            uint32_t at = (uint32_t)((uint64_t)AUDIO_RATE * voices[i].at / 1000);
            if (!started[i] && at <= done) {
                const Voice& v = voices[i];
                // The mixer takes pitch as 16.16 fixed point: 1.5 becomes 98304.
                uint32_t pitch = (uint32_t)std::lround(v.pitch * 65536);
                // Gives slots 10 to 23; with more than 14 voices the numbering wraps, so the
                // fifteenth takes slot 10 again.
                int slot = 10 + (int)i % 14;
                if (v.loop)
                    audio_PlayLoopInSlot(v.sound, v.pan, v.volume, v.reverb, pitch, slot);
                else
                    audio_PlayInSlot(slot, v.sound, v.pan, v.volume, v.reverb, pitch);
                started[i] = true;
            } else if (!started[i] && at < next) {
                // Only voices still ahead of done get here, so next is past done and the loop
                // moves forward on each turn.
                next = at;
            }
        }
        uint32_t n = next - done;
        // The position in the buffer counts 16-bit values, while the length is in bytes: frames *
        // 2 * channels.
        audio_Mix(mix.data() + (size_t)done * channels, (int32_t)(n * 2 * channels));
        done = next;
    }
    // Playback is stopped and the mixer shut down before the sounds are freed, since playing
    // voices use their samples.
    audio_StopAll();
    audio_Shutdown();
    for (Voice& v : voices)
        audio_FreeSound(v.sound);
    return WriteWave(out, mix, frames, channels, AUDIO_RATE, 16);
}

// ---- trigger files ----------------------------------------------------------------

static int Trig(const char* path)
{
    std::string bytes;
    if (!tool_ReadFile(path, &bytes)) return tool_Fail(kTool, std::string("cannot read ") + path);
    static SoundTriggerSet set;
    // Cleared before parsing because sndtrig_FreeSet also runs after a failed parse, when only
    // part of the set may be filled.
    memset(&set, 0, sizeof set);
    char error[96];
    if (sndtrig_ParseImage((const uint8_t*)bytes.data(), bytes.size(), &set, error, sizeof error) != 0) {
        sndtrig_FreeSet(&set);
        return tool_Fail(kTool, error);
    }
    printf("%s: %s, %u sounds, %u references, %u triggers, minimum volume %u\n", path,
        set.fwl ? "1FWL (separate sound files)" : "sounds inside", set.soundCount, set.refCount,
        set.triggerCount, set.minPlayVolume);
    // A "1FWL" set names separate sound files, so its entries show a file name; otherwise they
    // show where the sound's image lies inside this file.
    for (uint32_t i = 0; i < set.soundCount; i++) {
        const SoundEntry& e = set.entries[i];
        if (set.fwl)
            printf("  sound %u %-23s volume %3u file %s%s\n", i, e.name, e.volume,
                e.fileName ? e.fileName : "", e.preload ? " (preload)" : "");
        else
            printf("  sound %u %-23s volume %3u image %u bytes at %u\n", i, e.name, e.volume, e.imageSize,
                e.imageOffset);
    }
    for (uint32_t i = 0; i < set.triggerCount; i++) {
        // Pitch and spread are 16.16 fixed point throughout the set: 0x10000 prints as 1.0000.
        const SoundTrigger& t = set.triggers[i];
        printf("  trigger %s pitch %.4f spread %.4f range %u flags 0x%X, %u layers\n", t.name,
            t.basePitch / 65536.0, t.pitchSpread / 65536.0, t.range, t.flags, t.layerCount);
        for (uint32_t k = 0; k < t.layerCount; k++) {
            // A layer pointer may be null and is then skipped, so fewer layers can be listed than
            // the trigger line counts. A member without a sound is still listed, as "(none)".
            const SoundLayer* l = t.layers[k];
            if (!l) continue;
            printf("    layer far %u near %u flags 0x%X, %u members\n", l->farBand, l->nearBand, l->flags,
                l->memberCount);
            for (uint32_t m = 0; m < l->memberCount; m++) {
                const SoundMember* mb = l->members[m];
                printf("      member %s pitch %.4f spread %.4f volume %u cap %u\n",
                    mb->entry ? mb->entry->name : "(none)", mb->pitch / 65536.0, mb->pitchSpread / 65536.0,
                    mb->volume, mb->cap);
            }
        }
    }
    sndtrig_FreeSet(&set);
    return 0;
}

// Splits at the first '='. Without one it returns false and leaves key and value alone. strtod
// takes hexadecimal as well, so flags=0x10 gives 16; text that is no number gives 0.
static bool KeyValue(const std::string& word, std::string* key, double* value)
{
    size_t eq = word.find('=');
    if (eq == std::string::npos) return false;
    *key = word.substr(0, eq);
    *value = strtod(word.c_str() + eq + 1, nullptr);
    return true;
}

// Reads the text line by line with the latest trigger and its latest layer as context: a "layer"
// line joins the last trigger and a "member" line the last layer, so the order of lines carries
// the structure.
static int TrigPack(const char* textPath, const char* out)
{
    std::string text;
    if (!tool_ReadFile(textPath, &text)) return tool_Fail(kTool, std::string("cannot read ") + textPath);
    std::vector<SndEntryDesc> entries;
    std::vector<std::string> files;
    // The entries keep c_str() pointers into these strings. Growing the vector would move the
    // strings and leave those pointers dangling, so the space is reserved once; the limit of 256
    // sounds below must not exceed it.
    files.reserve(256);
    std::vector<SndTrigDesc> triggers;
    uint32_t minVolume = 0;
    std::istringstream lines(text);
    std::string line;
    int lineNo = 0;
    // Takes lineNo by reference, so the message names the line being read at the time of the call.
    auto fail = [&](const std::string& why) {
        return tool_Fail(kTool, "line " + std::to_string(lineNo) + ": " + why);
    };
    while (std::getline(lines, line)) {
        lineNo++;
        std::istringstream words(line);
        std::string word, key;
        double v;
        if (!(words >> word) || word[0] == '#') continue;
        if (word == "minvolume") {
            words >> minVolume;
        } else if (word == "sound") {
            SndEntryDesc e = {};
            std::string name, file;
            // Read as an int because extracting into a uint8_t would take a single character, not
            // a number. A line without a volume keeps 255.
            int volume = 255;
            if (!(words >> name >> file)) return fail("sound NAME FILE");
            words >> volume;
            // Tested before the push, so the reserved space is never outgrown.
            if (files.size() >= 256) return fail("too many sounds");
            files.push_back(file);
            str_Copy(e.name, sizeof e.name, name.c_str());
            e.volume = (uint8_t)volume;
            e.fileName = files.back().c_str();
            entries.push_back(e);
        } else if (word == "trigger") {
            SndTrigDesc t = {};
            std::string name;
            words >> name;
            str_Copy(t.name, sizeof t.name, name.c_str());
            // 0x10000 is 1.0 in 16.16 fixed point, the unchanged pitch; the remaining fields start
            // at zero.
            t.basePitch = 0x10000;
            while (words >> word) {
                if (!KeyValue(word, &key, &v)) return fail(word);
                if (key == "pitch")
                    t.basePitch = (uint32_t)(v * 65536);
                else if (key == "spread")
                    t.pitchSpread = (uint32_t)(v * 65536);
                else if (key == "range")
                    t.range = (uint16_t)v;
                else if (key == "flags")
                    t.flags = (uint32_t)v;
                else
                    return fail("unknown " + key);
            }
            triggers.push_back(t);
        } else if (word == "layer") {
            // Refuses both a layer before the first trigger and a seventeenth layer, with the same
            // message.
            if (triggers.empty() || triggers.back().layerCount >= 16) return fail("layer outside a trigger");
            // The reference points into the triggers vector and holds only until the next
            // "trigger" line adds to it, so it is fetched anew for each line.
            SndTrigLayerDesc& l = triggers.back().layers[triggers.back().layerCount++];
            l.flags = 0x06;
            while (words >> word) {
                if (!KeyValue(word, &key, &v)) return fail(word);
                if (key == "far")
                    l.farBand = (uint16_t)v;
                else if (key == "near")
                    l.nearBand = (uint16_t)v;
                else if (key == "flags")
                    l.flags = (uint32_t)v;
                else
                    return fail("unknown " + key);
            }
        } else if (word == "member") {
            if (triggers.empty() || triggers.back().layerCount == 0) return fail("member outside a layer");
            SndTrigLayerDesc& l = triggers.back().layers[triggers.back().layerCount - 1];
            if (l.memberCount >= 16) return fail("too many members");
            SndTrigMemberDesc& m = l.members[l.memberCount++];
            std::string sound;
            words >> sound;
            // 0xFFFFFFFF marks "not found yet". A sound must be declared above the members that
            // use it, and if two sounds share a name, the later one is taken because the search
            // runs on to the end.
            m.entry = 0xFFFFFFFFu;
            for (size_t i = 0; i < entries.size(); i++)
                if (str_ICmp(entries[i].name, sound.c_str()) == 0) m.entry = (uint32_t)i;
            if (m.entry == 0xFFFFFFFFu) return fail("unknown sound " + sound);
            m.pitch = 0x10000;
            m.volume = m.cap = 255;
            while (words >> word) {
                if (!KeyValue(word, &key, &v)) return fail(word);
                if (key == "pitch")
                    m.pitch = (uint32_t)(v * 65536);
                else if (key == "spread")
                    m.pitchSpread = (uint32_t)(v * 65536);
                else if (key == "volume")
                    m.volume = (uint32_t)v;
                else if (key == "cap")
                    m.cap = (uint32_t)v;
                else
                    return fail("unknown " + key);
            }
        } else {
            return fail("unknown " + word);
        }
    }
    ByteBuffer b;
    bytebuf_Init(&b);
    // The 1 asks for the "1FWL" form. The descriptions still point into files here, which must
    // therefore outlive this call.
    if (sndtrig_Write(&b, 1, entries.data(), (uint32_t)entries.size(), triggers.data(),
            (uint32_t)triggers.size(), minVolume)
        != 0) {
        bytebuf_Release(&b);
        return tool_Fail(kTool, "cannot write the trigger file");
    }
    bool ok = tool_WriteFile(out, b.data, (size_t)b.size);
    bytebuf_Release(&b);
    return ok ? 0 : tool_Fail(kTool, std::string("cannot write ") + out);
}

// ---- music -------------------------------------------------------------------------

static int Bank(const char* path)
{
    std::string bytes;
    if (!tool_ReadFile(path, &bytes)) return tool_Fail(kTool, std::string("cannot read ") + path);
    // Room for 4096 entries; the same number is passed to the parser as its limit, so change both
    // together.
    static MusicBankEntry entries[4096];
    uint32_t count = 0;
    int32_t format = 0;
    char error[64];
    if (music_ParseBank(
            (const uint8_t*)bytes.data(), bytes.size(), &format, entries, 4096, &count, error, sizeof error)
        != 0)
        return tool_Fail(kTool, error);
    printf("%s: %s blocks, %u entries\n", path, format == 1 ? "8-bit" : "IMA ADPCM", count);
    for (uint32_t i = 0; i < count; i++) {
        const MusicBankEntry& e = entries[i];
        // The end of an entry is added up in 64 bits, so a large offset plus length cannot wrap
        // round and look as if it fitted. Such entries are marked, not refused.
        printf("  entry %u: %u bytes at %u, block %u bytes, %u samples a channel%s%s\n", i, e.dataLength,
            e.dataOffset, e.blockSize, e.samples, e.blockSize >= MUSIC_NO_PLAY ? " (does not play)" : "",
            (uint64_t)e.dataOffset + e.dataLength > bytes.size() ? " (runs past the end)" : "");
    }
    return 0;
}

static int Script(const char* path)
{
    std::string bytes;
    if (!tool_ReadFile(path, &bytes)) return tool_Fail(kTool, std::string("cannot read ") + path);
    int32_t n = 0;
    const MusicBuiltinEntry* table = music_BuiltinTable(&n);
    // The built-ins are registered before the image is loaded, and the same table serves below to
    // mark names the game does not have.
    music_RegisterBuiltins(table, n);
    char error[80];
    if (music_LoadScriptImage((const uint8_t*)bytes.data(), bytes.size(), error, sizeof error) != 0)
        return tool_Fail(kTool, error);
    const uint8_t* img = (const uint8_t*)bytes.data();
    // The header words are read directly from the file's bytes, and only once the loader has
    // accepted the image. table0 and at are offsets from the start of the image.
    uint32_t count = le_U32(img + 8), table0 = le_U32(img + 12), names = le_U32(img + 16),
             at = le_U32(img + 20);
    printf("%s: %u scripts, %u built-in names\n", path, count, names);
    // The names form a chain: a length byte, then the text, with the length leading from one
    // length byte to the next.
    for (uint32_t i = 0; i < names && at < bytes.size(); i++) {
        int8_t len = (int8_t)img[at];
        const char* name = (const char*)img + at + 1;
        bool known = false;
        // The memchr test makes sure the name ends inside the file before strcmp runs over it.
        for (int32_t k = 0; k < n && memchr(name, 0, bytes.size() - at - 1); k++)
            known |= strcmp(table[k].name, name) == 0;
        printf("  built-in %u: %.*s%s\n", i, (int)strnlen(name, bytes.size() - at - 1), name,
            known ? "" : " (unknown)");
        // A length of zero or less would keep the walk in place or send it astray, so the list
        // ends here, after the current name is printed.
        if (len <= 0) break;
        at += (uint32_t)len;
    }
    for (uint32_t i = 0; i < count; i++) {
        // The table holds one 4-byte offset per script, leading to its record.
        const uint8_t* r = img + le_U32(img + table0 + 4 * i);
        // The name field is 16 bytes, and the extra byte leaves room for a terminator when all of
        // them are used.
        char name[17];
        ByteReader nr = br_Make(r + 8, 16);
        br_Text(&nr, name, sizeof name, 16);
        printf(
            "  script %s: globals %d bytes, locals %d, %u states (start %d), %u constants, event entry %s\n",
            name, le_I32(r + 24), le_I32(r + 28), le_U32(r + 40), le_I32(r + 44), le_U32(r + 52),
            le_U32(r + 64) ? "yes" : "none");
    }
    music_FreeScript();
    return 0;
}

// A short tune of plucked notes over a soft bass, and a script that plays it
// again and again.
static int MakeMusic(const char* bankPath, const char* scriptPath, bool mission)
{
    // The menu's tune rises in C major; the missions' is a low march in A minor.
    static const double kMenuNotes[] = { 261.63, 329.63, 392.00, 523.25, 392.00, 329.63, 293.66, 349.23,
        440.00, 587.33, 440.00, 349.23, 246.94, 293.66, 392.00, 493.88 };
    static const double kMissionNotes[] = { 220.00, 220.00, 261.63, 220.00, 196.00, 196.00, 246.94, 196.00,
        174.61, 174.61, 220.00, 174.61, 164.81, 207.65, 246.94, 329.63 };
    const double* kNotes = mission ? kMissionNotes : kMenuNotes;
    // A quarter of a second per note, so the 16 notes last four seconds. Both tables must keep 16
    // entries, as n runs from 0 to 15.
    const uint32_t noteFrames = AUDIO_RATE / 4;
    const uint32_t frames = noteFrames * 16;
    std::vector<int16_t> piece(2 * (size_t)frames);
    for (uint32_t i = 0; i < frames; i++) {
        uint32_t n = i / noteFrames, t = i % noteFrames;
        // A pluck: the level rises over the first 40 frames, which avoids a click, and falls to
        // about 0.05 (e^-3) by the end of the note.
        double env = std::exp(-3.0 * t / noteFrames) * std::min(1.0, t / 40.0);
        double x = std::sin(2 * M_PI * kNotes[n] * i / (double)AUDIO_RATE) * env;
        // The bass holds the first note of each group of four, an octave down. In the menu's tune,
        // note 5 belongs to the group starting at note 4, 392.00 Hz, so the bass sounds at 196 Hz.
        double bass = 0.3 * std::sin(2 * M_PI * kNotes[(n / 4) * 4] / 2 * i / (double)AUDIO_RATE);
        // Brings the last 2000 frames down to silence, so the piece ends at zero before it is
        // played again.
        double fade = std::min(1.0, (frames - 1 - i) / 2000.0);
        // The peak is 9000 * (0.8 + 0.3) = 9900, well inside 16 bits. The second channel carries
        // less of the melody and the same bass.
        piece[2 * i] = (int16_t)std::lround(9000 * (x * 0.8 + bass) * fade);
        piece[2 * i + 1] = (int16_t)std::lround(9000 * (x * 0.5 + bass) * fade);
    }
    const int16_t* ptr = piece.data();
    ByteBuffer b;
    bytebuf_Init(&b);
    // The file is written only if the bank was built, and the script below only if the bank was
    // written.
    bool ok
        = music_WriteBank(&b, 0, &ptr, &frames, 1) == 0 && tool_WriteFile(bankPath, b.data, (size_t)b.size);
    bytebuf_Release(&b);
    // state 0: play entry 0 (yield); on the next turn jump back and play it again.
    const uint8_t code[] = { 62, 0, 48, 0, 0, 0, 0 };
    const uint32_t state = 0;
    MusicScriptDesc d
        = { "kvqmusic", 64, 16, code, sizeof code, &state, 1, 0, nullptr, 0, nullptr, 0, 0, -1 };
    // The count of 9 passed to music_WriteScript has to follow this list.
    const char* builtins[]
        = { "GEcho", "GGRnd", "GSV", "GSDV", "GFB", "FSet", "FClear", "FIsSet", "FIsClear" };
    bytebuf_Init(&b);
    ok = ok && music_WriteScript(&b, &d, 1, builtins, 9) == 0
        && tool_WriteFile(scriptPath, b.data, (size_t)b.size);
    bytebuf_Release(&b);
    return ok ? 0 : tool_Fail(kTool, "cannot write the music");
}

int main(int argc, char** argv)
{
    if (argc < 3) return Usage();
    // Comes before the command is looked at, so the commands can rely on the tool being set up.
    if (!Init()) return 1;
    std::string cmd = argv[1];
    if (cmd == "info") return Info(argv[2]);
    if (cmd == "decode" && argc == 4) return Decode(argv[2], argv[3]);
    if (cmd == "mix" && argc == 4) return Mix(argv[2], argv[3]);
    // Tone checks its own argument count, since most of its arguments are optional.
    if (cmd == "tone") return Tone(argc, argv);
    if (cmd == "encode" && argc == 4) return Encode(argv[2], argv[3]);
    if (cmd == "trig") return Trig(argv[2]);
    if (cmd == "trigpack" && argc == 4) return TrigPack(argv[2], argv[3]);
    if (cmd == "bank") return Bank(argv[2]);
    if (cmd == "script") return Script(argv[2]);
    if (cmd == "music" && argc == 4) return MakeMusic(argv[2], argv[3], false);
    if (cmd == "music" && argc == 5 && std::string(argv[4]) == "mission")
        return MakeMusic(argv[2], argv[3], true);
    return Usage();
}
