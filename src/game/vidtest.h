// The video hardware test and the graphics detail levels suggested from the
// device's capabilities. The test itself is a least form until it is built:
// it is taken as done, so start-up goes on with the configured display mode.
#pragma once
#include <cstdint>

// 1 done or skipped, 0 declined or failed. Always 1 for now.
int game_VideoTest();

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
// The first start: the settings take the device's suggestion (the water,
// foliage and other levels at once; antialiasing at the next start, when
// the display is made).
void game_ApplyDetailSuggestion();
