// Multiplayer game types offered by the front end. Least form until the front
// end is built: no game type can be chosen yet.
#pragma once

// Enables the game types that the settings allow (start-up).
void mp_EnableGameTypes();
