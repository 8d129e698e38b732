#include "frontend/menutext.h"

#include <cstring>
#include <string>

#include "core/input.h"
#include "core/mem.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/menubutton.h"
#include "gfx/gdraw.h"
#include "gfx/gfont.h"
#include "gfx/ghw.h"
#include "gfx/gmat.h"
#include "platform/platform.h"
#include "platform/win32/win32.h"

namespace {

// The one text-entry state: the focused text is MenuSystem.focusedText.
struct EditState
{
    int32_t caretCounter = MENU_CARET_RESET;
    std::string kept; // the text when the focus came, for Escape
    std::string undo;
    int32_t undoCaret = 0, undoAnchor = 0;
    char clipboard[MENU_CLIPBOARD_SIZE] = {};
};
EditState s_edit;

// Longest line a wrapped text draws; a longer one is cut.
constexpr int32_t kLineCap = 512;

bool IsNoneName(const char* name)
{
    return !name || !name[0] || str_ICmp(name, "NULL") == 0;
}

} // namespace

// ---- fonts and colours --------------------------------------------------------------

int32_t menu_FontColour(const MenuFont* f, int32_t state)
{
    if (!f) return 0;
    return state == 0 ? f->colours[0] : state == 3 ? f->colours[4] : f->colours[2];
}

// ---- measuring and drawing ----------------------------------------------------------

