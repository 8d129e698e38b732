// The table of 3-D display adapters and the switch of the display mode.
#pragma once
#include <cstdint>

enum { ADAPTER_MAX = 3, ADAPTER_NAME = 128, ADAPTER_IDENT = 36, ADAPTER_CAPS = 33 };

struct AdapterEntry
{
    char name[ADAPTER_NAME]; // the adapter's description
    char identifier[ADAPTER_IDENT]; // its identification record as GUID text
    int32_t caps[ADAPTER_CAPS]; // its capability record as the graphics layer reports it
};

extern AdapterEntry AdapterTable[ADAPTER_MAX];
extern int32_t AdapterCount; // 0 to 3

// Builds the adapter table through the graphics layer. 1 on success; 0 after
// telling the user (no Direct3D 8.1, no Direct3D, no adapter).
int sys_InitDeviceList();

// Width and height of a display-mode code: 3 = 512 x 384, 4 = 640 x 480,
// 5 = 800 x 600, 6 = 1024 x 768, 7 = 1280 x 1024, 8 = 1600 x 1200,
// 9 = 1920 x 1440, 10 = 2048 x 1536; any other v gives v x v.
void sys_DisplayModeSize(int32_t code, int32_t* width, int32_t* height);

// Switches the display mode: restarts the graphics device on the main window
// with the mode's size ("/w": windowed, "/16": 16-bit colour, "/2": second
// adapter unless the settings name one). 1 on success, 0 when the device did
// not start. Once it runs, the front end's frames clear the screen through it.
int sys_SetDisplayMode(int32_t code);

// 1 when the adapter selected in the settings differs from the one the
// settings were made for (name or identifier), or does not exist.
int sys_DisplayDeviceChanged();

// The clear depth the display-mode switch sets (0.99997).
float sys_ClearDepth();
