// The settings of "kvq.cfg" that start-up and the display-mode switch read.
// Least form until the configuration is built: cfgfile_Load sets the
// defaults and reads no file; cfgfile_Write writes nothing, so no "kvq.cfg"
// is made in a format that the real configuration would have to read back.
#pragma once
#include <cstdint>

enum { CFG_DEVICE_NAME = 32, CFG_DEVICE_GUID = 36, CFG_CAPS_WORDS = 33 };

struct GameSettings_t
{
    int32_t hw3dDeviceNo; // "hw3d_deviceno": 3-D adapter; -1 when the file has no such key
    char deviceName[CFG_DEVICE_NAME]; // adapter the settings were made for (31 characters kept)
    char deviceGuid[CFG_DEVICE_GUID]; // its identifier text, as sys_FormatGuid writes it
    int32_t deviceCaps[CFG_CAPS_WORDS]; // its caps record
    int32_t displayMode; // code of sys_SetDisplayMode
    int32_t colourDepth; // 16 or 32
    int32_t multisample; // 0 or 1 none, 2 to 16 samples
    float gamma;
    int32_t soundOutputMode; // "audio_channels": 2 or 6
    int32_t sfxLevel; // "SFXLevel", 0-255
    int32_t musicVolume; // "music_volume", 0-255
    int32_t forceFeedback; // non-zero: the player wants force feedback
};
extern GameSettings_t GameSettings;

// Start-up: the defaults (then, once the configuration exists, "kvq.cfg").
void cfgfile_Load();
// Program end: writes "kvq.cfg" (nothing yet). 0.
int cfgfile_Write();
