/*
 * Runs the menu's buttons: it connects their callback names to functions, measures and draws them,
 * and turns mouse and key input into activations. Callbacks have two uses: parameter 0 asks for a
 * refresh or an answer, and the button's own parameter carries out its action. Input goes through
 * flags in the button's input field, from pressed to pending to activated, while its state holds
 * the look. The mouse code relies on MenuSystem.previousMouse to tell a new press from a held one,
 * so menubutton_EndFrame has to follow it in each frame. Drawing also records where the focused
 * label starts, which a later click uses to place the caret.
 */
#include "frontend/menubutton.h"

#include <algorithm>
#include <cstring>

#include "core/file.h"
#include "core/input.h"
#include "core/mem.h"
#include "core/str.h"
#include "frontend/menuimage.h"
#include "frontend/menulist.h"
#include "frontend/menutext.h"
#include "gfx/gfont.h"
#include "platform/win32/win32.h"

// The cast is unchecked. A window's children are of several families, so callers test for
// MENU_FAMILY_BUTTON before they use this on them.
static MenuButton* ButtonAt(const MenuPrimitiveList* list, int32_t i)
{
    return (MenuButton*)list->entries[i].record;
}

static bool IsNoneName(const char* name)
{
    return !name[0] || str_ICmp(name, "NULL") == 0;
}

// ---- binding -------------------------------------------------------------------------

void menubutton_Bind(const MenuCallbackEntry* table)
{
    // A row with a null or empty name ends the table. If two rows match the same name, the later
    // one wins. Just the activate match sets the parameter, which the double-click and hover
    // callbacks are then given too.
    for (const MenuCallbackEntry* row = table; row && row->name && row->name[0]; row++)
        for (int32_t i = 0; i < Menu.buttons.count; i++) {
            MenuButton* b = ButtonAt(&Menu.buttons, i);
            if (str_ICmp(b->activateName, row->name) == 0) {
                b->activate = row->function;
                b->parameter = row->parameter;
            }
            if (str_ICmp(b->doubleClickName, row->name) == 0) b->doubleClick = row->function;
            if (str_ICmp(b->hoverInName, row->name) == 0) b->hoverIn = row->function;
            if (str_ICmp(b->hoverOutName, row->name) == 0) b->hoverOut = row->function;
        }
    for (int32_t i = 0; i < Menu.buttons.count; i++) {
        MenuButton* b = ButtonAt(&Menu.buttons, i);
        // "NULL" is turned into an empty name once here, so that PlayButtonSound needs to test
        // only the first character to fall back on the default.
        char* sounds[] = { b->sound, b->hoverInSound, b->hoverOutSound };
        for (char* s : sounds)
            if (IsNoneName(s)) s[0] = 0;
        // An unknown name is reported and its pointer stays null; the code below tests each
        // callback before calling it.
        if (!b->activate && !IsNoneName(b->activateName))
            menu_Trace("ERROR - [BUTTON] activate callback function (%s) not found.", b->activateName);
        if (!b->doubleClick && !IsNoneName(b->doubleClickName))
            menu_Trace("ERROR - [BUTTON] double click callback function (%s) not found.", b->doubleClickName);
        if (!b->hoverIn && !IsNoneName(b->hoverInName))
            menu_Trace("ERROR - [BUTTON] hover in callback function (%s) not found.", b->hoverInName);
        if (!b->hoverOut && !IsNoneName(b->hoverOutName))
            menu_Trace("ERROR - [BUTTON] hover out callback function (%s) not found.", b->hoverOutName);
    }
}

// ---- sounds ----------------------------------------------------------------------------

// The button's own sound, silence for "NO_SOUND", the set's default when
// it names none.
static void PlayButtonSound(const char* own, const char* fallback)
{
    if (str_ICmp(own, "NO_SOUND") == 0) return;
    menu_PlaySound(own[0] ? own : fallback);
}

// ---- measuring and drawing ---------------------------------------------------------------

void menu_Enable(MenuButton* b, bool on)
{
    if (!b) return;
    if (!on)
        b->state = MENU_STATE_DISABLED;
    else if (b->state == MENU_STATE_DISABLED)
        b->state = MENU_STATE_NORMAL;
}