namespace {

// Registered buffers hold what the player typed: their '<' is a letter, not
// a markup tag.
MarkupState RawState(const GFont* g)
{
    MarkupState s {};
    s.markupOff = 1;
    s.colour = 0xFFFFFFFFu;
    s.savedColour = 0xFFFFFFFFu;
    s.tabWidth = g->tabWidth;
    return s;
}

void Measure(const char* text, MenuFont* font, float scale, bool raw, int32_t* width, int32_t* height)
{
    *width = *height = 0;
    GFont* g = text ? menu_FontObject(font) : nullptr;
    if (!g) return;
    int32_t wh[2] = { 0, 0 };
    const MarkupState s = RawState(g);
    gfont_MeasureText(g, text, wh, raw ? &s : nullptr);
    *width = (int32_t)((float)wh[0] * scale);
    *height = (int32_t)((float)wh[1] * scale);
}

// Glyph advance of one character in menu units at scale 1.
float Advance(GFont* g, unsigned char c)
{
    int32_t wh[2] = { 0, 0 };
    if (!g || gfont_GetGlyphSize(g, c, wh) != 0) return 0.0f;
    return (float)wh[0];
}

float LineHeight(GFont* g, float scale)
{
    int32_t wh[2] = { 0, 0 };
    if (!g) return 0.0f;
    gfont_GetGlyphSize(g, ' ', wh);
    return (float)wh[1] * scale;
}

void DrawRun(GFont* g, const char* text, int32_t x, int32_t y, int32_t rgb, float scale, bool raw)
{
    if (!g || !text || !text[0]) return;
    gfont_DrawText(g, (float)menu_ToScreenX(x), (float)menu_ToScreenY(y),
        0xFF000000u | menu_DrawColour((uint32_t)rgb), text, scale * MenuSystem.scaleX,
        scale * MenuSystem.scaleY, raw ? GFONT_NOMARKUP : 0u);
}

void DrawAligned(const char* text, MenuFont* font, int32_t x, int32_t y, int32_t state, int32_t alignment,
    float scale, bool raw)
{
    GFont* g = text ? menu_FontObject(font) : nullptr;
    if (!g) return;
    int32_t w = 0, h = 0;
    Measure(text, font, scale, raw, &w, &h);
    if (alignment == MENU_ALIGN_CENTER || alignment == MENU_ALIGN_MULTI_CENTER) x -= w / 2;
    if (alignment == MENU_ALIGN_RIGHT || alignment == MENU_ALIGN_MULTI_RIGHT) x -= w;
    DrawRun(g, text, x, y, menu_FontColour(font, state), scale, raw);
}

// A menu text's box: left, top, right, bottom in menu units.
struct TextBox
{
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    void Add(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        if (x1 < x0) {
            *this = TextBox { l, t, r, b };
            return;
        }
        x0 = l < x0 ? l : x0;
        y0 = t < y0 ? t : y0;
        x1 = r > x1 ? r : x1;
        y1 = b > y1 ? b : y1;
    }
};

// The box a line takes where DrawAligned puts it.
void AddLine(TextBox* box, const char* text, MenuFont* font, int32_t x, int32_t y, int32_t alignment, float scale,
    bool raw)
{
    int32_t w = 0, h = 0;
    Measure(text, font, scale, raw, &w, &h);
    if (w <= 0 || h <= 0) return;
    if (alignment == MENU_ALIGN_CENTER || alignment == MENU_ALIGN_MULTI_CENTER) x -= w / 2;
    if (alignment == MENU_ALIGN_RIGHT || alignment == MENU_ALIGN_MULTI_RIGHT) x -= w;
    // The measure leaves out the last glyph's overhang (up to a narrow
    // glyph's width): half a line height more on the right covers it.
    box->Add(x, y, x + w + h / 2, y + h);
}

// A dark veil behind a text: the menus' texts are pale, and the 3-D
// background behind them (sky, grass, snow) is often as light. The veil
// keeps them readable over any background: 94% black, a few units beyond
// the text, its border fading out. Only over the background mission: on the
// plain black menus, and on the in-game screens' own panels, the text reads
// as it is.
void Veil(const TextBox& box)
{
    if (box.x1 <= box.x0 || box.y1 <= box.y0) return;
    if (!FrontendBackground.running || !FrontendBackground.running()) return;
    if (gmat_Select(ghw_GetStdMaterial(2), GMAT_NOZWRITE | GMAT_NOZTEST | GMAT_NOCULL) != 0) return;
    const float pad = 3.0f; // menu units, each way: the soft border
    const float ix[2] = { (float)menu_ToScreenX(box.x0), (float)menu_ToScreenX(box.x1) };
    const float iy[2] = { (float)menu_ToScreenY(box.y0), (float)menu_ToScreenY(box.y1) };
    const float ox[2] = { (float)menu_ToScreenX(box.x0) - pad * MenuSystem.scaleX,
        (float)menu_ToScreenX(box.x1) + pad * MenuSystem.scaleX };
    const float oy[2] = { (float)menu_ToScreenY(box.y0) - pad * MenuSystem.scaleY,
        (float)menu_ToScreenY(box.y1) + pad * MenuSystem.scaleY };
    // Outer ring then inner corners, row by row: a 4 x 4 grid of points, the
    // inner four dark, the outer twelve clear.
    const float gx[4] = { ox[0], ix[0], ix[1], ox[1] }, gy[4] = { oy[0], iy[0], iy[1], oy[1] };
    GScreenVertex v[16] = {};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            GScreenVertex& p = v[r * 4 + c];
            p.x = gx[c];
            p.y = gy[r];
            p.z = 0.1f;
            p.rhw = 1.0f;
            p.diffuse = (r == 1 || r == 2) && (c == 1 || c == 2) ? 0xF0000000u : 0x00000000u;
        }
    uint16_t idx[54];
    int n = 0;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            const uint16_t a = (uint16_t)(r * 4 + c), b = (uint16_t)(a + 1), d = (uint16_t)(a + 4),
                           e = (uint16_t)(a + 5);
            const uint16_t quad[6] = { a, b, d, d, b, e };
            memcpy(idx + n, quad, sizeof quad);
            n += 6;
        }
    gdraw_IndexedPrimitive(D3DPT_TRIANGLELIST, v, 16, idx, n);
}

// The next wrapped line from *pos: its start and length; *pos moves past
// the space or newline it broke at. false at the end of the text. A line
// always takes at least one character, so a glyph wider than the box
// cannot stall the walk.
bool NextLine(
    const char* text, int32_t* pos, GFont* g, float width, float scale, int32_t* start, int32_t* len)
{
    int32_t i = *pos;
    if (!text[i]) return false;
    *start = i;
    float w = 0.0f;
    int32_t lastSpace = -1;
    for (;;) {
        const unsigned char c = (unsigned char)text[i];
        if (c == 0) {
            *len = i - *start;
            *pos = i;
            return true;
        }
        if (c == '\n') {
            *len = i - *start;
            *pos = i + 1;
            return true;
        }
        const float cw = Advance(g, c) * scale;
        if (w + cw > width && i > *start) {
            if (c == ' ') { // the space that overflows is where it breaks
                *len = i - *start;
                *pos = i + 1;
            } else if (lastSpace >= 0) {
                *len = lastSpace - *start;
                *pos = lastSpace + 1;
            } else {
                *len = i - *start;
                *pos = i;
            }
            return true;
        }
        if (c == ' ') lastSpace = i;
        w += cw;
        i++;
    }
}

