/*
 * Turns the shared request record into effects on one force-feedback controller. ffb_SelectDevice
 * builds an effect set, and ffb_SetCurrentEffects copies its pointers into statics that the
 * playing functions use; while a pointer is null, its function does nothing. ffb_Update reads
 * ForceRequest, fires jolts, copies the record to shared memory, ages the triggers and sets the
 * rumble, in that order. ffb_Init opens the shared memory and ffb_Shutdown closes it.
 */
#include "core/ffb.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/bytes.h"
#include "core/joystick.h"
#include "core/settings.h"

ForceEffects ForceRequest;

static uint32_t s_lastUpdate, s_lastRumbleChange;
static HANDLE s_mapping;
static uint8_t* s_view;
static FfbEffectSet *s_setHead, *s_setTail, *s_current;
static ControllerDevice* s_ffbActive; // non-NULL while a force-feedback controller is selected
static int32_t s_effectsPresent;
static int32_t s_steadyOk, s_joltOk, s_rumbleOk, s_vibrationOk;
static DiDevice* s_device;
static DiEffect *s_steady, *s_jolt, *s_joltShake, *s_rumble, *s_vibration;
static int32_t s_lastX, s_lastY, s_lastRumble;

enum : int32_t
{
    FULL = 10000,
    WAVE_PERIOD = 50000, // microseconds
    RUMBLE_EVERY = 15, // updates between rumble changes
};

static int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Truncated length of (x, y), clamped to 0..10000.
static int32_t Magnitude(int32_t x, int32_t y)
{
    if (x == 0 && y == 0) return 0;
    const double m = std::sqrt((double)x * x + (double)y * y);
    // The test comes before the cast because the length of two extreme int32_t values, about
    // 3.04e9, does not fit the result. (3000, 4000) gives 5000; (10000, 10000) has length 14142
    // and gives 10000.
    return m >= (double)FULL ? (int32_t)FULL : (int32_t)m;
}

static DWORD Duration(int32_t d)
{
    return d == -1 ? DI_INFINITE : (DWORD)d;
}

// The description every effect starts from: full gain, two axes, no delay.
static DIEFFECT Base()
{
    DIEFFECT e;
    memset(&e, 0, sizeof e);
    e.dwGain = FULL;
    e.cAxes = 2;
    return e;
}

// A wave without axes: duration (-1 infinite), magnitude, and a fading
// envelope from that magnitude over the duration when `env` is given.
static DIEFFECT Wave(int32_t duration, int32_t magnitude, DIENVELOPE* env)
{
    DIEFFECT e = Base();
    e.cAxes = 0;
    e.dwFlags = 3;
    e.dwDuration = Duration(duration);
    e.periodicMagnitude = (DWORD)magnitude;
    e.periodicPeriod = WAVE_PERIOD;
    // The result points at the caller's env, which must live until the effect parameters have been
    // sent. An infinite wave gets a fade time of 0.
    if (env) {
        *env = { (DWORD)magnitude, 0, 0, duration == -1 ? 0 : (DWORD)duration };
        e.lpEnvelope = env;
    }
    return e;
}

// ---- effect sets ----

FfbEffectSet* ffb_CreateDeviceEffects(const DiGuid& controllerId)
{
    ControllerDevice* c = input_ActiveController();
    FfbEffectSet* s = (FfbEffectSet*)calloc(1, sizeof(FfbEffectSet));
    if (!s) return nullptr;
    s->previous = s_setTail;
    if (s_setTail)
        s_setTail->next = s;
    else
        s_setHead = s;
    s_setTail = s;
    s->controllerId = controllerId;
    // The device is that of the active controller; controllerId is only stored, as the key
    // ffb_SelectDevice searches by.
    s->device = c ? c->device : nullptr;
    if (!s->device) return s;
    dinput_SetAutocenter(s->device, 1);
    DIEFFECT e = Base();
    e.dwDuration = DI_INFINITE;
    s->steady = dinput_CreateEffect(s->device, DIEFT_CONSTANTFORCE, &e);
    s->steadyOk = s->steady != nullptr;
    const DIENVELOPE none = {};
    e = Base();
    e.dwDuration = 1;
    e.lpEnvelope = &none;
    s->jolt = dinput_CreateEffect(s->device, DIEFT_CONSTANTFORCE, &e);
    e.periodicMagnitude = FULL;
    e.periodicPeriod = WAVE_PERIOD;
    s->joltShake = dinput_CreateEffect(s->device, DIEFT_SQUARE, &e);
    s->joltOk = s->jolt && s->joltShake;
    // The rumble goes without an envelope, and ffb_SetRumble never sends one later.
    DIEFFECT r = e;
    r.lpEnvelope = nullptr;
    s->rumble = dinput_CreateEffect(s->device, DIEFT_SINE, &r);
    s->rumbleOk = s->rumble != nullptr;
    s->vibration = dinput_CreateEffect(s->device, DIEFT_SQUARE, &e);
    s->vibrationOk = s->vibration != nullptr;
    return s;
}

