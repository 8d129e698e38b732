#include "soldiers/charattr.h"

#include <cstring>

#include "core/cfg.h"
#include "core/errlog.h"
#include "core/str.h"

static CharAttr s_rows[CHARATTR_ROWS];

static CharAttr* Row(int32_t n)
{
    return &s_rows[((uint8_t)n + CHARATTR_ROWS - 1) % CHARATTR_ROWS];
}

const CharAttr* charattr_Row(int32_t n)
{
    const CharAttr* row = Row(n);
    return row->present ? row : nullptr;
}

static const struct
{
    const char* name;
    uint32_t bit;
} Bits[] = {
    { "AutoScope", CHARATTR_AUTOSCOPE },
    { "SpreadBonus", CHARATTR_SPREADBONUS },
    { "KnifeBonus", CHARATTR_KNIFEBONUS },
    { "Medic", CHARATTR_MEDIC },
    { "AutoLob", CHARATTR_AUTOLOB },
    { "WaterGirl", CHARATTR_WATERGIRL },
};

static uint32_t BitOf(const char* name)
{
    for (const auto& b : Bits)
        if (str_ICmp(name, b.name) == 0) return b.bit;
    return 0;
}

// Item 1 of the key, the section selected afresh; 0 when missing.
static float Real(const char* section, const char* key, ConfigFile* cfg)
{
    float value = 0;
    if (!cfg_GetItemInSection(section, key, nullptr, 0, &value, CFG_REAL, 1, cfg)) return 0;
    return value;
}

static int32_t Integer(const char* section, const char* key, ConfigFile* cfg)
{
    int32_t value = 0;
    if (!cfg_GetItemInSection(section, key, nullptr, 0, &value, CFG_INTEGER, 1, cfg)) return 0;
    return value;
}

int charattr_Load()
{
    for (int32_t n = 1; n <= CHARATTR_LOADED; n++)
        memset(Row(n), 0, sizeof(CharAttr));
    static ConfigFile cfg;
    if (!cfg_Open("charattr.def", &cfg)) {
        sys_ErrLog("Server ERROR! Could not load charattr definitions.");
        return 0;
    }
    for (int32_t n = 1; n <= CHARATTR_LOADED; n++) {
        char section[32];
        str_Format(section, sizeof section, "CHARACTER%d", (int)n);
        if (!cfg_SelectSection(section, &cfg)) break; // this and every later row stay absent
        CharAttr* row = Row(n);
        row->present = 1;
        row->stealth = Real(section, "STEALTH", &cfg);
        row->hpBonus = Real(section, "HPBONUS", &cfg);
        row->manaBonus = Real(section, "MANABONUS", &cfg);
        row->recoilMute = Real(section, "RECOIL_MUTE", &cfg);
        row->crosshairMute = Real(section, "XHAIR_MUTE", &cfg);
        row->crosshairDxMute = Real(section, "XHAIRDX_MUTE", &cfg);
        row->scopeMute = Real(section, "SCOPE_MUTE", &cfg);
        row->reloadMute = Real(section, "RELOAD_MUTE", &cfg);
        row->jungleCamo = (uint32_t)Integer(section, "JUNGLE_CAMMO", &cfg);
        row->desertCamo = (uint32_t)Integer(section, "DESERT_CAMMO", &cfg);
        row->arcticCamo = (uint32_t)Integer(section, "ARCTIC_CAMMO", &cfg);
        row->runModifier = Integer(section, "RUN_MODIFIER", &cfg);
        char name[128];
        for (int item = 1; cfg_GetItemInSection(section, "ATTRIBUTES", name, sizeof name, nullptr, CFG_TEXT,
                 item, &cfg);
            item++)
            row->attributes |= BitOf(name);
        row->number = (uint8_t)n;
    }
    cfg_Close(&cfg);
    return 1;
}

uint32_t charattr_GetCamouflage(int32_t n, int32_t terrain)
{
    const CharAttr* row = charattr_Row(n);
    if (!row) return 0;
    switch (terrain) {
    case 10: return row->jungleCamo;
    case 11: return row->desertCamo;
    case 12: return row->arcticCamo;
    default: return 0;
    }
}
