// The running player profile's settings that the player's input reads, the
// face table and the in-game menu's open state. Least form until the profiles
// and menus are built: plain values with the profile's defaults.
#pragma once
#include <cstdint>

enum { PROFILE_NAME = 16, PROFILE_MACROS = 10, PROFILE_MACRO_TEXT = 41 };

struct ProfileSettings_t
{
    char playerName[PROFILE_NAME]; // at most 15 characters
    int32_t faceNumber;
    int32_t gender; // of the face: 0 male, 1 female
    int32_t missionResult;
    int32_t mpWind; // "mp_wind"
    int32_t mouseEnabled;
    int32_t mouseInvert;
    int32_t mouseSensitivity; // 1..511
    int32_t joystickEnabled;
    int32_t joyInvert[4]; // index 1..3 used
    int32_t throttleAxis;
    int32_t rudderAxis;
    int32_t hatSwitch;
    char macros[PROFILE_MACROS][PROFILE_MACRO_TEXT]; // section "Macros", F1..F10
};
extern ProfileSettings_t ProfileSettings;
// Back to the defaults: mouse on with sensitivity 128, joystick off.
void profile_ResetSettings();

// The face table's gender column (0 male, 1 female) of a face number; 0 for
// a number the table does not hold.
int32_t profile_FaceGender(int32_t faceNumber);

// Non-zero while the in-game menu is open.
extern int32_t IngameMenuOpen;
int menus_IngameMenuIsOpen();
