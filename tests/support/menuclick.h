// Clicks on the front end's buttons as the window system delivers them, for
// tests that walk the menus of a running game.
#pragma once
#include <cstdint>
#include <string>

// A button's middle on the display; false when it is missing, hidden, not
// measured yet or disabled.
bool menuclick_Middle(const char* name, int32_t* x, int32_t* y);
// A click over three frames (move, press, release) counted in *wait; true
// once released (and *wait back at 0).
bool menuclick_Click(int32_t* wait, const char* name);
// The main menu state shows that screen.
bool menuclick_OnScreen(const char* screen);
// A click that starts on that screen (and ends wherever it leads).
bool menuclick_ClickOn(int32_t* wait, const char* screen, const char* button);
// The start of a menu walk's frame: counts it in *frames, asks the front end
// to quit once `last` frames have run (*fallback 1) and spends a frame of
// *rest. true when the walk's next step runs this frame: on the main menu,
// with no rest left.
bool menuclick_WalkFrame(int32_t* frames, int32_t* fallback, int32_t* rest, int32_t last);
// The value of a "kvq.cfg" line ("name = value") in the file's text, or -1.
int32_t menuclick_CfgValue(const std::string& text, const char* name);
