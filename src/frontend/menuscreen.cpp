/*
 * Keeps the menu records in named lists, one per family, and runs the screens made from them. The
 * order is menu_Init, loading of records, menu_BindCallbacks, menu_OpenScreen, then menu_Update
 * and menu_Render each frame, and at the end menu_CloseScreen and menu_Shutdown. The families own
 * their records; a window's child list only points at the same ones. MenuStopFlag is how code run
 * from a callback tells the walk around it to end.
 */
#include "frontend/menuscreen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/music.h"
#include "audio/sndtrig.h"
#include "core/input.h"
#include "core/mem.h"
#include "core/str.h"
#include "core/sys.h"
#include "frontend/menubutton.h"
#include "frontend/menuimage.h"
#include "frontend/menulist.h"
#include "frontend/menutext.h"
#include "gfx/gfont.h"
#include "platform/win32/win32.h"

MenuFamilies Menu;
MenuSystem_t MenuSystem;
// Cleared at the start of menu_OpenScreen and menu_Update and set by menu_Shutdown. A nonzero
// value found after an item or an INIT callback ends the open there, skipping its later steps.
int32_t MenuStopFlag = 1;
MenuScreenState_t MenuScreenState;

static MenuTraceSink s_traceSink;
static SoundTriggerSet s_menuTriggers;
// Set by menu_BindCallbacks, not by menu_Init, so a menu still being loaded does not count as up.
static int32_t s_up;

// ---- trace ---------------------------------------------------------------------------

void menu_SetTraceSink(MenuTraceSink sink)
{
    s_traceSink = sink;
}

void menu_Trace(const char* fmt, ...)
{
    if (!s_traceSink) return;
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    str_FormatV(line, sizeof line, fmt, ap);
    va_end(ap);
    s_traceSink(line);
}

// ---- primitive lists -----------------------------------------------------------------

MenuPrimitiveEntry* menu_AddEntry(
    MenuPrimitiveList* list, const char* name, void* record, int32_t family, MenuDestroyFn destroy)
{
    if (!list) return nullptr;
    if (list->count >= list->capacity) {
        // Growing may move the array, so an entry pointer is good only until the next add; the
        // records are separate blocks and stay put. If the memory is refused, the list's fields
        // are left as they were.
        const int32_t grown = list->capacity + MENU_LIST_GROWTH;
        const int32_t bytes = grown * (int32_t)sizeof(MenuPrimitiveEntry);
        MenuPrimitiveEntry* e = list->entries
            ? (MenuPrimitiveEntry*)mem_Realloc(list->entries, bytes, 4)
            : (MenuPrimitiveEntry*)mem_AllocTagged(bytes, 4, 0, "Menu primitives");
        if (!e) return nullptr;
        list->entries = e;
        list->capacity = grown;
    }
    // Names are not checked for duplicates; menu_FindEntry returns the entry added first.
    MenuPrimitiveEntry* e = &list->entries[list->count++];
    memset(e, 0, sizeof *e);
    e->owner = list;
    str_Copy(e->name, sizeof e->name, name ? name : "");
    e->record = record;
    e->family = family;
    e->destroy = destroy;
    return e;
}

MenuPrimitiveEntry* menu_FindEntry(MenuPrimitiveList* list, const char* name)
{
    if (!list || !name) return nullptr;
    for (int32_t i = 0; i < list->count; i++)
        if (str_ICmp(list->entries[i].name, name) == 0) return &list->entries[i];
    return nullptr;
}

int32_t menu_DestroyList(MenuPrimitiveList* list)
{
    if (!list) return 0;
    const int32_t n = list->count;
    for (int32_t i = 0; i < n; i++) {
        MenuPrimitiveEntry* e = &list->entries[i];
        // The destroy function lets go of what the record holds and must not free the record
        // itself, which is done next.
        if (e->destroy && e->record) e->destroy(e->record);
        if (e->record) mem_Free(e->record);
    }
    if (list->entries) mem_Free(list->entries);
    *list = {};
    return n;
}

