// The local player: this machine's own soldier. Least form until player
// control is built: only the object it plays, which the message layer must
// never overwrite with a state from the server.
#pragma once

struct Dcb;

struct LocalPlayer_t
{
    Dcb* object; // null when this machine has no player in the world
};
extern LocalPlayer_t LocalPlayer;
