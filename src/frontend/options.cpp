/*
 * Holds the menu callbacks that change and show the volumes, the sound channels, the altitude lock
 * and the current pilot's control options. A slider loads or stores one settings field and its
 * arrows go through the same bar, while the other rows change their field on a non-zero value and
 * bring their button in line with it on 0. A refresh may also correct the field itself, when
 * hardware is absent or another option rules it out. The pilot rows work on CurrentProfile and
 * answer 0 without one. options_InitControls has to run before the fan-tail row is refreshed,
 * because that row reads the hat mode found there.
 */
#include "frontend/options.h"

#include <cstdlib>

#include "audio/audio.h"
#include "audio/music.h"
#include "core/str.h"
#include "frontend/cfgfile.h"
#include "frontend/keymap.h"
#include "frontend/menubutton.h"
#include "frontend/menulist.h"
#include "frontend/menumusic.h"
#include "frontend/menutext.h"
#include "frontend/profile.h"
#include "platform/win32/win32.h"

namespace {

enum VolumeKind
{
    VOLUME_PLAIN,
    VOLUME_MUSIC, // the playing music follows at once
    VOLUME_ROTOR, // shows 255 minus its value
};

// Both the upper limit of a stored volume and the answer to a slider's -1 call, so the bar's range
// and the clamp agree.
const int32_t kVolumeMax = 255;

// May be null, so a callback has to test the result before it touches a field.
PilotProfile* Pilot()
{
    return CurrentProfile;
}


// Static, so the text outlives the call that registers it with the menu.
char s_rotorText[8];

// Clamps before storing, so a step past an end stops there: 250 + 10 gives 255 and 3 - 10 gives 0.
// The music receives the clamped value.
void StoreVolume(int32_t* field, int32_t value, int32_t kind)
{
    *field = value < 0 ? 0 : value > kVolumeMax ? kVolumeMax : value;
    if (kind == VOLUME_MUSIC) music_SetVolume(*field);
}

int32_t VolumeSlider(MenuScrollBar* bar, int32_t value, int32_t* field, int32_t kind)
{
    // A field outside 0..255 is clamped for the bar only; loading does not rewrite the setting.
    // Other values outside the range are ignored, neither loaded nor stored.
    if (value == -1) {
        if (bar) bar->position = *field < 0 ? 0 : *field > kVolumeMax ? kVolumeMax : *field;
    } else if (value >= 0 && value <= kVolumeMax) {
        StoreVolume(field, value, kind);
    }
    // Comes after the store, so a moved bar shows the new number at once: a field of 55 reads
    // "200". The bar's target names the text entry, and without a target no text is made.
    if (kind == VOLUME_ROTOR && bar && bar->target[0]) {
        str_Format(s_rotorText, sizeof s_rotorText, "%3i", (int)(kVolumeMax - *field));
        menu_RegisterTextEntry(bar->target, s_rotorText, sizeof s_rotorText, nullptr, nullptr);
    }
    return value == -1 ? kVolumeMax : 0;
}

int32_t VolumeStep(void* target, int32_t value, int32_t* field, int32_t kind)
{
    // With a bar the step is stored by the bar's callback, so the field is changed here only when
    // options_StepSlider answers 0. Doing both would apply the step twice.
    if (value && !options_StepSlider(target, value)) StoreVolume(field, *field + value, kind);
    return 1;
}

} // namespace

int options_StepSlider(void* button, int32_t step)
{
    MenuButton* b = (MenuButton*)button;
    // The 0 tells VolumeStep that no bar took the step and that it must change the field itself.
    if (!step || !b || !b->scrollBar) return 0;
    // The bar stores its new position through its own callback.
    menu_ScrollBy(b->scrollBar, step);
    return 1;
}

// Each slider and its step callback must name the same field and kind, since a step without a bar
// stores directly and would otherwise change a different volume.
int32_t options_MainVolSlider(void* target, int32_t value)
{
    return VolumeSlider((MenuScrollBar*)target, value, &GameSettings.windows_volume, VOLUME_PLAIN);
}

