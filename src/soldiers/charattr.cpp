/*
 * Keeps a table of character types with their bonuses, mutes, camouflage numbers and attribute
 * flags, along with an on/off switch for each value code. Rows are read from a config file into a
 * separate array and copied into the table only when the file could be opened; most queries then
 * look up a present row and test the code's switch. Messages decoded here can lock a value or
 * replace the set of switches. Rows can also be packed into fixed bytes for a checksum, or written
 * back as text that the reader accepts. The table and switches are shared by all callers and have
 * no locking here.
 */
#include "soldiers/charattr.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/bytes.h"
#include "core/cfg.h"
#include "core/crc.h"
#include "core/errlog.h"
#include "core/str.h"

// Only rows 1 to 10 are ever filled from the file, so types 11 to 16 stay absent.
static CharAttr s_rows[CHARATTR_ROWS];
static uint8_t s_off[CHARATTR_CODES]; // non-zero: the value code is switched off

// Type n's row: (n - 1) mod 16 on the low 8 bits of n.
static int32_t RowIndex(int32_t n)
{
    // Adding 15 instead of subtracting 1 keeps type 0 from going negative: it lands on row 15.
    // Types 1 and 17 both land on row 0, so a caller that must tell them apart has to compare the
    // row's number.
    return ((uint8_t)n + CHARATTR_ROWS - 1) % CHARATTR_ROWS;
}

static CharAttr* RowOf(CharAttr* rows, int32_t n)
{
    return &rows[RowIndex(n)];
}

static CharAttr* Present(int32_t n)
{
    CharAttr* row = RowOf(s_rows, n);
    return row->present ? row : nullptr;
}

static bool Off(int32_t code)
{
    // A code out of range counts as switched off, and the range tests come first so that it never
    // indexes the array.
    return code < 0 || code >= CHARATTR_CODES || s_off[code];
}

void charattr_Reset()
{
    // Afterwards no type is present and every value code is switched on. Loading the file, by
    // contrast, leaves the switches alone.
    memset(s_rows, 0, sizeof s_rows);
    memset(s_off, 0, sizeof s_off);
}

const CharAttr* charattr_Row(int32_t n)
{
    return Present(n);
}

const CharAttr* charattr_RowIn(const CharAttr rows[CHARATTR_ROWS], int32_t n)
{
    const CharAttr* row = &rows[RowIndex(n)];
    return row->present ? row : nullptr;
}

// ---- the file ------------------------------------------------------------------------------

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
// WriteRow refuses a row with bits outside this mask, so it has to cover every flag named in Bits.
static const uint32_t AllBits = 0x3F;

// The real-valued keys in the order they are read and written, with their
// value codes.
static const struct
{
    // The order here is that of the text only; charattr_PackRow has its own. Each code needs a
    // case in RealField, whose result is used without a null test when rows are read or written.
    const char* key;
    int32_t code;
} RealKeys[] = {
    { "STEALTH", CHARATTR_STEALTH },
    { "HPBONUS", CHARATTR_HPBONUS },
    { "MANABONUS", CHARATTR_MANABONUS },
    { "RECOIL_MUTE", CHARATTR_RECOILMUTE },
    { "XHAIR_MUTE", CHARATTR_XHAIRMUTE },
    { "XHAIRDX_MUTE", CHARATTR_XHAIRDXMUTE },
    { "SCOPE_MUTE", CHARATTR_SCOPEMUTE },
    { "RELOAD_MUTE", CHARATTR_RELOADMUTE },
};
// Entry i belongs to code CHARATTR_JUNGLECAMO + i, so the order must follow the codes.
static const char* const CamoKeys[3] = { "JUNGLE_CAMMO", "DESERT_CAMMO", "ARCTIC_CAMMO" };

