// The menu system's run-time core: the named primitives a menu file creates,
// one list per family; windows and screens; the life cycle (initialise, load,
// bind callbacks, open and close screens, update, render, shut down); the
// menu coordinate space of 800 x 600 units and its mapping to the display.
//
// Every menu callback has one form, (target, value) -> integer, whatever key
// binds it; the target and value by kind:
//   button CALLBACK, double click, hover in and out: the MenuButton, the
//     activate row's parameter (0 to refresh or around drawing);
//   INIT_CALLBACK, UNINIT_CALLBACK: the MenuScreenItem, 0;
//   PUMP: nullptr, the timer tick counter;
//   RENDER_CALLBACK: nullptr, 0;
//   BMS_CALLBACK, CINE_CALLBACK: the item's text (const char*), 0;
//   SCROLL CALLBACK: the MenuScrollBar, the position or -1 (answer: the total);
//   IMAGE RENDERCB, INITCB, UNINITCB: a MenuImageCall, 0.
// One form keeps every call through the table a call of the function's own
// type.
#pragma once
#include <cstdint>

enum
{
    MENU_NAME_SIZE = 32, // names keep 31 characters
    MENU_SOUND_NAME_SIZE = 24,
    MENU_FILE_NAME_SIZE = 16,
    MENU_MAX_INIT_DATA = 127,
    MENU_LIST_GROWTH = 100,
    MENU_MAX_ZORDER = 10,
};
// The menu space every position and size is given in.
constexpr int32_t MENU_SPACE_WIDTH = 800;
constexpr int32_t MENU_SPACE_HEIGHT = 600;

// Family codes.
enum
{
    MENU_FAMILY_RGB = 1,
    MENU_FAMILY_FONT = 2,
    MENU_FAMILY_STRING = 3,
    MENU_FAMILY_TEXT = 4,
    MENU_FAMILY_WND = 5,
    MENU_FAMILY_IMAGE = 6,
    MENU_FAMILY_SPRITE = 7,
    MENU_FAMILY_CURSOR = 8,
    MENU_FAMILY_BUTTON = 9,
    MENU_FAMILY_SCROLLBAR = 11,
    MENU_FAMILY_SCREEN = 12,
    MENU_FAMILY_ELEMENTS = 13,
};

typedef int32_t (*MenuCallback)(void* target, int32_t value);

struct MenuCallbackEntry
{
    const char* name; // "" ends a table
    MenuCallback function;
    int32_t parameter;
};

typedef void (*MenuDestroyFn)(void* record);

struct MenuPrimitiveList;
struct MenuPrimitiveEntry
{
    MenuPrimitiveList* owner;
    char name[MENU_NAME_SIZE];
    void* record;
    int32_t family;
    MenuDestroyFn destroy;
};

struct MenuPrimitiveList
{
    MenuPrimitiveEntry* entries;
    int32_t count;
    int32_t capacity;
};

struct MenuImage;
struct MenuScrollBar;

struct MenuWindow
{
    char name[MENU_NAME_SIZE];
    char imageName[MENU_NAME_SIZE];
    MenuImage* image; // bound when the window is shown
    int32_t x, y;
    int32_t width, height; // 0: the image's
    int32_t zorder; // 0..10 drawn; anything else never drawn
    int32_t visible;
    MenuPrimitiveList children; // buttons, texts, sprites, scroll bars; records shared
};

enum
{
    MENU_ITEM_INERT = 0,
    MENU_ITEM_WND = 1,
    MENU_ITEM_MUSICVARNUM = 2,
    MENU_ITEM_CURSOR = 4,
    MENU_ITEM_SCROLL = 5,
    MENU_ITEM_INIT = 6,
    MENU_ITEM_GROUP = 7,
    MENU_ITEM_PUMP = 8,
    MENU_ITEM_UNINIT = 9,
    MENU_ITEM_RENDER = 10,
    MENU_ITEM_BMS = 11,
    MENU_ITEM_CINE = 12,
};

struct MenuScreenItem
{
    char screen[MENU_NAME_SIZE];
    int32_t type;
    // Name payload: window, cursor, scroll bar, callback or BMS/CINE text.
    char name[MENU_NAME_SIZE];
    // Second text: INIT_DATA, UNINIT_DATA, the GROUP's default button, the
    // BMS/CINE callback name.
    char data[MENU_NAME_SIZE];
    int32_t number; // MUSICVARNUM variable, GROUP number
    int32_t value; // MUSICVAL
    float period; // PUMP_RATE, units of 60 timer ticks
    MenuCallback callback; // bound
    // SCROLL: filled from the template of that name.
    char upButton[MENU_NAME_SIZE], downButton[MENU_NAME_SIZE];
    char scrollCallback[MENU_NAME_SIZE], target[MENU_NAME_SIZE];
    uint32_t flags;
    int32_t visibleItems;
    int32_t thumbColour, borderColour;
};

