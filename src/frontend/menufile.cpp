/*
 * Loads a menu file into the lists of the global Menu, and can write a block back as text.
 * menu_LoadFile empties the old menu, reads the whole file into one buffer and runs menu_ParseMN2
 * over it, which cuts the tokens in place and hands each finished block to menu_ParseBlock; that
 * picks a reader by keyword. Tokens point into the buffer, which is freed after the parse, so
 * readers copy what they keep. Blocks take effect in file order: windows must precede their
 * children, RGB blocks the fonts and scrolls that name them, and scrolls their screens.
 */
#include "frontend/menufile.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/text.h"
#include "frontend/menubutton.h"
#include "frontend/menuscreen.h"

// ---- the parser ------------------------------------------------------------------

namespace {

enum : int
{
    // Characters are read as unsigned char, 0 to 255, so -1 cannot be mistaken for one.
    END_OF_TEXT = -1,
};

// The state of one parse. Keys and values in pairs are pointers into buf, so they last only as
// long as the buffer, and the array is refilled for each block.
struct Parser
{
    // Must be writable: delimiters are overwritten with zeros and quoted texts are moved together
    // over comments.
    char* buf;
    int32_t len;
    // The cursor, from 0 to len; reads are checked against len, so the text needs no terminating
    // zero.
    int32_t pos;
    // Starts at 1 and rises only in Take and SkipComment, so a newline has to be consumed through
    // one of them or later messages name the wrong line.
    int32_t line;
    MenuPair pairs[MENU_MAX_PAIRS];
    int32_t count;
};

bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Neither the quote nor the slash is a delimiter: a path such as a/b stays one token, and quotes
// and comments are tested for separately by the callers.
bool IsDelimiter(int c)
{
    return IsSpace(c) || c == '=' || c == ';' || c == '{' || c == '}';
}

bool AtComment(const Parser* p)
{
    // Two characters must be left, so a lone slash as the last byte is ordinary text. The test
    // also holds inside quotes, where "//" starts a comment as well.
    return p->pos + 1 < p->len && p->buf[p->pos] == '/' && p->buf[p->pos + 1] == '/';
}

// Skips a comment and the newline that ends it.
void SkipComment(Parser* p)
{
    while (p->pos < p->len && p->buf[p->pos] != '\n')
        p->pos++;
    // A comment on the last line may have no newline after it; then the cursor stays at the end
    // and no line is counted.
    if (p->pos < p->len) {
        p->pos++;
        p->line++;
    }
}

// The character at the cursor, consumed; a comment reads as the newline it
// swallows. END_OF_TEXT at the end.
int Take(Parser* p)
{
    if (p->pos >= p->len) return END_OF_TEXT;
    if (AtComment(p)) {
        SkipComment(p);
        return '\n';
    }
    // Without the cast a byte of 0xFF could come out as -1 where char is signed, and would read as
    // the end of the text.
    const int c = (unsigned char)p->buf[p->pos++];
    if (c == '\n') p->line++;
    return c;
}

// Whitespace and comments; the first other character is left in place.
// With stopAtNewline, a newline (or a comment's) is taken and returned.
int SkipBlanks(Parser* p, bool stopAtNewline)
{
    for (;;) {
        if (p->pos >= p->len) return END_OF_TEXT;
        const int c = (unsigned char)p->buf[p->pos];
        // Newlines and comments go through Take, which counts the line; other blanks can simply be
        // stepped over below.
        if (AtComment(p) || c == '\n') {
            if (stopAtNewline) return Take(p);
            Take(p);
            continue;
        }
        if (!IsSpace(c)) return c;
        p->pos++;
    }
}

// Reads a bare token from the cursor to its delimiter, cuts it there and
// returns the delimiter (taken; a comment reads as '\n'). With noQuotes, a
// quote inside the token is an error (returned as '"' without cutting).
int ReadToken(Parser* p, const char** text, bool noQuotes)
{
    *text = p->buf + p->pos;
    for (;;) {
        // A token that runs to the end of the text is not cut, since there may be no byte left for
        // the zero. Callers drop the unfinished block and must not use such a token.
        if (p->pos >= p->len) return END_OF_TEXT;
        const int c = (unsigned char)p->buf[p->pos];
        if (noQuotes && c == '"') return '"';
        if (IsDelimiter(c) || AtComment(p)) break;
        p->pos++;
    }
    // The place of the cut is kept because Take moves on, past a whole comment if one ends the
    // token. The zero goes in only after the delimiter was read: in "X=5" the '=' is returned
    // first, then overwritten, leaving "X".
    const int32_t at = p->pos;
    // "\r\n" ends a token as a newline does.
    int d = Take(p);
    // Taking both characters makes a line ending in "\r\n" report '\n', so the pair ends there as
    // it would after a plain newline.
    if (d == '\r' && p->pos < p->len && p->buf[p->pos] == '\n') d = Take(p);
    p->buf[at] = 0;
    return d;
}

// Reads a quoted text (the cursor on its opening quote), closes it up over
// comments inside it, skips what follows the closing quote up to the next
// delimiter and returns that delimiter as ReadToken does. '\n' inside the
// quotes is reported as 0 with the line in *badLine.
int ReadQuoted(Parser* p, const char** text, int32_t* badLine)
{
    p->pos++;
    // The write position never passes the read position, so the text can be closed up in place.
    // For example, "ab// note", a newline and cd" come out as abcd.
    int32_t w = p->pos;
    *text = p->buf + w;
    for (;;) {
        if (p->pos >= p->len) return END_OF_TEXT;
        if (AtComment(p)) {
            SkipComment(p); // the text goes on at the next line's start
            continue;
        }
        const char c = p->buf[p->pos];
        if (c == '\n') {
            *badLine = p->line;
            // 0 is free to mean the error, because otherwise only a delimiter, '\n' or END_OF_TEXT
            // is returned. The newline is left untaken.
            return 0;
        }
        p->pos++;
        if (c == '"') break;
        p->buf[w++] = c;
    }
    // This lands on the closing quote or before it, so unlike in ReadToken the delimiter that
    // follows is still intact when Take reads it.
    p->buf[w] = 0;
    // Whatever stands between the closing quote and the next delimiter is
    // ignored.
    while (p->pos < p->len && !IsDelimiter((unsigned char)p->buf[p->pos]) && !AtComment(p))
        p->pos++;
    int d = Take(p);
    if (d == '\r' && p->pos < p->len && p->buf[p->pos] == '\n') d = Take(p);
    return d;
}

// IsSpace without the newline, because a newline can end a pair while these characters cannot.
bool IsBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

// Answers 0 so that a caller can report an error and set its result in one statement.
int32_t Fail(const char* fmt, int32_t line)
{
    menu_Trace(fmt, line);
    return 0;
}

// Passes the character first and the line second; the message's conversions must stand in that
// order.
int32_t FailChar(const char* fmt, int c, int32_t line)
{
    menu_Trace(fmt, c, line);
    return 0;
}

const char* const kIllegalQuote = "Illegal quote at line %d\n";
const char* const kNewLineInQuote = "Unexpected new line in quoted string at line %d\n";
const char* const kExpectedBrace = "Expected '{' got '%c' at line %d\n";
const char* const kIllegalChar = "Illegal character '%c' at line %d\n";
const char* const kExpectedSemicolon = "Expected ';' got '%c' at line %d\n";
const char* const kHalted = "Client halted parsing at line %d\n";
const char* const kEndOfFile = "Unexpected end of file at line %d\n";
const char* const kTooManyPairs = "More than %d pairs in a block at line %d\n";

// Outcome of reading a block: delivered, error, or the text ran out.
enum BlockResult
{
    BLOCK_DONE,
    BLOCK_ERROR,
    // Kept apart from an error because menu_ParseMN2 treats it more mildly: the unfinished block
    // is dropped, but the parse still answers 1.
    BLOCK_EOF,
};

// After a value: words up to ';' or the line's end are ignored. true when
// the pair ended; false on an error or the end of the text (*eof).
bool FinishPair(Parser* p, int ending, bool* eof)
{
    // The delimiter that ended the value has already been taken and may itself end the pair, so
    // the loop starts with it instead of reading a new character.
    for (int c = ending;; c = Take(p)) {
        if (c == END_OF_TEXT) {
            *eof = true;
            return false;
        }
        if (c == ';' || c == '\n') return true;
        // A closing brace on the same line is refused too: "X 5 }" fails, while "X 5; }" and a
        // brace on the next line are fine.
        if (c == '=' || c == '{' || c == '}') {
            FailChar(kExpectedSemicolon, c, p->line);
            return false;
        }
    }
}

// Reads a value from the cursor: the next token or quoted text; the pair
// then ends at ';' or the line's end.
BlockResult ReadValue(Parser* p, MenuPair* pair)
{
    // Newlines are skipped here, so a value may stand on a later line than its key. ReadPairs
    // therefore has to catch the newline that ends a pair without a value before it calls this.
    const int c = SkipBlanks(p, false);
    if (c == END_OF_TEXT) return BLOCK_EOF;
    if (c == ';') {
        Take(p); // nothing before the ';': a pair without a value
        return BLOCK_DONE;
    }
    // These can neither begin a value nor be skipped; "X==5", for instance, stops here at the
    // second '='.
    if (c == '=' || c == '{' || c == '}') {
        FailChar(kExpectedSemicolon, c, p->line);
        return BLOCK_ERROR;
    }
    int ending;
    if (c == '"') {
        int32_t badLine = 0;
        ending = ReadQuoted(p, &pair->value, &badLine);
        if (ending == 0) {
            Fail(kNewLineInQuote, badLine);
            return BLOCK_ERROR;
        }
    } else {
        // Quotes are let through, so a quote in the middle of a bare value is kept as part of its
        // text.
        ending = ReadToken(p, &pair->value, false);
    }
    bool eof = false;
    if (FinishPair(p, IsBlank(ending) ? ' ' : ending, &eof)) return BLOCK_DONE;
    return eof ? BLOCK_EOF : BLOCK_ERROR;
}

// The pairs of a block up to its "}" (the cursor just past "{").
BlockResult ReadPairs(Parser* p)
{
    p->count = 0;
    // The array still holds the last block's pointers; cleared, a pair without a value has a null
    // value and not a stale one.
    memset(p->pairs, 0, sizeof p->pairs);
    for (;;) {
        const int c = SkipBlanks(p, false);
        if (c == END_OF_TEXT) return BLOCK_EOF;
        if (c == '}') {
            Take(p);
            return BLOCK_DONE;
        }
        if (c == '"') {
            Fail(kIllegalQuote, p->line);
            return BLOCK_ERROR;
        }
        // A key begins with a letter or a digit; a bare delimiter here is no
        // key either.
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) {
            FailChar(kIllegalChar, c, p->line);
            return BLOCK_ERROR;
        }
        // Tested before the slot is used, so a block may hold exactly MENU_MAX_PAIRS pairs and the
        // next key fails the parse.
        if (p->count == MENU_MAX_PAIRS) {
            menu_Trace(kTooManyPairs, (int)MENU_MAX_PAIRS, (int)p->line);
            return BLOCK_ERROR;
        }
        // The slot is filled first and counted only once the key is known to stand, so a key
        // dropped at "}" leaves no pair behind.
        MenuPair* pair = &p->pairs[p->count];
        const int ending = ReadToken(p, &pair->key, true);
        if (ending == '"') {
            Fail(kIllegalQuote, p->line);
            return BLOCK_ERROR;
        }
        if (ending == END_OF_TEXT) return BLOCK_EOF;
        if (ending == '}') return BLOCK_DONE; // the key is dropped
        // Counted before the value is read: a key without a value still reaches the readers, with
        // a null value.
        p->count++;
        if (!IsBlank(ending)) {
            // '=', ';', '{' or a newline: taken, and the value follows.
            const BlockResult r = ReadValue(p, pair);
            // Since ReadValue crosses lines, a key written directly against ';' or a newline takes
            // the next token as its value. "A;" followed by "B 5;" gives the one pair A = "B", the
            // 5 being ignored.
            if (r != BLOCK_DONE) return r;
            continue;
        }
        // A blank after the key: a value, or the pair ends without one.
        int d;
        // Only blanks are skipped, not newlines: after a blank the line's end closes the pair,
        // unlike after a key that touches its delimiter.
        for (;;) {
            if (p->pos >= p->len) return BLOCK_EOF;
            d = (unsigned char)p->buf[p->pos];
            if (!IsBlank(d) || AtComment(p)) break;
            p->pos++;
        }
        if (AtComment(p) || d == '\n' || d == ';') {
            // For a comment this also swallows the newline, so a remark after a key ends the pair
            // as the line's end would.
            Take(p);
            continue;
        }
        // An '=' must touch its key: "X=5", "X= 5" and "X 5" all read, but "X =5" is refused here.
        if (d == '=' || d == '{' || d == '}') {
            FailChar(kExpectedSemicolon, d, p->line);
            return BLOCK_ERROR;
        }
        const BlockResult r = ReadValue(p, pair);
        if (r != BLOCK_DONE) return r;
    }
}

} // namespace