MenuButton* menu_Partner(const MenuButton* b)
{
    return b && b->param2[0] ? menu_FindButton(b->param2) : nullptr;
}

void menu_SetChecked(MenuButton* b, bool on)
{
    if (!b) return;
    if (on) {
        // The flag is kept apart from the look, so a disabled button can be checked without
        // appearing enabled.
        b->input |= MENU_IN_CHECKED;
        if (b->state != MENU_STATE_DISABLED) b->state = MENU_STATE_PRESSED;
    } else {
        b->input &= ~(uint32_t)MENU_IN_CHECKED;
        if (b->state == MENU_STATE_PRESSED) b->state = MENU_STATE_NORMAL;
    }
}

static void LoadFontFile(GFont* g, const char* file)
{
    int32_t size = 0;
    void* data = file[0] ? file_LoadFileSizedEx(file, &size) : nullptr;
    if (!data) return;
    gfont_LoadFnt(g, data, (size_t)(size > 0 ? size : 0));
    mem_Free(data);
}

// Creates the font object at first use and keeps it in f->font. It is kept even if the file gave
// no data, so callers get an object that may have no glyphs.
GFont* menu_FontObject(MenuFont* f)
{
    if (!f) return nullptr;
    GFont* g = (GFont*)f->font;
    if (!g) {
        g = gfont_Create();
        if (!g) return nullptr;
        LoadFontFile(g, f->file);
        f->font = g;
    } else if (g->pageCount > 0 && !g->PageMaterial(0)) {
        // A new display mode or a device reset takes the pages with it: the
        // font is loaded again, or the menus would draw no text from then on.
        gfont_ReleasePages(g);
        LoadFontFile(g, f->file);
    }
    return g;
}

// A text-entry button's STRING names a TEXT, not a string record.
static void BindLooks(MenuButton* b)
{
    if (!b->font) b->font = menu_FindFont(b->fontName);
    if (!b->string && !IsNoneName(b->stringName) && !(b->flags & MENU_BTN_TEXT_ENTRY))
        b->string = menu_GetString(b->stringName);
}

// Works out the mouse rectangle relative to the window, from the picture if there is one and
// otherwise from the text. It also derives the hot key from the string.
void menubutton_Measure(MenuButton* b)
{
    BindLooks(b);
    if (!(b->flags & MENU_BTN_BROWSER) && !IsNoneName(b->imageName) && !b->image)
        b->image = menu_AcquireImage(menu_FindImage(b->imageName));
    if (b->image) {
        // The cells are stacked vertically in one picture, so one button is as high as the whole
        // divided by their number.
        const int32_t cells = b->image->cells > 0 ? b->image->cells : 1;
        b->hit[0] = b->x;
        b->hit[1] = b->y;
        b->hit[2] = b->x + b->image->width;
        b->hit[3] = b->y + b->image->height / cells;
    } else if (b->font && b->string && b->string->text) {
        int32_t wh[2] = { 0, 0 };
        GFont* g = menu_FontObject(b->font);
        if (g) gfont_MeasureText(g, b->string->text, wh, nullptr);
        const int32_t w = (int32_t)((float)wh[0] * b->scale), h = (int32_t)((float)wh[1] * b->scale);
        // Centred unless a flag says otherwise, with LEFT overriding RIGHT, and 5 units are added
        // on each side. At x = 100 a text 40 wide starts at 80, and the rectangle runs from 75 to
        // 125.
        int32_t left = b->x - w / 2;
        if (b->flags & MENU_BTN_RIGHT) left = b->x - w;
        if (b->flags & MENU_BTN_LEFT) left = b->x;
        b->hit[0] = left - 5;
        b->hit[1] = b->y - 5;
        b->hit[2] = left + w + 5;
        b->hit[3] = b->y + h + 5;
    }
    if (b->string && b->string->text && b->string->hotPosition >= 0
        && b->string->hotPosition < (int32_t)strlen(b->string->text)) {
        // Letters are stored in upper case because menubutton_Key raises the typed character in
        // the same way before comparing.
        char c = b->string->text[b->string->hotPosition];
        if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
        b->hotKey = (unsigned char)c;
    }
    // Set even if there was neither picture nor text to measure, so the work is not repeated on
    // every draw and mouse pass.
    b->measured = 1;
}

