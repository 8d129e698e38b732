// DirectInput's game controllers over SDL2 joysticks, game controllers and
// haptic devices; the virtual controller; the recording haptic backend.
#include "platform/dinput/dinput.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/dinput/dinputtest.h"

// Presents SDL2 joysticks, pads and haptics through DirectInput-shaped calls. A caller starts the
// interface, enumerates instances, opens one by its GUID, acquires it, then alternates polling,
// which refreshes SDL's values, with reading the state, which only translates what SDL already
// holds. Effects keep their own copy of the parameters, and each change is converted whole into an
// SDL effect or, for a recording device, logged in a fixed static table. The user count governs
// the SDL subsystems and the virtual stick, while devices and effects are heap objects that the
// caller releases, effects before their device.
struct DiDevice
{
    SDL_JoystickID id;
    // Owned only when pad is NULL. Otherwise it is borrowed from the pad, and closing the pad ends
    // it too.
    SDL_Joystick* joy;
    SDL_GameController* pad; // NULL: read as a plain joystick
    SDL_Haptic* haptic; // NULL without force feedback (or when recording)
    // Sampled once when the device is opened, so switching the backend later affects only devices
    // opened afterwards.
    int recording; // effects go to the test record
    int acquired;
};

struct DiEffect
{
    // Not owned. Setting, starting and releasing the effect all read through it, so the device has
    // to outlive the effect.
    DiDevice* device;
    DWORD kind;
    int sdlId; // -1 when recording
    DIEFFECT params;
    // Held by value: params.lpEnvelope stays NULL after creation, and hasEnvelope tells whether
    // this copy counts.
    DIENVELOPE envelope;
    int hasEnvelope;
};

// Successful dinput_Create calls not yet balanced by dinput_Release. SDL is started on the first
// and shut down on the last.
static int s_users;
static int s_haptic; // the haptic subsystem started
static int s_recording = -1; // -1: the environment decides
static SDL_Joystick* s_virtual;
static SDL_JoystickID s_virtualId = -1;
static DinputTestCall s_calls[DITEST_MAX_CALLS];
static int32_t s_callCount;

// ---- the recording backend ----

void dinputtest_SetHapticRecording(int on)
{
    s_recording = on ? 1 : 0;
}

// An explicit setting, 0 included, beats the environment. While it is -1 the variable is read
// afresh on each call.
static int Recording()
{
    if (s_recording >= 0) return s_recording;
    const char* env = getenv("KVQ_HAPTIC");
    return env && strcmp(env, "test") == 0;
}

void dinputtest_ClearCalls()
{
    s_callCount = 0;
}

int32_t dinputtest_CallCount()
{
    return s_callCount;
}

// The pointer aims into the static table. Clearing resets only the count, so an entry fetched
// earlier is overwritten by later calls.
const DinputTestCall* dinputtest_Call(int32_t i)
{
    return i >= 0 && i < s_callCount && i < DITEST_MAX_CALLS ? &s_calls[i] : nullptr;
}

// Logs the effect as it stands after the call's changes, in the caller's own units: a duration of
// 500000 stays 500000 microseconds, without the conversion ToSdl makes. Once the table is full
// further calls are dropped and the count stays at DITEST_MAX_CALLS.
static void Record(int32_t op, const DiEffect* e, DWORD flags, DWORD iterations)
{
    if (s_callCount >= DITEST_MAX_CALLS) return;
    DinputTestCall& c = s_calls[s_callCount++];
    memset(&c, 0, sizeof c);
    c.op = op;
    c.flags = flags;
    c.iterations = iterations;
    // Autocentering belongs to the device and not to an effect, so the remaining fields stay zero.
    if (!e) return;
    c.kind = e->kind;
    c.duration = e->params.dwDuration;
    c.x = e->params.direction[0];
    c.y = e->params.direction[1];
    c.magnitude
        = e->kind == DIEFT_CONSTANTFORCE ? e->params.constantMagnitude : (LONG)e->params.periodicMagnitude;
    if (e->hasEnvelope) {
        c.attackLevel = e->envelope.dwAttackLevel;
        c.fadeTime = e->envelope.dwFadeTime;
    }
}

// ---- the interface object ----