// Cuts the tokens of buffer in place and calls client once for each complete block. The block, its
// pairs and its texts hold only during that call. Answers 0 after a syntax error or when the
// client answers 0, otherwise 1; blocks delivered before a failure are not taken back. The parser
// state is static, so a client must not start another parse.
int32_t menu_ParseMN2(char* buffer, int32_t length, MenuBlockClient client)
{
    menu_Trace("Starting MN2 Parse\n");
    // The pair array is large: one parser at a time, kept off the stack.
    static Parser s_parser;
    Parser* p = &s_parser;
    p->buf = buffer;
    // A null buffer or a length of zero or less reads as an empty text: no blocks, and the answer
    // is 1.
    p->len = buffer && length > 0 ? length : 0;
    p->pos = 0;
    p->line = 1;
    int32_t ok = 1;
    for (;;) {
        int c = SkipBlanks(p, false);
        if (c == END_OF_TEXT) break;
        if (c == '"') {
            ok = Fail(kIllegalQuote, p->line);
            break;
        }
        // Whitespace has been skipped already, so this catches '=', ';', '{' and '}' where a
        // keyword should begin.
        if (IsDelimiter(c)) {
            ok = FailChar(kIllegalChar, c, p->line);
            break;
        }
        // The name stays null when a blank or newline and then "{" follow the keyword; the readers
        // see that as an empty name through BlockName. The count is set after ReadPairs.
        MenuParseBlock block { nullptr, nullptr, p->pairs, 0 };
        int ending = ReadToken(p, &block.keyword, true);
        if (ending == '"') {
            ok = Fail(kIllegalQuote, p->line);
            break;
        }
        bool eof = ending == END_OF_TEXT;
        if (!eof && ending == '{') {
            // "WND{" thus makes a window named WND, while "WND {" makes one with an empty name.
            block.name = block.keyword; // written against the brace: named after itself
        } else if (!eof) {
            if (!IsSpace(ending)) {
                ok = FailChar(kExpectedBrace, ending, p->line);
                break;
            }
            // Newlines are skipped as well, so the name or the brace may stand on a later line
            // than the keyword.
            c = SkipBlanks(p, false);
            if (c == END_OF_TEXT) {
                eof = true;
            } else if (c == '{') {
                Take(p);
            } else if (c == ';' || c == '=' || c == '}') {
                ok = FailChar(kExpectedBrace, c, p->line);
                break;
            } else {
                // The name, then only blanks before "{".
                int32_t badLine = 0;
                ending = c == '"' ? ReadQuoted(p, &block.name, &badLine) : ReadToken(p, &block.name, true);
                // Only ReadQuoted gives 0, for a newline inside the quotes. The quote tested for
                // next can only come from ReadToken, for a quote within a bare name.
                if (ending == 0) {
                    ok = Fail(kNewLineInQuote, badLine);
                    break;
                }
                if (ending == '"') {
                    ok = Fail(kIllegalQuote, p->line);
                    break;
                }
                if (ending == END_OF_TEXT) {
                    eof = true;
                } else if (ending != '{') {
                    // An ending of '{' was already taken with the name, as in "WND main{"; any
                    // other ending must be whitespace, with the brace still to come.
                    if (!IsSpace(ending)) {
                        ok = FailChar(kExpectedBrace, ending, p->line);
                        break;
                    }
                    c = SkipBlanks(p, false);
                    if (c == END_OF_TEXT) {
                        eof = true;
                    } else if (c == '"') {
                        ok = Fail(kIllegalQuote, p->line);
                        break;
                    } else if (c != '{') {
                        // A second word names the blank that ended the first.
                        ok = FailChar(kExpectedBrace, IsDelimiter(c) ? c : ending, p->line);
                        break;
                    } else {
                        Take(p);
                    }
                }
            }
        }
        // Reached with "{" taken on each path that has not run out of text, which is what
        // ReadPairs expects.
        if (!eof) {
            const BlockResult r = ReadPairs(p);
            if (r == BLOCK_ERROR) {
                ok = 0;
                break;
            }
            eof = r == BLOCK_EOF;
        }
        if (eof) {
            // ok is left as it is, so a file that breaks off within a block loses that block only.
            menu_Trace(kEndOfFile, (int)p->line);
            break;
        }
        block.count = p->count;
        // Without a client the text is only checked for its syntax.
        if (client && !client(&block)) {
            ok = Fail(kHalted, p->line);
            break;
        }
    }
    menu_Trace("Ending MN2 Parse\n");
    return ok;
}

