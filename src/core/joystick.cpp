#include "core/joystick.h"

static int32_t s_initialised;

int input_InitDirectInput(HINSTANCE instance, HWND window)
{
    if (s_initialised) input_ReleaseDirectInput();
    s_initialised = 1;
    return 0;
}

void input_ReleaseDirectInput()
{
    s_initialised = 0;
}

int32_t input_ControllerCount()
{
    return 0;
}
