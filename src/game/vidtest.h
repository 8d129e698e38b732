// The video hardware test and the graphics detail levels suggested from the
// device's capabilities. The test lets the player pick a 3-D adapter, tries
// the full-screen modes on it, keeps the results and suggested detail levels
// in the settings and reports them in a box. A file "_VIDTEST.TXT" in the
// working folder skips it.
#pragma once
#include <cstdint>

#include "platform/platform.h"

// 1 done or skipped, 0 declined or failed.
int game_VideoTest();

// The adapter dialog's controls.
enum
{
    VID_OK = 1,
    VID_CANCEL = 2,
    VID_FIRST_RADIO = 1101, // one a adapter, to VID_LAST_RADIO
    VID_LAST_RADIO = 1110,
    VID_SHOWN_RADIOS = 3, // 1101..1103 are laid out
    VID_REPORT = 1201, // read-only, several lines
    VID_LIST_GROUP = 1203,
    VID_INFO_TEXT = 1204,
    VID_SELECTED_GROUP = 1205,
    VID_INSTRUCTIONS = 1206,
    VID_TEXT = 512, // bytes of a control's text
    VID_REPORT_TEXT = 2048,
};

// The adapter dialog "VIDEO_TEST" as its procedure sees it: the caption, the
// texts of its controls, which radio buttons show and which is checked, and
// how it ended.
struct VidDialog
{
    char caption[VID_TEXT];
    char listGroup[VID_TEXT], info[VID_TEXT], selectedGroup[VID_TEXT], instructions[VID_TEXT];
    char report[VID_REPORT_TEXT];
    int32_t radioShown[VID_SHOWN_RADIOS];
    int32_t checked; // radio index, -1 none
    int32_t boldRadio; // the radio given the bold font, -1 none
    int32_t fontMade; // the bold font exists
    int32_t ended, result; // result: 1 OK, 0 Cancel
    int32_t selected, recommended; // adapter indexes; recommended -1 when none
};

// The dialog's procedure: WM_INITDIALOG fills it from the adapter table,
// WM_COMMAND with OK stores the selected adapter in the settings (and says
// the screen will switch), Cancel ends it with 0, a radio button selects its
// adapter. Returns 1 when handled.
int32_t vid_DeviceDialogProc(VidDialog* dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The selected adapter's report into `text` (bytes `cap`), also set as the
// report control's text.
void vid_ShowDeviceReport(VidDialog* dialog, char* text, size_t cap);
// A resolution code's text ("640x480"), "Unknown" for any other code.
const char* vid_ResolutionText(int32_t code);

enum
{
    // The settings' detail words in their order: terrain detail, object
    // detail, texture resolution, water quality, shadow quality, particle
    // density, antialiasing, foliage, rotor wash, grouping.
    VIDEO_DETAIL_WORDS = 10,
};

// What a suggestion is made from: the device's capabilities (hardware
// transform and lighting, vertex and pixel shaders, texture memory in bytes)
// and the processor's speed in MHz.
struct VideoDetailInput
{
    int32_t capable; // hardware transform and lighting
    int32_t features; // 1 with both vertex and pixel shaders
    int64_t videoMemory; // bytes
    int32_t cpuMhz;
};
// The capabilities of the device in use (zero without one).
VideoDetailInput game_VideoDetailInput();
// Fills the ten detail words for the device; the level it suggests: 2 for a
// capable device, else 1 with more than 128 MB of video memory and 0 below.
int32_t game_SuggestVideoDetail(const VideoDetailInput* in, int32_t record[VIDEO_DETAIL_WORDS]);
// The same weighed by the processor's speed (the video test's variant).
int32_t game_SuggestVideoDetailByCpu(const VideoDetailInput* in, int32_t record[VIDEO_DETAIL_WORDS]);
enum
{
    VID_TIERS = 3, // detail tiers of the frame-rate trial, highest first
    VID_TRIAL_FRAMES = 12, // timed frames of one trial at most
};
// The frame rate a recommendation must reach in the trial, frames a second.
constexpr double VID_TARGET_RATE = 30.0;

// What the last video test's frame-rate trial chose: the rate its frames
// reached (frames a second), the mode code, the antialiasing (1 off, 2 or 4
// samples) and the detail tier (0 highest; -1 when no trial ran).
struct VidTrialResult
{
    double rate;
    int32_t code, antialias, tier;
};
const VidTrialResult* vid_LastTrial();
// Frames a second of the trial's frame on a device of that mode and
// multisampling (0 none) at a detail tier; 0 when the device did not open.
double vid_TimeScene(HWND window, int adapter, int width, int height, int multisample, int tier);

// The first start: the settings take the device's suggestion (the water,
// foliage and other levels at once; antialiasing at the next start, when
// the display is made).
void game_ApplyDetailSuggestion();
