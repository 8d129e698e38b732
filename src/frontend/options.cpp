#include "frontend/options.h"

#include <cstdlib>

#include "audio/music.h"
#include "core/str.h"
#include "core/svclog.h"
#include "frontend/cfgfile.h"
#include "frontend/menubutton.h"
#include "frontend/menulist.h"
#include "frontend/menutext.h"
#include "frontend/profile.h"

namespace {

enum VolumeKind
{
    VOLUME_PLAIN,
    VOLUME_MUSIC, // the playing music follows at once
    VOLUME_ROTOR, // shows 255 minus its value
};

const int32_t kVolumeMax = 255;

PilotProfile* Pilot()
{
    return CurrentProfile;
}


char s_rotorText[8];

void StoreVolume(int32_t* field, int32_t value, int32_t kind)
{
    *field = value < 0 ? 0 : value > kVolumeMax ? kVolumeMax : value;
    if (kind == VOLUME_MUSIC) music_SetVolume(*field);
}

int32_t VolumeSlider(MenuScrollBar* bar, int32_t value, int32_t* field, int32_t kind)
{
    if (value == -1) {
        if (bar) bar->position = *field < 0 ? 0 : *field > kVolumeMax ? kVolumeMax : *field;
    } else if (value >= 0 && value <= kVolumeMax) {
        StoreVolume(field, value, kind);
    }
    if (kind == VOLUME_ROTOR && bar && bar->target[0]) {
        str_Format(s_rotorText, sizeof s_rotorText, "%3i", (int)(kVolumeMax - *field));
        menu_RegisterTextEntry(bar->target, s_rotorText, sizeof s_rotorText, nullptr, nullptr);
    }
    return value == -1 ? kVolumeMax : 0;
}

int32_t VolumeStep(void* target, int32_t value, int32_t* field, int32_t kind)
{
    if (value && !options_StepSlider(target, value)) StoreVolume(field, *field + value, kind);
    return 1;
}

} // namespace

int options_StepSlider(void* button, int32_t step)
{
    MenuButton* b = (MenuButton*)button;
    if (!step || !b || !b->scrollBar) return 0;
    // The bar stores its new position through its own callback.
    menu_ScrollBy(b->scrollBar, step);
    return 1;
}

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

int32_t options_RotorVolSlider(void* target, int32_t value)
{
    return VolumeSlider((MenuScrollBar*)target, value, &GameSettings.rotor_volume, VOLUME_ROTOR);
}

int32_t options_RotorVolStep(void* target, int32_t value)
{
    return VolumeStep(target, value, &GameSettings.rotor_volume, VOLUME_ROTOR);
}

int32_t options_ChannelMode(void*, int32_t value)
{
    return svclog_Used("options_ChannelMode", value);
}

int32_t options_InitControls(void*, int32_t)
{
    return svclog_Opened("options_InitControls");
}

int32_t options_FlightControlSet(void*, int32_t value)
{
    return svclog_Used("options_FlightControlSet", value);
}

int32_t options_ViewSet(void*, int32_t value)
{
    return svclog_Used("options_ViewSet", value);
}

int32_t options_TargetingSet(void*, int32_t value)
{
    return svclog_Used("options_TargetingSet", value);
}

int32_t options_FlightControl(void*, int32_t value)
{
    return svclog_Used("options_FlightControl", value);
}

int32_t options_TargetDevice(void*, int32_t value)
{
    return svclog_Used("options_TargetDevice", value);
}

int32_t options_ForceFeedback(void*, int32_t value)
{
    return svclog_Used("options_ForceFeedback", value);
}

// The pilot's helicopter switches: the button's parameter toggles the field;
// its box is ticked only while the field is 1 (a stored 2 toggles between
// non-zero values and shows unticked).
static int32_t PilotSwitch(void* target, int32_t value, int32_t PilotProfile::*field)
{
    MenuButton* b = (MenuButton*)target;
    PilotProfile* p = Pilot();
    if (!p) return 0;
    p->*field ^= value;
    menu_SetChecked(b, p->*field == 1);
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
    if (value && b) {
        p->spDifficulty += atoi(b->param1);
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
    p->mouseOn ^= value;
    if (b) b->index = p->mouseOn;
    return p->mouseOn;
}

int32_t options_JoystickOn(void*, int32_t value)
{
    return svclog_Used("options_JoystickOn", value);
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

int32_t options_FlipJoystick(void*, int32_t value)
{
    return svclog_Used("options_FlipJoystick", value);
}

int32_t options_ThrottleOn(void*, int32_t value)
{
    return svclog_Used("options_ThrottleOn", value);
}

int32_t options_RudderOn(void*, int32_t value)
{
    return svclog_Used("options_RudderOn", value);
}

int32_t options_ReverseThrottle(void*, int32_t value)
{
    return svclog_Used("options_ReverseThrottle", value);
}

int32_t options_ReverseRudder(void*, int32_t value)
{
    return svclog_Used("options_ReverseRudder", value);
}

int32_t options_MixFantail(void*, int32_t value)
{
    return svclog_Used("options_MixFantail", value);
}

int32_t options_HatSwitch(void*, int32_t value)
{
    return svclog_Used("options_HatSwitch", value);
}

int32_t options_AltitudeMode(void*, int32_t value)
{
    return svclog_Used("options_AltitudeMode", value);
}

int32_t options_AltitudeLock(void*, int32_t value)
{
    return svclog_Used("options_AltitudeLock", value);
}

int32_t options_TargetFriendlies(void*, int32_t value)
{
    return svclog_Used("options_TargetFriendlies", value);
}