// The real field of codes 2..9, NULL for any other code.
static float* RealField(CharAttr* row, int32_t code)
{
    switch (code) {
    case CHARATTR_STEALTH:
        return &row->stealth;
    case CHARATTR_HPBONUS:
        return &row->hpBonus;
    case CHARATTR_MANABONUS:
        return &row->manaBonus;
    case CHARATTR_RECOILMUTE:
        return &row->recoilMute;
    case CHARATTR_XHAIRMUTE:
        return &row->crosshairMute;
    case CHARATTR_SCOPEMUTE:
        return &row->scopeMute;
    case CHARATTR_XHAIRDXMUTE:
        return &row->crosshairDxMute;
    case CHARATTR_RELOADMUTE:
        return &row->reloadMute;
    default:
        return nullptr;
    }
}

// Codes 10..12, NULL for any other.
static uint32_t* CamoField(CharAttr* row, int32_t code)
{
    switch (code) {
    case CHARATTR_JUNGLECAMO:
        return &row->jungleCamo;
    case CHARATTR_DESERTCAMO:
        return &row->desertCamo;
    case CHARATTR_ARCTICCAMO:
        return &row->arcticCamo;
    default:
        return nullptr;
    }
}

static uint32_t BitOf(const char* name)
{
    for (const auto& b : Bits)
        if (str_ICmp(name, b.name) == 0) return b.bit;
    return 0;
}

// Item 1 of the key, the section selected afresh; 0 when missing.
static int32_t Item(const char* section, const char* key, int type, ConfigFile* cfg)
{
    int32_t value = 0; // 4 bytes: an int32 or, for CFG_REAL, a float
    if (!cfg_GetItemInSection(section, key, nullptr, 0, &value, type, 1, cfg)) return 0;
    return value;
}

