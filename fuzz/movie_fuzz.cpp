// Movie files: the container and codecs through FFmpeg's own checks, with
// our limits on size, picture size and length, and a movie that opens
// decoded picture by picture with its sound taken; damaged input ends with a
// refusal or an end, never a crash or an endless loop.
#include <vector>

#include "fuzz_target.h"
#include "platform/mvdec/mvdec.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Mvdec* m = mvdec_Open(data, size, nullptr, 0);
    if (!m) return 0;
    MvdecInfo info;
    mvdec_GetInfo(m, &info);
    std::vector<uint32_t> pixels((size_t)info.width * info.height);
    std::vector<int16_t> sound(2 * 1024);
    for (int i = 0; i < 64; i++) {
        int64_t micros = 0;
        const int r = mvdec_NextFrame(m, pixels.data(), info.width, &micros);
        while (mvdec_TakeAudio(m, sound.data(), 1024) > 0) { }
        if (r != 1) break;
    }
    mvdec_Close(m);
    return 0;
}
