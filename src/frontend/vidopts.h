// The video options screen and the movie launcher. Least form until the
// screen is built: its menu callbacks, and the display-mode change the
// accept buttons ask for, write their calls to the service log.
#pragma once
#include <cstdint>

// The accept buttons: applies the display mode the settings now name when it
// differs from the running one. Least form: the call is logged.
void vidopts_ApplyDisplayMode();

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
int32_t vidopts_PlayCredits(void* target, int32_t value); // "playcredits"
int32_t vidopts_PlayCreditsNow(void* target, int32_t value); // "playcreditsnow"
int32_t vidopts_PlayIntro(void* target, int32_t value); // "playintro"
int32_t vidopts_PlayMovieNow(void* target, int32_t value); // "play_bink_now"