// ---- the writer ---------------------------------------------------------------------

static int32_t AppendQuoted(char* out, size_t cap, const char* text)
{
    // The format has no escapes: a quote would end the text, a newline is an error to ReadQuoted
    // and "//" would be cut out as a comment. Such texts are refused, as they could not be read
    // back.
    if (strpbrk(text, "\"\n") || strstr(text, "//")) return -1;
    if (str_Append(out, cap, "\"") != 0 || str_Append(out, cap, text) != 0 || str_Append(out, cap, "\"") != 0)
        return -1;
    return 0;
}

// Writes a block in a form menu_ParseMN2 reads back, such as WND "main" { with the line X "5"; and
// a closing brace. Answers the length, or -1 when the text does not fit or a name, key or value
// cannot be written; out may then hold the beginning of the block.
int32_t menufile_WriteBlock(char* out, size_t cap, const MenuParseBlock* block)
{
    if (!out || cap == 0 || !block || !block->keyword || !block->keyword[0]) return -1;
    out[0] = 0;
    // A keyword is written bare, so a character that would end it early for ReadToken is refused.
    for (const char* k = block->keyword; *k; k++)
        if (IsDelimiter((unsigned char)*k) || *k == '"' || (k[0] == '/' && k[1] == '/')) return -1;
    if (str_Append(out, cap, block->keyword) != 0) return -1;
    // A null name is left out and an empty one is written as "", so the two stay distinct when
    // read back.
    if (block->name) {
        if (str_Append(out, cap, " ") != 0 || AppendQuoted(out, cap, block->name) != 0) return -1;
    }
    if (str_Append(out, cap, " {\n") != 0) return -1;
    for (int32_t i = 0; i < block->count; i++) {
        const MenuPair* pr = &block->pairs[i];
        const char* k = pr->key;
        if (!k || !k[0]) return -1;
        // The same test ReadPairs makes: a key that begins otherwise would be written but rejected
        // on reading.
        const bool alnum
            = (k[0] >= 'a' && k[0] <= 'z') || (k[0] >= 'A' && k[0] <= 'Z') || (k[0] >= '0' && k[0] <= '9');
        if (!alnum) return -1;
        for (const char* c = k; *c; c++)
            if (IsDelimiter((unsigned char)*c) || *c == '"' || (c[0] == '/' && c[1] == '/')) return -1;
        if (str_Append(out, cap, "    ") != 0 || str_Append(out, cap, k) != 0) return -1;
        // A key written against ';' would take the next line as its value:
        // a pair without one ends with a blank and ';'.
        if (str_Append(out, cap, " ") != 0) return -1;
        if (pr->value && AppendQuoted(out, cap, pr->value) != 0) return -1;
        if (str_Append(out, cap, ";\n") != 0) return -1;
    }
    if (str_Append(out, cap, "}\n") != 0) return -1;
    return (int32_t)strlen(out);
}

// ---- the blocks -------------------------------------------------------------------