void ffb_DestroyDeviceEffects(FfbEffectSet* s)
{
    if (!s) return;
    // The statics must let go of the set before it is freed, or the playing functions would use
    // released effects.
    if (s == s_current) ffb_SetCurrentEffects(nullptr);
    if (s->previous)
        s->previous->next = s->next;
    else
        s_setHead = s->next;
    if (s->next)
        s->next->previous = s->previous;
    else
        s_setTail = s->previous;
    for (DiEffect* e : { s->steady, s->jolt, s->joltShake, s->rumble, s->vibration })
        dinput_ReleaseEffect(e);
    free(s);
}

// Copies the set's fields, so a later change to them is not seen until this is called again. Null
// silences the playing functions.
void ffb_SetCurrentEffects(FfbEffectSet* s)
{
    s_current = s;
    s_effectsPresent = s != nullptr;
    s_steadyOk = s ? s->steadyOk : 0;
    s_joltOk = s ? s->joltOk : 0;
    s_rumbleOk = s ? s->rumbleOk : 0;
    s_vibrationOk = s ? s->vibrationOk : 0;
    s_device = s ? s->device : nullptr;
    s_steady = s ? s->steady : nullptr;
    s_jolt = s ? s->jolt : nullptr;
    s_joltShake = s ? s->joltShake : nullptr;
    s_rumble = s ? s->rumble : nullptr;
    s_vibration = s ? s->vibration : nullptr;
}

FfbEffectSet* ffb_CurrentEffects()
{
    return s_current;
}

void ffb_ReleaseDevice()
{
    if (s_current) ffb_DestroyDeviceEffects(s_current);
    s_ffbActive = nullptr;
    // The next device's first requests must reach it, whatever the last one had.
    s_lastX = s_lastY = s_lastRumble = 0;
    s_effectsPresent = 0;
    s_steadyOk = s_joltOk = s_rumbleOk = s_vibrationOk = 0;
}

int ffb_SelectDevice()
{
    ffb_ReleaseDevice();
    ControllerDevice* c = input_ActiveController();
    if (!input_HasDirectInput() || !c || !(c->capabilities & CTRL_FORCE_FEEDBACK)) return -1;
    s_ffbActive = c;
    ffb_CreateDeviceEffects(c->instanceId);
    for (FfbEffectSet* s = s_setHead; s; s = s->next)
        if (memcmp(s->controllerId.bytes, c->instanceId.bytes, 16) == 0) {
            ffb_SetCurrentEffects(s);
            return 0;
        }
    ffb_SetCurrentEffects(nullptr);
    return -1;
}

// ---- playing ----

void ffb_SetConstantForce(int32_t x, int32_t y)
{
    if (!s_steady) return;
    x = Clamp(x, -FULL, FULL);
    y = Clamp(y, -FULL, FULL);
    // Compared after clamping, so x going from 12000 to 15000 with y unchanged sends nothing and
    // does not restart the effect.
    if (x == s_lastX && y == s_lastY) return;
    DIEFFECT e = Base();
    e.dwDuration = DI_INFINITE;
    e.direction[0] = x;
    e.direction[1] = y;
    e.constantMagnitude = Magnitude(x, y);
    dinput_Acquire(s_device);
    dinput_SetEffectParameters(
        s_steady, &e, DIEP_DURATION | DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS | DIEP_START);
    s_lastX = x;
    s_lastY = y;
}

void ffb_ClearConstantForce()
{
    ffb_SetConstantForce(0, 0);
}

// Uses two effects, a push and an optional shake at half its strength. With (3000, 4000), a
// duration of 100000 and shake on, the push is 5000 for 50000 microseconds, and the shake starts
// at 2500 and fades over 100000.
void ffb_PlayJolt(int32_t x, int32_t y, int32_t d, int32_t shake)
{
    if (!s_jolt || !s_joltShake) return;
    const int32_t m = Magnitude(x, y), h = m >> 1;
    DIEFFECT e = Base();
    // The push lasts half the duration; the shake fades over all of it.
    e.dwDuration = d == -1 ? DI_INFINITE : (DWORD)d >> 1;
    e.direction[0] = x;
    e.direction[1] = y;
    e.constantMagnitude = m;
    dinput_Acquire(s_device);
    dinput_SetEffectParameters(
        s_jolt, &e, DIEP_DURATION | DIEP_DIRECTION | DIEP_TYPESPECIFICPARAMS | DIEP_START);
    if (!shake) return;
    DIENVELOPE env;
    const DIEFFECT s = Wave(d, h, &env);
    dinput_SetEffectParameters(
        s_joltShake, &s, DIEP_DURATION | DIEP_ENVELOPE | DIEP_TYPESPECIFICPARAMS | DIEP_START);
}

