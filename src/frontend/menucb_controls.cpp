// The controls screens' rows: the remap list, the key maps and the mouse
// sensitivity sliders, handed to the key maps (keymap.h).
//
// The visible rows of the remap list are the TEXTs named by the screen's
// prefix: prefix + i (i 0..9) the row's description, prefix + (10 + i) its
// input for the selected device. While a row waits for its input the menu
// takes no mouse or keys of its own: the screen's pump reads them.
#include <cstdlib>

#include "core/kbdevice.h"
#include "core/str.h"
#include "frontend/frontend.h"
#include "frontend/keymap.h"
#include "frontend/keys.h"
#include "frontend/menubutton.h"
#include "frontend/menucallback.h"
#include "frontend/menutext.h"
#include "frontend/options.h"

enum
{
    MOUSE_SLIDER_MAX = 507,
    SCOPE_SLIDER_MAX = 255,
    SLIDER_TEXT = 8,
};

static MenuButton* Button(void* target)
{
    return (MenuButton*)target;
}

// The buffers of the visible rows' TEXTs: descriptions, then inputs.
static char s_rowTexts[2 * REMAP_VISIBLE][REMAP_TEXT];

static void ShowRows()
{
    static const char* const kHeadings[3] = { "REMAP_Keyboard", "REMAP_Mouse", "REMAP_Joystick" };
    const RemapState_t& s = RemapState;
    for (int32_t i = 0; i < REMAP_VISIBLE; i++) {
        const RemapRow* row = keymap_VisibleRow(i);
        char name[MENU_NAME_SIZE];
        str_Format(name, sizeof name, "%s%d", s.prefix, (int)i);
        str_Copy(s_rowTexts[i], REMAP_TEXT, row ? row->description : "");
        menu_RegisterTextEntry(name, s_rowTexts[i], REMAP_TEXT, nullptr, nullptr);
        str_Format(name, sizeof name, "%s%d", s.prefix, (int)(REMAP_VISIBLE + i));
        keymap_RowText(row, s.device, s_rowTexts[REMAP_VISIBLE + i], REMAP_TEXT);
        menu_RegisterTextEntry(name, s_rowTexts[REMAP_VISIBLE + i], REMAP_TEXT, nullptr, nullptr);
    }
    // The screen's heading names the device (a text whose string is one of
    // the three headings).
    if (s.device >= REMAP_KEYBOARD && s.device <= REMAP_JOYSTICK)
        for (int32_t i = 0; i < Menu.texts.count; i++) {
            MenuText* t = (MenuText*)Menu.texts.entries[i].record;
            for (const char* h : kHeadings)
                if (str_ICmp(t->stringName, h) == 0) {
                    str_Copy(t->stringName, sizeof t->stringName, kHeadings[s.device]);
                    t->string = nullptr;
                    break;
                }
        }
}

// The end of a wait: the menu takes its input again and every button shows
// its state anew (the row that waited goes dark).
static void WaitEnded()
{
    menu_BlockInput(0);
    menubutton_Refresh();
    ShowRows();
}

// The remap list row a button stands for: its PARAM1 counts from the first
// visible row.
static int32_t ListRow(const MenuButton* b)
{
    return RemapState.firstRow + atoi(b->param1);
}

int32_t menucb_KeyInitRemapScreen(void* target, int32_t)
{
    const MenuScreenItem* item = (const MenuScreenItem*)target;
    keymap_InitRemapScreen(item ? item->data : "");
    menu_BlockInput(0);
    ShowRows();
    return 0;
}

int32_t menucb_KeySelectControl(void* target, int32_t value)
{
    if (value && target) keymap_SelectDevice(atoi(Button(target)->param1));
    if (value) ShowRows();
    return 1;
}

// The row's parameter names the input waited for.
static int32_t WaitKind(int32_t value)
{
    switch (value) {
    case 4:
        return WAIT_MODIFIER;
    case 5:
        return WAIT_MOUSE2;
    case 6:
        return WAIT_JOY;
    case 7:
        return WAIT_JOY2;
    case 8:
        return WAIT_AXIS;
    default:
        return WAIT_BASE_KEY;
    }
}

