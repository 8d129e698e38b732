// Force feedback. Least form until game controllers exist: no controller is
// present, so no force-feedback device can be selected, the shared state
// with the external force-feedback reader is not created, and focus changes
// have nothing to acquire or release.
#pragma once
#include <cstdint>

// The main window gained (lost = 0) or lost (lost != 0) the focus.
void ffb_FocusChanged(int32_t lost);
// Selects the force-feedback device of the active controller: 0, or -1 when
// there is none (always, for now).
int ffb_SelectDevice();
// Stops all effects and prepares the shared state.
void ffb_Init();
// Stops all effects (mission end, shutdown).
void ffb_StopAll();
// Closes the shared state.
void ffb_Shutdown();
// Destroys the current effect set.
void ffb_ReleaseDevice();
// The per-frame step of the playing effects (the game loop's update
// counter); with no device it only records the call.
void ffb_Update(int32_t updateCounter);
