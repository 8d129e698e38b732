// Game controllers and their force feedback in the shape DirectInput 8 gave
// them, over SDL2's joystick, game-controller and haptic interfaces.
//
// Axes read 0..65535 with 0x8000 as the centre and hats in hundredths of a
// degree clockwise from forward (0xFFFFFFFF centred), as DirectInput reports
// them by default. A game controller (a pad SDL knows the layout of) gives
// its left stick as X/Y, its right stick as Rx/Ry, its triggers as buttons 1
// (right) and 2 (left) and its D-pad as hat 0; any other joystick gives its
// axes in the order X, Y, slider 0, Rz, Rx, Ry, Z, slider 1.
#pragma once
#include <cstdint>

#include "platform/win32/win32.h"

typedef int32_t HRESULT;

struct DiGuid
{
    uint8_t bytes[16];
};

struct DIDEVICEINSTANCE
{
    DiGuid guidInstance, guidProduct;
    char tszInstanceName[260];
    char tszProductName[260];
};

// The extended joystick state, 272 bytes.
struct DIJOYSTATE2
{
    LONG lX, lY, lZ, lRx, lRy, lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4];
    BYTE rgbButtons[128];
    LONG lVX, lVY, lVZ, lVRx, lVRy, lVRz, rglVSlider[2];
    LONG lAX, lAY, lAZ, lARx, lARy, lARz, rglASlider[2];
    LONG lFX, lFY, lFZ, lFRx, lFRy, lFRz, rglFSlider[2];
};
static_assert(sizeof(DIJOYSTATE2) == 272, "DIJOYSTATE2 is 272 bytes");

enum : DWORD
{
    DIDC_ATTACHED = 0x1,
    DIDC_FORCEFEEDBACK = 0x100,
    // Data-format offsets of the objects a device may have.
    DIJOFS_X = 0,
    DIJOFS_Y = 4,
    DIJOFS_Z = 8,
    DIJOFS_RX = 12,
    DIJOFS_RY = 16,
    DIJOFS_RZ = 20,
    DIJOFS_SLIDER0 = 24,
    DIJOFS_SLIDER1 = 28,
    DIJOFS_POV0 = 32, // + 4 per hat
};

struct DIDEVCAPS
{
    DWORD dwFlags, dwAxes, dwButtons, dwPOVs;
};

enum : HRESULT
{
    DI_OK = 0,
    DI_NOEFFECT = 1, // Acquire on a device already acquired
    DIERR_INPUTLOST = (HRESULT)0x8007001E,
    DIERR_NOTACQUIRED = (HRESULT)0x8007000C,
    DIERR_UNSUPPORTED = (HRESULT)0x80004001,
};

// Effect kinds and what a parameter call changes.
enum : DWORD
{
    DIEFT_CONSTANTFORCE = 1,
    DIEFT_SQUARE = 2,
    DIEFT_SINE = 3,
    DIEP_DURATION = 0x1,
    DIEP_DIRECTION = 0x40,
    DIEP_TYPESPECIFICPARAMS = 0x100,
    DIEP_ENVELOPE = 0x80,
    DIEP_START = 0x20000000,
    DIES_NODOWNLOAD = 0x80000000,
    DI_INFINITE = 0xFFFFFFFF,
};

struct DIENVELOPE
{
    DWORD dwAttackLevel, dwAttackTime, dwFadeLevel, dwFadeTime;
};

// One effect's parameters: duration in microseconds (DI_INFINITE), gain and
// magnitudes 0..10000, a Cartesian direction, an optional envelope, and the
// constant magnitude or the periodic wave the kind takes.
struct DIEFFECT
{
    DWORD dwFlags;
    DWORD dwDuration;
    DWORD dwGain;
    DWORD cAxes;
    LONG direction[2];
    const DIENVELOPE* lpEnvelope;
    LONG constantMagnitude;
    DWORD periodicMagnitude;
    LONG periodicOffset;
    DWORD periodicPhase, periodicPeriod;
};

struct DiDevice;
struct DiEffect;

// DirectInput8Create: 0, or -1 when the joystick interface cannot start.
// With KVQ_CONTROLLER=virtual in the environment the virtual controller is
// attached as well.
int dinput_Create();
void dinput_Release();
// The attached game controllers, at most `cap` of them; their count.
int32_t dinput_EnumGameControllers(DIDEVICEINSTANCE* out, int32_t cap);
// The device of an instance enumerated before; NULL when it is gone.
DiDevice* dinput_CreateDevice(const DiGuid& instance);
void dinput_ReleaseDevice(DiDevice* device);
HRESULT dinput_GetCapabilities(DiDevice* device, DIDEVCAPS* caps);
// 1 when the device has the object at that data-format offset.
int dinput_HasObject(DiDevice* device, DWORD offset);
HRESULT dinput_Acquire(DiDevice* device);
HRESULT dinput_Unacquire(DiDevice* device);
HRESULT dinput_Poll(DiDevice* device);
HRESULT dinput_GetDeviceState(DiDevice* device, DIJOYSTATE2* state);

// Force feedback (devices whose capabilities say DIDC_FORCEFEEDBACK).
HRESULT dinput_SetAutocenter(DiDevice* device, int on);
DiEffect* dinput_CreateEffect(DiDevice* device, DWORD kind, const DIEFFECT* params);
HRESULT dinput_SetEffectParameters(DiEffect* effect, const DIEFFECT* params, DWORD flags);
HRESULT dinput_StartEffect(DiEffect* effect, DWORD iterations, DWORD flags);
void dinput_ReleaseEffect(DiEffect* effect);

// The virtual controller, for a player without a device and for tests: a
// flight stick with X, Y, throttle and rudder, 12 buttons (the trigger is
// button 0) and one hat. Attach answers 0, or -1 when SDL refused it.
int dinput_AttachVirtual();
void dinput_DetachVirtual();
// SDL values: axes -32768..32767, hat SDL_HAT_* bits (1 up, 2 right, 4 down, 8 left).
int dinput_SetVirtualAxis(int axis, int16_t value);
int dinput_SetVirtualButton(int button, int down);
int dinput_SetVirtualHat(int hat, uint8_t bits);