int32_t menucb_KeyStartRemap(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (!b) return 1;
    if (value) {
        // Until the input comes the menu's own keys and clicks wait too.
        if (keymap_StartWait(ListRow(b), WaitKind(value)) == 0) menu_BlockInput(1);
        return 1;
    }
    // The button of the row being remapped is lit.
    if (b->state != MENU_STATE_DISABLED)
        b->state
            = RemapState.waiting && RemapState.listRow == ListRow(b) ? MENU_STATE_LIT : MENU_STATE_NORMAL;
    return 1;
}

int32_t menucb_KeyRemapPump(void*, int32_t)
{
    if (RemapState.waiting && keymap_RemapPump()) WaitEnded();
    return 0;
}

int32_t menucb_KeyKeyListScroll(void*, int32_t value)
{
    if (value == -1) return RemapState.rowCount;
    if (value >= 0) {
        keymap_SetRemapFirstRow(value);
        ShowRows();
    }
    return 0;
}

int32_t menucb_KeyRestoreDefaults(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (!b) return 1;
    if (value) {
        keymap_UseKeyList(b->param2);
        ShowRows();
        return 1;
    }
    // A key list the machine cannot offer is shown neither named nor usable.
    if (!keymap_KeyListAvailable(b->param2, KbDeviceCover)) {
        b->state = MENU_STATE_DISABLED;
        b->stringName[0] = 0;
        b->string = nullptr;
    }
    return 1;
}

int32_t menucb_KeyMapListScroll(void*, int32_t value)
{
    if (value == -1) return DefaultBindingCount;
    if (value >= 0) keymap_ScrollMapList(value - RemapState.mapFirstRow);
    return 0;
}

int32_t menucb_KeyMapListStep(void*, int32_t value)
{
    if (value) keymap_ScrollMapList(value);
    return 1;
}

// The sliders: -1 asks for the position to show and answers the range; a
// position is stored. The value shows in the TEXT the bar names ("%3i").
static char s_sliderTexts[2][SLIDER_TEXT];

static void ShowValue(MenuScrollBar* bar, char* buffer, int32_t value)
{
    if (!bar || !bar->target[0]) return;
    str_Format(buffer, SLIDER_TEXT, "%3i", (int)value);
    menu_RegisterTextEntry(bar->target, buffer, SLIDER_TEXT, nullptr, nullptr);
}

static int32_t Slider(MenuScrollBar* bar, int32_t value, int32_t (*setting)(int32_t), int32_t max)
{
    if (value == -1) {
        if (bar) bar->position = setting(-1);
        return max;
    }
    if (value >= 0 && value <= max) setting(value);
    return 0;
}

// An arrow beside a slider moves the slider, which stores the position; an
// arrow without one stores the step itself.
static int32_t Step(void* target, int32_t value, int32_t (*setting)(int32_t), int32_t max)
{
    if (!value || options_StepSlider(target, value)) return 1;
    int32_t at = setting(-1) + value;
    setting(at < 0 ? 0 : at > max ? max : at);
    return 1;
}

int32_t menucb_KeyMouseSenseSlider(void* target, int32_t value)
{
    MenuScrollBar* bar = (MenuScrollBar*)target;
    const int32_t r = Slider(bar, value, keymap_MouseSlider, MOUSE_SLIDER_MAX);
    // Positions 0..507 are the sensitivities 4..511.
    ShowValue(bar, s_sliderTexts[0], keymap_MouseSlider(-1) + 4);
    return r;
}

int32_t menucb_KeyMouseSenseStep(void* target, int32_t value)
{
    return Step(target, value, keymap_MouseSlider, MOUSE_SLIDER_MAX);
}

int32_t menucb_KeyScopeSenseSlider(void* target, int32_t value)
{
    MenuScrollBar* bar = (MenuScrollBar*)target;
    const int32_t r = Slider(bar, value, keymap_ScopeSlider, SCOPE_SLIDER_MAX);
    ShowValue(bar, s_sliderTexts[1], keymap_ScopeSlider(-1));
    return r;
}

int32_t menucb_KeyScopeSenseStep(void* target, int32_t value)
{
    return Step(target, value, keymap_ScopeSlider, SCOPE_SLIDER_MAX);
}
