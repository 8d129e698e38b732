// Game controllers: the list of controllers found at start-up, the active
// one, and its polled state as the player-control code and the controller
// screens read it (axes scaled to -1023..+1023, 160 button bits of which
// 128..143 are the four directions of each of four hat switches).
#pragma once
#include <cstdint>

#include "platform/dinput/dinput.h"
#include "platform/win32/win32.h"

enum : uint32_t
{
    CTRL_PRESENT = 0x1,
    CTRL_THROTTLE = 0x2,
    CTRL_RUDDER = 0x4,
    CTRL_HAT0 = 0x8, // hats 1..3: 0x10, 0x20, 0x40
    CTRL_FORCE_FEEDBACK = 0x80,
};

enum : int32_t
{
    CTRL_KIND_DIRECTINPUT = 1,
    CTRL_KIND_WINMM = 2, // the multimedia joysticks: none on this system
};

// Axis positions 0..65535 with the centre at 0x8000; hats in hundredths of a
// degree clockwise from forward, 0xFFFF in the low half when centred.
struct ControllerDevice
{
    ControllerDevice *next, *previous;
    int32_t kind;
    char* name;
    char* product;
    DiGuid instanceId, productId;
    int32_t joystickNumber; // -1 for DirectInput devices
    uint32_t capabilities;
    int32_t x, y;
    int32_t throttle;
    int32_t rx, ry;
    int32_t rudder;
    int32_t z;
    int32_t slider1;
    uint32_t hats[4];
    uint32_t buttons[4];
    DiDevice* device;
    int32_t rudderOffset;
    char texts[]; // the name, then the product, each zero-terminated
};

// The polled state of the active controller. Each axis is a -1023..+1023
// value kept as a 16-bit pattern in the low half (upper half zero).
struct ControllerState
{
    int32_t axes[6]; // x, y, throttle, rudder, rx, ry
    int32_t rawZ, rawSlider1;
    uint32_t buttons[5];
    uint32_t latched[5]; // set by others to mark a button consumed
};
extern ControllerState ControllerInput;
// One byte per capability bit 0..7 of the active controller (1 when set);
// all 0 when none is active.
extern uint8_t ControllerCaps[8];

int input_InitDirectInput(HINSTANCE instance, HWND window);
void input_ReleaseDirectInput();
void input_EnumControllers();
int input_EnumControllerProc(const DIDEVICEINSTANCE* instance, void* context);
ControllerDevice* input_CreateController(int32_t kind, const char* name, const char* product,
    const DiGuid* instanceId, const DiGuid* productId, int32_t joystickNumber);
void input_FreeControllers();
ControllerDevice* input_FirstPresentController();
void input_SelectController(ControllerDevice* c);
void input_RefreshController(ControllerDevice* c);
void input_PollController();
void input_ClearControllerState();
void input_SetControllerButton(int32_t bit);
void input_ClearControllerButton(int32_t bit);
void input_PovToButtons(uint32_t direction, int32_t firstBit);
// A raw 0..65535 reading scaled as the state holds it (before the 16-bit store).
int32_t input_ScaleAxis(int32_t raw);

// The list, the active controller, whether DirectInput started.
ControllerDevice* input_FirstController();
ControllerDevice* input_ActiveController();
int32_t input_ControllerCount();
int input_HasDirectInput();