struct MenuRgb
{
    char name[MENU_NAME_SIZE];
    int32_t red, green, blue;
};

struct MenuFont
{
    char name[MENU_NAME_SIZE];
    char file[MENU_FILE_NAME_SIZE];
    char colourNames[6][MENU_NAME_SIZE]; // NORM_FG, NORM_BG, LIT_FG, LIT_BG, DIS_FG, DIS_BG
    int32_t colours[6]; // 0xRRGGBB, resolved when the block is read
    void* font; // the graphics layer's font, made when first drawn
};

struct MenuStringRes
{
    char name[MENU_NAME_SIZE];
    int32_t index;
    char* text; // owned copy
    int32_t hotPosition; // -1: none
};

enum
{
    MENU_ALIGN_LEFT = 0,
    MENU_ALIGN_CENTER = 1,
    MENU_ALIGN_RIGHT = 2,
    MENU_ALIGN_MULTI_LEFT = 3,
    MENU_ALIGN_MULTI_CENTER = 4,
    MENU_ALIGN_MULTI_RIGHT = 5,
};

struct MenuText
{
    char name[MENU_NAME_SIZE];
    char stringName[MENU_NAME_SIZE], fontName[MENU_NAME_SIZE], windowName[MENU_NAME_SIZE];
    MenuStringRes* string;
    MenuFont* font;
    char* text;
    int32_t size;
    int32_t x, y, width, height;
    float scale;
    int32_t intensity; // 16.16
    int32_t alignment;
    int32_t colourState;
    int32_t focus, registered, firstLine, caret, anchor;
    MenuCallback enter, escape; // registered; either may be null
};

struct MenuImage
{
    char name[MENU_NAME_SIZE];
    char file[MENU_FILE_NAME_SIZE];
    int32_t state; // 0 not loaded, 1 picture, 2 callback image
    int32_t width, height;
    uint32_t flags; // material flags
    int32_t cells; // at least 1
    int32_t cellHeight; // stored only
    void* picture; // GImage
    int32_t references;
    int32_t keepMark;
    char renderName[MENU_NAME_SIZE], initName[MENU_NAME_SIZE], uninitName[35];
    char* initData[MENU_MAX_INIT_DATA]; // owned copies, file order
    int32_t initDataCount;
    MenuCallback render, init, uninit;
};

// What an image callback is handed (target of the callback).
struct MenuImageCall
{
    MenuImage* image;
    int32_t kind; // render: 1 sprite or cursor frame, else 0
    int32_t cell; // render: the cell drawn
    int32_t mouseInside, mouseButtons;
    int32_t rect[4]; // screen pixels
};

struct MenuSprite
{
    char name[MENU_NAME_SIZE];
    char windowName[MENU_NAME_SIZE];
    char imageName[MENU_NAME_SIZE];
    MenuImage* image;
    int32_t x, y, width, height;
    int32_t rate, counter, frame;
};

struct MenuCursor
{
    char name[MENU_NAME_SIZE];
    char spriteName[MENU_NAME_SIZE];
    MenuSprite sprite; // a copy, made when shown
    int32_t x, y;
    int32_t hotX, hotY;
};

struct MenuListElement
{
    char list[MENU_NAME_SIZE];
    int32_t type; // 0 strings, 1 images
    int32_t index;
    char element[MENU_NAME_SIZE];
};

struct MenuScrollTemplate
{
    char name[MENU_NAME_SIZE];
    char upButton[MENU_NAME_SIZE], downButton[MENU_NAME_SIZE];
    uint32_t flags; // 0x1 NO_BORDER
    int32_t thumbColour, borderColour;
    char callback[MENU_NAME_SIZE];
    char target[MENU_NAME_SIZE];
    int32_t visibleItems;
    MenuScrollTemplate* next;
};

struct MenuScrollBar
{
    char name[MENU_NAME_SIZE];
    char windowName[MENU_NAME_SIZE];
    char target[MENU_NAME_SIZE];
    MenuCallback callback;
    uint32_t flags;
    int32_t track[4];
    int32_t borderColour;
    int32_t thumb[4];
    int32_t thumbColour;
    int32_t lastPosition, visibleItems, position, horizontal, pageOffset;
    float step;
    int32_t dragging;
};

// The sound set of the SOUND block.
typedef void (*MenuSoundHook)(const char* name, void* triggerSet);
struct MenuSoundSet
{
    char file[MENU_NAME_SIZE];
    char start[MENU_NAME_SIZE], buttonDown[MENU_NAME_SIZE], hoverIn[MENU_NAME_SIZE], hoverOut[MENU_NAME_SIZE],
        newScreen[MENU_NAME_SIZE];
    MenuSoundHook play;
    int32_t loaded;
    void* triggers; // SoundTriggerSet, owned by the menu system
};

// The families, in the order menu_Init makes them.
struct MenuFamilies
{
    MenuPrimitiveList windows, colours, fonts, texts, strings, images, sprites, cursors, buttons, scrollBars,
        elements, screenItems;
    MenuScrollTemplate* scrollTemplates;
    MenuSoundSet sound;
};
extern MenuFamilies Menu;

