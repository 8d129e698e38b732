// Configuration reader: any file is refused or read into tables that every
// query walks within bounds.
#include "core/cfg.h"

#include <cstring>

#include "fuzz_files.h"
#include "fuzz_target.h"

// Opens the input as a scratch file and asks for each key of the first 32 sections through all
// three getters; no result is compared, so only a crash or sanitizer report fails.
int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = fuzz_WriteInput("input.cfg", data, size);
    static ConfigFile cfg;
    if (!cfg_Open(path.c_str(), &cfg))
        return 0;
    char buf[64];
    int32_t v;
    float f;
    for (uint32_t s = 0; s < cfg.sectionCount && s < 32; s++) {
        const char* section = cfg.sections[s].name;
        // The second pass selects the section again and repeats its queries.
        for (int pass = 0; pass < 2 && cfg_SelectSection(section, &cfg); pass++)
            for (ConfigElement* e = cfg.sections[s].keys; e && e->name; e++) {
                cfg_GetValue(e->name, buf, sizeof buf, &v, &cfg);
                cfg_GetItem(e->name, buf, sizeof buf, &f, CFG_REAL, 2, &cfg);
                // Offers 3 of buf's 64 bytes.
                cfg_GetItemCurrent(e->name, buf, 3, &v, CFG_INTEGER, 1, &cfg);
            }
    }
    cfg_Close(&cfg);
    return 0;
}