int dinput_Create()
{
    if (s_users == 0) {
        // Failure returns before the count is raised, so a failed create must not be paired with a
        // release.
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return -1;
        // Haptics are optional: if they fail to start, input still works and s_haptic keeps
        // devices from opening them.
        s_haptic = SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0;
    }
    s_users++;
    // A player without a device (and a test) asks for the virtual one.
    const char* want = getenv("KVQ_CONTROLLER");
    if (want && strcmp(want, "virtual") == 0) dinput_AttachVirtual();
    return 0;
}

void dinput_Release()
{
    if (s_users <= 0) return;
    if (--s_users > 0) return;
    // Detaching needs a running joystick subsystem, so it comes before the shutdown below.
    dinput_DetachVirtual();
    if (s_haptic) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    s_haptic = 0;
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
}

// The instance id is SDL's instance id in the first four bytes and the
// start of SDL's device GUID after it: unique while the device stays attached.
static DiGuid InstanceGuid(int index)
{
    DiGuid g;
    const SDL_JoystickGUID sg = SDL_JoystickGetDeviceGUID(index);
    const uint32_t id = (uint32_t)SDL_JoystickGetDeviceInstanceID(index);
    // Lowest byte first whatever the machine's byte order: id 0x0102 gives 02 01 00 00.
    for (int b = 0; b < 4; b++)
        g.bytes[b] = (uint8_t)(id >> (8 * b));
    // Only 12 bytes are left after the id, so the last 4 of SDL's 16 are cut off. Two identical
    // pads still differ through their ids.
    memcpy(g.bytes + 4, sg.data, 12);
    return g;
}

static void CopyName(char* out, size_t cap, const char* name)
{
    SDL_strlcpy(out, name && name[0] ? name : "Joystick", cap);
}

// Fills from the front of the array and stops at cap, so a full array may mean that more devices
// are attached.
int32_t dinput_EnumGameControllers(DIDEVICEINSTANCE* out, int32_t cap)
{
    if (s_users <= 0 || !out || cap <= 0) return 0;
    // Lets SDL notice devices plugged in or removed since the last update before they are counted.
    SDL_JoystickUpdate();
    const int n = SDL_NumJoysticks();
    int32_t count = 0;
    for (int i = 0; i < n && count < cap; i++) {
        // A negative id means that SDL has no device at this index. Skipping it before count
        // advances leaves no gap in the output.
        if (SDL_JoystickGetDeviceInstanceID(i) < 0) continue;
        DIDEVICEINSTANCE& d = out[count++];
        memset(&d, 0, sizeof d);
        d.guidInstance = InstanceGuid(i);
        const SDL_JoystickGUID sg = SDL_JoystickGetDeviceGUID(i);
        memcpy(d.guidProduct.bytes, sg.data, 16);
        const char* name
            = SDL_IsGameController(i) ? SDL_GameControllerNameForIndex(i) : SDL_JoystickNameForIndex(i);
        CopyName(d.tszInstanceName, sizeof d.tszInstanceName, name);
        CopyName(d.tszProductName, sizeof d.tszProductName, name);
    }
    return count;
}

// Rebuilds each attached device's GUID and compares all 16 bytes. SDL indices shift as devices
// come and go, so the index seen during enumeration is never relied on. A device that is plugged
// in again gets a new instance id, and its old GUID no longer matches.
DiDevice* dinput_CreateDevice(const DiGuid& instance)
{
    if (s_users <= 0) return nullptr;
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; i++) {
        const DiGuid g = InstanceGuid(i);
        if (memcmp(g.bytes, instance.bytes, 16) != 0) continue;
        DiDevice* d = new (std::nothrow) DiDevice {};
        if (!d) return nullptr;
        // The virtual controller stays a plain stick whatever mapping SDL
        // would find for it: the game reads it by its own layout.
        if (SDL_IsGameController(i) && !SDL_JoystickIsVirtual(i)) {
            d->pad = SDL_GameControllerOpen(i);
            d->joy = d->pad ? SDL_GameControllerGetJoystick(d->pad) : nullptr;
        } else {
            d->joy = SDL_JoystickOpen(i);
        }
        if (!d->joy) {
            if (d->pad) SDL_GameControllerClose(d->pad);
            delete d;
            return nullptr;
        }
        d->id = SDL_JoystickInstanceID(d->joy);
        d->recording = Recording();
        // SDL_JoystickIsHaptic answers -1 on error, hence the comparison with 1. If opening fails,
        // haptic stays NULL and the device works without force feedback.
        if (!d->recording && s_haptic && SDL_JoystickIsHaptic(d->joy) == 1)
            d->haptic = SDL_HapticOpenFromJoystick(d->joy);
        return d;
    }
    return nullptr;
}

