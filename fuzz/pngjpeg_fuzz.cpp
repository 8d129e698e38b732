// PNG and JPEG through libpng and libjpeg: any bytes are refused with an
// error or decoded to an image of the size the file gives, never past it.
#include <vector>

#include "fuzz_target.h"
#include "platform/d3dx8/dximage.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DxImage img;
    std::string err;
    if (dximg_DecodePng(data, size, &img, &err) == 0
        && img.data[0].size() != (size_t)img.width * img.height * 4)
        __builtin_trap();
    if (dximg_DecodeJpeg(data, size, &img, &err) == 0
        && img.data[0].size() != (size_t)img.width * img.height * 4)
        __builtin_trap();
    return 0;
}
