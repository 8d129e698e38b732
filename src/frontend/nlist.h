// "nlist.kda": the credits screen's lines and layout, a sectioned
// configuration file (core/cfg.h):
//
//     [ENV]
//     SCROLL_RATE = 1.0          menu units a rendered frame (before scaling)
//     CENTER_X = 400             horizontal centre of every line
//     TOP_Y = 100                upper edge of the band the lines show in
//     BOTTOM_Y = 600             lower edge; new lines start here
//     VERTICAL_SPACE = 30        distance between two lines
//     [TEXT]
//     TEXT = Korax_Corps, CreditsTitle    text (at most 127), FONT name (31)
//     TEXT = <CR>                         an empty line
//     TEXT = ~wCreditsLogo                a window whose picture scrolls
//
// Items are split at blanks and commas, so a text writes "_" for a blank
// and "@" for a comma; the credits screen draws them back.
#pragma once
#include <cstdint>

struct ByteBuffer;

enum
{
    NLIST_TEXT_SIZE = 128,
    NLIST_FONT_SIZE = 32,
    // Lines past this many are dropped (with a trace line).
    NLIST_MAX_LINES = 4096,
};

#define NLIST_FILE "nlist.kda"
#define NLIST_EMPTY_LINE "<CR>"

struct NlistEnv
{
    float scrollRate; // SCROLL_RATE (1.0)
    int32_t centerX; // CENTER_X (400)
    int32_t topY; // TOP_Y (100)
    int32_t bottomY; // BOTTOM_Y (600)
    int32_t verticalSpace; // VERTICAL_SPACE (0)
};

// One TEXT key as read: item 1 and item 2 (empty when missing), cut to their
// sizes. A number item reads back in its plain decimal form.
struct NlistLine
{
    char text[NLIST_TEXT_SIZE];
    char font[NLIST_FONT_SIZE];
};

// Non-zero goes on.
typedef int32_t (*NlistLineFn)(const NlistLine* line, void* user);

void nlist_Defaults(NlistEnv* env);
// 1 when the line is the empty-line marker (any letter case).
int32_t nlist_IsEmptyLine(const NlistLine* line);

// Reads the file (archives or loose folders): `env` gets the defaults, then
// the ENV keys that are present (a non-finite SCROLL_RATE keeps the
// default); `fn` sees every TEXT line of the TEXT section in order, at most
// NLIST_MAX_LINES. Returns 1, or 0 when the file cannot be opened or read
// (`env` untouched then). `fn` may be null.
int32_t nlist_Read(const char* fileName, NlistEnv* env, NlistLineFn fn, void* user);

// The text of a file holding `env` and the lines, as nlist_Read reads it
// back. 0; -1 (and `out` emptied) when a line cannot be written: an empty
// text, or a text or font name holding a blank, comma, tab, ';', '=' or a
// line break, or one too long for its field.
int32_t nlist_Format(const NlistEnv* env, const NlistLine* lines, int32_t count, ByteBuffer* out);
// nlist_Format into a file written safely (temporary file, then rename).
// 0 or -1.
int32_t nlist_WriteFile(const char* path, const NlistEnv* env, const NlistLine* lines, int32_t count);
