// TGA readers: the game's tga_Read rules and the full reader under D3DX
// refuse any bytes they cannot decode and never read or write out of bounds.
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "gfx/imgfile.h"
#include "platform/d3dx8/dximage.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_ScratchDir();
    if (size > (64u << 20)) return 0;
    ImageBuffer img;
    tex_ClearImage(&img);
    tga_ReadMem(&img, data, (int32_t)size, "input.tga");
    tex_FreeImage(&img);
    DxImage dx;
    std::string err;
    dximg_DecodeTga(data, size, &dx, &err);
    return 0;
}