int32_t options_MainVolStep(void* target, int32_t value)
{
    return VolumeStep(target, value, &GameSettings.windows_volume, VOLUME_PLAIN);
}

int32_t options_FxVolSlider(void* target, int32_t value)
{
    return VolumeSlider((MenuScrollBar*)target, value, &GameSettings.SFXLevel, VOLUME_PLAIN);
}

int32_t options_FxVolStep(void* target, int32_t value)
{
    return VolumeStep(target, value, &GameSettings.SFXLevel, VOLUME_PLAIN);
}

// The music kind on both callbacks makes a change audible at once, whether it comes from the bar
// or straight from an arrow.
int32_t options_MusicVolSlider(void* target, int32_t value)
{
    return VolumeSlider((MenuScrollBar*)target, value, &GameSettings.music_volume, VOLUME_MUSIC);
}

int32_t options_MusicVolStep(void* target, int32_t value)
{
    return VolumeStep(target, value, &GameSettings.music_volume, VOLUME_MUSIC);
}

int32_t options_DialogueVolSlider(void* target, int32_t value)
{
    return VolumeSlider((MenuScrollBar*)target, value, &GameSettings.DialogueLevel, VOLUME_PLAIN);
}

int32_t options_DialogueVolStep(void* target, int32_t value)
{
    return VolumeStep(target, value, &GameSettings.DialogueLevel, VOLUME_PLAIN);
}

// The bar's position is the stored value, while the text counts the other way: position 0 shows
// 255 and position 255 shows 0.
int32_t options_RotorVolSlider(void* target, int32_t value)
{
    return VolumeSlider((MenuScrollBar*)target, value, &GameSettings.rotor_volume, VOLUME_ROTOR);
}

int32_t options_RotorVolStep(void* target, int32_t value)
{
    return VolumeStep(target, value, &GameSettings.rotor_volume, VOLUME_ROTOR);
}

// Stereo or six channels: the output is released and opened again in the
// new format, with the menu music started over; "kvq.cfg" keeps the choice
// when the screen is left. A stored 4 (an older setting) becomes 6.
int32_t options_ChannelMode(void* target, int32_t value)
{
    if (value) {
        // Just 6 turns into 2; any other stored value turns into 6, and the size of the parameter
        // does not matter.
        GameSettings.audio_channels = GameSettings.audio_channels == 6 ? 2 : 6;
        // Sounds and music stop before the output is closed, and the new mode is set between
        // shutdown and init so that the output opens with it. The two waits hold up the caller for
        // at least 200 ms in all.
        audio_StopAll();
        menumusic_Stop();
        Sleep(100);
        audio_Shutdown();
        Sleep(100);
        audio_SetOutputMode(GameSettings.audio_channels);
        audio_Init();
        menumusic_Start();
    }
    // Reached on a refresh as well, where the tick is taken from the setting and the audio is left
    // alone.
    menu_SetChecked((MenuButton*)target, GameSettings.audio_channels == 6);
    return GameSettings.audio_channels == 6;
}

// The pilot's helicopter switches: the button's parameter toggles the field;
// its box is ticked only while the field is 1 (a stored 2 toggles between
// non-zero values and shows unticked).
static int32_t PilotSwitch(void* target, int32_t value, int32_t PilotProfile::*field)
{
    MenuButton* b = (MenuButton*)target;
    PilotProfile* p = Pilot();
    if (!p) return 0;
    // XOR with 0 changes nothing, so a refresh can share this path. With a parameter of 1 a field
    // of 0 becomes 1, while a stored 2 becomes 3 and then 2 again.
    p->*field ^= value;
    menu_SetChecked(b, p->*field == 1);
    if (b) b->index = p->*field;
    return p->*field;
}

int32_t options_SlipControl(void* target, int32_t value)
{
    return PilotSwitch(target, value, &PilotProfile::slipControl);
}

int32_t options_LimitCyclic(void* target, int32_t value)
{
    return PilotSwitch(target, value, &PilotProfile::limitCyclic);
}

int32_t options_RotorDamage(void* target, int32_t value)
{
    return PilotSwitch(target, value, &PilotProfile::rotorDamage);
}