// A child list shares its records with the families: only the array goes.
static void FreeChildList(MenuPrimitiveList* list)
{
    if (list->entries) mem_Free(list->entries);
    *list = {};
}

// ---- lookups -------------------------------------------------------------------------

static bool IsNone(const char* name)
{
    // Null, an empty name and the word NULL in any letter case all stand for a reference left out.
    return !name || !name[0] || str_ICmp(name, "NULL") == 0;
}

static void* Find(MenuPrimitiveList* list, const char* name, const char* family, bool noneIsSilent)
{
    // For windows, fonts, strings and images a reference left out is normal and stays untraced.
    // The other families look up even an empty name and trace the failure.
    if (noneIsSilent && IsNone(name)) return nullptr;
    MenuPrimitiveEntry* e = menu_FindEntry(list, name ? name : "");
    if (e) return e->record;
    if (family) menu_Trace("ERROR - [%s] primative (%s) was not found.", family, name ? name : "");
    return nullptr;
}

MenuWindow* menu_FindWindow(const char* name)
{
    return (MenuWindow*)Find(&Menu.windows, name, "WND", true);
}
MenuRgb* menu_FindRgb(const char* name)
{
    return (MenuRgb*)Find(&Menu.colours, name, "RGB", false);
}
MenuFont* menu_FindFont(const char* name)
{
    return (MenuFont*)Find(&Menu.fonts, name, "FONT", true);
}
MenuText* menu_FindText(const char* name)
{
    return (MenuText*)Find(&Menu.texts, name, "TEXT", false);
}
MenuStringRes* menu_GetString(const char* name)
{
    return (MenuStringRes*)Find(&Menu.strings, name, "STRING", true);
}
MenuImage* menu_FindImage(const char* name)
{
    return (MenuImage*)Find(&Menu.images, name, "IMAGE", true);
}
MenuSprite* menu_FindSprite(const char* name)
{
    return (MenuSprite*)Find(&Menu.sprites, name, "SPRITE", false);
}
MenuCursor* menu_FindCursor(const char* name)
{
    return (MenuCursor*)Find(&Menu.cursors, name, "CURSOR", false);
}
MenuButton* menu_FindButton(const char* name)
{
    return (MenuButton*)Find(&Menu.buttons, name, "BUTTON", false);
}

MenuScrollTemplate* menu_FindScrollTemplate(const char* name)
{
    for (MenuScrollTemplate* t = Menu.scrollTemplates; t; t = t->next)
        if (name && str_ICmp(t->name, name) == 0) return t;
    return nullptr;
}

// ---- coordinates ---------------------------------------------------------------------

// Truncated toward zero, held within the int32 range.
static int32_t ToInt(double v)
{
    // Casting a double beyond the int32 range is undefined, hence the limits before the cast.
    return v < -2.0e9 ? -2000000000 : v > 2.0e9 ? 2000000000 : (int32_t)v;
}

int32_t menu_ToScreenX(int32_t x)
{
    // Adding 0.5 before the truncation rounds positive values to the nearest pixel. At a scale of
    // 1.25, 10 becomes 12.5 + 0.5 = 13, while -10 becomes -12.
    return ToInt((double)x * MenuSystem.width / MENU_SPACE_WIDTH + 0.5);
}

int32_t menu_ToScreenY(int32_t y)
{
    return ToInt((double)y * MenuSystem.height / MENU_SPACE_HEIGHT + 0.5);
}

int32_t menu_FromScreenX(int32_t x)
{
    // The product is taken in 64 bits and the quotient is cut, not rounded: at a scale of 1.25,
    // pixel 13 goes back to 10. With a width of 0 x passes through, which avoids dividing by zero.
    return MenuSystem.width > 0 ? (int32_t)((int64_t)x * MENU_SPACE_WIDTH / MenuSystem.width) : x;
}

int32_t menu_FromScreenY(int32_t y)
{
    return MenuSystem.height > 0 ? (int32_t)((int64_t)y * MENU_SPACE_HEIGHT / MenuSystem.height) : y;
}

