// Definition-file line reader: text files read line by line, each line split
// into at most 30 tokens and handed to the caller's callback. One reader goes
// through the file manager (archives or disk) and can unscramble keyed files;
// the other reads a disk file as a text stream. Both share one tokeniser,
// which works on static buffers: tokens stay valid until the next line is
// tokenised by any reader, so nothing here is reentrant.
#pragma once
#include <cstddef>
#include <cstdint>

struct ByteBuffer;

enum {
    TOKEN_MAX = 30,
    TOKEN_LINE_MAX = 1000,  // characters of a line the tokeniser keeps
    LINEREAD_DISK_LINE = 1024,  // disk reader's line buffer, terminator included
    DEF_KEYED_HEAD = 4,  // bytes before the scrambled body of a keyed file
};

struct TokenLine
{
    int32_t count;  // 0 to 30
    char* tokens[TOKEN_MAX];  // 0-2 always readable ("" when absent)
};

// A non-zero result stops reading and becomes the reader's result. After the
// last line it is called once more with NULL and the next line number.
typedef int (*LineCallback)(TokenLine* line, int32_t lineNumber);

TokenLine* cfg_TokenizeLine(TokenLine* dst, const char* line);
// 1 file found nowhere or unreadable, 2 no memory, else the callback's result.
int cfg_ReadDefFile(const char* name, LineCallback callback, uint32_t key);
// The same over a whole file already in memory (a tool's or a test's bytes):
// with a non-zero key the body after the 4-byte head is unscrambled in place
// first. The block must hold size + 1 bytes: the last line is ended in the
// byte after the text. The callback's result.
int cfg_ReadDefText(char* text, size_t size, LineCallback callback, uint32_t key);
// 1 when the file cannot be opened, else the callback's result.
int cfg_ReadDefFileDisk(const char* name, LineCallback callback);
// The disk reader's lines over a file's bytes already in memory (a tool's or
// a fuzzer's): the same line ends, lengths and tokens. The callback's result.
int cfg_ReadDiskText(const char* text, size_t size, LineCallback callback);

// ---- keyed definition files ----
// The keys of the definition files stored scrambled, one per file kind. The
// readers of those kinds pass them to cfg_ReadDefFile and deftool writes
// with them, so game and data always agree.
constexpr uint32_t DEFKEY_ITEMS = 0x1A7E5D3Bu;  // "items.def" and "hparmdta.csv"
constexpr uint32_t DEFKEY_WEAPON = 0x2B91C46Eu;  // "weapon.def"
constexpr uint32_t DEFKEY_AMMO = 0x3C0AF719u;  // "ammo.def"
constexpr uint32_t DEFKEY_POWERUP = 0x4D62B885u;  // "powerup.def"
constexpr uint32_t DEFKEY_FARPPOS = 0x5E3D0A27u;  // "farppos.def"
constexpr uint32_t DEFKEY_WINGPOS = 0x6F18E5C2u;  // "wingpos.def"
constexpr uint32_t DEFKEY_ANIMMAP = 0x70C4A95Du;  // ".adm" animation maps
constexpr uint32_t DEFKEY_AIDEF = 0x81F7336Au;  // ".aip" AI definitions
constexpr uint32_t DEFKEY_LOADOUT = 0x92AB6E17u;  // ".ldo" load-outs
constexpr uint32_t DEFKEY_HUD = 0xA3D58C41u;  // "hudpos.def" and "hudfx.def"
constexpr uint32_t DEFKEY_CINEMATIC = 0xB4C1E7A3u;  // a mission's ".cin" and ".end"

// The key of a file kind by its name ("items", "weapon", ... as above),
// case ignored; 0 and *found = 0 for an unknown kind.
uint32_t cfg_DefKeyByKind(const char* kind, int* found);
// Name of the i-th kind (NULL past the last), for tool usage texts.
const char* cfg_DefKindName(int i);

// The scramble transform of keyed files, with the file kind's key as its only
// parameter; it is its own inverse.
void cfg_UnscrambleDef(void* data, size_t size, uint32_t key);
// The text of a whole keyed file held in data: the 4-byte head, whatever it
// holds, is skipped and the rest unscrambled in place. Returns where the text
// starts and its size in *textSize (0 for a file of 4 bytes or less).
char* cfg_OpenKeyedDef(char* data, size_t size, uint32_t key, size_t* textSize);
// Writes a keyed file: the 4-byte head "KDF1" and the scrambled text.
int cfg_BuildKeyedDef(const void* plain, size_t size, uint32_t key, ByteBuffer* out);
// Text with every lone LF made CR LF (an existing CR LF stays as it is).
int cfg_ToCrLf(const char* text, size_t size, ByteBuffer* out);
