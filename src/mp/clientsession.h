// The client's side of a game session: the join request and its answer, the
// waits for the configuration and the world, the per-frame client step with
// its periodic reports, and the position reports.
#pragma once
#include <cstdint>

struct Dcb;

// What the wait loops call while they wait: refresh the loading screen
// (base + loading stage), pump window messages, and read one key event
// (its key code, 0 for none). A null member is skipped. The defaults pump
// the window messages and read Escape from them.
struct ClientWaitHooks
{
    void (*refresh)(int32_t progress);
    void (*pump)();
    int32_t (*readKey)();
};
extern ClientWaitHooks ClientWait;
// Seconds of the wall clock, for the time check (time() by default).
extern uint32_t (*ClientWallSeconds)();

// The local player's object on this machine (null: none), set by the
// mission's start.
extern Dcb* ClientLocalObject;

// Prepares the network connection: type 1 internet (with the browser
// hand-off's direct-connect addresses when all three are given), type 2 LAN.
// 1 on success, 0 on failure or for any other type.
struct ClientDirectConnect
{
    char serverAddress[32];
    char serverPort[8];
    char secondAddress[32];
};
// A local port of 0 is the usual one (17479 on a LAN). When the local port
// is in use on this machine, any free port is taken: ClientPortInUse is then
// the port asked for and ClientPortTaken the port used (both 0 otherwise).
int32_t client_InitNetwork(int32_t type, const char* addressRecord, uint16_t localPort,
    const ClientDirectConnect* handOff);
extern uint16_t ClientPortInUse, ClientPortTaken;

void client_SendJoinRequest(uint32_t joinKey);
// The join result, after one more step while it is still 0.
int32_t client_PollJoinAnswer();
// Wait results.
enum : int32_t { WAIT_DONE = 0, WAIT_GAME_OVER = 1, WAIT_LEFT = 3, WAIT_CONNECTION_LOST = 4 };
enum { KEY_ESCAPE = 27 };
int32_t client_WaitConfigured();
int32_t client_WaitWorld();
// The per-frame client step.
int32_t client_Update();
// The host's four character options that are set (no abilities, no recoil,
// no crosshair spread, no scope drift) lock values 0, 5, 6 and 7 on this
// machine, before a game it runs begins.
void client_ApplyCharAttrOptions();
void client_PumpWhileLoading();
// Mission start: CS_ENTER_REPORT with the mission file name and the
// terrain's checksums.
void client_SendEnterReport(const char* missionName);

// Position reports of the local player (16.16 coordinates): the step form
// when every coordinate moved by less than half a unit, else the full form.
// -1 (nothing sent) outside a network game or while the world loads.
int32_t client_SendPositionReport(int32_t x, int32_t y, int32_t z);
int32_t client_SendPositionFull(int32_t x, int32_t y, int32_t z);
int32_t client_SendPositionStep(int32_t x, int32_t y, int32_t z);

// The local command that leaves the game (queued by the time check).
enum { CLIENT_COMMAND_LEAVE = 3 };
// The end code the time check sets.
enum { END_CLOCK_MISMATCH = 6 };
