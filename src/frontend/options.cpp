#include "frontend/options.h"

#include "core/svclog.h"

int32_t options_MainVolSlider(void*, int32_t value)
{
    return svclog_Used("options_MainVolSlider", value);
}

int32_t options_MainVolStep(void*, int32_t value)
{
    return svclog_Used("options_MainVolStep", value);
}

int32_t options_FxVolSlider(void*, int32_t value)
{
    return svclog_Used("options_FxVolSlider", value);
}

int32_t options_FxVolStep(void*, int32_t value)
{
    return svclog_Used("options_FxVolStep", value);
}

int32_t options_MusicVolSlider(void*, int32_t value)
{
    return svclog_Used("options_MusicVolSlider", value);
}

int32_t options_MusicVolStep(void*, int32_t value)
{
    return svclog_Used("options_MusicVolStep", value);
}

int32_t options_DialogueVolSlider(void*, int32_t value)
{
    return svclog_Used("options_DialogueVolSlider", value);
}

int32_t options_DialogueVolStep(void*, int32_t value)
{
    return svclog_Used("options_DialogueVolStep", value);
}

int32_t options_RotorVolSlider(void*, int32_t value)
{
    return svclog_Used("options_RotorVolSlider", value);
}

int32_t options_RotorVolStep(void*, int32_t value)
{
    return svclog_Used("options_RotorVolStep", value);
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

int32_t options_SlipControl(void*, int32_t value)
{
    return svclog_Used("options_SlipControl", value);
}

int32_t options_LimitCyclic(void*, int32_t value)
{
    return svclog_Used("options_LimitCyclic", value);
}

int32_t options_RotorDamage(void*, int32_t value)
{
    return svclog_Used("options_RotorDamage", value);
}

int32_t options_Difficulty(void*, int32_t value)
{
    return svclog_Used("options_Difficulty", value);
}

int32_t options_MouseOn(void*, int32_t value)
{
    return svclog_Used("options_MouseOn", value);
}

int32_t options_JoystickOn(void*, int32_t value)
{
    return svclog_Used("options_JoystickOn", value);
}

int32_t options_FlipMouse(void*, int32_t value)
{
    return svclog_Used("options_FlipMouse", value);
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
