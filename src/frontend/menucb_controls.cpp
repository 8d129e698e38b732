// The controls screens' rows: the remap list, the key maps and the mouse
// sensitivity sliders, handed to the key maps (keymap.h).
#include <cstdlib>

#include "core/kbdevice.h"
#include "frontend/keymap.h"
#include "frontend/keys.h"
#include "frontend/menubutton.h"
#include "frontend/menucallback.h"

enum
{
    MOUSE_SLIDER_MAX = 507,
    SCOPE_SLIDER_MAX = 255,
};

static MenuButton* Button(void* target)
{
    return (MenuButton*)target;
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
    return 0;
}

int32_t menucb_KeySelectControl(void* target, int32_t value)
{
    if (value && target) keymap_SelectDevice(atoi(Button(target)->param1));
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
        keymap_StartWait(ListRow(b), WaitKind(value));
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
    keymap_RemapPump();
    return 0;
}

int32_t menucb_KeyKeyListScroll(void*, int32_t value)
{
    if (value == -1) return RemapState.rowCount;
    if (value >= 0) keymap_SetRemapFirstRow(value);
    return 0;
}

int32_t menucb_KeyRestoreDefaults(void* target, int32_t value)
{
    MenuButton* b = Button(target);
    if (!b) return 1;
    if (value) {
        keymap_UseKeyList(b->param2);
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
// position is stored.
static int32_t Slider(MenuScrollBar* bar, int32_t value, int32_t (*setting)(int32_t), int32_t max)
{
    if (value == -1) {
        if (bar) bar->position = setting(-1);
        return max;
    }
    if (value >= 0 && value <= max) setting(value);
    return 0;
}

static int32_t Step(int32_t value, int32_t (*setting)(int32_t), int32_t max)
{
    if (!value) return 1;
    int32_t at = setting(-1) + value;
    setting(at < 0 ? 0 : at > max ? max : at);
    return 1;
}

int32_t menucb_KeyMouseSenseSlider(void* target, int32_t value)
{
    return Slider((MenuScrollBar*)target, value, keymap_MouseSlider, MOUSE_SLIDER_MAX);
}

int32_t menucb_KeyMouseSenseStep(void*, int32_t value)
{
    return Step(value, keymap_MouseSlider, MOUSE_SLIDER_MAX);
}

int32_t menucb_KeyScopeSenseSlider(void* target, int32_t value)
{
    return Slider((MenuScrollBar*)target, value, keymap_ScopeSlider, SCOPE_SLIDER_MAX);
}

int32_t menucb_KeyScopeSenseStep(void*, int32_t value)
{
    return Step(value, keymap_ScopeSlider, SCOPE_SLIDER_MAX);
}
