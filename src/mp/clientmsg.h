// What the player's input sends to the game server and reads of the client's
// state. The client state here is least form until the client session is
// built: plain values.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mp/client.h"

// Message ids the console, chat and key prompts send.
enum : int32_t
{
    MSG_CHAT = 11, // u8 mode (1 all, 2 team, 4 red, 5 blue), then the text
    MSG_EMOTE = 19, // u16 emote number
    MSG_STAT = 30, // the text after "STAT"
};

// client_SendToServer (mp/client.h) notes every message it is given here:
// the last CLIENT_SENT_LOG messages, oldest first, each cut to
// CLIENT_MESSAGE_MAX bytes, for a look at what the input sent.
enum { CLIENT_MESSAGE_MAX = 1024 };
enum { CLIENT_SENT_LOG = 16 };
struct ClientSentMessage
{
    int32_t id, delivery, retry, length;
    uint8_t data[CLIENT_MESSAGE_MAX];
};
void client_NoteSent(int32_t id, int32_t delivery, int32_t retry, const void* data, int32_t length);
int32_t client_SentCount();
const ClientSentMessage* client_SentMessage(int32_t i);
void client_ClearSent();

// The remaining multiplayer start delay in updates (0 = none).
extern int32_t ClientStartDelay;
int32_t client_GetStartDelay();

// Spawn points the server announced: how many, and which belong to the local
// player's side.
enum { CLIENT_SPAWN_POINTS = 26 };
extern int32_t ClientSpawnPointCount;
extern uint8_t ClientSpawnPointOwnSide[CLIENT_SPAWN_POINTS];
// The pool index of each announced spawn point (what a respawn request names).
extern uint16_t ClientSpawnPointIndex[CLIENT_SPAWN_POINTS];

// The client's debug switch (the server turned the debug commands on).
extern int32_t ClientDebugOn;

// The server's game type (2 = single player).
extern int32_t ServerGameType;

// The host's second switch (its server screen shows the other page).
extern int32_t ServerSecondSwitch;

// 1 when this machine has a local player: every machine but a dedicated host.
int client_HasLocalClient();
