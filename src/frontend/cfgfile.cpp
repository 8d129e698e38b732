#include "frontend/cfgfile.h"

#include <cstring>

GameSettings_t GameSettings;

void cfgfile_Load()
{
    memset(&GameSettings, 0, sizeof GameSettings);
    GameSettings.hw3dDeviceNo = -1;
    GameSettings.displayMode = 4; // 640 x 480, the size the main window is made with
    GameSettings.colourDepth = 32;
    GameSettings.multisample = 0;
    GameSettings.gamma = 1.0f;
    GameSettings.soundOutputMode = 2;
    GameSettings.sfxLevel = 192;
    GameSettings.musicVolume = 192;
    GameSettings.forceFeedback = 1;
}

int cfgfile_Write()
{
    return 0;
}
