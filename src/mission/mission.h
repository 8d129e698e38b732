// The mission hooks that mission start, the server and the client call.
#pragma once

// Mission start: the follow camera is reset and tracks the local player's
// body in the mode the player chose, 1.0 away and without orbit offsets
// (only the reset without a player object).
void mission_ResetCamera();