void dinput_ReleaseDevice(DiDevice* device)
{
    if (!device) return;
    // The haptic handle was opened from the joystick, so it is closed first.
    if (device->haptic) SDL_HapticClose(device->haptic);
    if (device->pad)
        SDL_GameControllerClose(device->pad);
    else
        SDL_JoystickClose(device->joy);
    delete device;
}

// Data-format offsets of a plain joystick's axes in SDL's order.
static const DWORD kStickAxes[8]
    = { DIJOFS_X, DIJOFS_Y, DIJOFS_SLIDER0, DIJOFS_RZ, DIJOFS_RX, DIJOFS_RY, DIJOFS_Z, DIJOFS_SLIDER1 };

HRESULT dinput_GetCapabilities(DiDevice* device, DIDEVCAPS* caps)
{
    if (!device || !caps) return DIERR_UNSUPPORTED;
    memset(caps, 0, sizeof *caps);
    if (SDL_JoystickGetAttached(device->joy)) caps->dwFlags |= DIDC_ATTACHED;
    if (device->recording || device->haptic) caps->dwFlags |= DIDC_FORCEFEEDBACK;
    if (device->pad) {
        caps->dwAxes = 4;
        // The two triggers come first, then the SDL buttons numbered below the D-pad: 2 + 11 = 13.
        // The D-pad itself is counted as the one hat.
        caps->dwButtons = 2 + SDL_CONTROLLER_BUTTON_DPAD_UP;
        caps->dwPOVs = 1;
    } else {
        const int axes = SDL_JoystickNumAxes(device->joy), buttons = SDL_JoystickNumButtons(device->joy);
        const int hats = SDL_JoystickNumHats(device->joy);
        // The limits are the room in DIJOYSTATE2: 8 axis slots, 128 buttons and 4 hats. SDL
        // reports an error as a negative count, which becomes 0.
        caps->dwAxes = axes < 0 ? 0 : axes > 8 ? 8 : (DWORD)axes;
        caps->dwButtons = buttons < 0 ? 0 : buttons > 128 ? 128 : (DWORD)buttons;
        caps->dwPOVs = hats < 0 ? 0 : hats > 4 ? 4 : (DWORD)hats;
    }
    return DI_OK;
}

int dinput_HasObject(DiDevice* device, DWORD offset)
{
    DIDEVCAPS caps;
    if (dinput_GetCapabilities(device, &caps) != DI_OK) return 0;
    // Each hat takes four bytes: offset 36 is (36 - 32) / 4 = hat 1, present only when dwPOVs is
    // at least 2.
    if (offset >= DIJOFS_POV0 && offset < DIJOFS_POV0 + 16) return (offset - DIJOFS_POV0) / 4 < caps.dwPOVs;
    if (device->pad)
        return offset == DIJOFS_X || offset == DIJOFS_Y || offset == DIJOFS_RX || offset == DIJOFS_RY;
    for (DWORD a = 0; a < caps.dwAxes; a++)
        if (kStickAxes[a] == offset) return 1;
    return 0;
}

// Acquiring is only a flag on this handle; SDL is not asked for exclusive use. Unplugging does not
// clear it, so a lost device reports DIERR_INPUTLOST from poll and read rather than
// DIERR_NOTACQUIRED.
HRESULT dinput_Acquire(DiDevice* device)
{
    if (!device || !SDL_JoystickGetAttached(device->joy)) return DIERR_INPUTLOST;
    if (device->acquired) return DI_NOEFFECT;
    device->acquired = 1;
    return DI_OK;
}

HRESULT dinput_Unacquire(DiDevice* device)
{
    if (!device || !device->acquired) return DI_NOEFFECT;
    device->acquired = 0;
    return DI_OK;
}

