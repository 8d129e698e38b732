// DDS reader: any bytes are refused or give levels and faces whose every
// texel decodes within the data, and a file written back reads the same.
#include <vector>

#include "fuzz_target.h"
#include "platform/d3dx8/dximage.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DxImage img;
    std::string err;
    if (dximg_DecodeDds(data, size, &img, &err) != 0) return 0;
    std::vector<uint32_t> px;
    for (UINT f = 0; f < img.faces; f++)
        for (UINT l = 0; l < img.levels; l++)
            if (dximg_LevelArgb(img, f, l, &px) != 0) __builtin_trap();
    std::vector<uint8_t> again;
    DxImage back;
    if (dximg_WriteDds(img, &again) != 0 || dximg_DecodeDds(again.data(), again.size(), &back, &err) != 0
        || back.data != img.data)
        __builtin_trap();
    return 0;
}
