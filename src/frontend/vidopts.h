// The video options screen (display mode, colour depth, window or full
// screen, gamma, detail levels) and its movie buttons. The buttons change
// GameSettings at once; the accept buttons write "kvq.cfg" and ask for the
// new display mode, which is set while the menus are down (they are rebuilt
// for the new size).
#pragma once
#include <cstdint>

// Start-up: the display mode just set is the running one.
void vidopts_NoteMode();
// The accept buttons: when the resolution, window, colour depth or
// antialiasing the settings now name differ from the running display's, the
// new mode is set at the next menu update (vidopts_ApplyPending).
void vidopts_ApplyDisplayMode();
// 1 when a display change is waiting.
int32_t vidopts_ChangePending();
// The "MainMenu" update: with a display change waiting, leaves the menus to
// enter them again at the screen they show. 1 when it did (the update ends
// there).
int32_t vidopts_ApplyPending();
// The "MainMenu" entry, before the menus come up: sets the waiting display
// mode (or re-runs the video test) and writes "kvq.cfg".
void vidopts_OnMenusDown();
// Sets the mode GameSettings names now. A mode the system refuses is tried
// once more; then its resolution is struck from the passed ones and the
// display goes back to the mode that ran before, with a message to the
// player (and down from there to 640 x 480 should that fail too). 1 when the
// asked mode runs, 0 when another one does.
int32_t vidopts_SetMode();
// The gamma a slider position gives: 0.5 + 0.1 x position (0..16).
float vidopts_SliderGamma(int32_t position);

int32_t vidopts_Retest(void* target, int32_t value); // "CB_Vidretest"
int32_t vidopts_Resolution(void* target, int32_t value); // "CB_Resolution"
int32_t vidopts_AntiAlias(void* target, int32_t value); // "CB_FSAntiAlias"
int32_t vidopts_BitDepth(void* target, int32_t value); // "CB_BitDepth"
int32_t vidopts_Gamma(void* target, int32_t value); // "CB_Gamma"
int32_t vidopts_GammaSlider(void* target, int32_t value); // "Gamma_slider"
int32_t vidopts_TerrainDetail(void* target, int32_t value); // "CB_TerrainDetail"
int32_t vidopts_ObjectDetail(void* target, int32_t value); // "CB_ObjectDetail"
int32_t vidopts_TextureQuality(void* target, int32_t value); // "CB_TextureQuality"
int32_t vidopts_WaterQuality(void* target, int32_t value); // "CB_WaterQuality"
int32_t vidopts_ShadowQuality(void* target, int32_t value); // "CB_ShadowQuality"
int32_t vidopts_ParticleDensity(void* target, int32_t value); // "CB_ParticleDensity"
int32_t vidopts_Windowed(void* target, int32_t value); // "CB_Windowed": window or full screen
int32_t vidopts_PlayCredits(void* target, int32_t value); // "playcredits"
int32_t vidopts_PlayCreditsNow(void* target, int32_t value); // "playcreditsnow"
int32_t vidopts_PlayIntro(void* target, int32_t value); // "playintro"
int32_t vidopts_PlayMovieNow(void* target, int32_t value); // "play_bink_now"

// What the game above the front end lends it: the display-mode switch (1 on
// success) and the video hardware test.
struct VidoptsHooks_t
{
    int (*setMode)(int32_t code);
    int (*videoTest)();
};
extern VidoptsHooks_t VidoptsHooks;
