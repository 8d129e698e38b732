// The helicopter's load-out file (".ldo"): any bytes read as the game reads
// the keyed file, and as plain text. A file read whole must write back to a
// text that reads the same, and its stores put on a helicopter must leave
// every hardpoint a store the helicopter can carry there.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/lineread.h"
#include "fuzz_target.h"
#include "weapons/hlbn.h"
#include "weapons/ldo.h"
#include "world/classtag.h"
#include "world/dcb.h"
#include "world/itemdef.h"

static void Check(const LdoFile& f)
{
    if (f.storeCount < 0 || f.storeCount > LDO_MAX_STORES) abort();
    char text[4096];
    const int32_t n = ldo_WriteText(&f, text, sizeof text);
    if (n < 0) abort();
    LdoFile again;
    if (ldo_ReadText(text, (size_t)n, 0, &again) != 0) abort();
    if (again.gun != f.gun || again.storeCount != f.storeCount
        || memcmp(again.stores, f.stores, sizeof(LdoStore) * (size_t)f.storeCount) != 0)
        abort();
    ItemDef def = {};
    def.move_param = MOVE_PARAM_HLBN;
    def.hp = 400;
    Dcb heli = {};
    heli.type_index = 1;
    heli.def = &def;
    memset(HeloStates, 0, sizeof HeloStates);
    hlbn_Init(&heli);
    hlbn_ApplyLoadoutFile(&heli, &f);
    const HeloState* s = hlbn_State(&heli);
    if (!s) abort();
    for (int32_t p = 0; p < HLBN_HARDPOINTS; p++) {
        const uint8_t h = s->hardpoints[p];
        if (h != 0 && h != 0x21 && h != 0x43 && h != 0x15) abort();
        if (h && p < 6 && !(s->flags & HLBN_BAY_FITTED)) abort();
        if (h && p >= 6 && !(s->flags & HLBN_STORES_FITTED)) abort();
    }
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    math_InitSinTable();
    for (uint32_t key : { DEFKEY_LOADOUT, 0u }) {
        std::vector<char> text(data, data + size);
        text.push_back(0);
        LdoFile f;
        if (ldo_ReadText(text.data(), size, key, &f) == 0)
            Check(f);
        else if (f.storeCount != 0 || f.gun != 0)
            abort();
    }
    return 0;
}
