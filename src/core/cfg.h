// Sectioned configuration files: "[LABEL]" lines, each followed by
// "key = value" lines whose values hold items separated by commas and
// blanks, typed as integer, real or text. A file is read into tables of
// sections, keys and items once, then queried by section, key and item
// number. Compiled ("CBIN") files are not read: cfg_Open refuses them.
//
// Labels, keys and values are at most 255 characters (longer ones are cut),
// a section name given to a select at most 127.
#pragma once
#include <cstddef>
#include <cstdint>

enum { CFG_INTEGER = 1, CFG_REAL = 2, CFG_TEXT = 4 };
constexpr int CFG_NAME_MAX = 255, CFG_SELECT_MAX = 127, CFG_JOINED_MAX = 255;

struct ConfigItem
{
    union {
        int32_t i;
        float f;
        const char* text;
    } value;
    const char* section;
    const char* key;
    int32_t type;  // CFG_INTEGER, CFG_REAL or CFG_TEXT
    int32_t number;  // counted from 1
};

struct ConfigElement
{
    const char* name;  // NULL: the terminator after a section's keys
    int32_t lineIndex;
    const char* line;
    int32_t itemCount;
    ConfigItem* items;
};

struct ConfigLabel
{
    const char* name;  // upper case
    int32_t firstLineIndex;
    const char* firstLine;
    int32_t keyCount;
    ConfigElement* keyCursor;
    ConfigElement* searchCursor;  // NULL after a search ran off the section
    ConfigElement* keys;
};

struct ConfigFile
{
    char* text;  // TEMPMEM: the file, a line feed and a zero
    int32_t size;
    char* lineCursor;
    char* currentLine;
    int32_t lineCount;
    int32_t lineIndex;
    uint32_t sectionCount;
    int32_t tablesBuilt;
    ConfigLabel* current;
    ConfigLabel* sections;  // SYSMEM "config labels"
    int32_t keyTotal;  // keys plus one terminator per section that has keys
    int32_t itemTotal;
    uint32_t labelBytes, keyBytes, textItemBytes;
    ConfigElement* keys;  // SYSMEM "element structs"
    ConfigElement* keyFill;
    ConfigItem* items;  // SYSMEM "data structs"
    ConfigItem* itemFill;
    char* textItems;  // SYSMEM "data strings"
    char* textItemFill;
    char* labelNames;  // SYSMEM "label strings"
    char* labelFill;
    char* keyNames;  // SYSMEM "element strings"
    char* keyNameFill;
    uint32_t compiled;
};

// 0 no number, 1 integer, 2 real.
int cfg_NumberKind(const char* text);

// The record must start all zero (a static, or cleared by the caller); an
// open record is closed first.
int cfg_Open(const char* fileName, ConfigFile* cfg);
int cfg_OpenDefault(const char* fileName);
int cfg_Close(ConfigFile* cfg);
int cfg_CloseDefault();
int cfg_SelectSection(const char* section, ConfigFile* cfg);
int cfg_SelectSectionDefault(const char* section);
// out values take 4 bytes: an int32, or a float for wanted type CFG_REAL.
int cfg_GetValue(const char* key, char* text, int32_t textSize, int32_t* outInt, ConfigFile* cfg);
int cfg_GetItem(const char* key, char* text, int32_t textSize, void* outValue, int wantedType, int n, ConfigFile* cfg);
int cfg_GetItemCurrent(const char* key, char* text, int32_t textSize, void* outValue, int wantedType, int n,
                       ConfigFile* cfg);
int cfg_GetItemDefault(const char* key, char* text, int32_t textSize, void* outValue, int wantedType, int n);
int cfg_GetItemCurrentDefault(const char* key, char* text, int32_t textSize, void* outValue, int wantedType, int n);
int cfg_GetValueInSection(const char* section, const char* key, char* text, int32_t textSize, int32_t* outInt);
int cfg_GetItemInSection(const char* section, const char* key, char* text, int32_t textSize, void* outValue,
                         int wantedType, int n, ConfigFile* cfg);
int cfg_GetItemInSectionDefault(const char* section, const char* key, char* text, int32_t textSize, void* outValue,
                                int wantedType, int n);
// The module's own record (tests).
ConfigFile* cfg_DefaultRecord();