// ---- fonts -----------------------------------------------------------------------------

void menu_DestroyFont(void* record)
{
    MenuFont* f = (MenuFont*)record;
    if (f->font) {
        gfont_ReleasePages((GFont*)f->font);
        gfont_Destroy((GFont*)f->font);
        f->font = nullptr;
    }
}

// ---- sounds ----------------------------------------------------------------------------

void menu_SetSoundHook(MenuSoundHook hook)
{
    Menu.sound.play = hook;
}

void menu_PlaySound(const char* name)
{
    if (!name || !name[0] || !Menu.sound.play) return;
    // The hook is called even when no set is loaded, with null in its place.
    Menu.sound.play(name, Menu.sound.loaded ? Menu.sound.triggers : nullptr);
}

void menuscreen_LoadSounds()
{
    // One static set serves every load, so the old one is freed before it is filled again.
    sndtrig_FreeSet(&s_menuTriggers);
    Menu.sound.triggers = &s_menuTriggers;
    Menu.sound.loaded = Menu.sound.file[0] ? sndtrig_Load(Menu.sound.file, &s_menuTriggers) : 0;
    if (Menu.sound.loaded && Menu.sound.start[0]) menu_PlaySound(Menu.sound.start);
}

void menu_PlayNewScreenSound()
{
    MenuScreenState.newScreenSounds++;
    if (Menu.sound.newScreen[0]) menu_PlaySound(Menu.sound.newScreen);
}

// ---- life cycle ------------------------------------------------------------------------

static void DestroyFamilies(bool trace)
{
    // Windows first: their child arrays share records with the families.
    for (int32_t i = 0; i < Menu.windows.count; i++) {
        MenuWindow* w = (MenuWindow*)Menu.windows.entries[i].record;
        if (w) FreeChildList(&w->children);
    }
    struct Family
    {
        MenuPrimitiveList* list;
        const char* label;
    } const families[] = {
        { &Menu.windows, "WND" },
        { &Menu.colours, "RGB" },
        { &Menu.fonts, "FONT" },
        { &Menu.texts, "TEXT" },
        { &Menu.strings, "STRING_RESOURCE" },
        { &Menu.images, "IMAGE" },
        { &Menu.sprites, "SPRITE" },
        { &Menu.cursors, "CURSOR" },
        { &Menu.buttons, "BUTTON" },
        { &Menu.scrollBars, "SCROLLBAR" },
        { &Menu.elements, "ELEMENTS" },
        { &Menu.screenItems, "SCREEN" },
    };
    for (const Family& f : families) {
        // Pictures go whatever marks they carry.
        if (f.list == &Menu.images)
            for (int32_t i = 0; i < f.list->count; i++)
                ((MenuImage*)f.list->entries[i].record)->keepMark = 0;
        const int32_t n = menu_DestroyList(f.list);
        if (trace) menu_Trace("[%s] - %d primatives were destroyed.", f.label, (int)n);
        if (f.list == &Menu.scrollBars) {
            // Templates are in no primitive list, so they are freed by hand, reading next before
            // the node goes.
            while (Menu.scrollTemplates) {
                MenuScrollTemplate* next = Menu.scrollTemplates->next;
                mem_Free(Menu.scrollTemplates);
                Menu.scrollTemplates = next;
            }
        }
    }
    sndtrig_FreeSet(&s_menuTriggers);
    // The sound hook is set by the program through menu_SetSoundHook, so it outlives the rest of
    // the sound settings.
    const MenuSoundHook play = Menu.sound.play;
    Menu.sound = {};
    Menu.sound.play = play;
}

