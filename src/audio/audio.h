// The audio core's services to the window and start-up. For now only the least
// they need: an enabled flag and a timer pump that guards itself against
// re-entry. The mixer, channels and DirectSound buffers come with the audio
// subsystem.
#pragma once
#include <cstdint>

// The sound output mode from the settings, handed over before audio_Enable.
void audio_SetOutputMode(int32_t mode);
int32_t audio_GetOutputMode();
// Marks audio output enabled (end of start-up).
void audio_Enable();
// Marks audio output disabled (WM_DESTROY, shutdown).
void audio_Disable();
// 1 while audio output is enabled.
int32_t audio_IsEnabled();
// Stops all channels.
void audio_StopAll();
// Window activation hooks.
void audio_OnActivate();
void audio_OnDeactivate();
// Timer-thread pump: does nothing when re-entered.
void audio_DSoundPump();