namespace {

bool Is(const MenuPair& p, const char* key)
{
    return str_ICmp(p.key, key) == 0;
}

// Values without text read as empty.
const char* Val(const MenuPair& p)
{
    return p.value ? p.value : "";
}

// Numbers from a file are kept within a million either way: no menu needs
// more, and positions added to their window's stay far from overflow.
constexpr long kNumberLimit = 1 << 20;

// Text without a leading number gives 0 and "12abc" gives 12. A number too long for strtol comes
// back as the limit of long and is cut like the rest: 3000000 becomes 1048576.
int32_t Int(const MenuPair& p)
{
    const long v = strtol(Val(p), nullptr, 10);
    return (int32_t)(v < -kNumberLimit ? -kNumberLimit : v > kNumberLimit ? kNumberLimit : v);
}

// NaN reads as 0.
float Real(const MenuPair& p)
{
    const float v = strtof(Val(p), nullptr);
    // Only NaN differs from itself. It has to be caught here, because both comparisons below would
    // be false for it and let it through.
    if (!(v == v)) return 0.0f;
    return v < -(float)kNumberLimit ? -(float)kNumberLimit
        : v > (float)kNumberLimit   ? (float)kNumberLimit
                                    : v;
}

// Text scales: a label measured at a scale beyond 256 would leave the screen
// many times over.
float Scale(const MenuPair& p)
{
    const float v = Real(p);
    return v < -256.0f ? -256.0f : v > 256.0f ? 256.0f : v;
}

// INTENSITY as 16.16 fixed point.
int32_t Fixed(const MenuPair& p)
{
    const float v = Real(p);
    // "0.5" gives 32768. The limit of 32767 keeps the product, at most 2147418112, inside an
    // int32_t.
    return (int32_t)((v < -32767.0f ? -32767.0f : v > 32767.0f ? 32767.0f : v) * 65536.0f);
}

// Fixed fields keep what fits: longer texts are cut.
void Set(char* field, size_t cap, const MenuPair& p)
{
    str_Copy(field, cap, Val(p));
}
// The field must be the array itself; given a pointer, sizeof would yield the pointer's size and
// the text would be cut to that.
#define SET(field, pair) Set(field, sizeof(field), pair)

// X, Y, WIDTH and HEIGHT, which windows, buttons, texts and sprites share;
// true when the pair was one of them.
bool ReadPlace(const MenuPair& p, int32_t* x, int32_t* y, int32_t* width, int32_t* height)
{
    // Tells the caller by its result whether the key was used, so this can stand in the middle of
    // an else-if chain. A field is written only on a match.
    int32_t* field = Is(p, "X") ? x
        : Is(p, "Y")            ? y
        : Is(p, "WIDTH")        ? width
        : Is(p, "HEIGHT")       ? height
                                : nullptr;
    if (!field) return false;
    *field = Int(p);
    return true;
}

const char* BlockName(const MenuParseBlock* b)
{
    return b->name ? b->name : "";
}

// Releases what an image record holds, the picture and the INIT_DATA copies; the record's own
// memory is not freed here.
void FreeImageRecord(void* record)
{
    MenuImage* im = (MenuImage*)record;
    menu_UnloadImage(im);
    for (int32_t i = 0; i < im->initDataCount; i++)
        mem_Free(im->initData[i]);
    // With the count back at 0, a second call would not free the same texts again.
    im->initDataCount = 0;
}

void FreeStringRecord(void* record)
{
    MenuStringRes* s = (MenuStringRes*)record;
    if (s->text) mem_Free(s->text);
    s->text = nullptr;
}

// NewRecord copies the block's name to the record's address without knowing its type. Screen items
// and list elements begin with the name of the screen or list they belong to. A field added before
// these would break this assertion.
static_assert(offsetof(MenuButton, name) == 0 && offsetof(MenuText, name) == 0
        && offsetof(MenuWindow, name) == 0 && offsetof(MenuScreenItem, screen) == 0
        && offsetof(MenuCursor, name) == 0 && offsetof(MenuSprite, name) == 0 && offsetof(MenuFont, name) == 0
        && offsetof(MenuImage, name) == 0 && offsetof(MenuRgb, name) == 0
        && offsetof(MenuListElement, list) == 0 && offsetof(MenuStringRes, name) == 0,
    "NewRecord writes the block's name at the start of every record");

// A zeroed record in its family under the block's name; nullptr when either
// cannot be had.
void* NewRecord(MenuPrimitiveList* family, const char* name, int32_t size, int32_t code,
    MenuDestroyFn destroy, const char* tag)
{
    void* record = mem_AllocTagged(size, 4, 0, tag);
    if (!record) return nullptr;
    // Readers count on this for keys that a block leaves out: numbers stay 0, texts empty and
    // pointers null.
    memset(record, 0, (size_t)size);
    // Every record begins with its name field.
    str_Copy((char*)record, MENU_NAME_SIZE, name);
    if (!menu_AddEntry(family, name, record, code, destroy)) {
        // Until the family has accepted the entry nothing else refers to the record, so it is
        // freed here; afterwards callers must not free it.
        mem_Free(record);
        return nullptr;
    }
    return record;
}

// A child primitive joins the window it names, if that window exists.
void AddChild(const char* windowName, const char* name, void* record, int32_t code)
{
    MenuWindow* w = menu_FindWindow(windowName);
    // The record is already in its own family's list, so the window's entry carries no destroy
    // function. A window defined further down the file is not found, and the child then joins
    // none.
    if (w) menu_AddEntry(&w->children, name, record, code, nullptr);
}

// hotKey is 0 for a BUTTON block and the key's code for ESCAPECB and ENTERCB. Pairs are applied in
// order, so a repeated key overrides the earlier one.
int32_t ReadButton(const MenuParseBlock* b, int32_t hotKey)
{
    MenuButton* bt = (MenuButton*)NewRecord(
        &Menu.buttons, BlockName(b), (int32_t)sizeof(MenuButton), MENU_FAMILY_BUTTON, nullptr, "Menu BUTTON");
    if (!bt) return 0;
    // Zero would be a wrong default for these two: without SCALE and INTENSITY a button has scale
    // 1 and intensity 1.0, which is 0x10000 in 16.16.
    bt->scale = 1.0f;
    bt->intensity = 0x10000;
    bt->hotKey = hotKey;
    for (int32_t i = 0; i < b->count; i++) {
        const MenuPair& p = b->pairs[i];
        // The Escape and Enter buttons take only these.
        if (Is(p, "WND"))
            SET(bt->windowName, p);
        else if (Is(p, "CALLBACK"))
            SET(bt->activateName, p);
        else if (Is(p, "SOUND"))
            SET(bt->sound, p);
        else if (Is(p, "PARAM1"))
            SET(bt->param1, p);
        else if (Is(p, "PARAM2"))
            SET(bt->param2, p);
        else if (hotKey)
            continue;
        else if (Is(p, "IMAGE"))
            SET(bt->imageName, p);
        else if (Is(p, "STRING"))
            SET(bt->stringName, p);
        else if (Is(p, "FONT"))
            SET(bt->fontName, p);
        else if (Is(p, "DOUBLECLICK_CALLBACK"))
            SET(bt->doubleClickName, p);
        else if (Is(p, "DOUBLECLICK_CALLBTN"))
            SET(bt->doubleClickButton, p);
        else if (Is(p, "IN_HOVER_CALLBACK"))
            SET(bt->hoverInName, p);
        else if (Is(p, "OUT_HOVER_CALLBACK"))
            SET(bt->hoverOutName, p);
        else if (Is(p, "FLAGS"))
            bt->flags = menufile_ButtonFlags(Val(p));
        else if (Is(p, "GROUP")) {
            // GROUP -3 is stored as 0x80000003 and GROUP 3 as 3. Int keeps the number within
            // 1048576 either way, so the negation cannot overflow or reach the top bit.
            const int32_t g = Int(p);
            // A dependant keeps the group's magnitude with the top bit set.
            bt->group = g < 0 ? (int32_t)((uint32_t)-g | 0x80000000u) : g;
        } else if (ReadPlace(p, &bt->x, &bt->y, &bt->width, &bt->height))
            continue;
        else if (Is(p, "SCALE"))
            bt->scale = Scale(p);
        else if (Is(p, "INTENSITY"))
            bt->intensity = Fixed(p);
        else if (Is(p, "IN_SOUND"))
            SET(bt->hoverInSound, p);
        else if (Is(p, "OUT_SOUND"))
            SET(bt->hoverOutSound, p);
    }
    // Joined after the loop, because WND may stand anywhere in the block.
    AddChild(bt->windowName, bt->name, bt, MENU_FAMILY_BUTTON);
    return 1;
}

int32_t ReadText(const MenuParseBlock* b)
{
    MenuText* t = (MenuText*)NewRecord(
        &Menu.texts, BlockName(b), (int32_t)sizeof(MenuText), MENU_FAMILY_TEXT, nullptr, "Menu TEXT");
    if (!t) return 0;
    // The same defaults as a button's, for texts without SCALE or INTENSITY.
    t->scale = 1.0f;
    t->intensity = 0x10000;
    for (int32_t i = 0; i < b->count; i++) {
        const MenuPair& p = b->pairs[i];
        if (Is(p, "STRING"))
            SET(t->stringName, p);
        else if (Is(p, "FONT"))
            SET(t->fontName, p);
        else if (Is(p, "WND"))
            SET(t->windowName, p);
        else if (Is(p, "ALIGNMENT"))
            t->alignment = menufile_TextAlignment(Val(p));
        else if (ReadPlace(p, &t->x, &t->y, &t->width, &t->height))
            continue;
        else if (Is(p, "SCALE"))
            t->scale = Scale(p);
        else if (Is(p, "INTENSITY"))
            t->intensity = Fixed(p);
    }
    AddChild(t->windowName, t->name, t, MENU_FAMILY_TEXT);
    return 1;
}

int32_t ReadWindow(const MenuParseBlock* b)
{
    MenuWindow* w = (MenuWindow*)NewRecord(
        &Menu.windows, BlockName(b), (int32_t)sizeof(MenuWindow), MENU_FAMILY_WND, nullptr, "Menu WND");
    // As in most readers, 0 halts the whole parse; menu_LoadFile then reports the file as failed.
    if (!w) return 0;
    for (int32_t i = 0; i < b->count; i++) {
        const MenuPair& p = b->pairs[i];
        if (Is(p, "IMAGE"))
            SET(w->imageName, p);
        else if (ReadPlace(p, &w->x, &w->y, &w->width, &w->height))
            continue;
        else if (Is(p, "ZORDER"))
            w->zorder = Int(p);
    }
    return 1;
}

// The first pair of `key` in the block (from `from` on), or nullptr.
const MenuPair* FirstPair(const MenuParseBlock* b, const char* key, int32_t from)
{
    for (int32_t i = from; i < b->count; i++)
        if (Is(b->pairs[i], key)) return &b->pairs[i];
    return nullptr;
}

void CopyFirst(char* field, size_t cap, const MenuParseBlock* b, const char* key, int32_t from)
{
    const MenuPair* p = FirstPair(b, key, from);
    // A missing key leaves the field empty, the same as a key without a value.
    str_Copy(field, cap, p ? Val(*p) : "");
}

// Makes a separate item for each pair that is not a companion key, all under the screen's name. A
// block with WND, MUSICVARNUM and MUSICVAL gives two items, the second holding both music numbers.
int32_t ReadScreen(const MenuParseBlock* b)
{
    for (int32_t i = 0; i < b->count; i++) {
        const MenuPair& p = b->pairs[i];
        // Companion keys make no item.
        if (Is(p, "MUSICVAL") || Is(p, "INIT_DATA") || Is(p, "PUMP_RATE") || Is(p, "UNINIT_DATA")
            || Is(p, "GROUP_DEF_BUTTON"))
            continue;
        MenuScreenItem* it = (MenuScreenItem*)NewRecord(&Menu.screenItems, BlockName(b),
            (int32_t)sizeof(MenuScreenItem), MENU_FAMILY_SCREEN, nullptr, "Menu SCREEN");
        if (!it) continue; // a record that cannot be had is skipped
        // Whatever the item's type, its name is the pair's value: a window, a cursor or a callback
        // name, for instance.
        SET(it->name, p);
        if (Is(p, "WND")) {
            it->type = MENU_ITEM_WND;
        } else if (Is(p, "MUSICVARNUM")) {
            it->type = MENU_ITEM_MUSICVARNUM;
            it->number = Int(p);
            // Searched from the start of the block, so MUSICVAL may stand before or after its key,
            // and several MUSICVARNUM pairs share the first one.
            const MenuPair* v = FirstPair(b, "MUSICVAL", 0);
            it->value = v ? Int(*v) : 0;
        } else if (Is(p, "CURSOR")) {
            it->type = MENU_ITEM_CURSOR;
        } else if (Is(p, "SCROLL")) {
            // The template is looked up now and its settings are copied into the item, so the
            // SCROLL block must stand earlier in the file. When none is found the type is not set.
            const MenuScrollTemplate* t = menu_FindScrollTemplate(Val(p));
            if (t) {
                it->type = MENU_ITEM_SCROLL;
                str_Copy(it->upButton, sizeof it->upButton, t->upButton);
                str_Copy(it->downButton, sizeof it->downButton, t->downButton);
                str_Copy(it->scrollCallback, sizeof it->scrollCallback, t->callback);
                str_Copy(it->target, sizeof it->target, t->target);
                it->flags = t->flags;
                it->visibleItems = t->visibleItems;
                it->thumbColour = t->thumbColour;
                it->borderColour = t->borderColour;
            }
        } else if (Is(p, "INIT_CALLBACK")) {
            it->type = MENU_ITEM_INIT;
            // Screen init functions read this text from the item: menucb_SplashInit takes it as a
            // file name and menucb_InitEula as a button's name.
            CopyFirst(it->data, sizeof it->data, b, "INIT_DATA", 0);
        } else if (Is(p, "GROUP")) {
            it->type = MENU_ITEM_GROUP;
            it->number = Int(p);
            // The search starts after this pair, so that each group gets the default that follows
            // it: GROUP 1, default a, GROUP 2, default b gives 1 a and 2 b. A group without a
            // default of its own takes the next one in the block.
            CopyFirst(it->data, sizeof it->data, b, "GROUP_DEFAULT_BUTTON", i + 1);
        } else if (Is(p, "PUMP")) {
            it->type = MENU_ITEM_PUMP;
            const MenuPair* r = FirstPair(b, "PUMP_RATE", 0);
            // A pump without PUMP_RATE gets a period of 0.
            it->period = r ? Real(*r) : 0.0f;
        } else if (Is(p, "UNINIT_CALLBACK")) {
            it->type = MENU_ITEM_UNINIT;
            CopyFirst(it->data, sizeof it->data, b, "UNINIT_DATA", 0);
        } else if (Is(p, "RENDER_CALLBACK")) {
            it->type = MENU_ITEM_RENDER;
        } else if (Is(p, "BMS")) {
            it->type = MENU_ITEM_BMS;
            CopyFirst(it->data, sizeof it->data, b, "BMS_CALLBACK", 0);
        } else if (Is(p, "CINE")) {
            it->type = MENU_ITEM_CINE;
            CopyFirst(it->data, sizeof it->data, b, "CINE_CALLBACK", 0);
        }
    }
    return 1;
}

// A cursor's X and Y are the hot spot of its sprite, not a place on the screen, so ReadPlace is
// not used.
int32_t ReadCursor(const MenuParseBlock* b)
{
    MenuCursor* c = (MenuCursor*)NewRecord(
        &Menu.cursors, BlockName(b), (int32_t)sizeof(MenuCursor), MENU_FAMILY_CURSOR, nullptr, "Menu CURSOR");
    if (!c) return 0;
    for (int32_t i = 0; i < b->count; i++) {
        const MenuPair& p = b->pairs[i];
        if (Is(p, "SPRITE"))
            SET(c->spriteName, p);
        else if (Is(p, "X"))
            c->hotX = Int(p);
        else if (Is(p, "Y"))
            c->hotY = Int(p);
    }
    return 1;
}

int32_t ReadSprite(const MenuParseBlock* b)
{
    MenuSprite* s = (MenuSprite*)NewRecord(
        &Menu.sprites, BlockName(b), (int32_t)sizeof(MenuSprite), MENU_FAMILY_SPRITE, nullptr, "Menu SPRITE");
    if (!s) return 0;
    for (int32_t i = 0; i < b->count; i++) {
        const MenuPair& p = b->pairs[i];
        if (Is(p, "WND"))
            SET(s->windowName, p);
        else if (Is(p, "IMAGE"))
            SET(s->imageName, p);
        else if (ReadPlace(p, &s->x, &s->y, &s->width, &s->height))
            continue;
        else if (Is(p, "RATE"))
            s->rate = Int(p);
    }
    // The word NULL in a file stands for no window; such a sprite stays in the sprite family
    // alone, and no window called NULL is looked for.
    if (s->windowName[0] && str_ICmp(s->windowName, "NULL") != 0)
        AddChild(s->windowName, s->name, s, MENU_FAMILY_SPRITE);
    return 1;
}

int32_t ColourOf(const char* name)
{
    // A name not defined so far gives 0. Red 255, green 128 and blue 0 give 0xFF8000.
    MenuRgb* c = menu_FindRgb(name);
    // Components are not clamped; the sum wraps rather than overflows.
    return c ? (int32_t)((uint32_t)c->red * 65536u + (uint32_t)c->green * 256u + (uint32_t)c->blue) : 0;
}

int32_t ReadFont(const MenuParseBlock* b)
{
    // Fonts are made here; their objects are made when first drawn.
    MenuFont* f = (MenuFont*)NewRecord(&Menu.fonts, BlockName(b), (int32_t)sizeof(MenuFont), MENU_FAMILY_FONT,
        menu_DestroyFont, "Menu FONT");
    if (!f) return 1; // not among the blocks that halt
    // The order is that of colourNames and colours; the same index is used for all three.
    static const char* const kColourKeys[6]
        = { "NORM_FG", "NORM_BG", "LIT_FG", "LIT_BG", "DIS_FG", "DIS_BG" };
    for (int32_t i = 0; i < b->count; i++) {
        const MenuPair& p = b->pairs[i];
        if (Is(p, "FILE")) SET(f->file, p);
        for (int k = 0; k < 6; k++)
            if (Is(p, kColourKeys[k])) SET(f->colourNames[k], p);
    }
    // Colours resolve now: an RGB block further down the file is not seen.
    for (int k = 0; k < 6; k++)
        f->colours[k] = ColourOf(f->colourNames[k]);
    return 1;
}

int32_t ReadImage(const MenuParseBlock* b)
{
    MenuImage* im = (MenuImage*)NewRecord(&Menu.images, BlockName(b), (int32_t)sizeof(MenuImage),
        MENU_FAMILY_IMAGE, FreeImageRecord, "Menu IMAGE");
    if (!im) return 0;
    // One picture unless CELLS says otherwise; the value is checked again after the loop, since
    // the file may give 0 or less.
    im->cells = 1;
    for (int32_t i = 0; i < b->count; i++) {
        const MenuPair& p = b->pairs[i];
        if (Is(p, "FILE"))
            SET(im->file, p);
        else if (Is(p, "CELLS"))
            im->cells = Int(p);
        else if (Is(p, "CELL_HEIGHT"))
            im->cellHeight = Int(p);
        else if (Is(p, "FLAGS"))
            im->flags = menufile_ImageFlags(Val(p));
        else if (Is(p, "INITCB"))
            SET(im->initName, p);
        else if (Is(p, "UNINITCB"))
            SET(im->uninitName, p);
        else if (Is(p, "RENDERCB"))
            SET(im->renderName, p);
        else if (Is(p, "INIT_DATA")) {
            // The count holds 127: further texts are ignored.
            if (im->initDataCount >= MENU_MAX_INIT_DATA) continue;
            const size_t n = strlen(Val(p)) + 1;
            char* copy = (char*)mem_AllocTagged((int32_t)n, 4, 0, "Menu INIT_DATA");
            // The count rises only with a copy in place, so a failed allocation leaves no null
            // entry among the texts.
            if (!copy) continue;
            memcpy(copy, Val(p), n);
            // The record owns this copy, which FreeImageRecord releases; the pair's own text goes
            // with the file buffer.
            im->initData[im->initDataCount++] = copy;
        }
    }
    // Cells stack the picture vertically: none or fewer is one.
    if (im->cells <= 0) im->cells = 1;
    return 1;
}

// Components left out stay 0. Fonts and scroll templates look colours up while they are read, so
// this block has to come before them.
int32_t ReadRgb(const MenuParseBlock* b)
{
    MenuRgb* c = (MenuRgb*)NewRecord(
        &Menu.colours, BlockName(b), (int32_t)sizeof(MenuRgb), MENU_FAMILY_RGB, nullptr, "Menu RGB");
    if (!c) return 0;
    for (int32_t i = 0; i < b->count; i++) {
        const MenuPair& p = b->pairs[i];
        if (Is(p, "RED"))
            c->red = Int(p);
        else if (Is(p, "GREEN"))
            c->green = Int(p);
        else if (Is(p, "BLUE"))
            c->blue = Int(p);
    }
    return 1;
}

int32_t ReadScroll(const MenuParseBlock* b)
{
    MenuScrollTemplate* t
        = (MenuScrollTemplate*)mem_AllocTagged((int32_t)sizeof(MenuScrollTemplate), 4, 0, "Menu SCROLL");
    // Failing here does not halt the parse: a screen naming this template later just finds none.
    if (!t) return 1;
    // Also sets next to null, which the walk to the tail of the list relies on.
    memset(t, 0, sizeof *t);
    str_Copy(t->name, sizeof t->name, BlockName(b));
    for (int32_t i = 0; i < b->count; i++) {
        const MenuPair& p = b->pairs[i];
        if (Is(p, "UP_BTN"))
            SET(t->upButton, p);
        else if (Is(p, "DN_BTN"))
            SET(t->downButton, p);
        else if (Is(p, "BUTTON"))
            SET(t->target, p);
        else if (Is(p, "CALLBACK"))
            SET(t->callback, p);
        else if (Is(p, "ITEMS"))
            t->visibleItems = Int(p);
        else if (Is(p, "COLOR1"))
            t->thumbColour = ColourOf(Val(p));
        else if (Is(p, "COLOR2"))
            t->borderColour = ColourOf(Val(p));
        else if (Is(p, "FLAGS"))
            t->flags = strstr(Val(p), "NO_BORDER") ? 0x1u : 0u;
    }
    // Catches a missing ITEMS as well as a zero or negative one, so a template shows at least one
    // item.
    if (t->visibleItems < 1) t->visibleItems = 1;
    // Appended: the first template of a name is the one found.
    MenuScrollTemplate** tail = &Menu.scrollTemplates;
    while (*tail)
        tail = &(*tail)->next;
    *tail = t;
    return 1;
}

// Each pair other than TYPE becomes one element: its key is the element's name and its value the
// index. A pair "knife 3" gives element knife with index 3.
int32_t ReadList(const MenuParseBlock* b)
{
    int32_t type = 0;
    // Looked up before the loop so that TYPE holds for each element wherever it stands in the
    // block. Anything but IMAGE gives type 0.
    const MenuPair* tp = FirstPair(b, "TYPE", 0);
    if (tp && str_ICmp(Val(*tp), "IMAGE") == 0) type = 1;
    for (int32_t i = 0; i < b->count; i++) {
        const MenuPair& p = b->pairs[i];
        if (Is(p, "TYPE")) continue;
        MenuListElement* e = (MenuListElement*)NewRecord(&Menu.elements, BlockName(b),
            (int32_t)sizeof(MenuListElement), MENU_FAMILY_ELEMENTS, nullptr, "Menu LIST");
        if (!e) return 0;
        e->type = type;
        e->index = Int(p);
        str_Copy(e->element, sizeof e->element, p.key);
    }
    return 1;
}

int32_t ReadStrings(const MenuParseBlock* b)
{
    const MenuPair* f = FirstPair(b, "FILE", 0);
    if (!f || !f->value || !f->value[0]) {
        menu_Trace("ERROR - [STRING_RESOURCE] resource file not defined.");
        // A string resource that is not named or cannot be loaded halts the parse, so the menu
        // does not come up without its texts.
        return 0;
    }
    TextResource* table = text_LoadResource(f->value, 0);
    if (!table) {
        menu_Trace("ERROR - [STRING_RESOURCE] file (%s) could not be loaded.", f->value);
        return 0;
    }
    const int32_t n = text_GetCount(table);
    for (int32_t i = 0; i < n; i++) {
        const TextEntry* e = text_GetEntry(table, i);
        const char* key = text_GetKeyName(table, i);
        if (!e || !key) continue;
        const char* src = text_EntryText(table, e);
        MenuStringRes* s = (MenuStringRes*)NewRecord(&Menu.strings, key, (int32_t)sizeof(MenuStringRes),
            MENU_FAMILY_STRING, FreeStringRecord, "Menu STRING");
        if (!s) continue;
        s->index = i;
        // Position 0 is the first letter, so the zeroed record would claim a hot letter; -1 means
        // none.
        s->hotPosition = -1;
        const size_t len = strlen(src);
        s->text = (char*)mem_AllocTagged((int32_t)len + 1, 4, 0, "Menu STRING text");
        // The record stays in the family without a text, so users of a string must check text for
        // null, as menucb_EulaScroll does.
        if (!s->text) continue;
        // "{hot}" marks the letter after it as the hot letter.
        const char* hot = strstr(src, "{hot}");
        if (hot) {
            // "E{hot}xit" has 9 characters with the marker at 1: one byte is copied, then 9 - 1 -
            // 5 + 1 = 4, "xit" and its zero. The text is "Exit" with hot position 1. Only the
            // first marker is removed.
            const size_t at = (size_t)(hot - src);
            memcpy(s->text, src, at);
            memcpy(s->text + at, hot + 5, len - at - 5 + 1);
            s->hotPosition = (int32_t)at;
        } else {
            memcpy(s->text, src, len + 1);
        }
    }
    // Freed only now, as the entries and key names were read from the table; the records hold
    // their own copies.
    mem_Free(table);
    return 1;
}

int32_t ReadSound(const MenuParseBlock* b)
{
    MenuSoundSet* s = &Menu.sound;
    // There is one sound set, not a list. A later SOUND block replaces it entirely, so names it
    // leaves out become empty rather than keeping their former values.
    s->file[0] = s->start[0] = s->buttonDown[0] = s->hoverIn[0] = s->hoverOut[0] = s->newScreen[0] = 0;
    for (int32_t i = 0; i < b->count; i++) {
        const MenuPair& p = b->pairs[i];
        if (Is(p, "FILE"))
            SET(s->file, p);
        else if (Is(p, "SSTART"))
            SET(s->start, p);
        else if (Is(p, "SBUTTONDOWN"))
            SET(s->buttonDown, p);
        else if (Is(p, "SBUTTONHOVERIN"))
            SET(s->hoverIn, p);
        else if (Is(p, "SBUTTONHOVEROUT"))
            SET(s->hoverOut, p);
        else if (Is(p, "SNEWSCREEN"))
            SET(s->newScreen, p);
    }
    return 1;
}

int32_t ReadVersion(const MenuParseBlock* b)
{
    // The block must hold this one pair and nothing else; a version above 1.0 is refused, which
    // halts the parse and fails the load.
    if (b->count != 1 || !Is(b->pairs[0], "VERSION")) return 0;
    return Real(b->pairs[0]) <= 1.0f ? 1 : 0;
}

} // namespace

