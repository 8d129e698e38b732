// WAVE and sound-image reader, and the stream-block decoders: any input is
// refused or decoded within its bounds.
#include <cstring>

#include "audio/audio.h"
#include "audio/wave.h"
#include "core/mem.h"
#include "fuzz_files.h"
#include "fuzz_target.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_ScratchDir();
    // Only images the reader accepts go on: an unknown one ends the program.
    if (audio_ImageKnown(data, size) && size < (8u << 20)) {
        void* block = mem_AllocTagged((int32_t)size, 0, 0, "fuzz image");
        if (block) {
            memcpy(block, data, size);
            SoundObject* s = audio_MakeSoundFromImage(block, (int32_t)size, "fuzz");
            audio_FreeSound(s);
        }
    }
    // The same bytes as music stream blocks.
    audio_StreamStop();
    audio_QueueStereoAdpcm(data, (int32_t)(size > 4096 ? 4096 : size), (int32_t)(size % 4070));
    audio_QueueStereoPcm8(data, (int32_t)(size > 4096 ? 4096 : size), size ? data[0] * 0x101u : 0);
    audio_StreamStop();
    return 0;
}