int32_t options_Difficulty(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    PilotProfile* p = Pilot();
    if (!p) return 0;
    // The step comes from the button's first parameter; value only says that the button was used.
    // Without a button the difficulty stays as it is.
    if (value && b) {
        p->spDifficulty += atoi(b->param1);
        // Keeps the range -1..1 by wrapping: a step of +1 from 1 gives 2 and becomes -1, a step of
        // -1 from -1 gives -2 and becomes 1.
        if (p->spDifficulty < -1) p->spDifficulty = 1;
        if (p->spDifficulty >= 2) p->spDifficulty = -1;
    }
    if (b) b->index = p->spDifficulty;
    return p->spDifficulty;
}

int32_t options_MouseOn(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    PilotProfile* p = Pilot();
    if (!p) return 0;
    // A refresh passes 0 and leaves the field alone. There is no check box to tick here, so the
    // index alone carries the state to the button.
    p->mouseOn ^= value;
    if (b) b->index = p->mouseOn;
    return p->mouseOn;
}


int32_t options_FlipMouse(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    PilotProfile* p = Pilot();
    if (!p) return 0;
    // The menu has already turned a clicked check box's mark over; the
    // setting decides it.
    p->invertMouse ^= value;
    menu_SetChecked(b, p->invertMouse != 0);
    return p->invertMouse;
}

// ---- the pilot's devices and flight options ----

namespace {

// Hat switch 1's directions as the bindings name them (joystick buttons).
enum : uint8_t { HAT_UP = 129, HAT_DOWN = 130, HAT_LEFT = 131, HAT_RIGHT = 132 };
// The values combine like bits, 1 | 2 being 3. options_FlightControl clamps a chosen device to
// this range.
enum : int32_t { DEVICE_MOUSE = 1, DEVICE_JOYSTICK = 2, DEVICE_BOTH = 3 };
// Compared with a binding's commandId in BindFanTail.
enum : uint16_t { CMD_RUDDER = 267, CMD_STRAFE = 269 };
// The fan-tail bit is itself one of the axis bits, so BindFanTail has to clear the axis bits
// before it sets this one.
constexpr uint32_t kFanTailAxis = 0x1000, kAxisBits = 0x3FF000;

// 1: collective on the hat's up and down and the pedals on its sides; 2: the
// collective and the weapon cycle; 0 otherwise. Set by init_controls.
int32_t s_hatMode;

// A missing button and a parameter that is no number both give 0, which is why the buttons of a
// set count from 1.
int32_t Param1(const MenuButton* b)
{
    return b ? atoi(b->param1) : 0;
}

void EnableWithPartner(MenuButton* b, bool on)
{
    menu_Enable(b, on);
    menu_Enable(menu_Partner(b), on);
}

// A button of a set: pressed while it is the one chosen.
void Select(MenuButton* b, bool on)
{
    // A disabled button keeps its state, so a caller that also enables the button has to do that
    // first.
    if (!b || b->state == MENU_STATE_DISABLED) return;
    b->state = on ? MENU_STATE_PRESSED : MENU_STATE_NORMAL;
}

// A switch the button toggles by its parameter; the box is ticked while the
// field is set and the button shows its value.
int32_t Toggle(MenuButton* b, int32_t value, int32_t* field)
{
    *field ^= value;
    // The check mark is left alone here; the callers that tick a box do it on their refresh.
    if (b) b->index = *field;
    return *field;
}

// Tests for exactly 1, so any other stored value counts as flying with more than the mouse alone.
bool MouseOnly(const PilotProfile* p)
{
    return p->flightDevice == DEVICE_MOUSE;
}

// The pilot's binding of that name on that joystick button.
bool BoundTo(const PilotProfile* p, const char* name, uint8_t joy)
{
    // The count comes from the profile, so it is limited to the array's size before it bounds the
    // loop.
    const int32_t n = p->bindingCount < 0 ? 0 : p->bindingCount > KEY_BINDINGS ? KEY_BINDINGS : p->bindingCount;
    for (int32_t i = 0; i < n; i++)
        if (p->bindings[i].joy == joy && str_ICmp(p->bindings[i].name, name) == 0) return true;
    return false;
}

// Both collective bindings on up and down are needed for either mode; the sides then decide
// between them. If up is bound but down is not, the result is 0 whatever the sides do.
int32_t HatMode(const PilotProfile* p)
{
    if (!BoundTo(p, "collective_inc", HAT_UP) || !BoundTo(p, "collective_dec", HAT_DOWN)) return 0;
    if (BoundTo(p, "turn_left", HAT_LEFT) && BoundTo(p, "turn_right", HAT_RIGHT)) return 1;
    if (BoundTo(p, "cycleweaponP", HAT_LEFT) && BoundTo(p, "cycleweaponN", HAT_RIGHT)) return 2;
    return 0;
}

// The rudder axis (mix fan-tail on) or the strafe axis (off) becomes the one
// binding that carries the fan-tail bit. Nothing without such a binding.
void BindFanTail(PilotProfile* p)
{
    // Read from the field, so mixFanTail must already hold its new value when this runs.
    const uint16_t want = p->mixFanTail ? CMD_RUDDER : CMD_STRAFE;
    const int32_t n = p->bindingCount < 0 ? 0 : p->bindingCount > KEY_BINDINGS ? KEY_BINDINGS : p->bindingCount;
    KeyBinding* chosen = nullptr;
    for (int32_t i = 0; i < n && !chosen; i++)
        if (p->bindings[i].commandId == want) chosen = &p->bindings[i];
    // Leaving before anything is cleared lets the present fan-tail binding survive when the wanted
    // command has none.
    if (!chosen) return;
    for (int32_t i = 0; i < n; i++) {
        KeyBinding& k = p->bindings[i];
        // Takes the bit and the second joystick input from the former holder. The chosen binding
        // is treated the same if it held the bit already.
        if (!(k.flags & kFanTailAxis)) continue;
        k.flags &= ~kFanTailAxis;
        k.joy2 = 0;
    }
    // Whatever axis the binding had is replaced and its other flags stay: 0x2001 becomes 0x1001.
    chosen->flags = (chosen->flags & ~kAxisBits) | kFanTailAxis;
    // Built again because the list depends on the bindings just changed.
    keymap_BuildRemapList();
}

} // namespace

