// Menu resource files (".mnu"): named blocks of key/value pairs that describe
// windows, buttons, texts, fonts, colours, images, sprites, cursors, scroll
// bars, lists, string tables, sounds and screens.
//
//     WND "Title" { IMAGE=title; X 100; Y 50
//                   ZORDER 2 }            // comments run to the line's end
//
// The parser walks a writable buffer and cuts its tokens in place (a zero
// over each token's ending delimiter or closing quote); every text it hands
// out points into that buffer. Its diagnostics go to the menu trace.
#pragma once
#include <cstddef>
#include <cstdint>

enum
{
    MENU_MAX_PAIRS = 256,
};

struct MenuPair
{
    const char* key;
    const char* value; // nullptr when the pair has none
};

struct MenuParseBlock
{
    const char* keyword;
    const char* name; // nullptr when the block has none
    const MenuPair* pairs;
    int32_t count;
};

// Non-zero goes on.
typedef int32_t (*MenuBlockClient)(const MenuParseBlock* block);

// 1 when the whole buffer parsed (a last block without its "}" is dropped
// and still succeeds), 0 at the first error.
int32_t menu_ParseMN2(char* buffer, int32_t length, MenuBlockClient client);
// The menu system's client: makes the primitives of one block.
int32_t menu_ParseBlock(const MenuParseBlock* block);
// Replaces everything loaded by the file's primitives; 1 on success.
int32_t menu_LoadFile(const char* path);

// Writes one block as text the parser reads back to the same block: every
// name and value quoted, one pair a line. The length written (without the
// terminating zero), or -1 when `cap` is too small or a text holds a quote or
// a line break (which no quoted text may hold).
int32_t menufile_WriteBlock(char* out, size_t cap, const MenuParseBlock* block);

// Keys, flag words and values as the blocks read them.
// FLAGS of a BUTTON: each word (split at '+' and '|') sets the first flag
// whose name it contains.
uint32_t menufile_ButtonFlags(const char* value);
// FLAGS of an IMAGE: the material flag words OR'ed (unknown words add 0).
uint32_t menufile_ImageFlags(const char* value);
// ALIGNMENT of a TEXT: the last alignment name the word contains.
int32_t menufile_TextAlignment(const char* value);
