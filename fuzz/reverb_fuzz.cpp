// "reverb.def": any text is read into the twenty rows or refused with its
// line number, never read past its end.
#include "audio/audio.h"
#include "fuzz_target.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReverbPreset rows[AUDIO_REVERB_PRESETS];
    audio_DefaultReverb(rows);
    char error[96];
    audio_ParseReverb(data, size, rows, error, sizeof error);
    return 0;
}
