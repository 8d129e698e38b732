// The front end's parts the game frame and the view commands read: the
// in-game menu's drawing, the load-out dialog's open flag and the view
// levels of the profile. Least form until the in-game menus are built: the
// values are plain and the menu's drawing is logged.
#pragma once
#include <cstdint>

// Set while the load-out (weapon) dialog of the in-game menu is open.
extern int32_t WeaponDialogOpen;
void menus_DrawIngameMenu();

enum
{
    VIEW_LEVEL_MAX = 10
};
struct ViewSettings_t
{
    int32_t level; // 0..10
    int32_t flag;
    int32_t zoomedLevel; // 0..10
};
// Start from the profile's settings.
extern ViewSettings_t ViewSettings;
