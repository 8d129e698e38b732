// "reverb.def": twenty rows of five content lines each, read on every core
// initialisation. Gains and levels are bytes made into 16-bit factors (x 257,
// so 128-255 invert); delays are in units of 22 frames.
#include <cstring>

#include "audio/audio_internal.h"
#include "core/file.h"
#include "core/loaderr.h"
#include "core/mem.h"
#include "core/str.h"
#include "platform/files/files.h"

// The mixing table; audio_LoadReverb puts the parsed rows in with one copy under g_audioLock.
static ReverbPreset s_presets[AUDIO_REVERB_PRESETS];
static std::atomic<int32_t> s_preset { 0 };

// LINE_SEARCH is how many bytes may stand before a line's carriage return: the 160th ends the
// parse with an error. MAX_PAD does the same for blanks and commas ahead of a number, where the
// 80th fails.
enum
{
    LINE_SEARCH = 159,
    MAX_PAD = 79,
    MAX_DIGITS = 10
};

void audio_DefaultReverb(ReverbPreset* rows)
{
    for (int i = 0; i < AUDIO_REVERB_PRESETS; i++) {
        rows[i] = ReverbPreset { { 8192, 8192 }, { 4096, 6144 }, -2816, -3960, { 0, 0 } };
    }
}

// Hands out the live table, not a copy, so a write through the pointer changes the presets in use.
ReverbPreset* audio_ReverbPresets()
{
    return s_presets;
}

void audio_SetMixPreset(int32_t preset)
{
    // The mixer indexes the rows with it: keep it inside them.
    if (preset >= 0 && preset < AUDIO_REVERB_PRESETS) s_preset.store(preset);
}

int32_t audio_GetMixPreset()
{
    return s_preset.load();
}

