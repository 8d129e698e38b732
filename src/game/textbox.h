// Presenting the game frame, and the framed text boxes drawn with the
// "stdbox" style on the virtual 1024 x 768 screen, their title in a gap of
// the top frame.
#pragma once
#include <cstdint>

struct Screen2D;

// Presents the frame; the result of the device's present.
int game_PresentFrame();

// Corners in virtual units; the title (NULL or "" for none) is drawn with the
// second HUD font in white.
void game_DrawTextBox(Screen2D* screen, int32_t left, int32_t top, int32_t right, int32_t bottom,
    const char* text, uint32_t alpha);
// The same, the form overlays, scoreboards and menus call.
void game_TextBox(Screen2D* screen, int32_t left, int32_t top, int32_t right, int32_t bottom,
    const char* text, uint32_t alpha);
// Opaque, with a wider title inset; a set title is drawn even when empty.
void game_DrawStdBox(
    Screen2D* screen, int32_t left, int32_t top, int32_t right, int32_t bottom, const char* text);