// The client menu_LoadFile gives the parser: it picks the reader by keyword in any letter case. An
// answer of 0 halts the parse, so a reader returns it only when the menu should not load.
int32_t menu_ParseBlock(const MenuParseBlock* block)
{
    if (!block || !block->keyword) return 0;
    const char* k = block->keyword;
    if (str_ICmp(k, "BUTTON") == 0) return ReadButton(block, 0);
    // 27 and 13 are the character codes of Escape and Enter. Being nonzero, they also make
    // ReadButton take only the short list of keys.
    if (str_ICmp(k, "ESCAPECB") == 0) return ReadButton(block, 27);
    if (str_ICmp(k, "ENTERCB") == 0) return ReadButton(block, 13);
    if (str_ICmp(k, "TEXT") == 0) return ReadText(block);
    if (str_ICmp(k, "WND") == 0) return ReadWindow(block);
    if (str_ICmp(k, "SCREEN") == 0) return ReadScreen(block);
    if (str_ICmp(k, "CURSOR") == 0) return ReadCursor(block);
    if (str_ICmp(k, "SPRITE") == 0) return ReadSprite(block);
    if (str_ICmp(k, "FONT") == 0) return ReadFont(block);
    if (str_ICmp(k, "IMAGE") == 0) return ReadImage(block);
    if (str_ICmp(k, "RGB") == 0) return ReadRgb(block);
    if (str_ICmp(k, "SCROLL") == 0) return ReadScroll(block);
    if (str_ICmp(k, "LIST") == 0) return ReadList(block);
    if (str_ICmp(k, "STRING_RESOURCE") == 0) return ReadStrings(block);
    if (str_ICmp(k, "SOUND") == 0) return ReadSound(block);
    if (str_ICmp(k, "VERSION") == 0) return ReadVersion(block);
    return 1; // unknown keywords are skipped
}

