#include "core/textbox.h"

#include "gfx/ghw.h"

int game_PresentFrame()
{
    // The processor's multimedia state needs no clearing here: this engine
    // keeps no MMX state across the present, so floating point may follow.
    return ghw_Present();
}
