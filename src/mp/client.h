// The game client's services that start-up calls. Least form until the
// multiplayer game is built.
#pragma once

// Program start: resets the client state and its packet queue.
void client_Init();
