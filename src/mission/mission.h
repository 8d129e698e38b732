// The mission hooks that mission start, the server and the client call.
#pragma once

// Mission start: the follow camera looks through the local player's own
// eyes (nothing without a player object).
void mission_ResetCamera();