int32_t options_InitControls(void*, int32_t)
{
    PilotProfile* p = Pilot();
    if (!p) return 0;
    s_hatMode = HatMode(p);
    // A set of 0 is also what options_FlightControlSet stores for a parameter outside 1..4, so
    // such a choice turns into 2 at the next start of the screen.
    if (p->flightControlSet == 0) p->flightControlSet = 2;
    return 1;
}

int32_t options_HatMode()
{
    return s_hatMode;
}

int32_t options_FlightControlSet(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    PilotProfile* p = Pilot();
    if (!p) return 0;
    const int32_t set = Param1(b);
    if (value) {
        p->flightControlSet = set >= 1 && set <= 4 ? set : 0;
        // Sets 1 to 3 bring their own view, so set 3 selects view 2. Set 4 leaves the view as it
        // was.
        if (set >= 1 && set <= 3) p->viewSet = set - 1;
    }
    Select(b, set == p->flightControlSet);
    return p->flightControlSet;
}

int32_t options_ViewSet(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    PilotProfile* p = Pilot();
    if (!p) return 0;
    if (value) {
        const int32_t v = Param1(b) - 1;
        p->viewSet = v < 0 ? 0 : v > 2 ? 2 : v;
        // Keeps the two fields paired in the other direction: a parameter of 3 gives view 2 and
        // set 3. Choosing a view therefore also leaves set 4.
        p->flightControlSet = p->viewSet + 1;
        if (b) b->index = p->viewSet;
    }
    Select(b, Param1(b) == p->viewSet + 1);
    return p->viewSet;
}