int32_t menu_LoadFile(const char* path)
{
    // Comes first because the readers add to the lists of Menu. The old menu is therefore gone
    // even when the new file cannot be read.
    menu_Shutdown();
    int32_t ok = 0;
    // The negative size for a null path fails the test below, as does an empty file, so both end
    // in the error message.
    const int32_t size = path ? file_FileSizeEx(path) : -1;
    char* buffer = size > 0 ? (char*)file_LoadFileEx(path) : nullptr;
    if (buffer) ok = menu_ParseMN2(buffer, size, menu_ParseBlock);
    // Done before the result is looked at, so the buffer is freed after a failed parse too.
    if (buffer) mem_Free(buffer);
    if (!ok) {
        // The same message covers a missing file and a failed parse; for the latter the parser's
        // own trace before it names the line.
        menu_Trace("ERROR - Menu resource file (%s) could not be opened.", path ? path : "");
        return 0;
    }
    // Has to follow the parse, which fills in the sound names from the SOUND block.
    menuscreen_LoadSounds();
    MenuStopFlag = 0;
    return 1;
}

// ---- flag words ---------------------------------------------------------------------

uint32_t menufile_ButtonFlags(const char* value)
{
    // A name's place is its bit: LEFT is 1, CENTER 2 and CHECKBOX 0x80. New names belong at the
    // end, or the existing flags change.
    static const char* const kNames[]
        = { "LEFT", "CENTER", "RIGHT", "ACTIVE_ON_DOWN", "TEXT_ENTRY", "NOGROUPINIT", "BROWSER", "CHECKBOX" };
    uint32_t flags = 0;
    char word[64];
    const char* s = value ? value : "";
    while (*s) {
        const size_t n = strcspn(s, "+|");
        str_CopyN(word, sizeof word, s, n);
        // The name may stand anywhere within the word, so blanks around it do no harm, but the
        // letter case must match. The first name found wins: "CENTER|CHECKBOX" gives 0x82. Unknown
        // words add nothing.
        for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; i++)
            if (strstr(word, kNames[i])) {
                flags |= 1u << i;
                break;
            }
        s += n;
        if (*s) s++;
    }
    return flags;
}

