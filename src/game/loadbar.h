// The loading progress screen: while a mission loads, each progress report
// redraws a frame with the loading picture, a framed bar near the bottom of
// the screen and, with "/LOADBAR", the percentage as seven-segment digits.
// The shown value creeps toward the reported one; the window's messages are
// pumped after every frame.
#pragma once
#include <cstdint>

struct LoadProgress
{
    uint32_t lastFrameTime; // ms
    uint32_t lastReported; // percent; the current loading progress for others
    uint32_t shown; // 0..100
    int32_t animStep; // 0..7, one step per 100 ms
    int32_t digits; // "/LOADBAR"
    void* picture; // the loading picture, or null
    uint32_t pictureColour;
};
extern LoadProgress LoadingProgress;

// Mission start: back to nothing shown (the picture stays); the digits flag
// from the command line.
void game_ResetLoadingProgress();
void game_SetLoadingPicture(void* picture, uint32_t colour);
void game_DrawLoadingProgress(uint32_t percent);
// A framed bar at pixel position and size; mark 0 = none; colour 0 = by value.
// Called inside a scene.
void game_DrawProgressBar(
    int32_t x, int32_t y, int32_t w, int32_t h, int32_t mark, int32_t value, uint32_t colour);

// The fill colour by value (tick: the clock in ms, for the blinking above 150).
uint32_t game_ProgressBarColour(int32_t value, uint32_t tick);
// The digits drawn for a value: "07", "42", "100".
void game_LoadbarDigits(uint32_t value, char out[4]);
// Segments lit for a digit, one bit each: top, upper right, lower right,
// bottom, lower left, upper left, middle (bit 0 .. bit 6).
uint32_t game_DigitSegments(int digit);

// What the screen draws through, so that the drawing can be watched: the
// clock, filled rectangles, one-pixel lines, the loading picture and the
// message pump. Null restores the game's own.
struct LoadbarDrawing
{
    uint32_t (*clock)();
    void (*fillRect)(const int32_t rect[4], uint32_t colour);
    void (*line)(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void (*picture)(void* picture, int32_t w, int32_t h, uint32_t colour);
    void (*frame)(int begin); // 1: begin the scene and clear; 0: end, present, pump
};
void game_SetLoadbarDrawing(const LoadbarDrawing* drawing);
