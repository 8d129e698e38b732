// The audio options and the helicopter control options screens: the volume
// sliders (0..255 of the settings' five volumes), the pilot's input devices
// and flight options (fields of the current pilot, written with the pilots
// when the options are left) and the altitude lock of the settings. The
// channel mode's least form writes its calls to the service log.
//
// Each row's callback is used with the row's parameter and asked to refresh
// itself with 0: a refresh enables or disables the button (state 3) by the
// hardware the input layer reports and the chosen flight device, ticks a
// check box, selects (state 2) the chosen button of a set, or puts the
// value a multi-state button shows in its index. A second parameter names a
// partner button that is enabled and disabled with it.
//
// Sliders follow the menu's slider protocol: called with -1 they set the
// bar's position and answer the maximum; called with a
// position they store it. Their arrows move the bar one step.
#pragma once
#include <cstdint>

// An arrow button beside a slider: moves the button's scroll bar by step,
// which stores the new position through the bar's callback. 1 when it did,
// 0 when the button has no bar (or step is 0).
int options_StepSlider(void* button, int32_t step);

int32_t options_MainVolSlider(void* target, int32_t value); // "MainVol_slider"
int32_t options_MainVolStep(void* target, int32_t value); // "Main_Volup", "Main_Voldn"
int32_t options_FxVolSlider(void* target, int32_t value); // "FxVol_slider"
int32_t options_FxVolStep(void* target, int32_t value); // "FxVolup", "FxVoldn"
int32_t options_MusicVolSlider(void* target, int32_t value); // "MusVol_slider"
int32_t options_MusicVolStep(void* target, int32_t value); // "MusVolup", "MusVoldn"
int32_t options_DialogueVolSlider(void* target, int32_t value); // "DialVol_slider"
int32_t options_DialogueVolStep(void* target, int32_t value); // "DialVolup", "DialVoldn"
int32_t options_RotorVolSlider(void* target, int32_t value); // "RotorVol_slider"
int32_t options_RotorVolStep(void* target, int32_t value); // "RotorVolup", "RotorVoldn"
int32_t options_ChannelMode(void* target, int32_t value); // "wdmsound"
int32_t options_InitControls(void* target, int32_t value); // "init_controls"
// The hat mode init_controls found in the pilot's bindings: 1 collective and
// pedals on hat switch 1, 2 collective and weapon cycle, 0 neither.
int32_t options_HatMode();
int32_t options_FlightControlSet(void* target, int32_t value); // "flightctrl_set"
int32_t options_ViewSet(void* target, int32_t value); // "view_set"
int32_t options_TargetingSet(void* target, int32_t value); // "targeting_set"
int32_t options_FlightControl(void* target, int32_t value); // "flight_control"
int32_t options_TargetDevice(void* target, int32_t value); // "target_device"
int32_t options_ForceFeedback(void* target, int32_t value); // "joyforcefeedback"
int32_t options_SlipControl(void* target, int32_t value); // "slip_control"
int32_t options_LimitCyclic(void* target, int32_t value); // "limit_cyclic"
int32_t options_RotorDamage(void* target, int32_t value); // "rotor_damage"
int32_t options_Difficulty(void* target, int32_t value); // "difficulty"
int32_t options_MouseOn(void* target, int32_t value); // "mouseonoff"
int32_t options_JoystickOn(void* target, int32_t value); // "joystickonoff"
int32_t options_FlipMouse(void* target, int32_t value); // "flipmouse"
int32_t options_FlipJoystick(void* target, int32_t value); // "flipjoystick"
int32_t options_ThrottleOn(void* target, int32_t value); // "throttleonoff"
int32_t options_RudderOn(void* target, int32_t value); // "rudderonoff"
int32_t options_ReverseThrottle(void* target, int32_t value); // "reverse_throttle"
int32_t options_ReverseRudder(void* target, int32_t value); // "reverse_rudder"
int32_t options_MixFantail(void* target, int32_t value); // "mix_fantail"
int32_t options_HatSwitch(void* target, int32_t value); // "hat_switch"
int32_t options_AltitudeMode(void* target, int32_t value); // "altaslagl"
int32_t options_AltitudeLock(void* target, int32_t value); // "altlckonoff"
int32_t options_TargetFriendlies(void* target, int32_t value); // "target_friendlies"
