/*
 * Keeps a linked list of DirectInput game controllers and turns the selected one's raw readings
 * into the shared ControllerInput state. input_InitDirectInput starts the library, fills the list
 * and selects the first attached device. After that, input_PollController reads the selected
 * device into its own record, scales the axes, folds the hats into the button bits and publishes
 * the result. The list, its count, the selection and the started flag are shared by the functions
 * here, so freeing the list also drops the selection.
 */
#include "core/joystick.h"

#include <cstdlib>
#include <cstring>

ControllerState ControllerInput;
uint8_t ControllerCaps[8];

static ControllerDevice *s_head, *s_tail, *s_active;
static int32_t s_count;
static int s_directInput; // the DirectInput object exists
// Kept for the devices' cooperative level; SDL has no such notion.
[[maybe_unused]] static HINSTANCE s_instance;
[[maybe_unused]] static HWND s_window;
static int32_t s_initialised;

enum : int32_t
{
    DEAD_ZONE = 0x800,
    HAT_BITS = 128,
};

// A failed library start still returns 0 and counts as initialised; the list is then empty and
// nothing is selected. s_directInput must be set before the enumeration, because
// input_EnumControllers and input_CreateController both test it.
int input_InitDirectInput(HINSTANCE instance, HWND window)
{
    if (s_initialised) input_ReleaseDirectInput();
    s_instance = instance;
    s_window = window;
    input_SelectController(nullptr);
    input_ClearControllerState();
    s_directInput = dinput_Create() == 0;
    input_EnumControllers();
    input_SelectController(input_FirstPresentController());
    s_initialised = 1;
    return 0;
}

void input_ReleaseDirectInput()
{
    if (!s_initialised) return;
    input_FreeControllers();
    // The devices are already released here, ahead of the DirectInput object they came from.
    if (s_directInput) dinput_Release();
    s_directInput = 0;
    s_initialised = 0;
}

int input_EnumControllerProc(const DIDEVICEINSTANCE* d, void*)
{
    input_CreateController(
        CTRL_KIND_DIRECTINPUT, d->tszInstanceName, d->tszProductName, &d->guidInstance, &d->guidProduct, -1);
    return 1;
}

void input_EnumControllers()
{
    // Freeing first keeps a second enumeration from listing devices twice. It also drops the
    // selection, so a controller has to be selected again afterwards.
    input_FreeControllers();
    // Without DirectInput there would be the multimedia joysticks; this
    // system has no such interface, so the list stays empty.
    if (!s_directInput) return;
    enum
    {
        MAX_LISTED = 16
    };
    DIDEVICEINSTANCE found[MAX_LISTED];
    const int32_t n = dinput_EnumGameControllers(found, MAX_LISTED);
    for (int32_t i = 0; i < n; i++)
        input_EnumControllerProc(&found[i], nullptr);
}

static void ResetReadings(ControllerDevice* c)
{
    for (uint32_t& h : c->hats)
        h = 0xFFFF;
    memset(c->buttons, 0, sizeof c->buttons);
    // Centred, not 0: a raw 0 is full deflection, and a stick that stops
    // answering must not hold the aircraft hard over or walk the soldier.
    c->x = c->y = c->rx = c->ry = c->rudder = 0x8000;
    c->throttle = 1023;
}

static void Append(ControllerDevice* c)
{
    c->next = nullptr;
    c->previous = s_tail;
    if (s_tail)
        s_tail->next = c;
    else
        s_head = c;
    s_tail = c;
    s_count++;
}