HRESULT dinput_Poll(DiDevice* device)
{
    if (!device || !device->acquired) return DIERR_NOTACQUIRED;
    SDL_JoystickUpdate();
    return SDL_JoystickGetAttached(device->joy) ? DI_OK : DIERR_INPUTLOST;
}

// Shifts SDL's signed range to start at zero: -32768 becomes 0, 0 becomes 0x8000 and 32767 becomes
// 65535. The sum is made in LONG because it does not fit in 16 bits.
static LONG Axis(Sint16 v)
{
    return (LONG)v + 0x8000;
}

// SDL's hat bits as hundredths of a degree clockwise from forward.
static DWORD HatAngle(Uint8 bits)
{
    switch (bits) {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    // Covers the centred hat and also opposite directions held together, such as up with down,
    // which have no angle.
    default:
        return 0xFFFFFFFF;
    }
}

// Does not update SDL itself, so without a dinput_Poll or another SDL update in between it returns
// the same values again. The state is left untouched when an error is returned.
HRESULT dinput_GetDeviceState(DiDevice* device, DIJOYSTATE2* s)
{
    if (!device || !s) return DIERR_UNSUPPORTED;
    if (!device->acquired) return DIERR_NOTACQUIRED;
    if (!SDL_JoystickGetAttached(device->joy)) return DIERR_INPUTLOST;
    memset(s, 0, sizeof *s);
    // Axes a device lacks read as centred, so that a scaled absent axis is 0.
    LONG* const slots[8]
        = { &s->lX, &s->lY, &s->rglSlider[0], &s->lRz, &s->lRx, &s->lRy, &s->lZ, &s->rglSlider[1] };
    for (LONG* a : slots)
        *a = 0x8000;
    for (DWORD& p : s->rgdwPOV)
        p = 0xFFFFFFFF;
    if (device->pad) {
        SDL_GameController* c = device->pad;
        s->lX = Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
        s->lY = Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
        s->lRx = Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
        s->lRy = Axis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
        // Triggers run 0..32767: past half-way they are pressed.
        s->rgbButtons[0] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) > 16384 ? 0x80 : 0;
        s->rgbButtons[1] = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) > 16384 ? 0x80 : 0;
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_DPAD_UP; b++)
            s->rgbButtons[2 + b] = SDL_GameControllerGetButton(c, (SDL_GameControllerButton)b) ? 0x80 : 0;
        // Builds the same bits a real hat would give, so up and right held together become
        // SDL_HAT_RIGHTUP and read as 4500.
        Uint8 hat = 0;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
        if (SDL_GameControllerGetButton(c, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
        s->rgdwPOV[0] = HatAngle(hat);
        return DI_OK;
    }
    SDL_Joystick* j = device->joy;
    const int axes = SDL_JoystickNumAxes(j), buttons = SDL_JoystickNumButtons(j),
              hats = SDL_JoystickNumHats(j);
    for (int a = 0; a < axes && a < 8; a++)
        *slots[a] = Axis(SDL_JoystickGetAxis(j, a));
    for (int b = 0; b < buttons && b < 128; b++)
        s->rgbButtons[b] = SDL_JoystickGetButton(j, b) ? 0x80 : 0;
    for (int h = 0; h < hats && h < 4; h++)
        s->rgdwPOV[h] = HatAngle(SDL_JoystickGetHat(j, h));
    return DI_OK;
}

// ---- force feedback ----

static Uint16 Level(LONG v)
{
    const LONG a = v < 0 ? -v : v;
    return (Uint16)((a > 10000 ? 10000 : a) * 32767 / 10000);
}

// SDL counts in milliseconds. The division drops the remainder, so 1500 gives 1 and anything under
// 1000 gives 0. Infinity is tested first because dividing it would yield a long but finite time.
static Uint32 Millis(DWORD us)
{
    return us == DI_INFINITE ? SDL_HAPTIC_INFINITY : us / 1000;
}