int32_t menu_Init(int32_t width, int32_t height)
{
    // Frees what an earlier menu may have left, so a second menu_Init needs no menu_Shutdown
    // before it.
    DestroyFamilies(false);
    menutext_Reset();
    const MenuSoundHook play = Menu.sound.play;
    MenuSystem = {};
    Menu.sound.play = play;
    // A size of 0 or less falls back to the menu space itself, giving a scale of 1 and keeping the
    // divisions below away from zero.
    MenuSystem.width = width > 0 ? width : MENU_SPACE_WIDTH;
    MenuSystem.height = height > 0 ? height : MENU_SPACE_HEIGHT;
    MenuSystem.scaleX = (float)MenuSystem.width / MENU_SPACE_WIDTH;
    MenuSystem.scaleY = (float)MenuSystem.height / MENU_SPACE_HEIGHT;
    MenuSystem.invScaleX = 1.0f / MenuSystem.scaleX;
    MenuSystem.invScaleY = 1.0f / MenuSystem.scaleY;
    // Our device's standard materials modulate at twice the colour (the
    // HUD halves its colours for the same reason).
    MenuSystem.halveColours = 1;
    input_CenterCursor();
    s_up = 0;
    return 1;
}

void menu_Shutdown()
{
    DestroyFamilies(true);
    MenuSystem.pump = nullptr;
    MenuSystem.render = nullptr;
    // These may point at records just freed, so they are cleared before a later frame can follow
    // them.
    MenuSystem.focusedText = nullptr;
    MenuSystem.textEntryActive = 0;
    MenuSystem.lastPressed = nullptr;
    MenuSystem.cursor = nullptr;
    menutext_Reset();
    MenuStopFlag = 1;
    s_up = 0;
}

int32_t menu_IsUp()
{
    return s_up;
}

void menu_BlockInput(int32_t blocked)
{
    // textEntryActive goes along with the block because menu_Update passes no keys to the buttons
    // while it is set. Unblocking therefore clears it as well.
    MenuSystem.inputBlocked = blocked;
    MenuSystem.textEntryActive = blocked;
}

// ---- binding ---------------------------------------------------------------------------

void menu_BindCallbacks(const MenuCallbackEntry* table)
{
    // The table ends at a row whose name is null or empty. If a name occurs twice, the later row
    // wins for items and images.
    for (const MenuCallbackEntry* row = table; row && row->name && row->name[0]; row++) {
        for (int32_t i = 0; i < Menu.screenItems.count; i++) {
            MenuScreenItem* it = (MenuScreenItem*)Menu.screenItems.entries[i].record;
            switch (it->type) {
            // Where the callback's name is kept depends on the item type: in its name, its data or
            // its scrollCallback.
            case MENU_ITEM_INIT:
            case MENU_ITEM_PUMP:
            case MENU_ITEM_UNINIT:
            case MENU_ITEM_RENDER:
                if (str_ICmp(it->name, row->name) == 0) it->callback = row->function;
                break;
            case MENU_ITEM_BMS:
            case MENU_ITEM_CINE:
                if (str_ICmp(it->data, row->name) == 0) it->callback = row->function;
                break;
            case MENU_ITEM_SCROLL:
                if (str_ICmp(it->scrollCallback, row->name) == 0) it->callback = row->function;
                break;
            default:
                break;
            }
        }
        for (int32_t i = 0; i < Menu.images.count; i++) {
            MenuImage* im = (MenuImage*)Menu.images.entries[i].record;
            if (str_ICmp(im->renderName, row->name) == 0) im->render = row->function;
            if (str_ICmp(im->initName, row->name) == 0) im->init = row->function;
            if (str_ICmp(im->uninitName, row->name) == 0) im->uninit = row->function;
        }
    }
    menubutton_Bind(table);
    // Only after the whole table has been tried is a callback known to be missing. It is traced
    // and left null, and opening, closing, updating and rendering test for null before they call.
    for (int32_t i = 0; i < Menu.screenItems.count; i++) {
        const MenuScreenItem* it = (const MenuScreenItem*)Menu.screenItems.entries[i].record;
        if (it->callback) continue;
        switch (it->type) {
        case MENU_ITEM_SCROLL:
            menu_Trace("ERROR - [SCREEN] SCROLL callback function (%s) not found.", it->scrollCallback);
            break;
        case MENU_ITEM_INIT:
            menu_Trace("ERROR - [SCREEN] MENUINIT callback function (%s) not found.", it->name);
            break;
        case MENU_ITEM_PUMP:
            menu_Trace("ERROR - [SCREEN] CODEPUMP callback function (%s) not found.", it->name);
            break;
        case MENU_ITEM_UNINIT:
            menu_Trace("ERROR - [SCREEN] MENUUNINIT callback function (%s) not found.", it->name);
            break;
        case MENU_ITEM_BMS:
            menu_Trace("ERROR - [SCREEN] BMS callback function (%s) not found.", it->data);
            break;
        case MENU_ITEM_CINE:
            menu_Trace("ERROR - [SCREEN] CINE callback function (%s) not found.", it->data);
            break;
        default:
            break;
        }
    }
    s_up = 1;
}

