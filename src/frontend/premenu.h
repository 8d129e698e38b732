// The two states that frame every game. "PreMenu" stands between the menus
// and "Game Loop": for a network game it hosts the session, or finds and
// joins the chosen one and waits for the server's verdict, writing its
// progress and errors into the pre-game screen's status text; a
// single-player game passes straight through. "Post Menu" runs when a game
// has ended: it ends the program, shows a fatal error, lets the host replay
// or brings the menus back. Also the pre-game screen's three callbacks.
#pragma once
#include <cstdint>

#include "core/gameloop.h"

struct NetAPISession;
struct ClientDirectConnect;

extern const AppState PreMenuState; // "PreMenu", menu screen ""
extern const AppState PostMenuState; // "Post Menu", menu screen "no menu"

enum
{
    PREGAME_TEXT_SIZE = 128,
    // Requests.
    PREGAME_REQ_NONE = 0,
    PREGAME_REQ_MENUS_RESET = 1, // back to the menus, network reset
    PREGAME_REQ_GAME_LOOP = 4,
    PREGAME_REQ_PREMENU = 7,
    PREGAME_REQ_MENUS = 8, // back to the menus, network kept
    // Results.
    PREGAME_RES_NONE = 0,
    PREGAME_RES_ENTER = 1, // a password is needed
    PREGAME_RES_JOIN_FAILED = 2,
    PREGAME_RES_HOST_FAILED = 3, // or the verification was abandoned
    // Connection states.
    PREGAME_CONN_START = 0,
    PREGAME_CONN_HOSTING = 1,
    PREGAME_CONN_JOINING = 2,
    PREGAME_CONN_VERIFYING = 4,
    PREGAME_CONN_CONNECTED = 5,
    // The online search gives up after this long (ms).
    PREGAME_SEARCH_MS = 120000,
    // The join answer is polled once a frame (62 a second).
    PREGAME_POLL_MS = 16,
};

struct PreGameState_t
{
    int32_t firstEntry;
    int32_t request;
    int32_t result;
    int32_t joinPasswordPrompt; // shows wPREGAMEPASSWORD
    int32_t teamPasswordPrompt; // shows wPRETEAMPASSWORD
    int32_t sessionIndex; // among the matching listed sessions
    int32_t connection;
    // Copies of the texts shown, the size of their fields.
    char statusText[PREGAME_TEXT_SIZE]; // tGameStatus
    char titleText[PREGAME_TEXT_SIZE]; // tGameStatusLbl
};
extern PreGameState_t PreGame;

// The browser hand-off's fields the join reads: "NK" (address:port of the
// online game) and "CK" (the join key).
struct PreMenuHandOff
{
    char nk[64];
    char ck[32];
};
extern PreMenuHandOff PreMenuBrowser;

// What the connection steps call of the network and the window. The
// defaults are the game's own (server_OpenSession, net_HostSession, ...);
// tests put their own in to watch the calls and to move their clock.
struct PreMenuCalls
{
    int32_t (*openSession)(int32_t type, const char* connection, const void* serial, const char* record);
    int (*hostSession)(const char* name, const char* password, int32_t maxPlayers, uint32_t user1,
        uint32_t user2, uint32_t user3, uint32_t user4);
    int (*createPlayer)(const char* name, int32_t local, const void* data, int32_t length);
    int (*joinSession)(const NetAPISession* session, const char* password);
    int (*enumSessions)();
    void (*closeSession)();
    int (*getServerPlayer)(int32_t seconds);
    int32_t (*initNetwork)(
        int32_t type, const char* addressRecord, uint16_t localPort, const ClientDirectConnect* handOff);
    void (*sendJoinRequest)(uint32_t joinKey);
    int32_t (*pollJoinAnswer)();
    void (*pump)(); // the window's messages
    uint32_t (*readKey)(); // one key event, 0 for none
};
extern PreMenuCalls PreMenuNet;
// Back to the game's own calls.
void premenu_ResetCalls();

void premenu_Enter();
int32_t premenu_Update();
// Answers 1: "Post Menu" always leaves.
int32_t postmenu_Update();

// 0 hosting; 1 the connection could not be prepared; 2 the session could
// not be hosted; 3 the host's player could not be made; 4 the online gate
// refused.
int32_t premenu_HostStep();
// 1 joined (player made); 0 not (status and result set, or Escape).
int32_t premenu_JoinStep();
// 1 ready, 0 failed.
int32_t premenu_OpenProvider();
// A host or join screen starts a network game: the pre-game screen's next
// entry is the first of this start.
void premenu_NewGameStart();
void premenu_SetSessionIndex(int32_t index);
// 1 when a listed session of those flags (its fourth session value) is one
// of the connection type's: the online service's, the local network's or
// the internet address's; a session without such a flag suits any.
int32_t premenu_SessionMatches(uint32_t flags, int32_t service);
// The session flags a host publishes (the fourth session value).
uint32_t premenu_SessionFlags();
// The 32-byte connect record handed to client_SetConnectData.
void premenu_BuildConnectRecord(uint8_t record[32]);
// Looks the key up in the error table under `section` and shows it as the
// status (tGameStatus).
void premenu_ShowStatus(const char* section, const char* key);

// The pre-game screen's callbacks.
int32_t premenu_InitPreGame(void* item, int32_t value); // initPreGame
int32_t premenu_PumpPreGame(void*, int32_t tick); // pumpPreGame
int32_t premenu_PreAccept(void* button, int32_t value); // preAccept