// SDL2 has no square wave; the triangle is its nearest periodic shape.
static SDL_HapticEffect ToSdl(const DiEffect* e)
{
    SDL_HapticEffect h;
    memset(&h, 0, sizeof h);
    const DIEFFECT& p = e->params;
    // The third component stays zero, as the force lies in the X/Y plane.
    SDL_HapticDirection dir {};
    dir.type = SDL_HAPTIC_CARTESIAN;
    dir.dir[0] = p.direction[0];
    dir.dir[1] = p.direction[1];
    const Uint16 attack = e->hasEnvelope ? Level((LONG)e->envelope.dwAttackLevel) : 0;
    // SDL's fade length has 16 bits, so longer times are capped instead of wrapping: 70000000
    // microseconds is 70000 ms and becomes 65535. The period below is capped in the same way.
    const Uint16 fade = e->hasEnvelope
        ? (Uint16)(Millis(e->envelope.dwFadeTime) > 0xFFFF ? 0xFFFF : Millis(e->envelope.dwFadeTime))
        : 0;
    if (e->kind == DIEFT_CONSTANTFORCE) {
        h.type = SDL_HAPTIC_CONSTANT;
        h.constant.direction = dir;
        h.constant.length = Millis(p.dwDuration);
        h.constant.level = (Sint16)Level(p.constantMagnitude);
        h.constant.attack_level = attack;
        h.constant.fade_length = fade;
    } else {
        h.type = e->kind == DIEFT_SINE ? SDL_HAPTIC_SINE : SDL_HAPTIC_TRIANGLE;
        h.periodic.direction = dir;
        h.periodic.length = Millis(p.dwDuration);
        const Uint32 period = p.periodicPeriod / 1000;
        h.periodic.period = (Uint16)(period > 0xFFFF ? 0xFFFF : period);
        h.periodic.magnitude = (Sint16)Level((LONG)p.periodicMagnitude);
        h.periodic.attack_level = attack;
        h.periodic.fade_length = fade;
    }
    return h;
}

HRESULT dinput_SetAutocenter(DiDevice* device, int on)
{
    if (!device) return DIERR_UNSUPPORTED;
    if (device->recording) {
        Record(DITEST_AUTOCENTER, nullptr, (DWORD)on, 0);
        return DI_OK;
    }
    // Having haptics does not imply autocentering, so the device's own feature bits are asked.
    if (!device->haptic || !(SDL_HapticQuery(device->haptic) & SDL_HAPTIC_AUTOCENTER))
        return DIERR_UNSUPPORTED;
    return SDL_HapticSetAutocenter(device->haptic, on ? 100 : 0) == 0 ? DI_OK : DIERR_UNSUPPORTED;
}

// Copies only the groups named in flags; the rest keep their earlier values. The envelope is
// copied out of the caller's pointer, which need not stay valid afterwards, and a NULL one with
// DIEP_ENVELOPE removes the envelope.
static void TakeParams(DiEffect* e, const DIEFFECT* p, DWORD flags)
{
    if (flags & DIEP_DURATION) e->params.dwDuration = p->dwDuration;
    if (flags & DIEP_DIRECTION) memcpy(e->params.direction, p->direction, sizeof e->params.direction);
    if (flags & DIEP_TYPESPECIFICPARAMS) {
        e->params.constantMagnitude = p->constantMagnitude;
        e->params.periodicMagnitude = p->periodicMagnitude;
        e->params.periodicOffset = p->periodicOffset;
        e->params.periodicPhase = p->periodicPhase;
        e->params.periodicPeriod = p->periodicPeriod;
    }
    if (flags & DIEP_ENVELOPE) {
        e->hasEnvelope = p->lpEnvelope != nullptr;
        if (p->lpEnvelope) e->envelope = *p->lpEnvelope;
    }
}

DiEffect* dinput_CreateEffect(DiDevice* device, DWORD kind, const DIEFFECT* params)
{
    if (!device || !params || (kind != DIEFT_CONSTANTFORCE && kind != DIEFT_SQUARE && kind != DIEFT_SINE))
        return nullptr;
    if (!device->recording && !device->haptic) return nullptr;
    DiEffect* e = new (std::nothrow) DiEffect {};
    if (!e) return nullptr;
    e->device = device;
    e->kind = kind;
    e->sdlId = -1;
    e->params = *params;
    // The whole-struct copy brought the caller's pointer along. It is cleared here, and the next
    // line takes the envelope by value.
    e->params.lpEnvelope = nullptr;
    TakeParams(e, params, DIEP_ENVELOPE);
    if (device->recording) {
        Record(DITEST_CREATE, e, 0, 0);
        return e;
    }
    SDL_HapticEffect h = ToSdl(e);
    e->sdlId = SDL_HapticNewEffect(device->haptic, &h);
    if (e->sdlId < 0) {
        delete e;
        return nullptr;
    }
    return e;
}

