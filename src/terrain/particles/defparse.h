// Reader of the particle definition text: named blocks ("[name]") of
// statements ("key = a, b, "c d";") between braces. The grammar is lenient:
// whatever stands between the structural characters is skipped, a missing
// "]", "{", "}" or ";" ends its element at the end of the text, and names,
// keys and items are cut at their buffer sizes, so every parse comes to an end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum
{
    PART_DEF_NAME_MAX = 1023, // block name characters kept
    PART_DEF_KEY_MAX = 511, // key characters kept
    PART_DEF_ITEM_MAX = 511, // item characters kept
};

struct DefItem
{
    std::string text; // quotes kept for a quoted item
    int32_t integer; // "%d" reading, 0 when the text is no integer
    float real; // "%f" reading, 0 when the text is no number
};

struct DefValueList
{
    std::string name;
    std::vector<DefItem> items;
};

struct DefBlock
{
    std::string name;
    std::map<std::string, DefValueList> entries; // byte-wise keys: lookups need the exact key
    std::vector<DefBlock> children; // always empty after a parse
};

// A text in memory read one character at a time.
struct DefStream
{
    const char* at;
    const char* end;
};

std::vector<DefBlock> part_DefParse(DefStream* stream);
std::vector<DefBlock> part_DefParseText(const char* text, size_t length);
// Parses one block body after its head "[name]".
DefBlock part_DefParseBlock(const std::string& name, DefStream* stream);
DefValueList part_DefParseValues(const std::string& key, const std::string& valueText);
std::string part_DefTrim(const std::string& s);
DefItem part_DefItemInit(const std::string& text);
// The value list of a key in a block, or null.
const DefValueList* part_DefFind(const DefBlock* block, const char* key);
