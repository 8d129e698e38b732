// The particle system's TGA image reads any bytes without reading or writing
// out of bounds.
#include "fuzz_target.h"
#include "terrain/particles/tgaimage.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TgaImage img;
    part_TgaInit(&img);
    part_TgaLoadMem(&img, data, size, "input.tga", 0);
    part_TgaFree(&img);
    return 0;
}
