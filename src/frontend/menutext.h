// Menu texts: the buffers the program binds to TEXT primitives and the
// keyboard focus. Least form until the menu texts are built: a binding sets
// the text's buffer, size and registered mark; focusing marks the text
// focused. Neither draws nor edits anything yet.
#pragma once
#include <cstdint>

#include "frontend/menuscreen.h"

// Binds `buffer` (of `size` bytes) as the text of the TEXT `name`. Either
// callback may be null. 1 when the text exists, else 0.
int32_t menu_RegisterTextEntry(const char* name, char* buffer, int32_t size, MenuCallback onEnter,
    MenuCallback onEscape);
// Gives the TEXT `name` the keyboard focus; 1 when it exists.
int32_t menu_ActivateTextEntry(const char* name);
// The lines the text wraps into and how many of them fit the height. Least
// form: one line, and it fits.
void menu_CountWrappedLines(const char* text, MenuFont* font, int32_t width, int32_t height, float scale,
    int32_t* lines, int32_t* fit);