static float Real(const char* section, const char* key, ConfigFile* cfg)
{
    // Item hands back the raw four bytes, so they are copied, not converted. A missing key gives
    // zero bits, which is 0.0.
    int32_t bits = Item(section, key, CFG_REAL, cfg);
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

int charattr_ReadFile(const char* fileName, CharAttr rows[CHARATTR_ROWS])
{
    // The caller's rows are cleared before the file is opened, so they are all absent after a
    // failure. The ConfigFile is static and shared between calls, so two threads must not read at
    // the same time.
    memset(rows, 0, sizeof(CharAttr) * CHARATTR_ROWS);
    static ConfigFile cfg;
    if (!cfg_Open(fileName, &cfg)) return 0;
    for (int32_t n = 1; n <= CHARATTR_LOADED; n++) {
        char section[32];
        str_Format(section, sizeof section, "CHARACTER%d", (int)n);
        if (!cfg_SelectSection(section, &cfg)) break; // this and every later row stay absent
        CharAttr* row = RowOf(rows, n);
        row->present = 1;
        for (const auto& k : RealKeys)
            *RealField(row, k.code) = Real(section, k.key, &cfg);
        for (int i = 0; i < 3; i++)
            *CamoField(row, CHARATTR_JUNGLECAMO + i)
                = (uint32_t)Item(section, CamoKeys[i], CFG_INTEGER, &cfg);
        row->runModifier = Item(section, "RUN_MODIFIER", CFG_INTEGER, &cfg);
        // Every name of the line; the item count of a line is bounded by
        // the reader's tables.
        char name[128];
        // Items count from 1 and the loop ends at the first one missing. An unknown name adds 0
        // and is thereby ignored.
        for (int item = 1;
             cfg_GetItemInSection(section, "ATTRIBUTES", name, sizeof name, nullptr, CFG_TEXT, item, &cfg);
             item++)
            row->attributes |= BitOf(name);
        row->number = (uint8_t)n;
    }
    cfg_Close(&cfg);
    return 1;
}

int charattr_Load()
{
    CharAttr rows[CHARATTR_ROWS];
    // Cleared before reading, so a failed load leaves these types absent instead of keeping old
    // values.
    for (int32_t n = 1; n <= CHARATTR_LOADED; n++)
        memset(RowOf(s_rows, n), 0, sizeof(CharAttr));
    if (!charattr_ReadFile("charattr.def", rows)) {
        sys_ErrLog("Server ERROR! Could not load charattr definitions.");
        return 0;
    }
    for (int32_t n = 1; n <= CHARATTR_LOADED; n++)
        *RowOf(s_rows, n) = *RowOf(rows, n);
    return 1;
}

// ---- queries -------------------------------------------------------------------------------

bool charattr_AttributesEnabled()
{
    return !s_off[CHARATTR_ATTRIBUTES];
}

bool charattr_HasAttribute(int32_t n, uint32_t bits)
{
    const CharAttr* row = Present(n);
    return charattr_AttributesEnabled() && row && (row->attributes & bits) != 0;
}

// Gives the real values and, converted to float, the camouflage numbers. The attribute flags and
// the run modifier return 0 here, and *out is untouched whenever the result is 0.
int charattr_GetValue(int32_t n, int32_t code, float* out)
{
    CharAttr* row = Present(n);
    if (!row || Off(code)) return 0;
    if (const float* f = RealField(row, code)) {
        *out = *f;
        return 1;
    }
    if (const uint32_t* camo = CamoField(row, code)) {
        *out = (float)*camo;
        return 1;
    }
    return 0;
}

int charattr_GetInt(int32_t n, int32_t code, int32_t* out)
{
    CharAttr* row = Present(n);
    if (!row || Off(code)) return 0;
    if (const uint32_t* camo = CamoField(row, code)) {
        *out = (int32_t)*camo;
        return 1;
    }
    if (code != CHARATTR_RUNMODIFIER) return 0;
    *out = row->runModifier;
    return 1;
}

uint32_t charattr_GetCamouflage(int32_t n, int32_t terrain)
{
    // Here terrain is itself a value code, 10 to 12; any other gives 0. The switches are not
    // consulted.
    CharAttr* row = Present(n);
    const uint32_t* camo = row ? CamoField(row, terrain) : nullptr;
    return camo ? *camo : 0;
}

// Only the attribute flags and the real values can be set; camouflage and run modifier codes
// return 0 and change nothing.
int charattr_SetValue(int32_t n, int32_t code, float value)
{
    CharAttr* row = Present(n);
    if (!row || Off(code)) return 0;
    if (code == CHARATTR_ATTRIBUTES) {
        // Converting a NaN or a real beyond the u32 range would be undefined.
        const float whole = std::trunc(value);
        // Written as a negated range test because a NaN fails both comparisons and is refused with
        // the rest. The fraction is cut off first: 5.9 stores 5, and -0.5 becomes -0, which passes
        // and stores 0.
        if (!(whole >= 0.0f && whole < 4294967296.0f)) return 0;
        row->attributes = (uint32_t)whole;
        return 1;
    }
    float* f = RealField(row, code);
    if (!f) return 0;
    *f = value;
    return 1;
}

// ---- switches ------------------------------------------------------------------------------

// Option-set bit -> value code.
static const struct
{
    // A set bit means switched off. 0x0003 turns off the run modifier and the attributes and turns
    // the other eight listed codes on; codes not listed, such as stealth, keep their state and
    // never show up in charattr_GetOptionBits.
    uint16_t bit;
    int32_t code;
} OptionBits[] = {
    { 0x0001, CHARATTR_RUNMODIFIER },
    { 0x0002, CHARATTR_ATTRIBUTES },
    { 0x0004, CHARATTR_XHAIRMUTE },
    { 0x0008, CHARATTR_RECOILMUTE },
    { 0x0010, CHARATTR_SCOPEMUTE },
    { 0x0020, CHARATTR_RELOADMUTE },
    { 0x1000, CHARATTR_HPBONUS },
    { 0x2000, CHARATTR_MANABONUS },
};

void charattr_SetOptionEnabled(int32_t code, int enabled)
{
    if (code < 0 || code >= CHARATTR_CODES) return;
    s_off[code] = enabled ? 0 : 1;
}

bool charattr_OptionEnabled(int32_t code)
{
    return !Off(code);
}

void charattr_SetOptionBits(uint16_t bits)
{
    for (const auto& o : OptionBits)
        s_off[o.code] = (bits & o.bit) ? 1 : 0;
}

uint32_t charattr_GetOptionBits()
{
    uint32_t bits = 0;
    for (const auto& o : OptionBits)
        if (s_off[o.code]) bits |= o.bit;
    return bits;
}

int charattr_LockValue(int32_t code)
{
    if (code < 0 || code >= CHARATTR_CODES) return 0;
    // The values must be zeroed before the switch goes off, because charattr_SetValue refuses a
    // code that is off. Switching the code on again later does not bring the old values back.
    for (int32_t n = 1; n <= CHARATTR_LOADED; n++)
        charattr_SetValue(n, code, 0.0f);
    charattr_SetOptionEnabled(code, 0);
    return 1;
}

// ---- checksum ------------------------------------------------------------------------------

void charattr_PackRow(const CharAttr* row, uint8_t out[CHARATTR_ROW_BYTES])
{
    // The byte layout feeds the checksum, so field order matters: present at 0, number at 4, eight
    // reals from 5, attributes at 37, camouflage from 41, run modifier at 53 and the reserved
    // bytes from 57.
    memset(out, 0, CHARATTR_ROW_BYTES);
    uint8_t* p = out;
    le_PutU32(p, (uint32_t)row->present);
    p += 4;
    *p++ = row->number;
    for (float f : { row->stealth, row->hpBonus, row->manaBonus, row->recoilMute, row->reloadMute,
             row->crosshairMute, row->crosshairDxMute, row->scopeMute }) {
        le_PutF32(p, f);
        p += 4;
    }
    le_PutU32(p, row->attributes);
    p += 4;
    for (uint32_t camo : { row->jungleCamo, row->desertCamo, row->arcticCamo }) {
        le_PutU32(p, camo);
        p += 4;
    }
    le_PutU32(p, (uint32_t)row->runModifier);
    p += 4;
    memcpy(p, row->reserved, sizeof row->reserved);
    static_assert(4 + 1 + 8 * 4 + 4 + 3 * 4 + 4 + sizeof(CharAttr::reserved) == CHARATTR_ROW_BYTES);
}

uint32_t charattr_Checksum(int32_t n, uint32_t challenge)
{
    const CharAttr* row = Present(n);
    // Type 17 finds row 0, whose number is 1, and so gets 0 instead of type 1's sum. The challenge
    // goes in front of the row, so the same row gives different input for each challenge.
    if (!row || row->number != (uint8_t)n) return 0;
    uint8_t bytes[4 + CHARATTR_ROW_BYTES];
    le_PutU32(bytes, challenge);
    charattr_PackRow(row, bytes + 4);
    return crc_Compute(bytes, sizeof bytes);
}

// ---- the writer ----------------------------------------------------------------------------

// A real in plain decimals (the reader takes no exponents) that reads back as
// the same float: the fewest fraction digits that do. An infinity is written
// as a real beyond the float range (a whole number would be read as a
// clamped integer), which reads back as one.
static bool FormatReal(float v, char* out, size_t cap)
{
    if (std::isnan(v)) return false;
    if (std::isinf(v)) return str_Format(out, cap, "%s1%040d.0", v < 0 ? "-" : "", 0) == 0;
    // Starting at one digit keeps a decimal point in the text. 0.1 is done after one digit, 0.25
    // needs two. The sign is compared apart because -0.0 equals 0.0.
    for (int digits = 1; digits <= 60; digits++) {
        if (str_Format(out, cap, "%.*f", digits, (double)v) != 0) return false;
        if ((float)strtod(out, nullptr) == v && std::signbit((float)strtod(out, nullptr)) == std::signbit(v))
            return true;
    }
    return false;
}

static bool Line(char* out, size_t cap, const char* text)
{
    return str_Append(out, cap, text) == 0 && str_Append(out, cap, "\r\n") == 0;
}

static bool WriteRow(const CharAttr* row, int32_t n, char* out, size_t cap)
{
    char line[160], value[120];
    if (str_Format(line, sizeof line, "[CHARACTER%d]", (int)n) != 0 || !Line(out, cap, line)) return false;
    for (const auto& k : RealKeys) {
        // The cast only lets RealField serve a const row; nothing is written through it.
        if (!FormatReal(*RealField((CharAttr*)row, k.code), value, sizeof value)) return false;
        if (str_Format(line, sizeof line, "%s = %s", k.key, value) != 0 || !Line(out, cap, line))
            return false;
    }
    const uint32_t camo[3] = { row->jungleCamo, row->desertCamo, row->arcticCamo };
    // 4294967295 is written as -1, and the reader's cast to unsigned restores it.
    for (int i = 0; i < 3; i++) // the reader takes a signed 32-bit number
        if (str_Format(line, sizeof line, "%s = %d", CamoKeys[i], (int)(int32_t)camo[i]) != 0
            || !Line(out, cap, line))
            return false;
    if (str_Format(line, sizeof line, "RUN_MODIFIER = %d", (int)row->runModifier) != 0
        || !Line(out, cap, line))
        return false;
    // A bit without a name would vanish from the text, so the row is refused.
    if (row->attributes & ~AllBits) return false;
    if (row->attributes) {
        str_Copy(line, sizeof line, "ATTRIBUTES =");
        const char* sep = " ";
        for (const auto& b : Bits)
            if (row->attributes & b.bit) {
                // The separator changes after the first name, giving "ATTRIBUTES = Medic,
                // AutoLob". All six names make 74 characters, well within line.
                str_Append(line, sizeof line, sep);
                str_Append(line, sizeof line, b.name);
                sep = ", ";
            }
        if (!Line(out, cap, line)) return false;
    }
    return Line(out, cap, "");
}

int32_t charattr_WriteText(const CharAttr rows[CHARATTR_ROWS], char* out, size_t cap)
{
    if (!out || cap == 0) return -1;
    out[0] = 0;
    bool ended = false;
    // Goes on past a missing row to find any present one after it. On -1, out may hold the rows
    // written so far; with no rows at all the result is 0 and an empty string.
    for (int32_t n = 1; n <= CHARATTR_ROWS; n++) {
        const CharAttr* row = charattr_RowIn(rows, n);
        if (!row) {
            ended = true;
            continue;
        }
        // The reader stops at the first missing section and never loads
        // past type 10: such a row would be lost.
        if (ended || n > CHARATTR_LOADED || !WriteRow(row, n, out, cap)) return -1;
    }
    return (int32_t)strlen(out);
}

// ---- the server's messages -----------------------------------------------------------------

int32_t charattr_ReadLockMessage(const uint8_t* p, int32_t n)
{
    // A negative length becomes 0, so the read fails and marks the reader bad. Bytes after the
    // first are ignored.
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    const uint8_t code = br_U8(&r);
    if (r.bad || code >= CHARATTR_CODES) return -1;
    return code;
}

int32_t charattr_WriteLockMessage(int32_t code, uint8_t* out, int32_t cap)
{
    if (code < 0 || code >= CHARATTR_CODES || !out || cap < 1) return -1;
    out[0] = (uint8_t)code;
    return 1;
}

int32_t charattr_OnLockMessage(const uint8_t* p, int32_t n)
{
    const int32_t code = charattr_ReadLockMessage(p, n);
    if (code < 0) {
        // The code indexes the switches: one past them is dropped, not used.
        sys_ErrLogF(
            "Client: attribute lock dropped (%d bytes, code %d)", (int)n, n > 0 && p ? (int)p[0] : -1);
        return -1;
    }
    charattr_LockValue(code);
    return 0;
}

int32_t charattr_ReadOptionMessage(const uint8_t* p, int32_t n)
{
    ByteReader r = br_Make(p, n > 0 ? (size_t)n : 0);
    const uint16_t bits = br_U16(&r);
    // Sixteen bits widened to 32 give 0 to 65535, so -1 cannot be mistaken for a set.
    return r.bad ? -1 : bits;
}

int32_t charattr_WriteOptionMessage(uint16_t bits, uint8_t* out, int32_t cap)
{
    if (!out || cap < 2) return -1;
    le_PutU16(out, bits);
    return 2;
}

int32_t charattr_OnOptionMessage(const uint8_t* p, int32_t n)
{
    const int32_t bits = charattr_ReadOptionMessage(p, n);
    if (bits < 0) {
        sys_ErrLogF("Client: attribute option set dropped (%d bytes)", (int)n);
        return -1;
    }
    // The message replaces the state of every listed option, so a clear bit switches its code back
    // on, even one that an earlier lock had turned off.
    charattr_SetOptionBits((uint16_t)bits);
    return 0;
}