int32_t options_TargetingSet(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    PilotProfile* p = Pilot();
    if (!p) return 0;
    if (value) {
        const int32_t v = Param1(b) - 1;
        // Parameters 1 and 2 become 0 and 1; lower and higher ones are clamped to these ends.
        p->targetingSet = v >= 0 && v <= 1 ? v : v >= 0 ? 1 : 0;
        if (b) b->index = p->targetingSet;
    }
    Select(b, Param1(b) == p->targetingSet + 1);
    return p->targetingSet;
}

int32_t options_FlightControl(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    PilotProfile* p = Pilot();
    if (!p) return 0;
    const int32_t device = Param1(b);
    if (value) {
        p->flightDevice = device < DEVICE_MOUSE ? DEVICE_MOUSE : device > DEVICE_BOTH ? DEVICE_BOTH : device;
        // The other fields follow from the device. Mouse gives mouseOn 1, joystickOn 0,
        // targetingSet 0, targetDevice 1; joystick gives 0, 1, 1, 2; both gives 1, 1, 0, 2. The
        // buttons themselves change on their next refresh.
        p->mouseOn = p->flightDevice != DEVICE_JOYSTICK;
        p->joystickOn = p->flightDevice != DEVICE_MOUSE;
        p->targetingSet = p->flightDevice == DEVICE_JOYSTICK;
        p->targetDevice = p->joystickOn + 1;
        return p->flightDevice;
    }
    if (ProfileJoystickPresent) {
        menu_Enable(menu_Partner(b), true);
        Select(b, device == p->flightDevice);
    } else {
        // Without a joystick only the mouse can fly.
        p->flightDevice = DEVICE_MOUSE;
        if (device != DEVICE_MOUSE) {
            EnableWithPartner(b, false);
        } else {
            // Enabled first, because Select skips a disabled button.
            menu_Enable(b, true);
            Select(b, true);
        }
    }
    return p->flightDevice;
}

int32_t options_TargetDevice(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    PilotProfile* p = Pilot();
    if (!p) return 0;
    if (value && !MouseOnly(p)) {
        p->targetDevice += Param1(b);
        if (p->targetDevice > 2) p->targetDevice = 1;
        // The mouse goes off only when the joystick both flies and targets. With flight device 2,
        // a step of 1 from target 1 gives 2 and mouseOn 0; the next gives 3, wraps to 1 and turns
        // the mouse on again. With device 3 it stays on.
        p->mouseOn = p->targetDevice == 2 && p->flightDevice % 2 == 0 ? 0 : 1;
    }
    menu_SetChecked(b, p->targetDevice == 1);
    return p->targetDevice;
}

int32_t options_JoystickOn(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    PilotProfile* p = Pilot();
    if (!p) return 0;
    if (value) return Toggle(b, value, &p->joystickOn);
    if (!ProfileJoystickPresent) {
        // The refresh overwrites the pilot's stored choice, so it does not come back when a
        // joystick is connected later.
        p->joystickOn = 0;
        menu_Enable(b, false);
    }
    if (b) b->index = p->joystickOn;
    return p->joystickOn;
}

int32_t options_FlipJoystick(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    PilotProfile* p = Pilot();
    if (!p) return 0;
    if (value) return Toggle(b, value, &p->invertJoystick);
    // Flying by mouse alone disables the row but keeps the stored setting.
    EnableWithPartner(b, !MouseOnly(p));
    if (!MouseOnly(p)) menu_SetChecked(b, p->invertJoystick != 0);
    return p->invertJoystick;
}

// A device switch: toggled when used; on refresh, without the hardware it is
// off and disabled, and with it enabled unless the mouse flies alone.
static int32_t DeviceSwitch(void* target, int32_t value, int32_t PilotProfile::*field, int32_t present)
{
    MenuButton* b = (MenuButton*)target;
    PilotProfile* p = Pilot();
    if (!p) return 0;
    if (value) return Toggle(b, value, &(p->*field));
    if (!present) {
        // Absent hardware clears the stored choice, unlike DependentSwitch, which only disables
        // the button.
        p->*field = 0;
        menu_Enable(b, false);
    } else {
        EnableWithPartner(b, !MouseOnly(p));
        if (!MouseOnly(p)) menu_SetChecked(b, p->*field != 0);
    }
    return p->*field;
}