// ---- windows ---------------------------------------------------------------------------

static void ForEachChildSprite(MenuWindow* w, bool acquire)
{
    for (int32_t i = 0; i < w->children.count; i++) {
        const MenuPrimitiveEntry* e = &w->children.entries[i];
        if (e->family != MENU_FAMILY_SPRITE) continue;
        MenuSprite* s = (MenuSprite*)e->record;
        // Looked up by name at first use and then kept, so the image may be defined after the
        // sprite that names it.
        if (!s->image) s->image = menu_FindImage(s->imageName);
        if (acquire)
            menu_AcquireImage(s->image);
        else
            menu_ReleaseImage(s->image);
    }
}

int32_t menu_ShowWindow(const char* name)
{
    MenuWindow* w = menu_FindWindow(name);
    if (!w) return 0;
    // Showing a window twice must not take its pictures twice, or one menu_HideWindow would leave
    // them held.
    if (w->visible) return 1;
    if (!w->image) w->image = menu_FindImage(w->imageName);
    menu_AcquireImage(w->image);
    ForEachChildSprite(w, true);
    w->visible = 1;
    return 1;
}

int32_t menu_HideWindow(const char* name)
{
    MenuWindow* w = menu_FindWindow(name);
    // Only a visible window holds its pictures, so hiding a hidden one must release nothing.
    if (!w || !w->visible) return 0;
    menu_ReleaseImage(w->image);
    ForEachChildSprite(w, false);
    w->visible = 0;
    return 1;
}

// ---- screens ---------------------------------------------------------------------------

static MenuScreenItem* Item(int32_t i)
{
    return (MenuScreenItem*)Menu.screenItems.entries[i].record;
}

static bool OfScreen(const MenuScreenItem* it, const char* name)
{
    return str_ICmp(it->screen, name) == 0;
}