namespace {

// The text-entry button last drawn with the focused text, and where its
// label started (window-relative menu units, after scrolling), so that a
// click can find the character under the mouse.
const MenuButton* s_entryButton;
int32_t s_entryLeft;
// The caret of text-entry buttons blinks on its own counter.
int32_t s_buttonCaret = MENU_CARET_RESET;

// Glyph advances of the label's characters at the button's scale, summed:
// the width of the first n characters.
int32_t PrefixWidth(GFont* g, const char* text, int32_t n, float scale)
{
    // The sum stays a float and is scaled and cut to whole units once, so rounding errors do not
    // build up along the label. A glyph that cannot be measured adds no width.
    float w = 0.0f;
    for (int32_t i = 0; i < n && text[i]; i++) {
        int32_t wh[2] = { 0, 0 };
        if (gfont_GetGlyphSize(g, (unsigned char)text[i], wh) == 0) w += (float)wh[0];
    }
    return (int32_t)(w * scale);
}

// The label's characters that lie inside [lo, hi] when it starts at x:
// those starting left of lo go from the front, then from the end until it
// ends inside. The first kept index, and the count through *count.
int32_t ClipToSpan(GFont* g, const char* text, int32_t x, float scale, int32_t lo, int32_t hi, int32_t* count)
{
    // Both ends are measured from the label's start x. With x = 0, ten characters of width 10 and
    // a span of 15..75, the first kept is 2 (at 20) and the end is 7 (at 70), so five characters
    // remain.
    const int32_t n = (int32_t)strlen(text);
    int32_t first = 0;
    while (first < n && x + PrefixWidth(g, text, first, scale) < lo)
        first++;
    int32_t last = n;
    while (last > first && x + PrefixWidth(g, text, last, scale) > hi)
        last--;
    *count = last - first;
    return first;
}

} // namespace