// Returns NULL, with nothing added to the list, when an argument is unusable, the device cannot be
// opened or memory runs out. A device that opens but is not attached is still listed, without
// CTRL_PRESENT.
ControllerDevice* input_CreateController(int32_t kind, const char* name, const char* product,
    const DiGuid* instanceId, const DiGuid* productId, int32_t joystickNumber)
{
    if (!name || !product) return nullptr;
    // Kind 2 would be a multimedia joystick: none exist here.
    if (kind != CTRL_KIND_DIRECTINPUT || !s_directInput || !instanceId || !productId) return nullptr;
    DiDevice* device = dinput_CreateDevice(*instanceId);
    if (!device) return nullptr;
    // Both lengths include the terminator, so record and texts share one block and a single free
    // releases them.
    const size_t nameLen = strlen(name) + 1, productLen = strlen(product) + 1;
    ControllerDevice* c = (ControllerDevice*)calloc(1, sizeof(ControllerDevice) + nameLen + productLen);
    if (!c) {
        dinput_ReleaseDevice(device);
        return nullptr;
    }
    c->kind = kind;
    c->name = c->texts;
    memcpy(c->name, name, nameLen);
    c->product = c->texts + nameLen;
    memcpy(c->product, product, productLen);
    c->instanceId = *instanceId;
    c->productId = *productId;
    c->joystickNumber = -1; // only multimedia joysticks have a number
    (void)joystickNumber;
    c->device = device;
    ResetReadings(c);
    Append(c);
    DIDEVCAPS caps;
    if (dinput_GetCapabilities(device, &caps) == DI_OK && (caps.dwFlags & DIDC_ATTACHED)) {
        c->capabilities |= CTRL_PRESENT;
        if (dinput_HasObject(device, DIJOFS_SLIDER0)) c->capabilities |= CTRL_THROTTLE;
        if (dinput_HasObject(device, DIJOFS_RZ)) c->capabilities |= CTRL_RUDDER;
        // Hat offsets step by 4 bytes, one 32-bit value each; hat 2 sets 0x8 << 2 = 0x20.
        for (uint32_t h = 0; h < 4; h++)
            if (dinput_HasObject(device, DIJOFS_POV0 + 4 * h)) c->capabilities |= CTRL_HAT0 << h;
        if (caps.dwFlags & DIDC_FORCEFEEDBACK) c->capabilities |= CTRL_FORCE_FEEDBACK;
    }
    return c;
}

void input_FreeControllers()
{
    while (s_head) {
        ControllerDevice* c = s_head;
        // Deselected before the record is freed, so s_active never points at released memory.
        if (c == s_active) input_SelectController(nullptr);
        s_head = c->next;
        if (s_head)
            s_head->previous = nullptr;
        else
            s_tail = nullptr;
        s_count--;
        if (c->device) {
            dinput_Unacquire(c->device);
            dinput_ReleaseDevice(c->device);
        }
        free(c);
    }
}

ControllerDevice* input_FirstPresentController()
{
    for (ControllerDevice* c = s_head; c; c = c->next)
        if (c->capabilities & CTRL_PRESENT) return c;
    return nullptr;
}

// Does not touch the device; NULL deselects. Capabilities 0x0B, for example, set bytes 0, 1 and 3.
void input_SelectController(ControllerDevice* c)
{
    memset(ControllerCaps, 0, sizeof ControllerCaps);
    s_active = c;
    if (!c) return;
    for (int b = 0; b < 8; b++)
        ControllerCaps[b] = (c->capabilities >> b) & 1;
}

void input_RefreshController(ControllerDevice* c)
{
    if (!c) return;
    // Reset before any early return, so a device that is absent or fails to answer reads as
    // centred with no buttons down.
    ResetReadings(c);
    if (!(c->capabilities & CTRL_PRESENT) || !c->device) return;
    // DI_NOEFFECT means the device was already acquired, which is as good as DI_OK.
    const HRESULT acquired = dinput_Acquire(c->device);
    if (acquired != DI_OK && acquired != DI_NOEFFECT) return;
    if (dinput_Poll(c->device) != DI_OK) return;
    DIJOYSTATE2 s;
    if (dinput_GetDeviceState(c->device, &s) != DI_OK) return;
    for (int i = 0; i < 128; i++)
        if (s.rgbButtons[i] & 0x80) c->buttons[i >> 5] |= 1u << (i & 31);
    for (int h = 0; h < 4; h++)
        if (c->capabilities & (CTRL_HAT0 << h)) c->hats[h] = s.rgdwPOV[h];
    c->x = s.lX;
    c->y = s.lY;
    c->throttle = s.rglSlider[0];
    c->rx = s.lRx;
    c->ry = s.lRy;
    c->rudder = s.lRz;
    c->z = s.lZ;
    c->slider1 = s.rglSlider[1];
}

