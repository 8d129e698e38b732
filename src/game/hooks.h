// The runtime's upward calls, pointed at the subsystems that answer them.
#pragma once

// Fills CoreHooks (core/hooks.h). WinMain calls it before anything else, so
// the first switch parsed already reaches the HUD, the recorder and the
// network; tests of the whole game call it the same way.
void game_InstallHooks();