void menubutton_Draw(MenuWindow* w, MenuButton* b)
{
    // The refresh comes before the picture and string are looked up, so the callback can still
    // change the index or the state for this draw. The phase flag tells it apart from the call at
    // the end.
    if (b->activate) {
        b->input = (b->input & ~MENU_IN_PHASE_AFTER) | MENU_IN_PHASE_BEFORE;
        b->activate(b, 0);
    }
    MenuImage* im = nullptr;
    if (!IsNoneName(b->imageName)) {
        // A LIST maps the button's index to a picture.
        im = menu_ListImage(b->imageName, b->index);
        if (im) {
            // A state for which the picture has no cell falls back to the first one.
            const int32_t cell = b->state < im->cells ? b->state : 0;
            menu_DrawImageCell(im, w->x + b->x, w->y + b->y, b->width, b->height, cell, 0);
        }
    }
    BindLooks(b);
    MenuText* entry = nullptr;
    if (!IsNoneName(b->stringName)) {
        if (b->flags & MENU_BTN_TEXT_ENTRY) {
            // The label is copied from the TEXT on each draw, so it follows the typing. BindLooks
            // leaves string null for such a button, which lets the label be the one shown.
            MenuPrimitiveEntry* e = menu_FindEntry(&Menu.texts, b->stringName);
            entry = e ? (MenuText*)e->record : nullptr;
            if (entry && entry->text)
                str_CopyN(
                    b->label, sizeof b->label, entry->text, (size_t)(entry->size > 0 ? entry->size : 0));
        } else if (!b->group) {
            // An ungrouped button with a string is refreshed again here. With the calls before and
            // after drawing that makes three in one draw, so a callback must tolerate repeated
            // refreshes.
            if (b->activate) b->activate(b, 0);
            b->string = menu_ListString(b->stringName, b->index);
        }
    }
    const char* label = b->string && b->string->text ? b->string->text : b->label;
    GFont* g = label[0] && b->font ? menu_FontObject(b->font) : nullptr;
    if (g) {
        const int32_t colour = menu_FontColour(b->font, b->state);
        // 0 is left, 1 centred and 2 right.
        const int32_t align = (b->flags & MENU_BTN_LEFT) ? 0 : (b->flags & MENU_BTN_RIGHT) ? 2 : 1;
        const bool checkbox = (b->flags & MENU_BTN_CHECKBOX) != 0;
        const int32_t lw = PrefixWidth(g, label, (int32_t)strlen(label), b->scale);
        int32_t lh = 0, unused = 0;
        menu_MeasureText(" ", b->font, b->scale, &unused, &lh);
        const int32_t x = w->x + b->x, y = w->y + b->y;
        int32_t left = x, top = y;
        // Wide enough to mean no limit; only a plain button with a picture narrows the span to the
        // picture's inside.
        int32_t spanLo = -(1 << 24), spanHi = 1 << 24;
        if (im) {
            const int32_t cells = im->cells > 0 ? im->cells : 1;
            const int32_t iw = im->width, cellH = im->height / cells;
            // A checkbox has its text beside the picture. For x = 100, a picture 20 wide and a
            // text 50 wide, left alignment starts the text at 45 and right alignment at 125.
            if (checkbox)
                left = align == 0 ? x - 5 - lw : align == 2 ? x + iw + 5 : x + iw / 2 - lw / 2;
            else
                left = align == 0 ? x + 5 : align == 2 ? x + iw - 5 - lw : x + iw / 2 - lw / 2;
            top = y + cellH / 2 - lh / 2;
            if (!checkbox) {
                spanLo = x + 5;
                spanHi = x + iw - 5;
            }
        } else {
            left = align == 0 ? x : align == 2 ? x - lw : x - lw / 2;
        }
        const bool focused = entry && entry->focus && MenuSystem.focusedText == entry;
        int32_t caretX = 0, anchorX = 0;
        if (focused) {
            caretX = left + PrefixWidth(g, label, entry->caret, b->scale);
            anchorX = left + PrefixWidth(g, label, entry->anchor, b->scale);
            // Keep the caret in view: the label slides left under the span.
            if (caretX > spanHi) {
                // The label, caret and anchor must move by the same amount. With the span ending
                // at 195 and the caret at 210, all three go 15 to the left.
                const int32_t shift = caretX - spanHi;
                left -= shift;
                caretX -= shift;
                anchorX -= shift;
            }
            s_entryButton = b;
            // Taken after the shift and without the window's position, because PlaceCaret
            // subtracts both from the mouse position to find a place in the label.
            s_entryLeft = left - w->x;
            // The selection lies between caret and anchor, whichever comes first, and is cut to
            // the span. With nothing selected the two are equal and no bar is drawn.
            const int32_t lo = std::max(std::min(caretX, anchorX), spanLo);
            const int32_t hi = std::min(std::max(caretX, anchorX), spanHi);
            if (hi > lo) menu_FillRect(lo, top, hi, top + lh - 1, 0x323232);
        }
        int32_t count = 0;
        const int32_t first = ClipToSpan(g, label, left, b->scale, spanLo, spanHi, &count);
        char shown[256];
        str_CopyN(shown, sizeof shown, label + first, (size_t)count);
        // Characters cut from the front still count towards the position, so the remaining ones
        // stay where they would be in the whole label.
        const int32_t at = left + PrefixWidth(g, label, first, b->scale);
        if (shown[0])
            gfont_DrawText(g, (float)menu_ToScreenX(at), (float)menu_ToScreenY(top),
                0xFF000000u | menu_DrawColour((uint32_t)colour), shown, b->scale * MenuSystem.scaleX,
                b->scale * MenuSystem.scaleY, entry ? GFONT_NOMARKUP : 0u);
        if (focused) {
            // The caret shows while the counter is positive. It runs down by one per draw to below
            // -MENU_CARET_RESET and then starts again, so it is visible for about half the time.
            if (b->state == MENU_STATE_PRESSED && s_buttonCaret > 0 && caretX >= spanLo && caretX <= spanHi)
                menu_FillRect(caretX - 1, top, caretX + 1, top + lh - 1, 0xC8C8C8);
            if (--s_buttonCaret < -MENU_CARET_RESET) s_buttonCaret = MENU_CARET_RESET;
        }
    }
    if (!b->measured) menubutton_Measure(b);
    if (b->activate) {
        b->input = (b->input & ~MENU_IN_PHASE_BEFORE) | MENU_IN_PHASE_AFTER;
        b->activate(b, 0);
    }
}

