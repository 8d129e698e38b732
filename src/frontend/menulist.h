// Lists that map a button's index to a string or a picture, and scroll bars
// built between two buttons: a track, a thumb that shows and sets the
// position, and a callback that hears it.
#pragma once
#include <cstdint>

#include "frontend/menuscreen.h"

enum
{
    MENU_SCROLL_NO_BORDER = 0x1,
    MENU_SCROLL_MIN_THUMB = 15,
    MENU_SCROLL_GAP = 3, // between an end button and the track
    MENU_SCROLL_GRAB_MARGIN = 10, // the track and the thumb widen this much while dragging
};

// The STRING (or IMAGE) named by the list's element of that index; without
// one, the record named like the list itself.
MenuStringRes* menu_ListString(const char* list, int32_t index);
MenuImage* menu_ListImage(const char* list, int32_t index);

MenuScrollBar* menu_FindScrollBar(const char* name);
// Registers the scroll bar of a screen's SCROLL item between its two
// buttons; nullptr (with a trace line) when they are missing or do not line
// up.
MenuScrollBar* menulist_Register(const MenuScreenItem* item);
// Sets the number of items the bar scrolls over: last position, thumb
// length and step.
void menu_SetScrollItems(const char* name, int32_t total);
void menu_ScrollBy(MenuScrollBar* bar, int32_t step);
// Drags the thumb so that it centres on `at` (menu units along the track,
// window-relative).
void menulist_DragTo(MenuScrollBar* bar, int32_t at);
// A menu frame's mouse input of a bar in a visible window.
void menulist_Mouse(MenuWindow* window, MenuScrollBar* bar);
void menulist_Draw(MenuWindow* window, MenuScrollBar* bar);
