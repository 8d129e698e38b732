/*
 * Plays music by reading a bank file block by block into the audio queue and running a script to
 * pick the next piece when one ends. music_Start opens both files; after that music_Update has to
 * be called regularly, because StreamStep does the reading. When the current entry has no bytes
 * left, StreamStep steps the script, which calls back into music_PlayEntry to load s_stream and
 * seek the file. The streaming code shares s_bank, s_stream and the file position, since blocks
 * are read on from wherever the last read or seek left it. Further functions save and restore the
 * playing position and write banks.
 */
#include "audio/music.h"

#include <cstring>

#include "audio/audio.h"
#include "audio/musicvm.h"
#include "audio/wave.h"
#include "core/bytes.h"
#include "core/mem.h"
#include "core/str.h"
#include "platform/files/files.h"

// FULL is 255 in 16.16 fixed point, 255 << 16. MAX_ENTRIES bounds the table music_Open allocates:
// 4096 records of 32 bytes make 131072 bytes.
enum
{
    FULL = 0xFF0000,
    MAX_ENTRIES = 4096
};

namespace {

// open is set once music_Open has the entry table in memory, playing by music_Start. music_Close
// tests open before it frees, so an open that fails halfway has to release what it took itself.
struct MusicBank
{
    HFILE file;
    int32_t format;
    MusicBankEntry* entries;
    uint32_t entryCount;
    int32_t open;
    int32_t playing;
    // StreamStep reads a block here without checking its size again, so music_PlayEntry has to
    // turn away entries with larger blocks.
    uint8_t buffer[MUSIC_READ_BUFFER];
};

struct Stream
{
    int32_t entry; // the bank entry playing, -1 none
    // remainingBytes at zero or below means the entry is over and the script is due. It goes
    // negative when dataLength is not a multiple of blockSize.
    int32_t remainingBytes, remainingSamples, blockSize, blockSamples;
    int32_t master, fade, fadeTarget, fadeStep;
    int32_t lastBlockSamples;
};

MusicBank s_bank = { HFILE_ERROR, 0, nullptr, 0, 0, 0, {} };
Stream s_stream;
uint32_t s_random = 0xBABEFACEu;

// The first 16 bytes of a 32-byte record are skipped.
MusicBankEntry ReadEntry(const uint8_t* e)
{
    return MusicBankEntry { le_U32(e + 16), le_U32(e + 20), le_U32(e + 24), le_U32(e + 28) };
}

int32_t Clamp255(int32_t v)
{
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// n must be 1 to 31: with 0 the right shift would be by 32, which C++ leaves undefined.
uint32_t Rotl(uint32_t v, int n)
{
    return (v << n) | (v >> (32 - n));
}

// ---- built-ins (args[0] is the top value, args[1] the one below) ----------------------

int32_t GEcho(const int32_t*)
{
    return 0;
}

// Picks a number from low to high, both included: for 3 and 6 the range is 4, the remainder 0 to 3
// and the result 3 to 6. The state advances before the range is tested, so a call that returns low
// at once still uses up a step.
int32_t GGRnd(const int32_t* a)
{
    int32_t low = a[1], high = a[0];
    s_random = Rotl(s_random + Rotl(s_random, 11), 2);
    int64_t range = (int64_t)high - low + 1;
    // A high one below low gives a range of 0, and so does the full 32-bit span once cut to 32
    // bits; the remainder below would then divide by zero.
    if ((int32_t)range == 0) return low;
    return (int32_t)((int64_t)low + (int64_t)(s_random & 0xFFFF) % (int32_t)range);
}

// Moves the level and its target together, so the next music_PlayEntry works out a fade step of 0.
// An argument of 128 gives 0x800000.
int32_t GSV(const int32_t* a)
{
    s_stream.fade = s_stream.fadeTarget = Clamp255(a[0]) << 16;
    return s_stream.fade;
}

// Sets only where the fade should end. The step towards it is worked out in music_PlayEntry, so
// the ramp begins with the next entry.
int32_t GSDV(const int32_t* a)
{
    s_stream.fadeTarget = Clamp255(a[0]) << 16;
    return s_stream.fadeTarget;
}

// Ends the entry early: with no bytes left, the next StreamStep runs the script instead of
// reading. Blocks already queued are left alone.
int32_t GFB(const int32_t*)
{
    s_stream.remainingBytes = 0;
    return 0;
}

// a[0] is a machine address and a[1] the bit mask; an address that does not resolve gives 0. The
// tests answer -1 for true. FIsSet wants every bit and FIsClear none, so for word 5 and mask 6
// both are false.
int32_t Flags(const int32_t* a, int op)
{
    uint8_t* p = music_ScriptMemory((uint32_t)a[0], 4);
    if (!p) return 0;
    uint32_t word = le_U32(p), bits = (uint32_t)a[1];
    switch (op) {
    case 0:
        word |= bits;
        break;
    case 1:
        word &= ~bits;
        break;
    case 2:
        return (word & bits) == bits ? -1 : 0;
    default:
        return (word & bits) == 0 ? -1 : 0;
    }
    // The instance region has to go on reading as zeros, the rule StoreWord keeps too, so the
    // changed word is returned but not stored there.
    if (((uint32_t)a[0] & 0xF0000000u) != MUSICVM_INSTANCE) le_PutU32(p, word);
    return (int32_t)word;
}

int32_t FSet(const int32_t* a)
{
    return Flags(a, 0);
}
int32_t FClear(const int32_t* a)
{
    return Flags(a, 1);
}
int32_t FIsSet(const int32_t* a)
{
    return Flags(a, 2);
}
int32_t FIsClear(const int32_t* a)
{
    return Flags(a, 3);
}

// The script loader matches these names exactly, so a renamed entry would no longer be found by
// scripts that use it. The order is free.
const MusicBuiltinEntry kBuiltins[] = {
    { "GEcho", GEcho },
    { "GGRnd", GGRnd },
    { "GSV", GSV },
    { "GSDV", GSDV },
    { "GFB", GFB },
    { "FSet", FSet },
    { "FClear", FClear },
    { "FIsSet", FIsSet },
    { "FIsClear", FIsClear },
};

// Tests each resource before freeing it, so it also cleans up a bank that was only partly opened.
void CloseBank()
{
    if (s_bank.file != HFILE_ERROR) _lclose(s_bank.file);
    s_bank.file = HFILE_ERROR;
    if (s_bank.entries) mem_Free(s_bank.entries);
    s_bank.entries = nullptr;
    s_bank.entryCount = 0;
    s_bank.open = 0;
}

// Moves the file position that StreamStep depends on, so it must not be used in the middle of an
// entry.
bool ReadAt(uint32_t offset, void* out, uint32_t bytes)
{
    if (_llseek(s_bank.file, (LONG)offset, 0) != (LONG)offset) return false;
    return _lread(s_bank.file, out, bytes) == bytes;
}

// One turn of the stream: 1 when the queue is full.
int StreamStep()
{
    if (!s_bank.playing) return 0;
    // Tested before the queue length, so the script can choose the next entry while the last
    // blocks of the old one are still queued.
    if (s_stream.remainingBytes <= 0) {
        music_ScriptStep();
        return 0;
    }
    if (audio_StreamQueued() >= MUSIC_AHEAD) return 1;
    uint32_t n = (uint32_t)s_stream.blockSize;
    if (_lread(s_bank.file, s_bank.buffer, n) != n) return 0;
    // Both levels drop to 0..255 before the product: full on both gives 65025 >> 8 = 254, and
    // master 128 with a full fade gives 127.
    audio_SetStreamVolume(((s_stream.master >> 16) * (s_stream.fade >> 16)) >> 8);
    if (s_bank.format == 1) {
        int32_t bytes = (int32_t)le_U32(s_bank.buffer);
        uint32_t shifts = le_U32(s_bank.buffer + 4);
        // The byte count comes from the file; it is held to what follows the 8-byte block header
        // so that queueing stays within the block read.
        if (bytes < 0 || bytes > (int32_t)n - 8) bytes = (int32_t)n - 8;
        audio_QueueStereoPcm8(s_bank.buffer + 8, bytes, shifts);
        s_stream.lastBlockSamples = bytes / 2;
    } else {
        // The last ADPCM block is padded, so only the samples left are queued: 5000 samples go out
        // as 4068 and then 932.
        int32_t count = s_stream.blockSamples < s_stream.remainingSamples ? s_stream.blockSamples
                                                                          : s_stream.remainingSamples;
        audio_QueueStereoAdpcm(s_bank.buffer, (int32_t)n, count);
        s_stream.lastBlockSamples = count;
    }
    s_stream.remainingBytes -= s_stream.blockSize;
    s_stream.remainingSamples -= s_stream.blockSamples;
    // Summed in 64 bits because music_SetPosition takes fadeStep from the saved position
    // unchecked, and a large one could overflow 32 bits.
    int64_t fade = (int64_t)s_stream.fade + s_stream.fadeStep;
    s_stream.fade = (int32_t)(fade < 0 ? 0 : (fade > (int64_t)FULL ? (int64_t)FULL : fade));
    return 0;
}

} // namespace

const MusicBuiltinEntry* music_BuiltinTable(int32_t* count)
{
    *count = (int32_t)(sizeof kBuiltins / sizeof kBuiltins[0]);
    return kBuiltins;
}

// The same state makes GGRnd repeat the same sequence. music_Start does not reset it.
void music_SetRandom(uint32_t state)
{
    s_random = state;
}

// On failure count stays 0 and error holds the reason. A table with more than cap entries is cut
// to cap and still succeeds.
int music_ParseBank(const uint8_t* data, size_t size, int32_t* format, MusicBankEntry* entries, uint32_t cap,
    uint32_t* count, char* error, size_t errorCap)
{
    if (errorCap) error[0] = 0;
    *count = 0;
    if (!data || size < 24 || memcmp(data, "SBF0", 4) != 0) {
        str_Copy(error, errorCap, "not an SBF0 bank");
        return -1;
    }
    *format = le_I32(data + 8);
    uint32_t at = le_U32(data + 16), n = le_U32(data + 20);
    if (n > cap) n = cap;
    // at is tested first so that size - at cannot wrap. The product needs 64 bits: 0x08000000
    // entries of 32 bytes would wrap to 0 in 32.
    if (at > size || (uint64_t)n * MUSIC_BANK_ENTRY > size - at) {
        str_Copy(error, errorCap, "entry table outside the file");
        return -1;
    }
    for (uint32_t i = 0; i < n; i++)
        entries[i] = ReadEntry(data + at + (size_t)i * MUSIC_BANK_ENTRY);
    *count = n;
    return 0;
}

// Returns 1 with the bank open but not yet playing, or 0 with nothing held. Whatever was open
// before is closed first, even if the new files then fail.
int music_Open(const char* bank, const char* script)
{
    music_Close();
    if (!audio_IsEnabled()) return 0;
    s_bank.file = _lopen(bank, OF_READ);
    if (s_bank.file == HFILE_ERROR) return 0;
    // Has to come before music_LoadScript, which looks up the built-in names while loading.
    music_RegisterBuiltins(kBuiltins, (int32_t)(sizeof kBuiltins / sizeof kBuiltins[0]));
    music_SetPlayHook(music_PlayEntry);
    uint8_t head[24];
    // The bank was just opened, so its position is 0 and the header is read without a seek.
    if (music_LoadScript(script) != 0 || _lread(s_bank.file, head, 24) != 24
        || memcmp(head, "SBF0", 4) != 0) {
        music_FreeScript();
        CloseBank();
        return 0;
    }
    s_bank.format = le_I32(head + 8);
    uint32_t at = le_U32(head + 16), n = le_U32(head + 20);
    if (n > MAX_ENTRIES) n = MAX_ENTRIES;
    // A bank with no entries still opens; music_PlayEntry then does nothing.
    if (n) {
        uint32_t bytes = n * MUSIC_BANK_ENTRY;
        uint8_t* raw = (uint8_t*)mem_AllocTagged((int32_t)bytes, 0, 0, "Music Table");
        s_bank.entries
            = (MusicBankEntry*)mem_AllocTagged((int32_t)(n * sizeof(MusicBankEntry)), 0, 0, "Music Bank");
        bool ok = raw && s_bank.entries && ReadAt(at, raw, bytes);
        if (ok) {
            for (uint32_t i = 0; i < n; i++)
                s_bank.entries[i] = ReadEntry(raw + (size_t)i * MUSIC_BANK_ENTRY);
        }
        if (raw) mem_Free(raw);
        if (!ok) {
            music_FreeScript();
            CloseBank();
            return 0;
        }
    }
    s_bank.entryCount = n;
    // Set last, when nothing can fail any more, because music_Close relies on it.
    s_bank.open = 1;
    return 1;
}

// Leaves remainingBytes at 0, so the first music_Update steps the script and lets it choose the
// opening entry. The levels go back to full, so a volume set earlier has to be set again
// afterwards.
int music_Start(const char* bank, const char* script, const char* name)
{
    if (!music_Open(bank, script)) return 0;
    music_ScriptStart(name);
    s_bank.playing = 1;
    s_stream.entry = -1;
    s_stream.remainingBytes = s_stream.remainingSamples = 0;
    s_stream.master = s_stream.fade = s_stream.fadeTarget = FULL;
    s_stream.fadeStep = 0;
    audio_StreamStop();
    return 1;
}

// A turn queues at most one block or runs one script slice. The fixed number of turns can fill an
// empty queue and keeps a script that plays nothing from holding up the caller.
void music_Update()
{
    for (int i = 0; i < MUSIC_AHEAD; i++)
        if (StreamStep()) break;
}

// The bank and script image stay loaded, but the script's data is freed, so pointers from
// music_GetVarPtr are dead afterwards.
int music_Stop()
{
    if (!s_bank.playing) return 0;
    s_bank.playing = 0;
    audio_StreamStop();
    music_ScriptStop();
    return 1;
}

void music_Close()
{
    if (s_bank.playing) music_Stop();
    if (s_bank.open) {
        music_FreeScript();
        CloseBank();
    }
}

// Also the play hook the script machine calls. A number outside the bank plays entry 0.
void music_PlayEntry(int32_t n)
{
    if (!s_bank.open || s_bank.entryCount == 0) return;
    if (n < 0 || (uint32_t)n >= s_bank.entryCount) n = 0;
    const MusicBankEntry& e = s_bank.entries[n];
    s_stream.entry = n;
    s_stream.blockSize = (int32_t)e.blockSize;
    // Lengths are held to the largest signed value, since a negative count would read as an entry
    // already over.
    s_stream.remainingBytes = (int32_t)(e.dataLength > 0x7FFFFFFF ? 0x7FFFFFFF : e.dataLength);
    s_stream.remainingSamples = (int32_t)(e.samples > 0x7FFFFFFF ? 0x7FFFFFFF : e.samples);
    s_stream.blockSamples = MUSIC_BLOCK_SAMPLES;
    // Entries marked not to play, and blocks the read buffer cannot hold.
    if (e.blockSize >= MUSIC_NO_PLAY || e.blockSize == 0 || e.blockSize > MUSIC_READ_BUFFER) {
        // Zero bytes left sends the next StreamStep back to the script. Returning here also keeps
        // a block size of 0 away from the division below.
        s_stream.remainingBytes = s_stream.remainingSamples = 0;
        return;
    }
    // Spreads the fade over the entry's whole blocks: from full to 0 in 10 blocks the step is
    // -16711680 / 10 = -1671168. An entry shorter than one block gets no fade.
    int32_t blocks = s_stream.remainingBytes / s_stream.blockSize;
    s_stream.fadeStep = blocks ? (s_stream.fadeTarget - s_stream.fade) / blocks : 0;
    if (_llseek(s_bank.file, (LONG)e.dataOffset, 0) != (LONG)e.dataOffset) s_stream.remainingBytes = 0;
}

void music_SendEvent(int32_t event)
{
    music_PostEvent(event);
}

void music_SetVar(int32_t index, int32_t value)
{
    if (s_bank.playing) music_ScriptSetVar(index, value);
}

int32_t* music_GetVarPtr(int32_t index)
{
    return s_bank.playing ? music_ScriptVarPtr(index) : nullptr;
}

// Heard from the next block queued on, as StreamStep combines it with the fade there.
void music_SetVolume(int32_t volume)
{
    s_stream.master = Clamp255(volume) << 16;
}

// With no script running the record holds just its size and zeros. Globals past the first 32 are
// left out: 200 bytes of them are 50 words, of which 32 are saved.
void music_SaveState(MusicSaveState* r)
{
    memset(r, 0, sizeof *r);
    r->size = MUSIC_SAVE_SIZE;
    MusicScriptState st;
    if (music_ScriptGetState(&st) != 0) return;
    uint32_t n = (uint32_t)st.globalsSize / 4;
    if (n > MUSIC_SAVE_GLOBALS) n = MUSIC_SAVE_GLOBALS;
    r->count = n;
    const uint8_t* g = music_ScriptGlobals();
    for (uint32_t i = 0; i < n; i++)
        r->globals[i] = le_I32(g + 4 * i);
    r->pc = st.pc;
    r->state = st.state;
}

// Needs the script already running, so it belongs after music_Start. Copies the smaller of the
// saved and the present number of globals; locals are not part of the record.
void music_RestoreState(const MusicSaveState* r)
{
    MusicScriptState st;
    if (!r || r->size != MUSIC_SAVE_SIZE || music_ScriptGetState(&st) != 0) return;
    uint32_t n = r->count < (uint32_t)st.globalsSize / 4 ? r->count : (uint32_t)st.globalsSize / 4;
    if (n > MUSIC_SAVE_GLOBALS) n = MUSIC_SAVE_GLOBALS;
    uint8_t* g = music_ScriptGlobals();
    for (uint32_t i = 0; i < n; i++)
        le_PutU32(g + 4 * i, (uint32_t)r->globals[i]);
    music_ScriptSetPosition(r->pc, r->state);
}

void music_WriteSaveState(const MusicSaveState* r, uint8_t out[MUSIC_SAVE_SIZE])
{
    le_PutU32(out, r->size);
    le_PutU32(out + 4, r->count);
    for (int i = 0; i < MUSIC_SAVE_GLOBALS; i++)
        le_PutU32(out + 8 + 4 * i, (uint32_t)r->globals[i]);
    // The globals end at 8 + 4 * 32 = 136; two more words make the 144 bytes.
    le_PutU32(out + 136, r->pc);
    le_PutU32(out + 140, (uint32_t)r->state);
}

// The saved count is taken as it is; music_RestoreState limits it before use.
int music_ReadSaveState(const uint8_t* data, size_t size, MusicSaveState* out)
{
    memset(out, 0, sizeof *out);
    if (!data || size < MUSIC_SAVE_SIZE || le_U32(data) != MUSIC_SAVE_SIZE) return -1;
    out->size = MUSIC_SAVE_SIZE;
    out->count = le_U32(data + 4);
    for (int i = 0; i < MUSIC_SAVE_GLOBALS; i++)
        out->globals[i] = le_I32(data + 8 + 4 * i);
    out->pc = le_U32(data + 136);
    out->state = le_I32(data + 140);
    return 0;
}

// The fade values are filled in even when no entry is reported. An entry whose last block has been
// read counts as none, though its tail may still be queued.
void music_GetPosition(MusicPosition* out)
{
    *out = MusicPosition { -1, 0, s_stream.fade, s_stream.fadeTarget, s_stream.fadeStep };
    if (!s_bank.playing || s_stream.entry < 0 || (uint32_t)s_stream.entry >= s_bank.entryCount
        || s_stream.remainingBytes <= 0)
        return;
    const MusicBankEntry& e = s_bank.entries[s_stream.entry];
    // What has been heard: the blocks read, less those still queued.
    const int64_t read = (int64_t)e.dataLength - s_stream.remainingBytes;
    // Ten blocks of 4096 read with seven queued give 12288 bytes heard. Soon after an entry starts
    // the queue may still hold blocks of the one before, which makes this negative, hence the
    // clamp to 0.
    const int64_t heard = read - (int64_t)audio_StreamQueued() * s_stream.blockSize;
    out->entry = s_stream.entry;
    out->heardBytes = (int32_t)(heard < 0 ? 0 : heard);
}

void music_SetPosition(const MusicPosition* p)
{
    if (!p || !s_bank.playing || p->entry < 0 || (uint32_t)p->entry >= s_bank.entryCount) return;
    // What the mission's start had queued is not the saved music.
    audio_StreamStop();
    // Sets the counters and a fade step as if starting afresh; the saved values must be written
    // after it or they would be lost.
    music_PlayEntry(p->entry);
    if (s_stream.remainingBytes <= 0 || s_stream.blockSize <= 0) return;
    const MusicBankEntry& e = s_bank.entries[p->entry];
    // Rounds down to whole blocks, as decoding has to begin at a block: 10000 bytes with 4096-byte
    // blocks skip 2 blocks, 8192 bytes.
    int64_t blocks = (p->heardBytes < 0 ? 0 : p->heardBytes) / s_stream.blockSize;
    const int64_t whole = s_stream.remainingBytes / s_stream.blockSize;
    if (blocks > whole) blocks = whole;
    const int64_t skip = blocks * s_stream.blockSize;
    s_stream.remainingBytes -= (int32_t)skip;
    s_stream.remainingSamples -= (int32_t)(blocks * s_stream.blockSamples);
    if (s_stream.remainingSamples < 0) s_stream.remainingSamples = 0;
    s_stream.fade = p->fade < 0 ? 0 : (p->fade > FULL ? FULL : p->fade);
    s_stream.fadeTarget = p->fadeTarget < 0 ? 0 : (p->fadeTarget > FULL ? FULL : p->fadeTarget);
    s_stream.fadeStep = p->fadeStep;
    const int64_t at = (int64_t)e.dataOffset + skip;
    if (at > 0x7FFFFFFF || _llseek(s_bank.file, (LONG)at, 0) != (LONG)at) s_stream.remainingBytes = 0;
}

// Stays 1 between entries too, since the flag follows music_Start and music_Stop and not the
// queue.
int32_t music_IsMenuMusicPlaying()
{
    return s_bank.playing;
}

int32_t music_IsPlaying()
{
    return s_bank.playing;
}

// remainingSamples can be negative here: after the last block of 5000 samples it is 5000 - 2 *
// 4068 = -3136.
void music_GetInfo(MusicStreamInfo* out)
{
    *out = MusicStreamInfo { s_bank.open, s_bank.playing, s_bank.format, s_bank.entryCount,
        s_stream.remainingBytes, s_stream.remainingSamples, s_stream.blockSize, s_stream.blockSamples,
        s_stream.master, s_stream.fade, s_stream.fadeTarget, s_stream.fadeStep, s_stream.lastBlockSamples };
}

// ---- writing ---------------------------------------------------------------------

static void EncodeStereoBlocks(ByteBuffer* out, const int16_t* frames, uint32_t count, int32_t* index)
{
    // Up to four 1024-byte blocks of 1017 frames: the right channel first.
    for (uint32_t at = 0; at < MUSIC_BLOCK_SAMPLES; at += 1017) {
        // Frames past the end read as silence, so a block has its full size however few frames are
        // left.
        auto sample
            = [&](uint32_t i, int ch) -> int32_t { return at + i < count ? frames[2 * (at + i) + ch] : 0; };
        // The first frame goes uncoded into the headers and the other 1016 follow as 127 groups of
        // 8. With 8 header bytes that makes 8 + 127 * 8 = 1024.
        int32_t pred[2] = { sample(0, 1), sample(0, 0) };
        for (int c = 0; c < 2; c++) {
            bytebuf_WriteU16(out, (uint16_t)pred[c]);
            bytebuf_WriteU8(out, (uint32_t)index[c]);
            bytebuf_WriteU8(out, 0);
        }
        for (uint32_t g = 0; g < 127; g++) {
            for (int c = 0; c < 2; c++) {
                for (int k = 0; k < 4; k++) {
                    // The earlier sample goes in the low nibble. Four bytes, 8 samples, of one
                    // channel come before the same 8 of the other.
                    uint32_t i = 1 + g * 8 + (uint32_t)k * 2;
                    int lo = wave_ImaEncodeNibble(sample(i, c == 0 ? 1 : 0), &pred[c], &index[c]);
                    int hi = wave_ImaEncodeNibble(sample(i + 1, c == 0 ? 1 : 0), &pred[c], &index[c]);
                    bytebuf_WriteU8(out, (uint32_t)(lo | (hi << 4)));
                }
            }
        }
    }
}

// Lays out a 24-byte header, the entry table and then the blocks of all pieces. Offsets count from
// the start of the bank, not from the start of out.
int music_WriteBank(
    ByteBuffer* out, int32_t format, const int16_t* const* pieces, const uint32_t* frames, uint32_t count)
{
    if (!out || (count && (!pieces || !frames))) return -1;
    int32_t start = out->size;
    uint32_t perBlock = format == 1 ? 2048u : (uint32_t)MUSIC_BLOCK_SAMPLES;
    uint32_t blockSize = format == 1 ? 8 + 2 * 2048 : 4096;
    uint32_t tableAt = 24;
    uint32_t dataAt = tableAt + count * MUSIC_BANK_ENTRY;
    bytebuf_Write(out, "SBF0", 4);
    bytebuf_WriteU32(out, 0);
    bytebuf_WriteU32(out, (uint32_t)format);
    bytebuf_WriteU32(out, 0);
    bytebuf_WriteU32(out, tableAt);
    bytebuf_WriteU32(out, count);
    uint32_t at = dataAt;
    for (uint32_t i = 0; i < count; i++) {
        // Rounded up so that the tail gets a block: 5000 ADPCM frames take 2 blocks, 8192 bytes,
        // while the record keeps 5000 as the sample count.
        uint32_t blocks = (frames[i] + perBlock - 1) / perBlock;
        uint8_t e[MUSIC_BANK_ENTRY] = {};
        le_PutU32(e + 16, at);
        le_PutU32(e + 20, blocks * blockSize);
        le_PutU32(e + 24, blockSize);
        le_PutU32(e + 28, frames[i]);
        bytebuf_Write(out, e, sizeof e);
        at += blocks * blockSize;
    }
    for (uint32_t i = 0; i < count; i++) {
        // The step indexes run on through the blocks of one piece and start again at 0 for the
        // next.
        int32_t index[2] = { 0, 0 };
        for (uint32_t f = 0; f < frames[i]; f += perBlock) {
            uint32_t n = frames[i] - f < perBlock ? frames[i] - f : perBlock;
            if (format == 1) {
                bytebuf_WriteU32(out, 2 * n);
                bytebuf_WriteU32(out, 0);
                // The top byte is shifted to unsigned: -32768 becomes 0, 0 becomes 0x80 and 32767
                // becomes 0xFF. The unused rest is filled with 0x80, which is silence.
                for (uint32_t k = 0; k < 2048; k++) {
                    for (int c = 0; c < 2; c++)
                        bytebuf_WriteU8(
                            out, k < n ? (uint32_t)((pieces[i][2 * (f + k) + c] >> 8) + 0x80) : 0x80);
                }
            } else {
                EncodeStereoBlocks(out, pieces[i] + 2 * f, n, index);
            }
        }
    }
    return out->size > start ? 0 : -1;
}