// ---- groups ----------------------------------------------------------------------------

static int32_t Magnitude(int32_t group)
{
    // Clears the top bit, so that a dependant button's group value can be compared with the plain
    // number of the group it belongs to.
    return group & 0x7FFFFFFF;
}

static bool IsDependant(const MenuButton* b)
{
    return (b->group & MENU_GROUP_DEPENDANT) != 0;
}

static void SetDependants(int32_t group, int32_t state)
{
    for (int32_t i = 0; i < Menu.buttons.count; i++) {
        MenuButton* o = ButtonAt(&Menu.buttons, i);
        if (IsDependant(o) && Magnitude(o->group) == group) o->state = state;
    }
}

static void SelectInGroup(MenuButton* b)
{
    // A dependant follows its group and is not one of the alternatives, so pressing it changes no
    // other button.
    if (IsDependant(b)) return;
    for (int32_t i = 0; i < Menu.buttons.count; i++) {
        MenuButton* o = ButtonAt(&Menu.buttons, i);
        if (!IsDependant(o) && o->group == b->group)
            o->state = o == b ? MENU_STATE_PRESSED : MENU_STATE_NORMAL;
    }
    // Asked with parameter 0, the callback answers whether the choice is on. On 0 the button is
    // released again and its dependants are disabled; with no callback the answer counts as yes.
    const int32_t yes = b->activate ? b->activate(b, 0) : 1;
    if (!yes) b->state = MENU_STATE_NORMAL;
    SetDependants(b->group, yes ? MENU_STATE_NORMAL : MENU_STATE_DISABLED);
}

void menu_SelectGroupDefault(int32_t group, const char* defaultName)
{
    if (group == 0) return;
    MenuButton* chosen = nullptr;
    for (int32_t i = 0; i < Menu.buttons.count; i++) {
        MenuButton* o = ButtonAt(&Menu.buttons, i);
        if (Magnitude(o->group) != group) continue;
        // Everything is first put into the unselected state. If no default is found below, this is
        // how the group stays.
        o->state = IsDependant(o) ? MENU_STATE_DISABLED : MENU_STATE_NORMAL;
    }
    for (int32_t i = 0; i < Menu.buttons.count && !chosen; i++) {
        MenuButton* o = ButtonAt(&Menu.buttons, i);
        if (IsDependant(o) || o->group != group) continue;
        // A given name decides alone, and an empty one selects nothing. Without a name, the first
        // member whose callback answers nonzero to parameter 0 is taken.
        if (defaultName) {
            if (str_ICmp(o->name, defaultName) == 0 && defaultName[0]) chosen = o;
        } else if (o->activate && o->activate(o, 0)) {
            chosen = o;
        }
    }
    if (!chosen) return;
    chosen->state = MENU_STATE_PRESSED;
    // The default's action is carried out only for a button without flags; others are just shown
    // as pressed.
    if (chosen->flags == 0 && chosen->activate) chosen->activate(chosen, chosen->parameter);
    if (!chosen->activate || chosen->activate(chosen, 0)) SetDependants(group, MENU_STATE_NORMAL);
}

void menubutton_Refresh()
{
    for (int32_t i = 0; i < Menu.windows.count; i++) {
        MenuWindow* w = (MenuWindow*)Menu.windows.entries[i].record;
        if (!w->visible) continue;
        for (int32_t k = 0; k < w->children.count; k++) {
            if (w->children.entries[k].family != MENU_FAMILY_BUTTON) continue;
            MenuButton* b = ButtonAt(&w->children, k);
            // The state is reset before the callback runs, so that a callback can disable its
            // button again. In the other order its decision would be lost.
            b->state = MENU_STATE_NORMAL;
            if (b->activate) b->activate(b, 0);
        }
    }
}

// ---- activation ------------------------------------------------------------------------

static void DropFocusFor(const MenuButton* b)
{
    MenuText* t = MenuSystem.focusedText;
    // Focus stays if the button is the one showing the focused text; otherwise a click into the
    // field would end the typing.
    if (t && str_ICmp(t->name, b->stringName) != 0) menu_DropTextFocus();
}

// A press on the button that shows the focused text places its caret; held
// and moved, it selects.
static int32_t s_caretDrag;

