// The menus' words: fonts with a colour for each state, one-line and
// word-wrapped text fields, and the editing of a field from the keyboard
// (caret, selection, undo, cut, copy and paste).
//
// Colour states: 0 normal, 3 disabled, any other value lit. Text positions
// and sizes are menu units; a font's glyph sizes count as menu units at
// scale 1 and are turned into pixels with the rest of the menu space.
#pragma once
#include <cstdint>

#include "frontend/menuscreen.h"

enum
{
    MENU_CARET_RESET = 32, // the caret shows while its counter is above 0, down to -32
    MENU_CLIPBOARD_SIZE = 255, // 254 characters and the terminator
    MENU_WRAP_UNBOUNDED = 65536, // a box width or height of 0
};

// (menu_FontObject, the font object of a FONT, is declared with the buttons.)
// The font's foreground colour for a colour state (0xRRGGBB).
int32_t menu_FontColour(const MenuFont* font, int32_t state);

// Width and height of one line in menu units at that scale (0, 0 without a
// font or text).
void menu_MeasureText(const char* text, MenuFont* font, float scale, int32_t* width, int32_t* height);
// One line: alignment 0 starts at x, 1 centres on x, 2 ends at x.
void menu_DrawText(
    const char* text, MenuFont* font, int32_t x, int32_t y, int32_t state, int32_t alignment, float scale);
// Word-wrapped inside width x height (0: unbounded) from line `firstLine` on;
// alignment 3 left, 4 centred on x, 5 ending at x.
void menu_DrawWrappedText(const char* text, MenuFont* font, int32_t x, int32_t y, int32_t width,
    int32_t height, int32_t state, int32_t alignment, float scale, int32_t firstLine);
// The lines the text wraps into and how many of them fit the height.
void menu_CountWrappedLines(const char* text, MenuFont* font, int32_t width, int32_t height, float scale,
    int32_t* lines, int32_t* fit);
// Where the wrapped lines start and how long each is (the spaces and
// newlines they break at are not counted); the number of lines, at most
// `cap` of them recorded.
int32_t menutext_WrapLines(const char* text, MenuFont* font, int32_t width, float scale, int32_t* starts,
    int32_t* lengths, int32_t cap);

// Binds `buffer` (size bytes with its terminator) as the text's text. Either
// callback may be null; a text without callbacks is a display field. Enter
// and Escape call them with the MenuText and 0. 1 when the text exists.
int32_t menu_RegisterTextEntry(
    const char* name, char* buffer, int32_t size, MenuCallback onEnter, MenuCallback onEscape);
// Copies into the registered buffer, cut to fit.
void menu_SetText(const char* name, const char* text);
void menu_SetTextState(const char* name, int32_t state);
// Gives the text the keyboard focus with its whole text selected; 1 when it
// exists and is registered.
int32_t menu_ActivateTextEntry(const char* name);
void menu_DropTextFocus();
int32_t menu_IsTextEntryActive();
MenuText* menu_GetFocusedText();

// Every pending key event to the focused text (menu_Update).
void menutext_Keys();
// One key event (key in the low byte, character above it, KEYEV_ flags from
// bit 16) to the focused text.
void menutext_Key(uint32_t keyEvent);
// The text entry's clipboard (the menu system's own, exchanged with the
// system's when it has one).
const char* menutext_Clipboard();

// Draws a TEXT of a visible window.
void menutext_Draw(MenuWindow* window, MenuText* text);
// The character boundary of the focused text nearest to `x` (menu units from
// the text's left end, at that font and scale).
int32_t menutext_CaretAt(const MenuText* text, MenuFont* font, float scale, int32_t x);
// Puts the caret of the focused text; the anchor follows unless `extend`.
void menutext_PlaceCaret(int32_t caret, int32_t extend);
// The caret blink counter text fields share (a button keeps its own).
int32_t menutext_CaretCounter();
// Clears the text-entry state (menu_Init and menu_Shutdown).
void menutext_Reset();
