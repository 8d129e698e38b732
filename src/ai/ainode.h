// The navigation graph's debug drawing that the game frame calls every frame.
// Least form until the navigation graph is built: nothing is drawn, the call
// is logged.
#pragma once

// The selected navigation-node group's markers (nothing without a group).
void ainode_DebugDraw();
