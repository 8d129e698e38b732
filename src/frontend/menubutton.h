// Menu buttons: push buttons, radio groups with dependants, check boxes,
// hot-key buttons and the Escape and Enter buttons of a window. Each belongs
// to a window and acts through callbacks bound by name.
#pragma once
#include <cstdint>

#include "frontend/menuscreen.h"

enum : uint32_t
{
    MENU_BTN_LEFT = 0x1,
    MENU_BTN_CENTER = 0x2,
    MENU_BTN_RIGHT = 0x4,
    MENU_BTN_ACTIVE_ON_DOWN = 0x8,
    MENU_BTN_TEXT_ENTRY = 0x10,
    MENU_BTN_NOGROUPINIT = 0x20,
    MENU_BTN_BROWSER = 0x40,
    MENU_BTN_CHECKBOX = 0x80,
};

// Input bits.
enum : uint32_t
{
    MENU_IN_PRESSED = 0x1,
    MENU_IN_PENDING = 0x2,
    MENU_IN_CHECKED = 0x4,
    MENU_IN_INSIDE = 0x10,
    MENU_IN_PHASE_BEFORE = 0x1000,
    MENU_IN_PHASE_AFTER = 0x2000,
};

enum
{
    MENU_STATE_NORMAL = 0,
    MENU_STATE_LIT = 1,
    MENU_STATE_PRESSED = 2,
    MENU_STATE_DISABLED = 3,
    MENU_PRESS_MS = 250, // a pushed button shows pressed and ignores the mouse this long
    MENU_DOUBLE_CLICK_FRAMES = 30,
    MENU_GROUP_DEPENDANT = (int32_t)0x80000000u,
};

struct MenuButton
{
    char name[MENU_NAME_SIZE];
    char windowName[MENU_NAME_SIZE];
    char imageName[MENU_NAME_SIZE];
    char stringName[MENU_NAME_SIZE];
    char fontName[MENU_NAME_SIZE];
    char doubleClickButton[MENU_NAME_SIZE];
    char doubleClickName[MENU_NAME_SIZE];
    char activateName[MENU_NAME_SIZE];
    char hoverInName[MENU_NAME_SIZE];
    char hoverOutName[MENU_NAME_SIZE];
    char sound[MENU_SOUND_NAME_SIZE];
    char hoverInSound[MENU_SOUND_NAME_SIZE];
    char hoverOutSound[MENU_SOUND_NAME_SIZE];
    char param1[MENU_NAME_SIZE], param2[MENU_NAME_SIZE];
    MenuCallback activate, hoverIn, hoverOut, doubleClick;
    int32_t parameter;
    MenuImage* image;
    MenuStringRes* string;
    MenuFont* font;
    char label[256];
    MenuScrollBar* scrollBar;
    int32_t index;
    int32_t x, y;
    int32_t width, height;
    uint32_t flags;
    float scale;
    int32_t intensity; // 16.16
    uint32_t releaseTime; // ms clock
    int32_t state;
    uint32_t input;
    int32_t measured;
    int32_t hit[4]; // left, top, right, bottom, window-relative
    int32_t hotKey;
    int32_t hotPrefixWidth, hotLetterWidth;
    int32_t group; // n > 0 radio group; |n| with bit 31 a dependant; 0 none
};

MenuButton* menu_FindButton(const char* name);
// Button part of the binding.
void menubutton_Bind(const MenuCallbackEntry* table);
void menu_SelectGroupDefault(int32_t group, const char* defaultName);
// Refresh at screen opening: every button of every visible window to state
// 0, its activate callback asked with 0.
void menubutton_Refresh();
// Mouse input of a window's buttons (mouse in menu units, button word).
void menubutton_Mouse(MenuWindow* window, int32_t mx, int32_t my, int32_t down);
// One key event for the buttons.
void menubutton_Key();
// After input: forgets a press older than the double-click window and keeps
// the mouse state.
void menubutton_EndFrame(int32_t down);
void menubutton_Draw(MenuWindow* window, MenuButton* b);
void menubutton_Measure(MenuButton* b);
// The graphics layer's font of a FONT primitive, made from its file when
// first asked for (nullptr when it cannot be made).
struct GFont;
GFont* menu_FontObject(MenuFont* font);
// A check box ticked or cleared by the program: its checked bit, and the
// pressed look while it is enabled.
void menu_SetChecked(MenuButton* b, bool on);
// Enables (a disabled button becomes normal) or disables the button; null is
// left alone.
void menu_Enable(MenuButton* b, bool on);
// The button named by the button's PARAM2, or null.
MenuButton* menu_Partner(const MenuButton* b);