// Readings 30720..34816 give 0. Beyond them the dead zone is subtracted first, so the value grows
// from 0 without a jump: raw 0 becomes -32768, then -30720, then -1023, and raw 65535 ends at
// 1023.
int32_t input_ScaleAxis(int32_t raw)
{
    int32_t a = raw - 0x8000;
    if (a < 0)
        a = a + DEAD_ZONE < 0 ? a + DEAD_ZONE : 0;
    else if (a > 0)
        a = a - DEAD_ZONE > 0 ? a - DEAD_ZONE : 0;
    // 2182 / 65536 maps the remaining half-range 0x7800 onto 1023.
    return (int32_t)((2182 * (int64_t)a + 0x8000) >> 16);
}

static int32_t Low16SignExtended(int32_t v)
{
    return (int32_t)(int16_t)(uint16_t)(v & 0xFFFF);
}

void input_PollController()
{
    if (!s_active) {
        input_ClearControllerState();
        return;
    }
    ControllerDevice* c = s_active;
    input_RefreshController(c);
    if (!(c->capabilities & CTRL_PRESENT)) {
        input_ClearControllerState();
        return;
    }
    // Fills words 0..3 only; word 4, bits 128 and up, belongs to the hats.
    memcpy(ControllerInput.buttons, c->buttons, sizeof c->buttons);
    for (int h = 0; h < 4; h++)
        if (c->capabilities & (CTRL_HAT0 << h)) input_PovToButtons(c->hats[h], HAT_BITS + 4 * h);
    const int32_t raw[6] = { c->x, c->y, c->throttle, c->rudder, c->rx, c->ry };
    // The mask keeps a negative value as its 16-bit pattern: -1023 is stored as 0xFC01, so readers
    // must sign-extend the low half.
    for (int i = 0; i < 6; i++)
        ControllerInput.axes[i] = input_ScaleAxis(raw[i]) & 0xFFFF;
    ControllerInput.rawZ = Low16SignExtended(c->z);
    ControllerInput.rawSlider1 = Low16SignExtended(c->slider1);
    // Must follow the button and hat updates: a latch survives only while its button is held, so
    // the next press counts as new.
    for (int k = 0; k < 5; k++)
        ControllerInput.latched[k] &= ControllerInput.buttons[k];
}

void input_ClearControllerState()
{
    memset(&ControllerInput, 0, sizeof ControllerInput);
}

void input_SetControllerButton(int32_t bit)
{
    if (bit >= 0 && bit < 160) ControllerInput.buttons[bit >> 5] |= 1u << (bit & 31);
}

void input_ClearControllerButton(int32_t bit)
{
    if (bit >= 0 && bit < 160) ControllerInput.buttons[bit >> 5] &= ~(1u << (bit & 31));
}

// Writes four bits from b on: up, down, left, right. Diagonals set two, so 4500 gives up and
// right.
void input_PovToButtons(uint32_t direction, int32_t b)
{
    enum
    {
        UP = 1,
        DOWN = 2,
        LEFT = 4,
        RIGHT = 8
    };
    const int32_t d = (int32_t)direction;
    int bits;
    // Tested first, since a centred 0xFFFF would otherwise fall through to the last case and read
    // as up.
    if ((direction & 0xFFFF) == 0xFFFF)
        bits = 0;
    else if (d <= 2200)
        bits = UP;
    else if (d <= 6800)
        bits = UP | RIGHT;
    else if (d <= 11200)
        bits = RIGHT;
    else if (d <= 15000)
        bits = DOWN | RIGHT;
    else if (d <= 20200)
        bits = DOWN;
    else if (d <= 24800)
        bits = DOWN | LEFT;
    else if (d <= 29200)
        bits = LEFT;
    else if (d <= 33800)
        bits = UP | LEFT;
    else
        bits = UP;
    // Clearing the unset directions matters as much as setting the others, or a hat that moved
    // would keep its old direction pressed.
    for (int i = 0; i < 4; i++) {
        if (bits & (1 << i))
            input_SetControllerButton(b + i);
        else
            input_ClearControllerButton(b + i);
    }
}

ControllerDevice* input_FirstController()
{
    return s_head;
}

ControllerDevice* input_ActiveController()
{
    return s_active;
}

int32_t input_ControllerCount()
{
    return s_count;
}

int input_HasDirectInput()
{
    return s_directInput;
}
