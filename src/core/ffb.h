// Force feedback. For now only what the window procedure calls: no
// force-feedback controller can be selected yet, so focus changes have nothing
// to acquire or release.
#pragma once
#include <cstdint>

// The main window gained (lost = 0) or lost (lost != 0) the focus.
void ffb_FocusChanged(int32_t lost);
