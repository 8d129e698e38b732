#include "core/ffb.h"

void ffb_FocusChanged(int32_t lost) { }
