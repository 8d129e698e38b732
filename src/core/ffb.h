// Force feedback on the active game controller: game code writes requests
// into the ForceEffects record (attitude, hits, one-shot jolt triggers,
// rumble contributions); once per Game Loop update ffb_Update turns due
// triggers into jolts, sets the rumble level and lets the triggers decay.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math.h"
#include "platform/dinput/dinput.h"

// 44 bytes. A trigger set to 255 fires its jolt at the next update and then
// counts down by the updates elapsed to 0; a rumble byte adds its share
// while it is non-zero.
struct ForceEffects
{
    int32_t reserved0;
    BinAngle roll, pitch, yaw; // of the player's vehicle
    int32_t hitStrength;
    BinAngle hitDirection;
    int32_t rotorStrength; // mirrored only
    int32_t engineLevel; // 0..0xFFFF
    uint8_t hitTrigger; // 32
    uint8_t triggerR; // 33: backward
    uint8_t triggerF1; // 34: forward, light
    uint8_t triggerW1; // 35: at 120 degrees
    uint8_t triggerW2; // 36: at 240 degrees
    uint8_t rumbleA; // 37: adds 5000
    uint8_t rumbleB; // 38: adds 1000
    uint8_t triggerF2; // 39: forward, strong
    uint8_t rumbleC; // 40: adds 2000
    uint8_t triggerF3; // 41: forward, strong
    uint8_t reserved42[2];
};
static_assert(sizeof(ForceEffects) == 44, "ForceEffects is 44 bytes");
extern ForceEffects ForceRequest;

// The copy outside programs (a motion seat, a feedback utility) follow:
// named shared memory "Korax Corps", the record's 44 bytes little-endian,
// written once per update while a mission runs and zeroed at its end.
enum
{
    FFB_MIRROR_BYTES = 44
};
#define FFB_MIRROR_NAME "Korax Corps"
void ffb_WriteMirror(const ForceEffects* r, uint8_t out[FFB_MIRROR_BYTES]);
// 0, or -1 (out untouched) when fewer than 44 bytes are given.
int ffb_ReadMirror(const uint8_t* in, size_t size, ForceEffects* out);

// The effects created on one controller.
struct FfbEffectSet
{
    FfbEffectSet *next, *previous;
    DiGuid controllerId;
    DiDevice* device;
    DiEffect* steady; // constant force, infinite
    DiEffect* jolt; // constant force
    DiEffect* joltShake; // square wave
    DiEffect* rumble; // sine wave
    DiEffect* vibration; // square wave
    int32_t steadyOk, joltOk, rumbleOk, vibrationOk;
};

void ffb_Init();
void ffb_Update(int32_t now);
void ffb_StopAll();
void ffb_Shutdown();

FfbEffectSet* ffb_CreateDeviceEffects(const DiGuid& controllerId);
void ffb_DestroyDeviceEffects(FfbEffectSet* set);
// Creates the effects on the active controller when it has force feedback:
// 0, or -1 without one.
int ffb_SelectDevice();
void ffb_ReleaseDevice();
void ffb_SetCurrentEffects(FfbEffectSet* set);
FfbEffectSet* ffb_CurrentEffects();

// Magnitudes 0..10000, durations in microseconds (-1 infinite).
void ffb_SetConstantForce(int32_t x, int32_t y);
void ffb_ClearConstantForce();
void ffb_PlayJolt(int32_t x, int32_t y, int32_t duration, int32_t shake);
void ffb_StopJolt();
void ffb_SetRumble(int32_t level);
void ffb_StopRumble();
int32_t ffb_SetVibration(int32_t level, int32_t duration);
void ffb_StopVibration();
void ffb_DeviceStopAll();
// The main window lost (lost != 0) or gained the focus.
void ffb_FocusChanged(int32_t lost);
