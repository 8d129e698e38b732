// The AI's debug drawing that the game frame calls every frame. Least form
// until the AI's debug views are built: nothing is drawn, calls are logged.
#pragma once

// The selected navigation-node group's markers (nothing without a group).
void ainode_DebugDraw();
// The AI debug texts and boxes, only while their debug switch is on.
void ai_DrawDebugOverlay();
