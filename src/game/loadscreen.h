// The pictures around a mission's loading: the composed loading picture that
// the progress screen draws behind its bar, the load-error screen, the
// continue prompt that can end the loading, the picture shown while the menus
// load back, and the four shared HUD fonts that mission start loads.
#pragma once
#include <cstdint>

#include "core/gamestate.h"

struct GImage;

// The rules texts a network game's loading picture shows for a game type:
// its primary objective, then the sections of the "LoadingText" strings
// (medics and spawn points only in team games), colour tags in place of the
// macros $A and $B, one section a line.
void game_LoadingBodyText(int32_t gameType, char* out, int32_t cap);

struct LoadingPicture_t
{
    GImage* image; // "Loadscrn"; blank when its file could not be read
    char file[MISSION_FILE_NAME]; // the picture file it was made from
};
extern LoadingPicture_t LoadingPicture;

// The settings' wait-for-key-after-loading option: a full single-player start
// ends on the continue prompt.
extern int32_t LoadingWaitForKey;

// Frees and reloads the four shared HUD fonts for a screen width: 0 the
// normal and 1 the bold text font, 2 and 3 the two display fonts.
void game_LoadHudFonts(int32_t width);
void game_FreeHudFonts();

// Draws "mnurelod.pcx" over the whole screen on two frames (front and back
// buffer) while the menus load back.
void game_ShowReloadPicture();

// Shows the load errors on the loading picture, waits, and clears the list
// so the next mission start is not failed by this one's errors.
void game_ShowLoadErrors();

// The prompt at the end of loading: the loading picture, the blinking
// "LT_Continue" text and the pointer, frame after frame until a mouse button
// is held or a key event arrives; then the loading picture is freed.
void game_ContinuePrompt();
// Tests: called after each prompt frame is presented, before the messages are
// pumped (frame counts from 0).
extern void (*LoadingPromptFrameHook)(int32_t frame);

// The loading screen while a joining client waits for the server's
// configuration and world (the client's wait refresh): redrawn at the
// progress mission start last reported plus the world transfer's stage
// (0..6), so that the window stays alive and the bar moves on as the world
// arrives. The count of calls and the highest progress asked for are kept
// for tests.
void game_ClientWaitRefresh(int32_t stage);
struct ClientWaitDraws_t
{
    uint32_t calls;
    int32_t highest;
};
extern ClientWaitDraws_t ClientWaitDraws;

// Loading picture material: the picture's texture times the draw colour,
// drawn over everything (without a colour source the picture came out white).
enum : uint32_t
{
    LOADING_PICTURE_MATERIAL = 0x300600,
    LOADING_POINTER_MATERIAL = 0x300051,
};
