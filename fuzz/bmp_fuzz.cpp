// BMP readers: the reader under D3DX (all bit counts, masks, run-length rows)
// and the older raw loader refuse any bytes they cannot decode within bounds.
#include "core/mem.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "gfx/imgfile.h"
#include "platform/d3dx8/dximage.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_ScratchDir();
    if (size > (64u << 20)) return 0;
    DxImage img;
    std::string err;
    dximg_DecodeBmp(data, size, &img, &err);
    if (uint8_t* raw = pcx_LoadImageMem(data, (int32_t)size)) mem_Free(raw);
    return 0;
}
