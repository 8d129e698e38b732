// The local player as the command queue sees it. Least form until the local
// player and its soldier handler are built: whether a body exists and lives,
// the control type's two input callbacks, and the few request words and
// states the input passes touch.
#pragma once
#include <cstdint>

// A command handler: non-zero when it consumed the command.
typedef int (*CmdHandlerFn)(int32_t id, int32_t arg1, int32_t arg2, int32_t arg3, int32_t reverse);
typedef void (*CmdPerPassFn)();

struct Dcb;

struct LocalPlayer_t
{
    // The object this machine plays; null when it has no player in the world.
    // The message layer never overwrites it with a state from the server.
    Dcb* object;
    int32_t hasBody; // a body exists (a mission runs)
    int32_t bodyAlive;
    int32_t inputLocked;
    // The control type of the body's item definition ("troop", "pilot"; null
    // has neither).
    CmdHandlerFn controlHandler;
    CmdPerPassFn controlPerPass;
    int32_t moveRequest; // soldier movement request word, cleared every pass
    int32_t viewRequest; // bits 0x10 and 0x40 (camera left, right) cleared every pass
    int32_t zoomLevel; // > 0 while the zoomed view of a scoped weapon is in use
    int32_t grenadeReady; // current weapon is a grenade that can take a fire request and has ammunition
    int32_t grenadeHoldStart; // tick the right button went down with a grenade; 0 = none
};
extern LocalPlayer_t LocalPlayer;

void player_Reset();
// 1 when the player's body exists and is alive.
int player_IsAlive();
