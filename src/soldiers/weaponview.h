// The weapon view and scope as the game frame asks for them: whether the
// current weapon's zoom is a scope or a sight, and the first-person weapon and
// sight pictures (least form until the weapon models are drawn: the two
// drawing calls are logged).
#pragma once
#include <cstdint>

// The scope state (LocalPlayer.scopeOn) when the current weapon has the
// Scoped flag, else 0; the same for the Sighted flag.
int32_t player_ScopedZoom();
int32_t player_SightedZoom();
void player_DrawWeaponView();
void player_DrawScopeOverlay();
