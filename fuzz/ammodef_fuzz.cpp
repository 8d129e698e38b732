// "ammo.def": any file, plain and scrambled, is read into a bounded table;
// every lookup and impact of every definition stays inside its rows.
#include "core/lineread.h"
#include "fuzz_files.h"
#include "fuzz_target.h"
#include "terrain/light.h"
#include "terrain/particles/partfile.h"
#include "terrain/particles/particle.h"
#include "weapons/ammodef.h"
#include "weapons/wsnd.h"

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = fuzz_WriteInput("ammo.def", data, size);
    wsnd_Reset();
    // Effect names get handles as copies of one plain effect.
    part_Shutdown();
    part_LoadStockOnly();
    light_ClearTable();
    wsnd_AddTrigger("HIT", 80);
    part_GetStockHandle("sparks");
    for (uint32_t key : { 0u, DEFKEY_AMMO }) {
        ammo_LoadDefs(path.c_str(), key);
        ammo_LoadDefs(path.c_str(), key); // a refill of the existing table
        ammo_FindKillZones();
        ammo_PreloadSounds();
        for (int32_t i = -1; i <= AmmoDefCount; i++) {
            ImpactRequest r = { nullptr, nullptr, 0, 0, 0, IMPACT_SOUND | IMPACT_VISUAL, nullptr, nullptr };
            for (int32_t kind : { -1, 0, 4, 5, 23, 24, 99 })
                ammo_PlayImpactEffect(ammo_GetDef(i), kind, &r);
            (void)ammo_GetDirtSound(i);
        }
        ammo_FreeDefs();
    }
    return 0;
}