float BoxWidth(int32_t width)
{
    return width > 0 ? (float)width : (float)MENU_WRAP_UNBOUNDED;
}

} // namespace

void menu_MeasureText(const char* text, MenuFont* font, float scale, int32_t* width, int32_t* height)
{
    int32_t w = 0, h = 0;
    Measure(text, font, scale, false, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

void menu_DrawText(
    const char* text, MenuFont* font, int32_t x, int32_t y, int32_t state, int32_t alignment, float scale)
{
    DrawAligned(text, font, x, y, state, alignment, scale, false);
}

int32_t menutext_WrapLines(const char* text, MenuFont* font, int32_t width, float scale, int32_t* starts,
    int32_t* lengths, int32_t cap)
{
    GFont* g = text ? menu_FontObject(font) : nullptr;
    if (!g) return 0;
    int32_t pos = 0, n = 0, start = 0, len = 0;
    while (NextLine(text, &pos, g, BoxWidth(width), scale, &start, &len)) {
        if (n < cap && starts && lengths) {
            starts[n] = start;
            lengths[n] = len;
        }
        n++;
    }
    return n;
}

// The lines of a wrapped text that fit its box; with a veil, the lines' box
// is veiled first (a pass that only measures), then the lines are drawn.
static void DrawWrapped(const char* text, MenuFont* font, int32_t x, int32_t y, int32_t width, int32_t height,
    int32_t state, int32_t alignment, float scale, int32_t firstLine, bool raw, bool veil = false)
{
    GFont* g = text ? menu_FontObject(font) : nullptr;
    if (!g) return;
    const float h = LineHeight(g, scale);
    const float bottom = height > 0 ? (float)y + (float)height : (float)MENU_WRAP_UNBOUNDED;
    char line[kLineCap];
    TextBox box;
    for (int pass = veil ? 0 : 1; pass < 2; pass++) {
        if (pass == 1 && veil) Veil(box);
        float cy = (float)y;
        int32_t pos = 0, start = 0, len = 0;
        for (int32_t index = 0; NextLine(text, &pos, g, BoxWidth(width), scale, &start, &len); index++) {
            if (index < firstLine) continue;
            if (cy + h > bottom) break;
            str_CopyN(line, sizeof line, text + start, (size_t)len);
            if (pass == 0)
                AddLine(&box, line, font, x, (int32_t)cy, alignment, scale, raw);
            else
                DrawAligned(line, font, x, (int32_t)cy, state, alignment, scale, raw);
            cy += h;
        }
    }
}

void menu_DrawWrappedText(const char* text, MenuFont* font, int32_t x, int32_t y, int32_t width,
    int32_t height, int32_t state, int32_t alignment, float scale, int32_t firstLine)
{
    DrawWrapped(text, font, x, y, width, height, state, alignment, scale, firstLine, false);
}

void menu_CountWrappedLines(const char* text, MenuFont* font, int32_t width, int32_t height, float scale,
    int32_t* lines, int32_t* fit)
{
    const int32_t n = menutext_WrapLines(text, font, width, scale, nullptr, nullptr, 0);
    GFont* g = text ? menu_FontObject(font) : nullptr;
    const float h = LineHeight(g, scale);
    const float room = height > 0 ? (float)height : (float)MENU_WRAP_UNBOUNDED;
    int32_t f = n;
    if (h > 0.0f) {
        const float k = room / h;
        f = k < (float)n ? (int32_t)k : n;
    }
    if (lines) *lines = n;
    if (fit) *fit = f;
}

// ---- registration ---------------------------------------------------------------------

static int32_t Length(const MenuText* t)
{
    if (!t->text || t->size <= 0) return 0;
    return (int32_t)strnlen(t->text, (size_t)t->size);
}

int32_t menu_RegisterTextEntry(
    const char* name, char* buffer, int32_t size, MenuCallback enter, MenuCallback escape)
{
    MenuText* t = menu_FindText(name);
    if (!t) return 0;
    if (!buffer || size <= 0) return 0;
    // The buffer is the caller's: whatever it held, it ends inside its size.
    buffer[size - 1] = 0;
    t->text = buffer;
    t->size = size;
    t->enter = enter;
    t->escape = escape;
    t->registered = 1;
    t->caret = t->anchor = Length(t);
    return 1;
}

void menu_SetText(const char* name, const char* text)
{
    // A miss writes this line only, not the family's own.
    MenuPrimitiveEntry* e = name ? menu_FindEntry(&Menu.texts, name) : nullptr;
    MenuText* t = e ? (MenuText*)e->record : nullptr;
    if (!t || !t->registered) {
        menu_Trace("ERROR - [TEXT] Tried to set text for (%s) but was not found.", name ? name : "");
        return;
    }
    str_Copy(t->text, (size_t)t->size, text ? text : "");
    const int32_t n = Length(t);
    if (t->caret > n) t->caret = n;
    if (t->anchor > n) t->anchor = n;
}

void menu_SetTextState(const char* name, int32_t state)
{
    if (!name || !name[0]) return;
    MenuText* t = menu_FindText(name);
    if (t) t->colourState = state;
}

void menu_DropTextFocus()
{
    for (int32_t i = 0; i < Menu.texts.count; i++) {
        MenuText* t = (MenuText*)Menu.texts.entries[i].record;
        if (!t->focus) continue;
        t->focus = 0;
        t->colourState = 3;
    }
    MenuSystem.focusedText = nullptr;
    MenuSystem.textEntryActive = 0;
}

int32_t menu_ActivateTextEntry(const char* name)
{
    MenuText* t = menu_FindText(name);
    if (!t) return 0;
    if (!t->registered) {
        menu_Trace("ERROR - [TEXT] Tried to activate (%s) but was not registered.", t->name);
        return 0;
    }
    if (t->focus && MenuSystem.focusedText == t) return 1;
    menu_DropTextFocus();
    s_edit.caretCounter = MENU_CARET_RESET;
    t->focus = 1;
    t->colourState = 0;
    t->caret = Length(t);
    t->anchor = 0;
    s_edit.kept.assign(t->text, (size_t)Length(t));
    // The undo copy starts as this field's own text: another field's copy
    // could be longer than this buffer.
    s_edit.undo = s_edit.kept;
    s_edit.undoCaret = t->caret;
    s_edit.undoAnchor = t->anchor;
    MenuSystem.focusedText = t;
    MenuSystem.textEntryActive = 1;
    return 1;
}

int32_t menu_IsTextEntryActive()
{
    return MenuSystem.textEntryActive;
}

MenuText* menu_GetFocusedText()
{
    return MenuSystem.focusedText;
}

const char* menutext_Clipboard()
{
    return s_edit.clipboard;
}

int32_t menutext_CaretCounter()
{
    return s_edit.caretCounter;
}

void menutext_Reset()
{
    s_edit.caretCounter = MENU_CARET_RESET;
    s_edit.kept.clear();
    s_edit.undo.clear();
    s_edit.undoCaret = s_edit.undoAnchor = 0;
    s_edit.clipboard[0] = 0;
}

// ---- editing ------------------------------------------------------------------------------

namespace {

bool Printable(unsigned char c)
{
    return c >= 32 && c != 127;
}

void KeepUndo(const MenuText* t)
{
    s_edit.undo.assign(t->text, (size_t)Length(t));
    s_edit.undoCaret = t->caret;
    s_edit.undoAnchor = t->anchor;
}

void Clamp(MenuText* t)
{
    const int32_t n = Length(t);
    t->caret = t->caret < 0 ? 0 : t->caret > n ? n : t->caret;
    t->anchor = t->anchor < 0 ? 0 : t->anchor > n ? n : t->anchor;
}

void DeleteSelection(MenuText* t)
{
    Clamp(t);
    const int32_t lo = t->caret < t->anchor ? t->caret : t->anchor;
    const int32_t hi = t->caret < t->anchor ? t->anchor : t->caret;
    const int32_t n = Length(t);
    if (hi > lo) memmove(t->text + lo, t->text + hi, (size_t)(n - hi) + 1);
    t->caret = t->anchor = lo;
}

// Inserts up to n characters at the caret, as many as the buffer holds;
// the number inserted.
int32_t Insert(MenuText* t, const char* chars, int32_t n)
{
    const int32_t len = Length(t);
    const int32_t room = t->size - 1 - len;
    if (n > room) n = room;
    if (n <= 0) return 0;
    const int32_t at = t->caret;
    memmove(t->text + at + n, t->text + at, (size_t)(len - at) + 1);
    memcpy(t->text + at, chars, (size_t)n);
    return n;
}

void CopySelection(const MenuText* t)
{
    const int32_t lo = t->caret < t->anchor ? t->caret : t->anchor;
    const int32_t hi = t->caret < t->anchor ? t->anchor : t->caret;
    if (hi <= lo) return;
    str_CopyN(s_edit.clipboard, sizeof s_edit.clipboard, t->text + lo, (size_t)(hi - lo));
    plat_SetClipboardText(s_edit.clipboard);
}

// The system's clipboard when it offers text, else the menus' own; only
// printable characters are pasted.
void Paste(MenuText* t)
{
    char from[MENU_CLIPBOARD_SIZE];
    if (plat_GetClipboardText(from, sizeof from) <= 0) str_Copy(from, sizeof from, s_edit.clipboard);
    char clean[MENU_CLIPBOARD_SIZE];
    int32_t n = 0;
    for (const char* c = from; *c && n < (int32_t)sizeof clean - 1; c++)
        if (Printable((unsigned char)*c)) clean[n++] = *c;
    DeleteSelection(t);
    Insert(t, clean, n);
}

void SwapUndo(MenuText* t)
{
    std::string now(t->text, (size_t)Length(t));
    const int32_t caret = t->caret, anchor = t->anchor;
    str_CopyN(t->text, (size_t)t->size, s_edit.undo.data(), s_edit.undo.size());
    t->caret = s_edit.undoCaret;
    t->anchor = s_edit.undoAnchor;
    Clamp(t);
    s_edit.undo = now;
    s_edit.undoCaret = caret;
    s_edit.undoAnchor = anchor;
}

void MoveCaret(MenuText* t, int32_t to, bool shift)
{
    const int32_t n = Length(t);
    t->caret = to < 0 ? 0 : to > n ? n : to;
    if (!shift) t->anchor = t->caret;
}

bool TooWide(MenuText* t)
{
    if (t->width <= 0) return false;
    if (!t->font) t->font = menu_FindFont(t->fontName);
    int32_t w = 0, h = 0;
    Measure(t->text, t->font, t->scale, true, &w, &h);
    return w > t->width;
}

} // namespace

void menutext_Key(uint32_t ev)
{
    MenuText* t = MenuSystem.focusedText;
    if (!t || !t->text || t->size <= 0) return;
    const int32_t vk = (int32_t)(ev & 0xFF);
    unsigned char ch = (unsigned char)((ev >> 8) & 0xFF);
    const uint32_t flags = ev >> 16;
    const bool shift = (flags & KEYEV_SHIFT) != 0;
    // Our window layer types no control characters for Ctrl and a letter:
    // the key itself says which.
    if (flags & KEYEV_CONTROL) {
        if (vk == 'C') ch = 3;
        if (vk == 'X') ch = 24;
        if (vk == 'V') ch = 22;
        if (vk == 'Z') ch = 26;
    }
    Clamp(t);
    switch (vk) {
    case VK_BACK:
        KeepUndo(t);
        if (t->caret == t->anchor) {
            if (t->caret == 0) return;
            t->anchor = t->caret - 1;
        }
        DeleteSelection(t);
        return;
    case VK_DELETE:
        KeepUndo(t);
        if (t->caret == t->anchor) {
            if (t->caret >= Length(t)) return;
            t->anchor = t->caret + 1;
        }
        DeleteSelection(t);
        return;
    case VK_LEFT:
        MoveCaret(t, t->caret - 1, shift);
        return;
    case VK_RIGHT:
        MoveCaret(t, t->caret + 1, shift);
        return;
    case VK_HOME:
        MoveCaret(t, 0, shift);
        return;
    case VK_END:
        MoveCaret(t, Length(t), shift);
        return;
    case VK_ESCAPE:
        if (t->escape) {
            str_CopyN(t->text, (size_t)t->size, s_edit.kept.data(), s_edit.kept.size());
            Clamp(t);
            t->escape(t, 0);
        }
        menu_DropTextFocus();
        return;
    case VK_RETURN:
        if (t->enter) t->enter(t, 0);
        // The callback may have given the focus to another field.
        if (MenuSystem.focusedText == t) menu_DropTextFocus();
        return;
    default:
        break;
    }
    switch (ch) {
    case 0:
        return;
    case 3:
        KeepUndo(t);
        CopySelection(t);
        return;
    case 24:
        KeepUndo(t);
        CopySelection(t);
        DeleteSelection(t);
        return;
    case 22:
        KeepUndo(t);
        Paste(t);
        return;
    case 26:
        SwapUndo(t);
        return;
    default:
        break;
    }
    if (!Printable(ch)) return;
    KeepUndo(t);
    DeleteSelection(t);
    const char c = (char)ch;
    if (Insert(t, &c, 1) == 0) return; // full: refused silently
    t->caret = t->anchor = t->caret + 1;
    if (TooWide(t)) {
        // Back to the text before the key; the undo copy stays as it was.
        const std::string undo = s_edit.undo;
        str_CopyN(t->text, (size_t)t->size, undo.data(), undo.size());
        t->caret = s_edit.undoCaret;
        t->anchor = s_edit.undoAnchor;
        Clamp(t);
    }
}

void menutext_Keys()
{
    while (MenuSystem.focusedText) {
        const uint32_t ev = input_PopKeyEvent();
        if (ev == 0) return;
        menutext_Key(ev);
    }
}

// ---- caret placement by the mouse --------------------------------------------------------

int32_t menutext_CaretAt(const MenuText* t, MenuFont* font, float scale, int32_t x)
{
    GFont* g = menu_FontObject(font);
    const int32_t n = Length(t);
    if (!g || n == 0) return 0;
    float left = 0.0f;
    for (int32_t i = 0; i < n; i++) {
        const float w = Advance(g, (unsigned char)t->text[i]) * scale;
        // Nearer the left boundary than the right one: the caret goes before.
        if ((float)x < left + w / 2.0f) return i;
        left += w;
    }
    return n;
}

void menutext_PlaceCaret(int32_t caret, int32_t extend)
{
    MenuText* t = MenuSystem.focusedText;
    if (!t) return;
    MoveCaret(t, caret, extend != 0);
}

// ---- drawing a TEXT -----------------------------------------------------------------------

void menutext_Draw(MenuWindow* w, MenuText* t)
{
    const int32_t x = w->x + t->x, y = w->y + t->y;
    if (!t->font) t->font = menu_FindFont(t->fontName);
    if (!t->string && !t->registered && !IsNoneName(t->stringName)) t->string = menu_GetString(t->stringName);
    if (t->string && !t->text && t->string->text) {
        t->text = t->string->text;
        t->size = (int32_t)strlen(t->text);
    }
    if (!t->text || !t->font) return;
    const bool raw = t->registered != 0;
    // A TEXT stands on whatever the window shows behind it: veiled.
    if (t->alignment >= MENU_ALIGN_MULTI_LEFT) {
        DrawWrapped(t->text, t->font, x, y, t->width, t->height, t->colourState, t->alignment, t->scale,
            t->firstLine, raw, true);
        return;
    }
    // A string's text is its own; a registered one is cut at its size.
    char line[kLineCap];
    const char* shown = t->text;
    if (raw) {
        str_CopyN(line, sizeof line, t->text, (size_t)Length(t));
        shown = line;
    }
    TextBox box;
    AddLine(&box, shown, t->font, x, y, t->alignment, t->scale, raw);
    Veil(box);
    DrawAligned(shown, t->font, x, y, t->colourState, t->alignment, t->scale, raw);
    s_edit.caretCounter--;
    if (t->focus && s_edit.caretCounter > 0) {
        int32_t tw = 0, th = 0;
        Measure(shown, t->font, t->scale, raw, &tw, &th);
        int32_t left = x;
        if (t->alignment == MENU_ALIGN_CENTER) left -= tw / 2;
        if (t->alignment == MENU_ALIGN_RIGHT) left -= tw;
        DrawRun(menu_FontObject(t->font), "_", left + tw, y, menu_FontColour(t->font, t->colourState),
            t->scale, true);
    }
    if (s_edit.caretCounter < -MENU_CARET_RESET) s_edit.caretCounter = MENU_CARET_RESET;
}