static void PlaceCaret(MenuWindow* w, MenuButton* b, int32_t mx, bool inside, int32_t down)
{
    MenuText* t = MenuSystem.focusedText;
    const bool ours = t && s_entryButton == b && (b->flags & MENU_BTN_TEXT_ENTRY)
        && str_ICmp(t->name, b->stringName) == 0;
    if (!ours || !inside || !down) {
        // This runs for every button in turn, so a button that does not own the focused text must
        // leave another's drag alone.
        if (ours || !t) s_caretDrag = 0;
        return;
    }
    const bool first = !(MenuSystem.previousMouse & 1);
    // The mouse was already down and no drag began here, so this press started elsewhere and must
    // not move the caret.
    if (!first && !s_caretDrag) return;
    const int32_t caret = menutext_CaretAt(t, b->font, b->scale, mx - w->x - s_entryLeft);
    menutext_PlaceCaret(caret, first ? (Keyboard.keyDown[VK_SHIFT] != 0) : 1);
    s_caretDrag = 1;
}

// Activation pending -> activated; true when a callback ran (the frame's
// input ends).
static bool Activate(MenuButton* b, bool fromMouse)
{
    b->input &= ~MENU_IN_PENDING;
    if (fromMouse && (b->flags & MENU_BTN_CHECKBOX))
        b->input ^= MENU_IN_CHECKED;
    else
        b->releaseTime = GetTickCount() + MENU_PRESS_MS;
    b->state = MENU_STATE_PRESSED;
    PlayButtonSound(b->sound, Menu.sound.buttonDown);
    if (!b->activate) return false;
    // The group is brought up to date before the button's own action, so the action already sees
    // the new selection.
    if (b->group) SelectInGroup(b);
    DropFocusFor(b);
    b->activate(b, b->parameter);
    MenuStopFlag = 1;
    return true;
}

static bool Waiting(const MenuButton* b)
{
    // The signed difference stays correct when the tick count wraps: a release time of 0x10 seen
    // at 0xFFFFFFF0 gives 0x20, so 32 ms are left.
    return b->state == MENU_STATE_PRESSED && (int32_t)(b->releaseTime - GetTickCount()) > 0;
}

// The steps run in a fixed order for each button. The double click comes before the waiting test
// because the second press often falls while the button is still held in its pressed look.
void menubutton_Mouse(MenuWindow* w, int32_t mx, int32_t my, int32_t down)
{
    if (MenuSystem.inputBlocked) return;
    for (int32_t k = 0; k < w->children.count && !MenuStopFlag; k++) {
        if (w->children.entries[k].family != MENU_FAMILY_BUTTON) continue;
        MenuButton* b = ButtonAt(&w->children, k);
        if (!b->measured) menubutton_Measure(b);
        const bool inside = mx >= w->x + b->hit[0] && mx < w->x + b->hit[2] && my >= w->y + b->hit[1]
            && my < w->y + b->hit[3];
        // 1. Double click: a new press soon after this button's last one.
        if (b->state != MENU_STATE_DISABLED && inside && down) {
            const bool fresh = !(MenuSystem.previousMouse & 1);
            // Both parts are needed: without the test for a new press, simply holding the mouse
            // down would count as a double click in the next frame.
            if (MenuSystem.lastPressed == b && fresh) {
                if (b->doubleClick) {
                    b->doubleClick(b, b->parameter);
                    // Its release then activates the button as usual.
                    b->input |= MENU_IN_PRESSED;
                    MenuSystem.lastPressed = nullptr;
                    return;
                }
                MenuButton* other
                    = IsNoneName(b->doubleClickButton) ? nullptr : menu_FindButton(b->doubleClickButton);
                if (other && other->activate) {
                    if (MenuSystem.focusedText) menu_DropTextFocus();
                    other->activate(other, other->parameter);
                }
            }
            MenuSystem.lastPressed = b;
            MenuSystem.lastPressFrame = MenuSystem.frames;
        }
        // 2. A pushed button shows pressed a while and ignores the mouse.
        if (Waiting(b)) continue;
        PlaceCaret(w, b, mx, inside, down);
        // 3.
        if (b->state == MENU_STATE_DISABLED) continue;
        // The selected member of a group cannot be clicked again; it is released by choosing
        // another.
        if (b->group > 0 && b->state == MENU_STATE_PRESSED) continue;
        const bool checked = (b->input & MENU_IN_CHECKED) != 0;
        if (inside) {
            // The inside flag limits the hover sound and callback to the moment of entering, and
            // the other branch uses it in the same way for leaving.
            if (!(b->input & MENU_IN_INSIDE)) {
                PlayButtonSound(b->hoverInSound, Menu.sound.hoverIn);
                b->input |= MENU_IN_INSIDE;
                if (b->hoverIn) b->hoverIn(b, b->parameter);
            }
            if (!checked) b->state = MENU_STATE_LIT;
            if (down) {
                // Only a press that began over the button counts.
                if (!(MenuSystem.previousMouse & 1)) {
                    // Such a button is activated at once. Others wait for the release, which must
                    // come while the mouse is still inside.
                    if (b->flags & MENU_BTN_ACTIVE_ON_DOWN)
                        b->input |= MENU_IN_PENDING;
                    else
                        b->input |= MENU_IN_PRESSED;
                }
            } else if (b->input & MENU_IN_PRESSED) {
                b->input = (b->input & ~MENU_IN_PRESSED) | MENU_IN_PENDING;
            }
        } else {
            // Leaving with the mouse held cancels the press, so a release after coming back does
            // not activate the button.
            b->input &= ~MENU_IN_PRESSED;
            b->state = checked ? MENU_STATE_PRESSED : MENU_STATE_NORMAL;
            if (b->input & MENU_IN_INSIDE) {
                PlayButtonSound(b->hoverOutSound, Menu.sound.hoverOut);
                if (b->hoverOut) b->hoverOut(b, b->parameter);
                b->input &= ~MENU_IN_INSIDE;
            }
        }
        if ((b->input & MENU_IN_PENDING) && Activate(b, true)) return;
    }
}

