// "hudpos.def" and "hudfx.def": any file, plain and keyed, through the HUD's
// two line callbacks; the names stay terminated inside their fields and
// every declutter level gives visibility words of 0 or 1.
#include <cstdlib>
#include <cstring>

#include "core/lineread.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "hud/huddef.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = fuzz_WriteInput("hudpos.def", data, size);
    for (uint32_t key : { 0u, DEFKEY_HUD }) {
        hud_ClearDefs();
        cfg_ReadDefFile(path.c_str(), hud_LayoutLine, key);
        cfg_ReadDefFile(path.c_str(), hud_ModelLine, key);
        for (const HudStanceDef& s : HudLayout.stance)
            if (strnlen(s.file, sizeof s.file) == sizeof s.file) abort();
        for (const HudStanceDef& s : HudLayout.statePlate)
            if (strnlen(s.file, sizeof s.file) == sizeof s.file) abort();
        for (const char* n : HudModels.names)
            if (strnlen(n, HUD_MODEL_NAME) == HUD_MODEL_NAME) abort();
        for (int32_t level = -1; level <= 8; level++) {
            hud_ComputeVisibility(level);
            for (int32_t v : HudDeclutterVisible)
                if (v != 0 && v != 1) abort();
        }
    }
    return 0;
}