// Overwrites both effects with zero force and zero duration; shake must be 1 or the square wave
// would be left as it was.
void ffb_StopJolt()
{
    ffb_PlayJolt(0, 0, 0, 1);
}

void ffb_SetRumble(int32_t level)
{
    if (!s_rumble) return;
    level = Clamp(level, 0, FULL);
    if (level == s_lastRumble) return;
    const DIEFFECT e = Wave(-1, level, nullptr);
    dinput_Acquire(s_device);
    dinput_SetEffectParameters(s_rumble, &e, DIEP_DURATION | DIEP_TYPESPECIFICPARAMS | DIEP_START);
    s_lastRumble = level;
}

void ffb_StopRumble()
{
    ffb_SetRumble(0);
}

// Keeps no last level, unlike the rumble: a vibration may have run out, so asking for the same
// level again must restart it.
int32_t ffb_SetVibration(int32_t level, int32_t duration)
{
    if (!s_vibration) return 0;
    level = Clamp(level, 0, FULL);
    DIENVELOPE env;
    const DIEFFECT e = Wave(duration, level, &env);
    return dinput_SetEffectParameters(
        s_vibration, &e, DIEP_DURATION | DIEP_ENVELOPE | DIEP_TYPESPECIFICPARAMS | DIEP_START);
}

void ffb_StopVibration()
{
    ffb_SetVibration(0, -1);
}

void ffb_DeviceStopAll()
{
    ffb_ClearConstantForce();
    ffb_StopJolt();
    ffb_StopRumble();
    ffb_StopVibration();
}

void ffb_FocusChanged(int32_t lost)
{
    if (!s_ffbActive || !s_device) return;
    if (lost) {
        dinput_Unacquire(s_device);
        return;
    }
    dinput_Acquire(s_device);
    // The two lasting effects are started again from the parameters already in the device.
    // ffb_SetConstantForce and ffb_SetRumble would not do it, since they drop unchanged values.
    // Jolts are short and are not resumed.
    if (s_steady) dinput_StartEffect(s_steady, 1, DIES_NODOWNLOAD);
    if (s_rumble) dinput_StartEffect(s_rumble, 1, DIES_NODOWNLOAD);
}

// ---- the request record ----

void ffb_Init()
{
    ffb_DeviceStopAll();
    // A repeated call keeps the existing mapping and view. If either cannot be made, s_view stays
    // null and updates run without the mirror.
    if (!s_mapping)
        s_mapping = CreateFileMappingA(
            INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, FFB_MIRROR_BYTES, FFB_MIRROR_NAME);
    if (s_mapping && !s_view)
        s_view = (uint8_t*)MapViewOfFile(s_mapping, FILE_MAP_WRITE, 0, 0, FFB_MIRROR_BYTES);
    if (s_view) memset(s_view, 0, FFB_MIRROR_BYTES);
    memset(&ForceRequest, 0, sizeof ForceRequest);
    s_lastUpdate = s_lastRumbleChange = 0;
}

// The mirror is zeroed here as well, because no further update may come to write the empty record.
void ffb_StopAll()
{
    memset(&ForceRequest, 0, sizeof ForceRequest);
    if (s_view) memset(s_view, 0, FFB_MIRROR_BYTES);
    ffb_DeviceStopAll();
}

void ffb_Shutdown()
{
    if (s_view) UnmapViewOfFile(s_view);
    if (s_mapping) CloseHandle(s_mapping);
    s_view = nullptr;
    s_mapping = nullptr;
}

void ffb_WriteMirror(const ForceEffects* r, uint8_t out[FFB_MIRROR_BYTES])
{
    // Eight little-endian words fill offsets 0 to 31 and twelve single bytes fill 32 to 43;
    // ffb_ReadMirror must keep the same order.
    const int32_t words[8] = { r->reserved0, (int32_t)r->roll, (int32_t)r->pitch, (int32_t)r->yaw,
        r->hitStrength, (int32_t)r->hitDirection, r->rotorStrength, r->engineLevel };
    for (int i = 0; i < 8; i++)
        le_PutU32(out + 4 * i, (uint32_t)words[i]);
    const uint8_t bytes[12] = { r->hitTrigger, r->triggerR, r->triggerF1, r->triggerW1, r->triggerW2,
        r->rumbleA, r->rumbleB, r->triggerF2, r->rumbleC, r->triggerF3, r->reserved42[0], r->reserved42[1] };
    memcpy(out + 32, bytes, sizeof bytes);
}

