// The small services the front-end states and the in-game menu run at their
// transitions and every frame: the menu music, the menu system's named
// sounds, one frame of menu input (the pump) and one frame of menus, drawn
// as a frame of its own (front end) or over the game's frame (in-game menu).
#pragma once
#include <cstdint>

// The menu music: bank "MENUMUS.SBF", script "kvqmusic" of "MENUMUS.BIN".
// Start does nothing while the music it started runs, so a screen's music
// variables survive repeated starts; Stop closes it, and the next Start
// restarts the script from its beginning.
void menumusic_Start();
void menumusic_Stop();
// 1 while the music Start began has not been stopped.
int32_t menumusic_Playing();

// Plays a named trigger of a menu sound set (a SoundTriggerSet) at the
// SFXLevel volume, centred, at the sound's own pitch: the trigger call's
// result, 0 without a set. The menu system calls it through its sound hook.
int32_t menusound_Play(const char* name, void* triggerSet);
// The menu system's sound hook form of the same.
void menusound_Hook(const char* name, void* triggerSet);

// One frame of menu input: the window's messages, the menu update; 1 when
// the program is to end (no state is then pending, which ends the main
// loop), else 0.
int32_t frontend_Pump();
// One whole front-end frame: skipped while the device is lost or being
// reset; cleared to black, the menus, presented.
void frontend_Render();
// The menus drawn into the game's frame, inside its scene: depth cleared so
// they draw over the picture, nothing presented.
void frontend_RenderOverlay();

// The window's quit request as the pump sees it: set by the window's close
// (frontend_RequestQuit) and cleared when "MainMenu" is entered.
extern int32_t FrontendQuitRequested;
// Called inside the front-end frame once the menus are drawn, before the
// frame is presented; unset in the game. Debug overlays and read-backs of
// the finished menu picture go here.
typedef void (*FrontendHook)();
extern FrontendHook frontend_FrameDrawnHook;
