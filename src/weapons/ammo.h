// Ammunition definitions. Least form until the weapons are built: nothing is
// loaded, so there is nothing to free.
#pragma once

// Releases the ammunition definitions (shutdown and mission teardown).
void ammo_FreeDefs();