// Works in passes over the items, so that INIT callbacks find the screen's windows shown wherever
// they stand in the list. Windows, cursor, music and frame callbacks come first, then INIT
// callbacks, button groups, scroll bars and the picture sweep. Returns MenuStopFlag, nonzero when
// the open was stopped.
int32_t menu_OpenScreen(const char* name, int32_t defaultCount)
{
    if (!name) name = "";
    str_Copy(MenuScreenState.openScreen, sizeof MenuScreenState.openScreen, name);
    MenuScreenState.openValue = defaultCount;
    MenuStopFlag = 0;
    for (int32_t i = 0; i < Menu.screenItems.count; i++) {
        MenuScreenItem* it = Item(i);
        if (!OfScreen(it, name)) continue;
        switch (it->type) {
        case MENU_ITEM_WND:
            menu_ShowWindow(it->name);
            break;
        case MENU_ITEM_MUSICVARNUM:
            music_SetVar(it->number, it->value);
            break;
        case MENU_ITEM_CURSOR:
            menu_ShowCursor(it->name);
            break;
        case MENU_ITEM_PUMP: {
            MenuSystem.pump = it->callback;
            // The period times 60 gives ticks, so 0.5 gives 30. Zero, negative or too large
            // periods become 0, which menu_Update takes as every frame; the 4.0e9 limit keeps the
            // cast inside 32 bits.
            const float ticks = it->period * 60.0f;
            MenuSystem.pumpPeriod = ticks > 0.0f && ticks < 4.0e9f ? (uint32_t)ticks : 0;
            // Set one period back, so that the pump is due at the first update instead of one
            // period later.
            MenuSystem.pumpNext = sys_GetTickCounter() - MenuSystem.pumpPeriod;
            break;
        }
        case MENU_ITEM_RENDER:
            MenuSystem.render = it->callback;
            break;
        case MENU_ITEM_BMS:
        case MENU_ITEM_CINE:
            if (it->callback) it->callback((void*)it->name, 0);
            break;
        default:
            break;
        }
        if (MenuStopFlag) return MenuStopFlag;
    }
    for (int32_t i = 0; i < Menu.screenItems.count; i++) {
        MenuScreenItem* it = Item(i);
        if (!OfScreen(it, name) || it->type != MENU_ITEM_INIT) continue;
        if (it->callback) it->callback(it, 0);
        if (MenuStopFlag) return MenuStopFlag;
    }
    // Follows the INIT callbacks so that it works on whatever they have changed.
    menubutton_Refresh();
    for (int32_t i = 0; i < Menu.screenItems.count; i++) {
        MenuScreenItem* it = Item(i);
        if (OfScreen(it, name) && it->type == MENU_ITEM_GROUP) menu_SelectGroupDefault(it->number, it->data);
    }
    // Scroll bars: a bar without a callback takes the total an earlier bar
    // of this open answered, or the default count.
    int32_t total = defaultCount;
    for (int32_t i = 0; i < Menu.screenItems.count; i++) {
        MenuScreenItem* it = Item(i);
        if (!OfScreen(it, name) || it->type != MENU_ITEM_SCROLL) continue;
        // Bars are registered anew at each open, which resets position and colours. One whose
        // buttons are missing or out of line is skipped.
        MenuScrollBar* bar = menulist_Register(it);
        if (!bar) continue;
        bar->thumbColour = it->thumbColour;
        bar->borderColour = it->borderColour;
        // Position -1 asks the callback for its total, as real positions start at 0. If the first
        // bar answers 30 and the second has no callback, the second gets 30 too.
        // menu_SetScrollItems then tells the callback its position.
        if (it->callback) total = it->callback(bar, -1);
        menu_SetScrollItems(bar->name, total);
    }
    // Last, because by now the new screen holds its pictures, and those it shares with the old one
    // need no reload.
    menuimage_Sweep();
    return MenuStopFlag;
}

void menu_CloseScreen(const char* name)
{
    if (!name) name = "";
    // Dropped before the UNINIT callbacks, so that no later frame calls into what those tear down.
    MenuSystem.pump = nullptr;
    MenuSystem.pumpPeriod = MenuSystem.pumpNext = 0;
    MenuSystem.render = nullptr;
    // UNINIT callbacks run while the windows are still shown and their pictures held.
    for (int32_t i = 0; i < Menu.screenItems.count; i++) {
        MenuScreenItem* it = Item(i);
        if (OfScreen(it, name) && it->type == MENU_ITEM_UNINIT && it->callback) it->callback(it, 0);
    }
    // Must come before the windows hide: hiding releases their pictures, and only held ones are
    // marked.
    menuimage_MarkHeld();
    for (int32_t i = 0; i < Menu.screenItems.count; i++) {
        MenuScreenItem* it = Item(i);
        if (!OfScreen(it, name)) continue;
        if (it->type == MENU_ITEM_WND) menu_HideWindow(it->name);
        if (it->type == MENU_ITEM_CURSOR) menu_HideCursor();
    }
    // Another screen may have been opened since; its name must survive the closing of this one.
    if (str_ICmp(MenuScreenState.openScreen, name) == 0) {
        MenuScreenState.openScreen[0] = 0;
        MenuScreenState.openValue = 0;
    }
}

// ---- frames ----------------------------------------------------------------------------

