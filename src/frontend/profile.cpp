#include "frontend/profile.h"

#include <cstring>

#include "core/str.h"

ProfileSettings_t ProfileSettings;
int32_t IngameMenuOpen;

struct FaceRow
{
    int32_t number;
    int32_t gender;
};
// Numbers 1..8 are the male faces, 9..12 the female ones.
static const FaceRow kFaces[12] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0},
                                   {7, 0}, {8, 0}, {9, 1}, {10, 1}, {11, 1}, {12, 1}};

void profile_ResetSettings()
{
    memset(&ProfileSettings, 0, sizeof ProfileSettings);
    str_Copy(ProfileSettings.playerName, sizeof ProfileSettings.playerName, "Player");
    ProfileSettings.faceNumber = 1;
    ProfileSettings.mouseEnabled = 1;
    ProfileSettings.mouseSensitivity = 128;
    ProfileSettings.throttleAxis = 1;
    ProfileSettings.rudderAxis = 1;
}

int32_t profile_FaceGender(int32_t faceNumber)
{
    for (const FaceRow& f : kFaces)
        if (f.number == faceNumber)
            return f.gender;
    return 0;
}

int menus_IngameMenuIsOpen()
{
    return IngameMenuOpen;
}