// The menu system's state.
struct MenuSystem_t
{
    int32_t width, height; // display, pixels
    float scaleX, scaleY; // menu units to pixels
    float invScaleX, invScaleY;
    uint32_t frames; // menu_Update calls
    uint32_t renders; // menu_Render calls
    MenuCallback pump;
    uint32_t pumpPeriod, pumpNext; // timer ticks
    MenuCallback render;
    MenuText* focusedText;
    int32_t inputBlocked, textEntryActive;
    void* lastPressed; // MenuButton
    uint32_t lastPressFrame;
    uint32_t previousMouse;
    int32_t (*keyHook)(uint32_t keyEvent);
    MenuCursor* cursor;
    int32_t cursorVisible;
    // The graphics layer's standard picture and text materials modulate at
    // twice the colour they are given: pictures are drawn modulated with
    // 0x7F7F7F and text colours halved, so both show as they were made.
    int32_t halveColours;
};
extern MenuSystem_t MenuSystem;
// Set when a callback has acted: ends the frame's input and screen
// processing.
extern int32_t MenuStopFlag;

// What the history navigation last asked for: which screen is open, the
// value it was opened with, and the new-screen sounds asked for.
struct MenuScreenState_t
{
    char openScreen[MENU_NAME_SIZE]; // "" when none is open
    int32_t openValue;
    int32_t newScreenSounds;
};
extern MenuScreenState_t MenuScreenState;

// The trace every menu diagnostic goes to; it discards them unless a sink is
// installed (tools and tests).
typedef void (*MenuTraceSink)(const char* line);
void menu_SetTraceSink(MenuTraceSink sink);
void menu_Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- primitive lists ----
// The new entry (name kept to 31 characters), or nullptr when the list
// cannot grow.
MenuPrimitiveEntry* menu_AddEntry(
    MenuPrimitiveList* list, const char* name, void* record, int32_t family, MenuDestroyFn destroy);
// First entry of that name in any letter case, or nullptr.
MenuPrimitiveEntry* menu_FindEntry(MenuPrimitiveList* list, const char* name);
// Calls every entry's destroy, frees every record and the array; the number
// destroyed.
int32_t menu_DestroyList(MenuPrimitiveList* list);

// ---- lookups by name ----
// Windows, fonts, strings and images take "" and "NULL" as none, silently;
// every other miss writes the family's "not found" line.
MenuWindow* menu_FindWindow(const char* name);
MenuRgb* menu_FindRgb(const char* name);
MenuFont* menu_FindFont(const char* name);
MenuText* menu_FindText(const char* name);
MenuStringRes* menu_GetString(const char* name);
MenuImage* menu_FindImage(const char* name);
MenuSprite* menu_FindSprite(const char* name);
MenuCursor* menu_FindCursor(const char* name);
MenuScrollTemplate* menu_FindScrollTemplate(const char* name);

// ---- coordinates ----
// Menu units to screen pixels (x * width / 800 + 0.5, truncated) and mouse
// pixels to menu units (x * 800 / width, truncated).
int32_t menu_ToScreenX(int32_t x);
int32_t menu_ToScreenY(int32_t y);
int32_t menu_FromScreenX(int32_t x);
int32_t menu_FromScreenY(int32_t y);

// ---- life cycle ----
int32_t menu_Init(int32_t width, int32_t height);
void menu_SetSoundHook(MenuSoundHook hook);
// Plays a named sound of the set through the hook (nothing without one).
void menu_PlaySound(const char* name);
void menu_BindCallbacks(const MenuCallbackEntry* table);
// Returns the stop flag's value.
int32_t menu_OpenScreen(const char* name, int32_t defaultCount);
void menu_CloseScreen(const char* name);
void menu_Update();
void menu_Render();
void menu_RenderWindows();
void menu_Shutdown();
// 1 while a menu file is loaded.
int32_t menu_IsUp();

int32_t menu_ShowWindow(const char* name);
int32_t menu_HideWindow(const char* name);
void menu_BlockInput(int32_t blocked);
void menu_PlayNewScreenSound();

// A colour as drawn: halved per component when the graphics layer asks.
uint32_t menu_DrawColour(uint32_t rgb);

// ---- images: pictures load on demand, shared by reference counts ----
MenuImage* menu_AcquireImage(MenuImage* image);
void menu_ReleaseImage(MenuImage* image);
void menu_UnloadImage(MenuImage* image);
// rect in menu units: x, y, width, height (0: the picture's width, its
// height / cells).
void menu_DrawImageCell(
    MenuImage* image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t cell, int32_t kind);

// Family destroy callback of fonts: releases the font object.
void menu_DestroyFont(void* record);
// After a successful parse: loads the SOUND block's trigger file and plays
// its start sound.
void menuscreen_LoadSounds();