HRESULT dinput_SetEffectParameters(DiEffect* e, const DIEFFECT* params, DWORD flags)
{
    if (!e || !params) return DIERR_UNSUPPORTED;
    TakeParams(e, params, flags);
    if (e->device->recording) {
        Record(DITEST_SET, e, flags, 0);
        return DI_OK;
    }
    // SDL replaces an effect as a whole, so all stored parameters are converted again even when
    // one group changed.
    SDL_HapticEffect h = ToSdl(e);
    if (SDL_HapticUpdateEffect(e->device->haptic, e->sdlId, &h) != 0) return DIERR_UNSUPPORTED;
    // DIEP_START plays the effect once. A recording device instead shows the start only as a bit
    // in the flags of its DITEST_SET entry.
    if ((flags & DIEP_START) && SDL_HapticRunEffect(e->device->haptic, e->sdlId, 1) != 0)
        return DIERR_UNSUPPORTED;
    return DI_OK;
}

// The flags matter only to the recording; SDL's run call has no counterpart for them.
HRESULT dinput_StartEffect(DiEffect* e, DWORD iterations, DWORD flags)
{
    if (!e) return DIERR_UNSUPPORTED;
    if (e->device->recording) {
        Record(DITEST_START, e, flags, iterations);
        return DI_OK;
    }
    const Uint32 n = iterations == DI_INFINITE ? SDL_HAPTIC_INFINITY : iterations;
    return SDL_HapticRunEffect(e->device->haptic, e->sdlId, n) == 0 ? DI_OK : DIERR_UNSUPPORTED;
}

void dinput_ReleaseEffect(DiEffect* e)
{
    if (!e) return;
    if (e->device->recording)
        Record(DITEST_RELEASE, e, 0, 0);
    else if (e->sdlId >= 0)
        SDL_HapticDestroyEffect(e->device->haptic, e->sdlId);
    delete e;
}

// ---- the virtual controller ----

int dinput_AttachVirtual()
{
    if (s_virtual) return 0;
    if (s_users <= 0) return -1;
    // Software moves it, not a hand at the window: its input counts whether
    // or not the window has the focus.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Four axes, twelve buttons and one hat. By kStickAxes the axes 0 to 3 read as X, Y, slider 0
    // and Rz.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4, 12, 1);
    if (index < 0) return -1;
    // Kept open for as long as the stick is attached, since the setters below work on this handle.
    s_virtual = SDL_JoystickOpen(index);
    if (!s_virtual) {
        SDL_JoystickDetachVirtual(index);
        return -1;
    }
    s_virtualId = SDL_JoystickInstanceID(s_virtual);
    return 0;
}

void dinput_DetachVirtual()
{
    if (!s_virtual) return;
    SDL_JoystickClose(s_virtual);
    s_virtual = nullptr;
    // SDL detaches by device index, which may have changed since attaching, so the index is looked
    // up again from the instance id.
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == s_virtualId) SDL_JoystickDetachVirtual(i);
    s_virtualId = -1;
}

// The new value shows in a device's state only after SDL's next joystick update, which dinput_Poll
// makes. The same holds for the button and the hat.
int dinput_SetVirtualAxis(int axis, int16_t value)
{
    return s_virtual && SDL_JoystickSetVirtualAxis(s_virtual, axis, value) == 0 ? 0 : -1;
}

int dinput_SetVirtualButton(int button, int down)
{
    return s_virtual && SDL_JoystickSetVirtualButton(s_virtual, button, down ? 1 : 0) == 0 ? 0 : -1;
}

int dinput_SetVirtualHat(int hat, uint8_t bits)
{
    return s_virtual && SDL_JoystickSetVirtualHat(s_virtual, hat, bits) == 0 ? 0 : -1;
}