namespace {

// A cursor over text that needs no terminator: each read is checked against `end`. It owns neither
// the text nor the error buffer.
struct ReverbText
{
    const uint8_t* p;
    const uint8_t* end;
    int32_t line; // carriage returns passed, plus one
    char* error;
    size_t errorCap;
};

enum
{
    STEP_OK = 0,
    STEP_END = 1,
    STEP_ERROR = -1
};

// Moves past the next carriage return and the blanks after it, then past
// empty, ";" and ">" lines. STEP_END at the end of the text.
int NextContentLine(ReverbText* t)
{
    // The search starts by passing a carriage return, so the text's first line is never read as
    // content, and each call drops what is left of the current line.
    for (;;) {
        int32_t n = 0;
        while (t->p < t->end && *t->p != '\r') {
            if (++n > LINE_SEARCH) {
                str_Format(t->error, t->errorCap, "REVERB: Error L - Line #%04d in 12345678.123\r\n",
                    (int)(t->line % 10000));
                return STEP_ERROR;
            }
            t->p++;
        }
        if (t->p >= t->end) return STEP_END;
        t->p++;
        t->line++;
        // Eats the line feed of a CR LF pair and any indent. A carriage return found right after
        // that marks an empty line, which the loop passes over.
        while (t->p < t->end && (*t->p == '\n' || *t->p == ' ' || *t->p == '\t'))
            t->p++;
        if (t->p >= t->end) return STEP_END;
        if (*t->p != '\r' && *t->p != ';' && *t->p != '>') return STEP_OK;
    }
}

// Takes hex digits for any number, because the base is known only once a closing H has been seen.
int DigitValue(uint8_t c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

int ReadNumber(ReverbText* t, int32_t* out)
{
    int pad = 0;
    while (t->p < t->end && (*t->p == ' ' || *t->p == ',')) {
        t->p++;
        if (++pad > MAX_PAD) break;
    }
    // The end of the text reads as 0, which fails the test below and is shown as "!" in the
    // message.
    uint8_t c = t->p < t->end ? *t->p : 0;
    // The first character must be a decimal digit or a minus, so a hex value that begins with a
    // letter needs a leading zero: "0FFH" reads as 255, while "FFH" is refused.
    if (pad > MAX_PAD || !(c == '-' || (c >= '0' && c <= '9'))) {
        char shown = (c < 0x20 || c == 0x7F) ? '!' : (char)c;
        str_Format(t->error, t->errorCap, "REVERB: \"%c\" Bad Number - Line #%04d\r\n", shown,
            (int)(t->line % 10000));
        return STEP_ERROR;
    }
    bool negative = c == '-';
    if (negative) t->p++;
    int digits[MAX_DIGITS];
    int count = 0;
    while (t->p < t->end && count < MAX_DIGITS && DigitValue(*t->p) >= 0)
        digits[count++] = DigitValue(*t->p++);
    bool hex = t->p < t->end && (*t->p == 'H' || *t->p == 'h');
    if (hex) t->p++;
    // Ten hex digits need 40 bits, so the sum fits in 64; the store then keeps the low 32.
    int64_t v = 0;
    for (int i = 0; i < count; i++)
        v = v * (hex ? 16 : 10) + digits[i];
    *out = (int32_t)(uint32_t)(negative ? -v : v);
    return STEP_OK;
}

// 127 becomes 32639, 128 becomes -32640 and 255 becomes -1. Bits above the low byte of the value
// are dropped.
int16_t Factor(int32_t v)
{
    return (int16_t)(uint16_t)((v & 255) * 257);
}

} // namespace

// Returns 0, or -1 with `error` filled. Running out of text is no error at any point: rows and
// fields not reached keep what the caller put there, so `rows` must hold usable values beforehand.
int audio_ParseReverb(const uint8_t* text, size_t size, ReverbPreset* rows, char* error, size_t errorCap)
{
    ReverbText t { text, text + size, 1, error, errorCap };
    if (errorCap) error[0] = 0;
    for (int row = 0; row < AUDIO_REVERB_PRESETS; row++) {
        int r = NextContentLine(&t);
        if (r != STEP_OK) return r == STEP_END ? 0 : -1;
        // Ends the table only where a row would start; on a later line of a row "<" is a bad
        // number.
        if (*t.p == '<') return 0;
        ReverbPreset& p = rows[row];
        for (int line = 0; line < 5; line++) {
            if (line > 0) {
                r = NextContentLine(&t);
                if (r != STEP_OK) return r == STEP_END ? 0 : -1;
            }
            int32_t a = 0, b = 0;
            if (ReadNumber(&t, &a) != STEP_OK) return -1;
            // The first, third and fifth lines hold two values, the others one.
            bool pair = line == 0 || line == 2 || line == 4;
            if (pair && ReadNumber(&t, &b) != STEP_OK) return -1;
            switch (line) {
            case 0:
                p.inputLevel[0] = Factor(a), p.inputLevel[1] = Factor(b);
                break;
            case 1:
                // Unsigned arithmetic makes large values wrap with a defined result. A delay of
                // 128 gives -2816 and one of 180 gives -3960, the offsets used as defaults.
                p.firstOffset = (int32_t)((uint32_t)a * (uint32_t)-22);
                break;
            case 2:
                p.secondGain[0] = Factor(a), p.secondGain[1] = Factor(b);
                break;
            case 3:
                p.secondOffset = (int32_t)((uint32_t)a * (uint32_t)-22);
                break;
            case 4:
                p.firstGain[0] = Factor(a), p.firstGain[1] = Factor(b);
                break;
            }
        }
    }
    return 0;
}

// Returns a block the caller must release with mem_Free. A file that is missing, empty, 16 MB or
// larger, or cut short while reading gives null and a size of 0.
void* audio_LoadReverbFile(const char* name, int32_t* size)
{
    // Straight from the disk: the archives are not searched.
    *size = 0;
    if (!file_ExistsOnDisk(name)) return nullptr;
    HFILE h = _lopen(name, OF_READ);
    if (h == HFILE_ERROR) return nullptr;
    // Seeking to the end yields the length, so the read below has to seek back to the start first.
    LONG n = _llseek(h, 0, 2);
    void* block = n > 0 && n < 0x1000000 ? mem_AllocTagged((int32_t)n, 0, 0, "Reverb") : nullptr;
    if (block && (_llseek(h, 0, 0) != 0 || _lread(h, block, (UINT)n) != (UINT)n)) {
        mem_Free(block);
        block = nullptr;
    }
    _lclose(h);
    if (block) *size = (int32_t)n;
    return block;
}

void audio_LoadReverb()
{
    audio_DefaultReverb(s_presets);
    int32_t size = 0;
    void* block = audio_LoadReverbFile("reverb.def", &size);
    if (!block) return;
    char error[96];
    ReverbPreset rows[AUDIO_REVERB_PRESETS];
    // Parsing works on a copy that starts from the defaults, so a short file leaves its remaining
    // rows at default values and the mixer never meets a half-read table.
    memcpy(rows, s_presets, sizeof rows);
    int r = audio_ParseReverb((const uint8_t*)block, (size_t)size, rows, error, sizeof error);
    mem_Free(block);
    if (r != 0) sys_ProgramError(error);
    std::lock_guard<std::mutex> guard(g_audioLock);
    memcpy(s_presets, rows, sizeof rows);
}