void menu_Update()
{
    MenuSystem.frames++;
    MenuStopFlag = 0;
    const int32_t mx = menu_FromScreenX(Mouse.x);
    const int32_t my = menu_FromScreenY(Mouse.y);
    const int32_t down = (Mouse.buttons & MK_LBUTTON) != 0;
    for (int32_t i = 0; i < Menu.windows.count && !MenuStopFlag; i++) {
        MenuWindow* w = (MenuWindow*)Menu.windows.entries[i].record;
        if (!w->visible) continue;
        for (int32_t k = 0; k < w->children.count; k++)
            if (w->children.entries[k].family == MENU_FAMILY_SPRITE)
                menu_AnimateSprite((MenuSprite*)w->children.entries[k].record);
        menubutton_Mouse(w, mx, my, down);
        for (int32_t k = 0; k < w->children.count && !MenuStopFlag; k++)
            if (w->children.entries[k].family == MENU_FAMILY_SCROLLBAR)
                menulist_Mouse(w, (MenuScrollBar*)w->children.entries[k].record);
    }
    if (!MenuStopFlag) {
        // A focused text takes the keys for itself; with textEntryActive set but no text focused,
        // neither texts nor buttons get them.
        if (MenuSystem.focusedText)
            menutext_Keys();
        else if (!MenuSystem.textEntryActive)
            menubutton_Key();
    }
    // Runs even when a callback has stopped the frame; the cursor and the pump do not.
    menubutton_EndFrame(down);
    if (MenuStopFlag) return;
    menu_UpdateCursor();
    if (MenuSystem.pump) {
        // The unsigned subtraction survives the counter's wrap: with pumpNext 0xFFFFFFF0 and now
        // 0x10 it gives 32, so the pump is due.
        const uint32_t now = sys_GetTickCounter();
        // Wrap-safe: "passed" is a positive difference.
        if ((int32_t)(now - MenuSystem.pumpNext) > 0 || MenuSystem.pumpPeriod == 0) {
            MenuSystem.pump(nullptr, (int32_t)now);
            // Counted from now, not from the time that was due, so a slow frame leads to one late
            // call rather than a burst.
            MenuSystem.pumpNext = now + MenuSystem.pumpPeriod;
        }
    }
}

static void DrawWindow(MenuWindow* w)
{
    if (w->image) menu_DrawImageCell(w->image, w->x, w->y, w->width, w->height, 0, 0);
    for (int32_t k = 0; k < w->children.count; k++) {
        const MenuPrimitiveEntry* e = &w->children.entries[k];
        if (e->family == MENU_FAMILY_SPRITE) menu_DrawSprite((MenuSprite*)e->record, w->x, w->y);
    }
    // Buttons, then texts, then scroll bars, each in creation order.
    const int32_t kinds[3] = { MENU_FAMILY_BUTTON, MENU_FAMILY_TEXT, MENU_FAMILY_SCROLLBAR };
    for (const int32_t kind : kinds)
        for (int32_t k = 0; k < w->children.count; k++) {
            const MenuPrimitiveEntry* e = &w->children.entries[k];
            if (e->family != kind) continue;
            if (kind == MENU_FAMILY_BUTTON) menubutton_Draw(w, (MenuButton*)e->record);
            if (kind == MENU_FAMILY_TEXT) menutext_Draw(w, (MenuText*)e->record);
            if (kind == MENU_FAMILY_SCROLLBAR) menulist_Draw(w, (MenuScrollBar*)e->record);
        }
}

// One pass per zorder, lowest first, so higher windows cover lower ones; equal ones go in creation
// order. A window whose zorder lies outside 0 to MENU_MAX_ZORDER is not drawn.
void menu_RenderWindows()
{
    for (int32_t z = 0; z <= MENU_MAX_ZORDER; z++)
        for (int32_t i = 0; i < Menu.windows.count; i++) {
            MenuWindow* w = (MenuWindow*)Menu.windows.entries[i].record;
            if (w->visible && w->zorder == z) DrawWindow(w);
        }
}

void menu_Render()
{
    MenuSystem.renders++;
    menu_RenderWindows();
    // The screen's RENDER callback paints over the windows but under the cursor.
    if (MenuSystem.render) MenuSystem.render(nullptr, 0);
    menu_DrawCursor();
}
