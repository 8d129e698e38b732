// PCX readers: any bytes are refused with a code or read within their bounds
// by the 32-bit reader, the 8-bit reader and the older raw loader.
#include "core/mem.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "gfx/imgfile.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_ScratchDir(); // the heaps
    if (size > (64u << 20)) return 0;
    ImageBuffer img;
    PalImage pal;
    tex_ClearImage(&img);
    tex_ClearPalImage(&pal);
    pcx_ReadMem(&img, data, (int32_t)size, "input.pcx");
    tex_FreeImage(&img);
    pcx_ReadPal8Mem(&pal, data, (int32_t)size, "input.pcx");
    tex_FreePalImage(&pal);
    if (uint8_t* raw = pcx_LoadImageMem(data, (int32_t)size)) mem_Free(raw);
    return 0;
}