uint32_t menufile_ImageFlags(const char* value)
{
    static const struct
    {
        const char* name;
        // The lowest three groups of four bits hold numbers, not separate flags, so two names of
        // one group mix: AFUNC_BLEND with AFUNC_ADD gives 3, which is AFUNC_SHADE. STANDARD is
        // COLOR_TEXTURExITERATED with NOWRITEDEPTH and NOCHECKDEPTH.
        uint32_t bits;
    } kFlags[] = {
        { "STANDARD", 0x300600 },
        { "STANDARD_TRANSPARENT", 0x300651 },
        { "AFUNC_BITMASK", 0xF },
        { "ASRC_BITMASK", 0xF0 },
        { "COLOR_BITMASK", 0xF00 },
        { "AFUNC_NONE", 0 },
        { "AFUNC_BLEND", 1 },
        { "AFUNC_SRCCOPY", 0 },
        { "AFUNC_ADD", 2 },
        { "AFUNC_SHADE", 3 },
        { "AFUNC_GLOW", 4 },
        { "AFUNC_ALPHALIGHT", 5 },
        { "AFUNC_MULTIPLY", 6 },
        { "AFUNC_DEST", 7 },
        { "AFUNC_MULTIPLYDBL", 8 },
        { "AFUNC_SQR", 9 },
        { "AFUNC_SQRADD", 0xA },
        { "ASRC_NONE", 0 },
        { "ASRC_CONSTANT", 0x10 },
        { "ASRC_ITERATED", 0x20 },
        { "ASRC_TEXTURE", 0x30 },
        { "ASRC_TEXTURExCONSTANT", 0x40 },
        { "ASRC_TEXTURExITERATED", 0x50 },
        { "COLOR_NONE", 0 },
        { "COLOR_CONSTANT", 0x100 },
        { "COLOR_ITERATED", 0x200 },
        { "COLOR_ITERATEDxCONSTANT", 0x300 },
        { "COLOR_TEXTURE", 0x400 },
        { "COLOR_TEXTURExCONSTANT", 0x500 },
        { "COLOR_TEXTURExITERATED", 0x600 },
        { "COLOR_TEXTURERAMP", 0x700 },
        { "COLOR_TEXTUREdpCONSTANT", 0x800 },
        { "COLOR_TEXTUREdpITERATED", 0x900 },
        { "COLOR2_SQRD", 0x1000 },
        { "APPLYSPECULAR", 0x10000 },
        { "APPLYFOG", 0x20000 },
        { "ALPHATEST", 0x40000 },
        { "NATIVE2X", 0x80000 },
        { "NOWRITEDEPTH", 0x100000 },
        { "NOCHECKDEPTH", 0x200000 },
        { "GMAT_OVR_CLAMPUV1", 0x1000000 },
        { "GMAT_OVR_CLAMPUV2", 0x2000000 },
    };
    uint32_t flags = 0;
    char word[64];
    const char* s = value ? value : "";
    while (*s) {
        const size_t n = strcspn(s, "+|");
        str_CopyN(word, sizeof word, s, n);
        // The whole word must match, in any letter case, so unlike in menufile_ButtonFlags a blank
        // beside the separator keeps it from matching. "AFUNC_ADD|ASRC_TEXTURE" gives 0x32.
        for (const auto& f : kFlags)
            if (str_ICmp(word, f.name) == 0) flags |= f.bits;
        s += n;
        if (*s) s++;
    }
    return flags;
}

int32_t menufile_TextAlignment(const char* value)
{
    static const char* const kNames[]
        = { "LEFT", "CENTER", "RIGHT", "MULTI", "MULTI_LEFT", "MULTI_CENTER", "MULTI_RIGHT" };
    // MULTI alone is the multi-line left alignment.
    static const int32_t kValues[] = { MENU_ALIGN_LEFT, MENU_ALIGN_CENTER, MENU_ALIGN_RIGHT,
        MENU_ALIGN_MULTI_LEFT, MENU_ALIGN_MULTI_LEFT, MENU_ALIGN_MULTI_CENTER, MENU_ALIGN_MULTI_RIGHT };
    int32_t a = MENU_ALIGN_LEFT;
    // The search goes on after a match and the last one wins, so the longer names must stay behind
    // the shorter ones they contain: "MULTI_CENTER" matches CENTER, then MULTI, and ends as
    // MULTI_CENTER. Null or unknown text stays left aligned.
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; i++)
        if (value && strstr(value, kNames[i])) a = kValues[i];
    return a;
}
