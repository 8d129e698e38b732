// Character attributes from "charattr.def": one row per character type 1..10
// (the playable classes cqb, medic, sniper and gunner are 5..8) with bonus and
// handicap values, camouflage numbers, a run modifier and special abilities.
// Other modules only query the table. Fourteen option switches, one per value
// code, turn single values off for everybody; a server sends eight of them as
// a 16-bit option set and can lock one value with a one-byte message.
#pragma once
#include <cstddef>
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
    uint32_t attributes; // CHARATTR_* ability bits
    uint32_t jungleCamo; // camouflage numbers: the short item id of the body worn
    uint32_t desertCamo;
    uint32_t arcticCamo;
    int32_t runModifier;
    uint8_t reserved[7]; // always zero; part of the row's byte form
};

// Ability bits of "ATTRIBUTES".
enum : uint32_t
{
    CHARATTR_AUTOSCOPE = 0x01,
    CHARATTR_SPREADBONUS = 0x02,
    CHARATTR_KNIFEBONUS = 0x04,
    CHARATTR_MEDIC = 0x08,
    CHARATTR_AUTOLOB = 0x10,
    CHARATTR_WATERGIRL = 0x20,
};

// Value codes (not in row order); each has its own option switch.
enum : int32_t
{
    CHARATTR_ATTRIBUTES = 0,
    CHARATTR_STEALTH = 2,
    CHARATTR_HPBONUS = 3,
    CHARATTR_MANABONUS = 4,
    CHARATTR_RECOILMUTE = 5,
    CHARATTR_XHAIRMUTE = 6,
    CHARATTR_SCOPEMUTE = 7,
    CHARATTR_XHAIRDXMUTE = 8,
    CHARATTR_RELOADMUTE = 9,
    CHARATTR_JUNGLECAMO = 10,
    CHARATTR_DESERTCAMO = 11,
    CHARATTR_ARCTICCAMO = 12,
    CHARATTR_RUNMODIFIER = 13,
    CHARATTR_CODES = 14,
};

// 16 rows; only types 1..10 are ever loaded. The row's byte form (the
// checksum's input) is 64 bytes.
enum
{
    CHARATTR_ROWS = 16,
    CHARATTR_LOADED = 10,
    CHARATTR_ROW_BYTES = 64
};

// Every row absent and every switch on (program start and tests).
void charattr_Reset();

// Reads a "charattr.def" into rows (all 16 cleared first): sections
// "CHARACTER1".."CHARACTER10" until one is missing; a missing key reads 0, an
// unknown ability name adds nothing. 1 when the file was opened, 0 when not.
int charattr_ReadFile(const char* fileName, CharAttr rows[CHARATTR_ROWS]);
// Reads "charattr.def" into the game's table (rows 1..10 cleared first). 1
// when the file was opened; 0 when not (logged, every row stays absent).
int charattr_Load();
// The game's row of character type n (rows wrap on the low 8 bits of n:
// 0 is the last row, 17 the first), NULL when absent.
const CharAttr* charattr_Row(int32_t n);
// The row of n in a caller's table, NULL when absent.
const CharAttr* charattr_RowIn(const CharAttr rows[CHARATTR_ROWS], int32_t n);

// Whether type n has any of the bits; false while switch 0 is set or the row
// is absent.
bool charattr_HasAttribute(int32_t n, uint32_t bits);
// Switch 0 is clear: the abilities count.
bool charattr_AttributesEnabled();
// Codes 2..9 the stored real, 10..12 the camouflage number as a real. 0 (out
// untouched) for an absent row, a switched-off code or any other code.
int charattr_GetValue(int32_t n, int32_t code, float* out);
// Codes 10..13 the number. 0 (out untouched) for an absent row, a
// switched-off code or any other code.
int charattr_GetInt(int32_t n, int32_t code, int32_t* out);
// Terrain 10 jungle, 11 desert, 12 arctic; 0 for another terrain or an absent
// row. Ignores the switches.
uint32_t charattr_GetCamouflage(int32_t n, int32_t terrain);
// Code 0: the abilities from a real, truncated (a real that no u32 holds is
// refused); codes 2..9: the real stored. 0 for an absent row, a switched-off
// code or any other code; 1 after a store.
int charattr_SetValue(int32_t n, int32_t code, float value);

// Switch[code] = !enabled; codes outside 0..13 are ignored.
void charattr_SetOptionEnabled(int32_t code, int enabled);
// Switch[code] is clear; false for a code outside 0..13.
bool charattr_OptionEnabled(int32_t code);
// The eight switches the option set carries, from its bits: bit 0 code 13,
// 1 code 0, 2 code 6, 3 code 5, 4 code 7, 5 code 9, 12 code 3, 13 code 4.
void charattr_SetOptionBits(uint16_t bits);
// The inverse packing: a set switch gives its bit.
uint32_t charattr_GetOptionBits();
// The value zeroed for characters 1..10, then its switch set. 0 for a code
// outside 0..13 (nothing changes), 1 when done.
int charattr_LockValue(int32_t code);

// The row's byte form: the fields in record order, little-endian, the
// reserved tail zero.
void charattr_PackRow(const CharAttr* row, uint8_t out[CHARATTR_ROW_BYTES]);
// CRC-32 of the challenge (4 bytes, little-endian) followed by the row's byte
// form; 0 for an absent row or one whose number is not the low 8 bits of n.
uint32_t charattr_Checksum(int32_t n, uint32_t challenge);

// The text of a "charattr.def" that reads back as rows: one section a present
// row from type 1 on, every key, reals in plain decimals. Its length, or -1
// when it does not fit cap or a row cannot be written so that it reads back
// (a present row after an absent one, a NaN, ability bits with no name).
int32_t charattr_WriteText(const CharAttr rows[CHARATTR_ROWS], char* out, size_t cap);

// The server's lock message {u8 value code}. The code, or -1 when the body is
// empty or the code is not 0..13.
int32_t charattr_ReadLockMessage(const uint8_t* p, int32_t n);
// Its body for code: 1 byte, or -1 for a code outside 0..13 or no room.
int32_t charattr_WriteLockMessage(int32_t code, uint8_t* out, int32_t cap);
// A received lock message: the value locked (0), or dropped and logged (-1).
int32_t charattr_OnLockMessage(const uint8_t* p, int32_t n);
// The server's option-set message {u16 option bits}: the bits, or -1 when the
// body is shorter than 2 bytes.
int32_t charattr_ReadOptionMessage(const uint8_t* p, int32_t n);
int32_t charattr_WriteOptionMessage(uint16_t bits, uint8_t* out, int32_t cap);
// A received option set: the switches set from it (0), or dropped and logged
// (-1).
int32_t charattr_OnOptionMessage(const uint8_t* p, int32_t n);
