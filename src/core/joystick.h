// Game controllers through DirectInput. Least form until controllers are
// built: DirectInput is not available, so the controller list stays empty.
#pragma once
#include <cstdint>

#include "platform/win32/win32.h"

// Start-up: creates the DirectInput object and lists the controllers. 0.
int input_InitDirectInput(HINSTANCE instance, HWND window);
// Shutdown: frees the controllers and the DirectInput object.
void input_ReleaseDirectInput();
// Controllers found at start-up (0 for now).
int32_t input_ControllerCount();