int32_t options_ThrottleOn(void* target, int32_t value)
{
    return DeviceSwitch(target, value, &PilotProfile::throttleOn, ProfileJoystickThrottle);
}

int32_t options_ForceFeedback(void* target, int32_t value)
{
    return DeviceSwitch(target, value, &PilotProfile::forceFeedback, ProfileJoystickForceFeedback);
}

// A switch enabled only while the device is not the mouse alone and `when`
// holds; ticked when set.
static int32_t DependentSwitch(void* target, int32_t value, int32_t PilotProfile::*field, bool when)
{
    MenuButton* b = (MenuButton*)target;
    PilotProfile* p = Pilot();
    if (!p) return 0;
    if (value) return Toggle(b, value, &(p->*field));
    // The field is kept while the button is disabled and its tick still shows it, so the choice
    // returns once the condition holds again.
    menu_Enable(b, !MouseOnly(p) && when);
    menu_SetChecked(b, p->*field != 0);
    return p->*field;
}

int32_t options_RudderOn(void* target, int32_t value)
{
    return DependentSwitch(target, value, &PilotProfile::rudderOn, ProfileJoystickRudder != 0);
}

int32_t options_ReverseThrottle(void* target, int32_t value)
{
    // Read on each call, so the row follows throttleOn, which options_ThrottleOn clears on refresh
    // when there is no throttle.
    const PilotProfile* p = Pilot();
    return DependentSwitch(target, value, &PilotProfile::reverseThrottle, p && p->throttleOn);
}

int32_t options_ReverseRudder(void* target, int32_t value)
{
    const PilotProfile* p = Pilot();
    return DependentSwitch(target, value, &PilotProfile::reverseRudder, p && p->rudderOn);
}

int32_t options_HatSwitch(void* target, int32_t value)
{
    // Passing true leaves the flight device as the only condition.
    return DependentSwitch(target, value, &PilotProfile::hatSwitch, true);
}

int32_t options_MixFantail(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    PilotProfile* p = Pilot();
    if (!p) return 0;
    if (value) {
        // A non-zero first parameter is the toggle mask in place of value. The rebinding has to
        // follow the toggle, since it reads the new setting.
        Toggle(b, Param1(b) ? Param1(b) : value, &p->mixFanTail);
        BindFanTail(p);
        return p->mixFanTail;
    }
    if (MouseOnly(p)) {
        menu_Enable(b, false);
    } else {
        menu_Enable(b, true);
        // Nothing else turns the helicopter's tail: the fan-tail takes the
        // mix.
        if (!p->mixFanTail && s_hatMode != 1 && !p->rudderOn) {
            // A hat mode of 1 means that the hat's sides already turn the tail. Setting the field
            // here has to rebind the axis just as a click does.
            p->mixFanTail = 1;
            BindFanTail(p);
        }
    }
    menu_SetChecked(b, p->mixFanTail != 0);
    return p->mixFanTail;
}

int32_t options_TargetFriendlies(void* target, int32_t value)
{
    MenuButton* b = (MenuButton*)target;
    PilotProfile* p = Pilot();
    if (!p) return 0;
    if (value) return Toggle(b, value, &p->targetFriendlies);
    if (p->targetingSet == 1) {
        // Targeting set 1 rules the option out and clears it, so going back to set 0 enables the
        // row again but leaves it off.
        p->targetFriendlies = 0;
        EnableWithPartner(b, false);
        menu_SetChecked(b, false);
        return 0;
    }
    EnableWithPartner(b, true);
    menu_SetChecked(b, p->targetFriendlies != 0);
    return p->targetFriendlies;
}

// This and the altitude lock belong to the settings, so they work without a pilot; a refresh
// toggles with 0 and just updates the index.
int32_t options_AltitudeMode(void* target, int32_t value)
{
    return Toggle((MenuButton*)target, value, &GameSettings.AltLockType);
}

int32_t options_AltitudeLock(void* target, int32_t value)
{
    return Toggle((MenuButton*)target, value, &GameSettings.AltLock);
}