// Handles at most one key event per call. The hook sees it first, and a nonzero answer keeps it
// from the buttons. Otherwise the first match in a visible window is activated.
void menubutton_Key()
{
    const uint32_t ev = input_PopKeyEvent();
    if (ev == 0) return;
    if (MenuSystem.keyHook && MenuSystem.keyHook(ev)) return;
    // A key event: virtual key in the low byte, the character above it.
    int32_t ch = (int32_t)((ev >> 8) & 0xFF);
    if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    const int32_t vk = (int32_t)(ev & 0xFF);
    MenuButton* hit = nullptr;
    for (int32_t i = 0; i < Menu.windows.count && !hit; i++) {
        MenuWindow* w = (MenuWindow*)Menu.windows.entries[i].record;
        if (!w->visible) continue;
        for (int32_t k = 0; k < w->children.count && !hit; k++) {
            if (w->children.entries[k].family != MENU_FAMILY_BUTTON) continue;
            MenuButton* b = ButtonAt(&w->children, k);
            if (Waiting(b) || b->state == MENU_STATE_DISABLED) continue;
            if (!b->measured) menubutton_Measure(b);
            // Escape (27) and Enter (13) are matched by virtual key, other hot keys by character.
            // The zero tests keep an event without a character from matching a button without a
            // hot key.
            const bool escapeOrEnter = (b->hotKey == 27 || b->hotKey == 13) && vk == b->hotKey;
            if (escapeOrEnter || (ch && b->hotKey && ch == b->hotKey)) hit = b;
        }
    }
    if (!hit) return;
    hit->input |= MENU_IN_PENDING;
    // Passing false means that a hot key does not toggle a checkbox's checked flag.
    Activate(hit, false);
}

void menubutton_EndFrame(int32_t down)
{
    // A press held in this frame renews the double-click window.
    if (down && MenuSystem.lastPressed) MenuSystem.lastPressFrame = MenuSystem.frames;
    if (MenuSystem.lastPressed && MenuSystem.frames - MenuSystem.lastPressFrame > MENU_DOUBLE_CLICK_FRAMES)
        MenuSystem.lastPressed = nullptr;
    // Kept for the next frame, in which the mouse code recognises a new press by this bit being
    // clear. Setting it before the buttons are handled would hide every press.
    MenuSystem.previousMouse = down ? 1u : 0u;
}
