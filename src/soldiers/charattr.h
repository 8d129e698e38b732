// Character attributes from "charattr.def", one row per character type 1..10.
// Least form until the soldiers are built: the rows are read as the full
// loader reads them; of the queries only the row itself is offered.
#pragma once
#include <cstdint>

struct CharAttr
{
    int32_t present; // 1 when the row's section was found
    uint8_t number; // character type of the row, set once read
    float stealth;
    float hpBonus;
    float manaBonus;
    float recoilMute;
    float reloadMute;
    float crosshairMute;
    float crosshairDxMute;
    float scopeMute;
    uint32_t attributes; // CHARATTR_*
    uint32_t jungleCamo;
    uint32_t desertCamo;
    uint32_t arcticCamo;
    int32_t runModifier;
};

enum : uint32_t {
    CHARATTR_AUTOSCOPE = 0x01,
    CHARATTR_SPREADBONUS = 0x02,
    CHARATTR_KNIFEBONUS = 0x04,
    CHARATTR_MEDIC = 0x08,
    CHARATTR_AUTOLOB = 0x10,
    CHARATTR_WATERGIRL = 0x20,
};

enum { CHARATTR_ROWS = 16, CHARATTR_LOADED = 10 };

// Reads sections "CHARACTER1" to "CHARACTER10" until one is missing. 1 when
// the file was opened, 0 when not (logged; every row stays absent).
int charattr_Load();
// The row of character type n (rows wrap every 16 types), NULL when absent.
const CharAttr* charattr_Row(int32_t n);
// The camouflage value of character type n for a terrain code: 10 jungle,
// 11 desert, 12 arctic; 0 for another code or an absent row. The value is the
// short item id of the body that type wears.
uint32_t charattr_GetCamouflage(int32_t n, int32_t terrain);
