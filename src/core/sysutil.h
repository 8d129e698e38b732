// Small shared services: the hexadecimal parser, the partition sort with a
// companion array, GUID text and the display-device comparison.
#pragma once
#include <cstdint>

// Unsigned value of a hexadecimal text ("1F", "0x1f", leading blanks allowed,
// the digits end at a blank or the end). 0 for NULL, a text of fewer than two
// characters, an empty run or any character that is not a hex digit. More
// than eight digits keep the low 32 bits.
uint32_t sys_ParseHex(const char* text);
// The value of one hex digit (either case), -1 for any other character.
int sys_HexDigit(char c);

// Comparator: below, equal or above zero, with the caller's user data.
typedef int (*SysCompare)(const void* a, const void* b, void* user);

// Sorts count elements in place (not stable) with a quicksort that takes each
// range's first element as the pivot; every swap of elements swaps the
// companion elements of the same indices (companion may be NULL). Returns 0
// and leaves everything untouched when a size is above 64 bytes (or below 0,
// or there is no comparator), else 1.
int sys_SortArray(void* elements, void* companion, int32_t count, int32_t elementSize, int32_t companionSize,
                  SysCompare compare, void* user);

// The rule by which start-up decides the 3-D adapter changed since the
// settings were saved: 1 when the device names differ in their first 31
// characters or the device GUID texts differ, both ignoring case. NULL counts
// as "".
int sys_DisplayDeviceDiffers(const char* storedName, const char* storedGuid, const char* currentName,
                             const char* currentGuid);

// "%08X-%04X-%04X-%02X%02X%02X%02X%02X%02X%02X%02X" of a GUID record
// (Data1 u32, Data2 u16, Data3 u16, Data4 8 bytes, as laid out in memory).
// The text lives in a static buffer until the next call.
const char* sys_FormatGuid(const void* guid);