int ffb_ReadMirror(const uint8_t* in, size_t size, ForceEffects* out)
{
    if (!in || !out || size < FFB_MIRROR_BYTES) return -1;
    ForceEffects r;
    r.reserved0 = le_I32(in);
    r.roll = le_U32(in + 4);
    r.pitch = le_U32(in + 8);
    r.yaw = le_U32(in + 12);
    r.hitStrength = le_I32(in + 16);
    r.hitDirection = le_U32(in + 20);
    r.rotorStrength = le_I32(in + 24);
    r.engineLevel = le_I32(in + 28);
    uint8_t* const bytes[12] = { &r.hitTrigger, &r.triggerR, &r.triggerF1, &r.triggerW1, &r.triggerW2,
        &r.rumbleA, &r.rumbleB, &r.triggerF2, &r.rumbleC, &r.triggerF3, &r.reserved42[0], &r.reserved42[1] };
    for (int i = 0; i < 12; i++)
        *bytes[i] = in[32 + i];
    *out = r;
    return 0;
}

// size is 64 bits wide for the product's sake: 0x7D00000 times a sine value above 16 no longer
// fits in 32 signed bits.
static void Jolt(BinAngle angle, int64_t size, int32_t duration, int32_t shake)
{
    int32_t s = 0, c = 0;
    math_SinCosNearest(angle, &s, &c);
    ffb_PlayJolt((int32_t)((s * size) >> 22), (int32_t)((c * size) >> 22), duration, shake);
}

void ffb_Update(int32_t nowSigned)
{
    const uint32_t now = (uint32_t)nowSigned;
    // A clock that went back is taken as the new base; this call then ends with 0 elapsed, where
    // the unsigned difference would have been huge.
    if (now < s_lastUpdate) s_lastUpdate = now;
    const uint32_t elapsed = now - s_lastUpdate;
    if (elapsed == 0) return;
    s_lastUpdate = now;
    ForceEffects& r = ForceRequest;
    const bool on = GameSettings.forceFeedback != 0;
    if (on) {
        // These all drive the same push effect, so when several triggers stand at 255 the last one
        // in this order replaces the others.
        if (r.hitTrigger == 255) Jolt(r.hitDirection, (int64_t)r.hitStrength << 16, 100000, 1);
        if (r.triggerR == 255) Jolt(0x7FFFFF80u, 0x2580000, 100000, 0);
        if (r.triggerF3 == 255) Jolt(0, 0x3200000, 100000, 0);
        if (r.triggerF2 == 255) Jolt(0, 0x3200000, 100000, 0);
        if (r.triggerF1 == 255) Jolt(0, 0xC80000, 100000, 0);
        if (r.triggerW1 == 255) Jolt(0x55555500u, 0x7D00000, 200000, 0);
        if (r.triggerW2 == 255) Jolt(0xAAAAAB00u, 0x7D00000, 200000, 0);
    }
    // The mirror shows the triggers still at 255.
    if (s_view) ffb_WriteMirror(&r, s_view);
    // This runs even with force feedback off, so old triggers do not fire when it is turned on.
    // Since elapsed is at least 1, a trigger at 255 drops below it and fires once. The comparison
    // prevents wrapping: 3 with 5 elapsed gives 0, not 254.
    for (uint8_t* t :
        { &r.hitTrigger, &r.triggerR, &r.triggerF3, &r.triggerF2, &r.triggerF1, &r.triggerW1, &r.triggerW2 })
        *t = *t > elapsed ? (uint8_t)(*t - elapsed) : 0;
    // With all three bytes set and the engine at 0xFFFF the sum is 5000 + 1000 + 2000 + 1999 =
    // 9999, just inside the limit of ffb_SetRumble.
    int32_t level = 0;
    if (r.rumbleA) level += 5000;
    if (r.rumbleB) level += 1000;
    if (r.rumbleC) level += 2000;
    if (r.engineLevel) level += (int32_t)(((int64_t)r.engineLevel * 2000) >> 16);
    if (!on) return;
    if (now < s_lastRumbleChange) s_lastRumbleChange = now;
    // A level that comes and goes between two of these points never reaches the device.
    if (now - s_lastRumbleChange >= RUMBLE_EVERY) {
        s_lastRumbleChange = now;
        if (level != 0)
            ffb_SetRumble(level);
        else
            ffb_StopRumble();
    }
}
